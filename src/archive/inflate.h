#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarq {

// Decodes a raw deflate stream (RFC 1951, no zlib or gzip wrapper) into
// output, which holds capacity bytes. Decodes blocks until the one marked
// final; bytes after it are ignored. Returns the number of bytes produced, or
// -1 when the stream is corrupt, ends early, or would produce more than
// capacity bytes (so a stream can never write past the buffer).
//
// What it accepts: a stored block's length is not compared with its
// complement; Huffman codes are not tested for completeness (a code that
// does not exist is an error only when it is met); an over-subscribed code
// decodes its first codes in canonical order and never the rest.
int64_t inflate(std::string_view input, unsigned char* output, size_t capacity);

}  // namespace tarq
