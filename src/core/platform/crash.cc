#include "core/platform/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "core/version.h"

namespace tarq {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kReportMax = 400;  // the line is cut to 399 characters

// Everything the handler needs is prepared at install time: it may not
// allocate, format with stdio or look at the time zone.
char g_err_path[4096];
char g_program[256] = "tarq";
uintptr_t g_load_base = 0;
long g_utc_offset = 0;
std::atomic<void (*)()> g_restore_hook{nullptr};
std::atomic<long> g_crashing_thread{0};

// Appends into a fixed buffer, dropping what does not fit.
struct Out {
  char* p;
  size_t cap;  // bytes usable for text (the NUL not included)
  size_t len = 0;

  void ch(char c) {
    if (len < cap) p[len++] = c;
  }
  void str(const char* s) {
    while (*s) ch(*s++);
  }
  void hex(uint64_t v, int min_digits, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int n = 0;
    do {
      tmp[n++] = digits[v & 15];
      v >>= 4;
    } while (v);
    for (int i = n; i < min_digits; ++i) ch('0');
    while (n) ch(tmp[--n]);
  }
  void dec(uint64_t v, int min_digits) {
    char tmp[20];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    for (int i = n; i < min_digits; ++i) ch('0');
    while (n) ch(tmp[--n]);
  }
};

void write_whole(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

size_t text_length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

long current_thread() { return syscall(SYS_gettid); }

uintptr_t fault_address(siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
  return reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
}

[[noreturn]] void end_with_default(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void crash_handler(int sig, siginfo_t* info, void* context) {
  const long me = current_thread();
  long expected = 0;
  if (!g_crashing_thread.compare_exchange_strong(expected, me)) {
    // A fault inside the report itself ends at once; another thread's fault
    // waits here while the first report is written and the process ends.
    if (expected == me) end_with_default(sig);
    for (;;) pause();
  }
  char line[kReportMax];
  const uintptr_t address = fault_address(info, context);
  const size_t line_len = crash_format_report(line, sizeof line, sig, address, address - g_load_base, g_program,
                                              static_cast<unsigned long>(me));

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char date[25];
  crash_format_date(static_cast<int64_t>(now.tv_sec) + g_utc_offset, date);

  int fd = open(g_err_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char record[kReportMax + 32];
    Out o{record, sizeof record};
    o.str(date);
    o.str("\r\n");
    o.str(line);
    o.str("\r\n");
    write_whole(fd, record, o.len);
    close(fd);
  }

  if (void (*hook)() = g_restore_hook.load()) hook();

  write_whole(2, "\n\n", 2);
  write_whole(2, line, line_len);
  write_whole(2, "\nThis was written to ", 21);
  write_whole(2, g_err_path, text_length(g_err_path));
  write_whole(2, ".\n", 2);
  end_with_default(sig);
}

// Lowest address of the main program's image: offsets from it are what a
// symbol lookup in the executable file expects.
int find_main_image(dl_phdr_info* info, size_t, void* data) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
      lowest = info->dlpi_phdr[i].p_vaddr;
  *static_cast<uintptr_t*>(data) = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
  return 1;  // the first entry is the program itself
}

// An alternate stack made by crash_thread_init, taken down when its thread ends.
struct AltStack {
  void* base = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!base) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == base) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(base, size);
  }
};

thread_local AltStack t_alt_stack;

}  // namespace

void crash_format_date(int64_t local_seconds, char* out) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int64_t days = local_seconds / 86400;
  int64_t secs = local_seconds % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  // 1970-01-01 was a Thursday.
  int weekday = static_cast<int>(((days % 7) + 11) % 7);
  // Civil date from a day count (proleptic Gregorian, eras of 400 years).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  Out o{out, 24};
  for (int i = 0; i < 3; ++i) o.ch(kDays[weekday * 3 + i]);
  o.ch(' ');
  for (int i = 0; i < 3; ++i) o.ch(kMonths[(month - 1) * 3 + i]);
  o.ch(' ');
  o.dec(static_cast<uint64_t>(day), 2);
  o.ch(' ');
  o.dec(static_cast<uint64_t>(secs / 3600), 2);
  o.ch(':');
  o.dec(static_cast<uint64_t>(secs / 60 % 60), 2);
  o.ch(':');
  o.dec(static_cast<uint64_t>(secs % 60), 2);
  o.ch(' ');
  // The form has room for four digits; other years are not expected.
  o.dec(static_cast<uint64_t>(year < 0 ? 0 : year % 10000), 4);
  out[o.len] = '\0';
}

size_t crash_format_report(char* out, size_t size, int code, uintptr_t address, uintptr_t offset,
                           const char* program, unsigned long thread) {
  if (size == 0) return 0;
  Out o{out, (size < kReportMax ? size : kReportMax) - 1};
  o.str(kProductName);
  o.ch(' ');
  o.str(kProductVersion);
  o.str(" stopped: exception 0x");
  o.hex(static_cast<uint32_t>(code), 8, true);
  o.str(" at 0x");
  o.hex(address, 1, false);
  o.str(" (offset 0x");
  o.hex(offset, 1, true);
  o.str(" in ");
  o.str(program);
  o.str("), thread ");
  o.dec(thread, 1);
  out[o.len] = '\0';
  return o.len;
}

int crash_thread_init() {
  if (t_alt_stack.base) return 0;
  stack_t current{};
  // A thread may already have one (sanitizer runtimes install their own).
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= 32768)
    return 0;
  long min_size = sysconf(_SC_MINSIGSTKSZ);
  size_t size = 65536;
  if (min_size > 0 && static_cast<size_t>(min_size) * 4 > size) size = static_cast<size_t>(min_size) * 4;
  // mmap rather than the heap: the stack must stay usable whatever state malloc is in.
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return -1;
  stack_t ss{};
  ss.ss_sp = base;
  ss.ss_size = size;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(base, size);
    return -1;
  }
  t_alt_stack.base = base;
  t_alt_stack.size = size;
  return 0;
}

void crash_set_restore_hook(void (*hook)()) { g_restore_hook.store(hook); }

int crash_install(const std::string& program_dir) {
  std::string path = (program_dir.empty() ? std::string(".") : program_dir);
  if (path.back() != '/') path += '/';
  path += "TARQ.ERR";
  if (path.size() >= sizeof g_err_path) return -1;
  path.copy(g_err_path, path.size());
  g_err_path[path.size()] = '\0';

  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    const char* name = exe;
    for (const char* p = exe; *p; ++p)
      if (*p == '/') name = p + 1;
    Out o{g_program, sizeof g_program - 1};
    o.str(name);
    g_program[o.len] = '\0';
  }
  dl_iterate_phdr(find_main_image, &g_load_base);

  // The handler cannot consult the time zone; take today's offset now.
  time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;

  if (crash_thread_init() != 0) return -1;
  struct sigaction sa {};
  sa.sa_sigaction = crash_handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals)
    if (sigaction(sig, &sa, nullptr) != 0) return -1;
  return 0;
}

}  // namespace tarq
