#include "doors/dos_door.h"

#include <atomic>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/real_path.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/output.h"

namespace tarq {

namespace {

std::atomic<DosDoorDriver> g_driver{nullptr};

}  // namespace

std::string dos_command_line(const std::string& program, const std::string& arguments) {
  const size_t dot = program.rfind('.');
  const bool batch = dot != std::string::npos && equals_nocase(std::string_view(program).substr(dot), ".BAT");
  const bool redirects = arguments.find_first_of("<>|") != std::string::npos;
  return std::string(batch || redirects ? "COMMAND.COM /C " : "") + program + arguments;
}

std::string vexdoor_env(const std::string& dos_command, const std::string& drop, int channel,
                        const std::string& main_path, int64_t now) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  line(dos_command);
  // A drop folder that is a whole drive ("D:\\") already ends in the separator.
  const char* sep = !drop.empty() && drop.back() == '\\' ? "" : "\\";
  line(format("DSZLOG=%s%sPROTOCOL.LOG", drop.c_str(), sep));
  line(format("PCBNODE=%d", channel));
  line(format("PCBDRIVE=%.2s", drop.c_str()));
  line(format("PCBDIR=%s", drop.size() > 2 ? drop.c_str() + 2 : ""));
  line(format("TARQNODE=%d", channel));
  line(format("TARQDROP=%s", drop.c_str()));
  line(format("TARQDIR=%s", main_path.c_str()));
  line("DAY=" + date_format("%d", now));
  line("MONTH=" + date_format("%m", now));
  line("YEAR=" + date_format("%Y", now));
  return out;
}

DosDoorPaths dos_door_paths(const std::string& start_folder, const std::string& work_folder,
                            const std::string& drop_folder, const std::string& main_path,
                            const std::string& program) {
  DosDoorPaths p;
  p.drives.add(start_folder);
  p.drives.add(work_folder);
  p.drives.add(drop_folder);
  p.drives.add(main_path);
  if (program.find('/') == std::string::npos) {
    p.program = program;  // found by the DOS side in the start folder or PATH
  } else {
    p.drives.add(program.substr(0, program.rfind('/')));
    p.program = p.drives.dos_path(program);
  }
  p.drop = p.drives.dos_path(drop_folder);
  p.main = p.drives.dos_path(main_path);
  return p;
}

namespace {

std::string whole(const std::string& path) { return real_path(path).value_or(path); }

std::string work_folder_of(const Config& conf, int channel) {
  return join_path(conf.Temp, format("NODE%d", channel));
}

}  // namespace

DosDoorPaths dos_door_layout(const Config& conf, int channel, const std::string& start_folder,
                             const std::string& drop_folder, const std::string& program) {
  const std::string work = work_folder_of(conf, channel);
  make_folders(work);
  const std::string program_path = program.find('/') == std::string::npos ? program : whole(program);
  DosDoorPaths p = dos_door_paths(whole(start_folder), whole(work), whole(drop_folder), whole(conf.Main), program_path);
  p.text = p.drives.dos_path(whole(conf.Text));
  p.data = p.drives.dos_path(whole(conf.Data));
  return p;
}

void set_dos_door_driver(DosDoorDriver driver) { g_driver = driver; }

int run_dos_door(Context& c, const std::string& title, const std::string& program, const std::string& arguments,
                 const std::string& drop_folder, const std::string& start_folder,
                 const std::function<void()>& on_started) {
  const Config& conf = cfg();
  DosDoorStart start;
  start.title = title;
  start.on_started = on_started;
  start.work_folder = work_folder_of(conf, c.channel);
  // DOSBox mounts whole paths: links and relative parts resolved first.
  const DosDoorPaths paths = dos_door_layout(conf, c.channel, start_folder, drop_folder, program);
  start.dos_command = dos_command_line(paths.program.empty() ? program : paths.program, arguments);
  if (start.dos_command.size() > kDosCommandMax) {
    log_line(c.channel, "Warning: DOS command line is %d characters; DOS allows %d",
             static_cast<int>(start.dos_command.size()), static_cast<int>(kDosCommandMax));
  }
  start.start_folder = whole(start_folder);
  start.vdd_node = c.channel + kVddNodeBase;
  start.env_path = join_path(start.work_folder, "vexdoor.ENV");
  start.drives = paths.drives;
  start.start_dos_folder = paths.drives.dos_path(start.start_folder);
  start.work_dos_folder = paths.drives.dos_path(whole(start.work_folder));

  std::string failure;
  int result = -1;
  make_folders(start.work_folder);
  // The DOS side writes its names in upper case.
  for (const char* name : {"vexdoor.RET", "vexdoor.ERR", "VEXDOOR.RET", "VEXDOOR.ERR"})
    file_delete(join_path(start.work_folder, name));
  if (paths.program.empty()) {
    failure = "the door program needs a DOS (8.3) name";
  } else if (write_file_atomic(start.env_path, vexdoor_env(start.dos_command, paths.drop, c.channel, paths.main,
                                                           now_seconds())) != 0) {
    failure = "cannot write vexdoor.ENV";
  } else if (DosDoorDriver driver = g_driver.load()) {
    result = driver(c, start, failure);
  } else {
    failure = "the DOS door driver is not installed on this board";
  }
  if (result == -1 && !failure.empty()) {
    put_textf(c, "\0036Unable to run %s: %s\0030\n", title.c_str(), failure.c_str());
    log_line(c.channel, "DOS door %s failed: %s", title.c_str(), failure.c_str());
  }
  return result;
}

}  // namespace tarq
