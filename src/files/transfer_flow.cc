#include "files/transfer_flow.h"

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/file_entries.h"
#include "files/protocols.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/transfer_channel.h"

namespace tarq {

namespace {

// The path of `paths` whose name is `name` and that is not yet counted.
int path_by_name(const std::vector<std::string>& paths, const std::vector<bool>& counted, std::string_view name) {
  for (size_t i = 0; i < paths.size(); ++i)
    if (!counted[i] && file_name_part(paths[i]) == name) return static_cast<int>(i);
  for (size_t i = 0; i < paths.size(); ++i)
    if (!counted[i] && equals_nocase(file_name_part(paths[i]), name)) return static_cast<int>(i);
  return -1;
}

}  // namespace

int send_files(Context& c, const std::vector<std::string>& paths, std::vector<std::string>* sent_paths) {
  if (sent_paths) sent_paths->clear();
  if (paths.empty()) return 0;
  const int index = choose_protocol(c, false, paths.size() > 1);
  if (index == 0) return 0;
  const ProtocolDef& p = protocol_at(false, index);
  show_string(c, 90, "\n\0036Ready to \0035Send\0036 File(s) \0030(Ctrl-X to Cancel)\n");
  flush_output(c);
  std::vector<bool> counted(paths.size(), false);
  if (p.Internal != 0 && !is_transfer_key(p.Internal)) {
    put_text(c, "\0036That protocol is not available.\0030\n");
  } else if (p.Internal == 0) {
    for (size_t i = 0; i < paths.size(); ++i)
      if (run_external_protocol(c, p, paths[i], cfg().Upload) == 0) counted[i] = true;
  } else {
    // The engine reports each file that went across whole, by name.
    ProgressFn note = [&](const TransferProgress& t) {
      if (!t.finished || !t.ok) return;
      const int i = path_by_name(paths, counted, t.name);
      if (i >= 0) counted[static_cast<size_t>(i)] = true;
    };
    int64_t bytes = 0;
    if ((p.Internal == 'X' || p.Internal == 'K') && paths.size() > 1) {
      for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
          put_textf(c, "\nReady for %s ...\n", std::string(file_name_part(paths[i])).c_str());
          flush_output(c);
        }
        if (transfer_send(c, p.Internal, {paths[i]}, &bytes, {}) > 0) counted[i] = true;
      }
    } else {
      transfer_send(c, p.Internal, paths, &bytes, note);
    }
  }
  int sent = 0;
  for (size_t i = 0; i < paths.size(); ++i)
    if (counted[i]) {
      ++sent;
      if (sent_paths) sent_paths->push_back(paths[i]);
    }
  newline(c);
  log_line(c.channel, "%s downloaded %d of %d file(s) via %s", c.user.handle.c_str(), sent,
           static_cast<int>(paths.size()), p.Name.c_str());
  return sent;
}

int download_files(Context& c, const std::vector<std::string>& paths, std::vector<std::string>* sent_paths) {
  if (c.local != 0) {
    if (paths.empty()) return 0;
    put_textf(c, "\n\0036Local console: the file is at %s\0030\n", paths[0].c_str());
    if (sent_paths) *sent_paths = paths;
    return static_cast<int>(paths.size());
  }
  return send_files(c, paths, sent_paths);
}

std::string fresh_upload_folder(Context& c) {
  const std::string folder = join_path(cfg().Temp, format("UPL%d", c.channel));
  if (!make_folders(folder)) return {};
  for (const DirEntry& e : list_folder(folder))
    if (!e.is_folder) file_delete(join_path(folder, e.name));
  return folder;
}

int receive_files(Context& c, const std::string& folder, std::vector<std::string>& names_out, int max_files) {
  names_out.clear();
  if (c.local != 0) {
    put_text(c, "\nLocal console - path of the file to copy in: ");
    std::string path;
    input_line_empty(c, path, 200, 0);
    if (path.empty() || !file_exists(path)) return -1;
    const std::string name = safe_file_name(path);
    if (name.empty()) return -1;
    make_folders(folder);
    if (copy_file(path, join_path(folder, name)) != 0) return -1;
    names_out.push_back(name);
    return 0;
  }
  const int index = choose_protocol(c, true, false);
  if (index == 0) return -1;
  const ProtocolDef& p = protocol_at(true, index);
  if (p.Internal != 0 && !is_transfer_key(p.Internal)) {
    put_text(c, "\0036That protocol is not available.\0030\n");
    return -1;
  }
  const bool internal = p.Internal != 0;
  std::string typed;
  if (!p.Batch || p.Internal == 'X' || p.Internal == 'K') {
    show_string(c, 121, "Filename: <");
    input_line_empty(c, typed, 12, kInputFileName);
    typed = safe_file_name(typed);
    if (typed.empty()) return -1;
  }
  make_folders(folder);
  show_string(c, 91, "\n\0037Ready to \0035Receive\0037 File(s) \0030(Ctrl-X to Cancel)\n");
  flush_output(c);
  int result = -1;
  if (internal) {
    result = transfer_receive(c, p.Internal, folder, max_files, typed, &names_out, {});
  } else {
    const std::string file_arg = typed.empty() ? folder : join_path(folder, typed);
    result = run_external_protocol(c, p, file_arg, folder);
    // Only the name the caller gave is taken from an external program.
    if (!typed.empty() && file_exists(join_path(folder, typed))) names_out.push_back(typed);
    result = names_out.empty() ? -1 : 0;
  }
  newline(c);
  log_line(c.channel, "%s uploaded %d file(s) via %s", c.user.handle.c_str(), static_cast<int>(names_out.size()),
           p.Name.c_str());
  return result;
}

}  // namespace tarq
