# Writes OUTPUT, a C++ source holding every file of the folder SOURCE (and of
# its sub-folders, named "FOLDER/NAME") as a byte array, so the program carries its starter board wherever it is run from.
# Run at build time: cmake -DSOURCE=starter -DOUTPUT=starter_files.cc -P embed_starter.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE} ${SOURCE}/*)
list(SORT files)
set(arrays "")
set(table "")
set(n 0)
foreach(name ${files})
  file(READ ${SOURCE}/${name} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # 16 bytes a line keeps the file readable in a diff.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char k${n}[] = {\n    ${bytes}0};\n")
  string(APPEND table "    {\"${name}\", k${n}, sizeof k${n} - 1},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from the starter folder by scripts/embed_starter.cmake; do not edit.
#include \"core/entry/starter_board.h\"

namespace tarq {
namespace {

${arrays}
constexpr BuiltInFile kFiles[] = {
${table}};

}  // namespace

std::span<const BuiltInFile> built_in_starter_files() { return kFiles; }

}  // namespace tarq
")
# Only a changed file is rewritten, so an unchanged starter folder recompiles nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
