#include "doors/drop_files.h"

#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/time_limits.h"

namespace tarq {

namespace {

constexpr const char* kProduct = "Tarquell";
constexpr const char* kVersion = "1.1";
constexpr int kRemoteSpeed = 115200;
constexpr int kDosSpeed = 38400;

// A text cut at its first blank: the first word, and the rest with leading
// blanks skipped (empty when there is no blank).
std::string first_name(const std::string& name) {
  size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(0, blank);
}
std::string last_name(const std::string& name) {
  size_t blank = name.find(' ');
  if (blank == std::string::npos) return {};
  return std::string(skip_blanks(std::string_view(name).substr(blank)));
}

std::string today(const DropFacts& f) { return date_format("%m/%d/%y", f.now); }

int page_or_24(int lines) { return lines == 0 ? 24 : lines; }

// A folder with the separator after it, as CHAIN.TXT wants its folders.
std::string with_separator(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
  // A DOS door's paths are DOS paths ("E:\\").
  return path + (path.find('\\') != std::string::npos ? '\\' : '/');
}

// The stored last-call date YYYYMMDD as MM/DD/YY; today when it is not
// eight characters.
std::string last_call(const DropFacts& f) {
  const std::string& d = f.last_call_date;
  if (d.size() != 8) return today(f);
  return d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(2, 2);
}

class Lines {
 public:
  Lines& operator<<(const std::string& line) {
    text_ += line;
    text_ += "\r\n";
    return *this;
  }
  Lines& operator<<(const char* line) { return *this << std::string(line); }
  Lines& operator<<(int value) { return *this << std::to_string(value); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

DropFacts drop_facts(const Context& c, const Config& conf, bool dos_mode, int door_handle) {
  const UserRecord& u = c.user;
  DropFacts f;
  f.remote = c.local == 0;
  f.dos = dos_mode;
  f.channel = c.channel;
  f.door_handle = door_handle;
  f.graphics = c.terminal.video_mode == 3 ? 3 : (c.terminal.ansi ? 1 : 0);
  f.minutes_left = time_left(c);
  f.user_number = u.number;
  f.user_name = u.real_name.empty() ? u.handle : u.real_name;
  f.handle = u.handle;
  f.real_name = u.real_name;
  f.city = u.city;
  f.voice_phone = u.voice_phone;
  f.data_phone = u.data_phone;
  f.security_level = u.security_level;
  f.calls = u.calls;
  f.last_call_date = u.last_call_date;
  f.page_length = u.page_length;
  f.expert = (u.flags & kUserFlagExpert) != 0;
  f.expiration = u.expiration;
  f.files_uploaded = u.files_uploaded;
  f.files_downloaded = u.files_downloaded;
  f.kb_uploaded = u.kb_uploaded;
  f.kb_downloaded = u.kb_downloaded;
  f.birth_month = u.birth_month;
  f.birth_day = u.birth_day;
  f.birth_year = u.birth_year;
  f.credits = u.credits;
  f.posts = u.posts;
  f.now = now_seconds();
  f.age = user_age(u.birth_year, u.birth_month, u.birth_day, f.now);
  f.seconds_online = c.times.logon_time > 0 ? static_cast<int>(f.now - c.times.logon_time) : 0;
  if (f.seconds_online < 0) f.seconds_online = 0;
  // Linux has no short (8.3) forms of paths: the DOS side maps the long ones.
  f.main_path = conf.Main;
  f.text_path = conf.Text;
  f.data_path = conf.Data;
  f.sysop = conf.SysOp;
  f.bbs_name = conf.BBSName;
  return f;
}

std::string door32_sys(const DropFacts& f) {
  Lines l;
  l << (f.remote ? 2 : 0) << f.door_handle << (f.remote ? kRemoteSpeed : 0)
    << std::string(kProduct) + " " + kVersion << f.user_number << f.user_name << f.handle << f.security_level
    << f.minutes_left << f.graphics << f.channel;
  return l.take();
}

std::string door_sys(const DropFacts& f) {
  const bool ansi = f.graphics != 0;
  const int speed = !f.remote ? 0 : (f.dos ? kDosSpeed : kRemoteSpeed);
  Lines l;
  l << format("COM%d:", f.remote ? 1 : 0) << speed << "8" << f.channel << speed << "Y" << "Y" << "Y" << "Y"
    << f.user_name << f.city << f.voice_phone << f.data_phone
    << ""  // the password: never handed to a door
    << f.security_level << f.calls << last_call(f) << f.minutes_left * 60 << f.minutes_left
    << (ansi ? "GR" : "NG") << page_or_24(f.page_length) << (f.expert ? "Y" : "N") << "1,2,3,4,5,6,7" << "1"
    << (f.expiration.empty() ? std::string("12/31/99") : f.expiration) << f.user_number << "Z"
    << f.files_uploaded << f.files_downloaded << "0" << "999999"
    << format("%02d/%02d/%02d", f.birth_month, f.birth_day, f.birth_year % 100) << f.main_path << f.main_path
    << f.sysop << f.handle << "00:00" << "Y" << (ansi ? "Y" : "N") << "Y" << "7" << "0" << today(f)
    << date_format("%H:%M", f.now) << "00:00" << "9999" << "0" << f.kb_uploaded << f.kb_downloaded << kProduct
    << "0" << f.posts;
  return l.take();
}

std::string dorinfo1_def(const DropFacts& f) {
  return format("%s\r\n%s\r\n%s\r\nCOM%d\r\n%d BAUD,N,8,1\r\n0\r\n%s\r\n%s\r\n%s\r\n%d\r\n%d\r\n%d\r\n-1\r\n",
                f.bbs_name.c_str(), first_name(f.sysop).c_str(), last_name(f.sysop).c_str(), f.remote ? 1 : 0,
                f.remote ? kRemoteSpeed : 0, first_name(f.user_name).c_str(), last_name(f.user_name).c_str(),
                f.city.c_str(), f.graphics != 0 ? 1 : 0, f.security_level, f.minutes_left);
}

std::string chain_txt(const DropFacts& f) {
  const int speed = f.remote ? kDosSpeed : 0;
  const int day_seconds = seconds_of_day(f.now) / 60 * 60;
  std::string head =
      format("%d\r\n%s\r\n%s\r\n\r\n%d\r\nM\r\n%d\r\n%s\r\n80\r\n%d\r\n%d\r\n%d\r\n%d\r\n%d\r\n%d\r\n%d\r\n",
             f.user_number, f.handle.c_str(), f.real_name.c_str(), f.age, f.credits, today(f).c_str(),
             page_or_24(f.page_length), f.security_level, f.security_level >= 250 ? 1 : 0,
             f.security_level > 254 ? 1 : 0, f.graphics != 0 ? 1 : 0, f.remote ? 1 : 0, f.minutes_left * 60);
  std::string tail = format(
      "%s\r\n%s\r\nBBS.LOG\r\n%d\r\n%d\r\n%s\r\n%s\r\n%d\r\n%d\r\n%d\r\n%d\r\n%d\r\n%d\r\n8N1\r\n%d\r\n%d\r\n",
      with_separator(f.text_path).c_str(), with_separator(f.data_path).c_str(), speed, f.remote ? 1 : 0,
      f.bbs_name.c_str(), f.sysop.c_str(), day_seconds, f.seconds_online, f.kb_uploaded, f.files_uploaded,
      f.kb_downloaded, f.files_downloaded, speed, f.channel);
  return head + tail;
}

std::string drop_folder(const Config& conf, int channel, bool per_node) {
  if (!per_node) return conf.Main;
  std::string folder = join_path(conf.Temp, format("NODE%d", channel));
  make_folders(folder);
  return folder;
}

int write_drop_files(const std::string& folder, const DropFacts& f) {
  struct File {
    const char* name;
    std::string (*text)(const DropFacts&);
  };
  static constexpr File kFiles[] = {
      {"DOOR32.SYS", door32_sys}, {"DOOR.SYS", door_sys}, {"DORINFO1.DEF", dorinfo1_def}, {"CHAIN.TXT", chain_txt}};
  int written = 0;
  for (const File& file : kFiles) {
    const std::string path = join_path(folder, file.name);
    if (write_file_atomic(path, file.text(f), kPrivateFileMode) == 0) {
      ++written;
    } else {
      log_line(f.channel, "Cannot write the drop file %s", path.c_str());
    }
  }
  return written;
}

}  // namespace tarq
