#include "platform/crash_handler.h"

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/dates.h"

namespace qrl {
namespace {

// Everything the handler reads is prepared at installation in these plain
// globals: at crash time the heap and the program's own state may be broken.
constexpr size_t kPathCapacity = 4096;
char g_reportPath[kPathCapacity];
char g_exeName[256] = "Quorel";

// The executable's symbol table, mapped from its file, and where it was loaded.
const ElfW(Sym)* g_symbols = nullptr;
size_t g_symbolCount = 0;
const char* g_symbolNames = nullptr;
size_t g_symbolNamesSize = 0;
uintptr_t g_loadBias = 0;
uintptr_t g_imageStart = 0, g_imageEnd = 0;  // the program's loaded segments

constexpr size_t kAltStackSize = 256 * 1024;
void* g_altStack = nullptr;

// What std::terminate knew about an exception nobody caught, noted before it
// aborts; empty otherwise.
char g_terminateNote[512];
std::terminate_handler g_previousTerminate = nullptr;

// The thread writing a report; 0 while none is.
std::atomic<pid_t> g_reportingThread{0};
// Run before the report is written (SetBeforeCrashReport).
std::atomic<void (*)()> g_beforeReport{nullptr};

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr int kMaxFrames = 64;

// The report file keeps the newest reports within about this many bytes.
constexpr off_t kMaxReportFileBytes = 64 * 1024;
// Where each report begins: the first words of its first line.
constexpr char kReportStart[] = "Quorel crashed: ";

// Formats value as upper-case hexadecimal without leading zeros into out
// (at least 17 bytes); returns the digit count.
size_t FormatHex(char* out, uint64_t value) {
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

size_t FormatDecimal(char* out, uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed write only cuts the report short
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// A fixed buffer in front of the report file, so that a line goes out in one
// write; lives on the (alternate) signal stack.
class ReportWriter {
 public:
  explicit ReportWriter(int fd) : fd_(fd) {}
  ~ReportWriter() { Flush(); }

  void Text(const char* text) {
    for (; *text; ++text) Char(*text);
  }
  void Text(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) Char(text[i]);
  }
  void Char(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  void Hex(uint64_t value) {
    char digits[24];
    Text("0x");
    Text(digits, FormatHex(digits, value));
  }
  void Decimal(uint64_t value) {
    char digits[24];
    Text(digits, FormatDecimal(digits, value));
  }
  void TwoDigits(uint32_t value) {
    Char(static_cast<char>('0' + value / 10 % 10));
    Char(static_cast<char>('0' + value % 10));
  }
  void Flush() {
    WriteAll(fd_, buffer_, used_);
    used_ = 0;
  }

 private:
  int fd_;
  size_t used_ = 0;
  char buffer_[1024];
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV (bad memory access)";
    case SIGABRT: return "SIGABRT (aborted)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGBUS: return "SIGBUS (bus error)";
    default: return "of an unexpected kind";
  }
}

uintptr_t InterruptedAddress(const void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// "Reading" or "Writing" for a memory fault, when the processor says which.
const char* FaultAccess(const void* context) {
#if defined(__x86_64__)
  if (context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    return (uc->uc_mcontext.gregs[REG_ERR] & 2) ? "Writing" : "Reading";
  }
#endif
  (void)context;
  return "Touching";
}

bool InImage(uintptr_t address) { return address >= g_imageStart && address < g_imageEnd; }

// The function of the executable that holds the address, from its symbol
// table; a plain scan of memory mapped at installation.
const char* FunctionAt(uintptr_t address, uintptr_t& offset) {
  if (!g_symbols || address < g_loadBias) return nullptr;
  const uintptr_t target = address - g_loadBias;
  for (size_t i = 0; i < g_symbolCount; ++i) {
    const ElfW(Sym)& s = g_symbols[i];
    const unsigned type = ELF64_ST_TYPE(s.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF) continue;
    const uintptr_t size = s.st_size ? s.st_size : 1;
    if (target < s.st_value || target - s.st_value >= size) continue;
    if (s.st_name >= g_symbolNamesSize) return nullptr;
    offset = target - s.st_value;
    return g_symbolNames + s.st_name;
  }
  return nullptr;
}

void WriteHeader(ReportWriter& out, int signal, const siginfo_t* info, const void* context,
                 uintptr_t at) {
  out.Text(kReportStart);
  out.Text("signal ");
  out.Text(SignalName(signal));
  out.Text(" at ");
  out.Hex(at);
  if (InImage(at)) {
    out.Text(" (");
    out.Text(g_exeName);
    out.Char('+');
    out.Hex(at - g_loadBias);
    out.Char(')');
  }
  out.Text(", thread ");
  out.Decimal(static_cast<uint64_t>(gettid()));
  out.Text("\n");

  const UtcTime t = UtcFromUnixSeconds(static_cast<int64_t>(time(nullptr)));
  out.Text("Time: ");
  out.Decimal(static_cast<uint64_t>(t.year));
  out.Char('-');
  out.TwoDigits(t.month);
  out.Char('-');
  out.TwoDigits(t.day);
  out.Char(' ');
  out.TwoDigits(t.hour);
  out.Char(':');
  out.TwoDigits(t.minute);
  out.Char(':');
  out.TwoDigits(t.second);
  out.Text(" UTC\n");

  if (signal == SIGABRT && g_terminateNote[0] != '\0') {
    out.Text(g_terminateNote);
    out.Text("\n");
  }
  // Only a fault the processor reported touched an address (si_code above 0).
  // In a signal another process sent (kill) or the program raised itself,
  // si_addr holds other things (the sender's id); SI_KERNEL faults give none.
  if ((signal == SIGSEGV || signal == SIGBUS) && info && info->si_code > 0 &&
      info->si_code != SI_KERNEL) {
    out.Text(FaultAccess(context));
    out.Text(" address ");
    out.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
    out.Text("\n");
  }
}

// Lists the crashing thread's frames from the interrupted function outwards.
// Frames of the program are named from its symbol table; others are left to
// the C library, which names exported functions of shared libraries.
void WriteStack(ReportWriter& out, int fd, void* const* frames, int count, int first) {
  out.Text("Stack:\n");
  if (count <= 0) out.Text("  (the stack could not be read)\n");
  for (int k = first; k < count; ++k) {
    const auto address = reinterpret_cast<uintptr_t>(frames[k]);
    // A return address points after its call; look up the call itself.
    const uintptr_t lookup = (k == first || address == 0) ? address : address - 1;
    out.Text("  #");
    out.Decimal(static_cast<uint64_t>(k - first));
    out.Char(' ');
    if (!InImage(address)) {
      out.Flush();
      backtrace_symbols_fd(&frames[k], 1, fd);
      continue;
    }
    out.Text(g_exeName);
    out.Char('+');
    out.Hex(address - g_loadBias);
    uintptr_t offset = 0;
    if (const char* name = FunctionAt(lookup, offset)) {
      out.Char(' ');
      out.Text(name);
      out.Char('+');
      out.Hex(offset + (address - lookup));
    }
    out.Text("\n");
  }
}

// C++ names in readable form. The demangler allocates memory, which a broken
// heap may not give, so this runs only after the report proper is on disk,
// under an alarm that ends the process should it hang on a lock.
void WriteReadableNames(int fd, void* const* frames, int count, int first) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(SIGALRM, &plain, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarm(3);

  bool headed = false;
  for (int k = first; k < count; ++k) {
    const auto address = reinterpret_cast<uintptr_t>(frames[k]);
    if (!InImage(address)) continue;
    uintptr_t offset = 0;
    const char* name = FunctionAt(k == first ? address : address - 1, offset);
    if (!name || name[0] != '_' || name[1] != 'Z') continue;
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (!readable) continue;
    ReportWriter out(fd);
    if (!headed) out.Text("In C++ terms:\n");
    headed = true;
    out.Text("  #");
    out.Decimal(static_cast<uint64_t>(k - first));
    out.Char(' ');
    out.Text(readable);
    out.Text("\n");
    out.Flush();
    std::free(readable);
  }
  alarm(0);
}

// The offset of the first report that starts at or after `from`, no later than
// `last` (which is where the newest report starts): a line beginning with the
// report's first words. Reads through a fixed buffer on the stack.
off_t FirstReportFrom(int fd, off_t from, off_t last) {
  constexpr size_t kMarkSize = sizeof kReportStart;  // a line feed and the words
  char buffer[4096];
  for (off_t at = from - 1; at < last;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < static_cast<ssize_t>(kMarkSize)) break;
    for (size_t i = 0; i + kMarkSize <= static_cast<size_t>(n); ++i) {
      if (buffer[i] != '\n') continue;
      size_t k = 0;
      while (k + 1 < kMarkSize && buffer[i + 1 + k] == kReportStart[k]) ++k;
      const off_t start = at + static_cast<off_t>(i) + 1;
      if (k + 1 == kMarkSize && start >= from) return std::min(start, last);
    }
    at += n - static_cast<ssize_t>(kMarkSize) + 1;
  }
  return last;
}

// Keeps the report file within its size: the oldest whole reports go, the
// newer ones move to the front. `newest` is where this crash's report starts.
// Only system calls and a stack buffer.
void DropOldestReports(int fd, off_t newest) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= kMaxReportFileBytes) return;
  const off_t size = st.st_size;
  const off_t keepFrom = FirstReportFrom(fd, size - kMaxReportFileBytes, newest);
  if (keepFrom <= 0) return;
  // Positioned writes need the file out of append mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return;
  char buffer[4096];
  off_t from = keepFrom, to = 0;
  while (from < size) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - from, sizeof buffer));
    const ssize_t n = ::pread(fd, buffer, want, from);
    if (n <= 0) return;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(fd, buffer + done, static_cast<size_t>(n - done), to + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;  // the file stays longer than wanted, but whole
      done += w;
    }
    from += n;
    to += n;
  }
  (void)::ftruncate(fd, to);
}

void NoteText(const char* a, const char* b) {
  size_t n = 0;
  for (const char* part : {a, b})
    for (; part && *part && n + 1 < sizeof g_terminateNote; ++part) {
      const char c = *part;
      g_terminateNote[n++] = (c == '\n' || c == '\r') ? ' ' : c;  // one line in the report
    }
  g_terminateNote[n] = '\0';
}

// Runs when an exception escapes everything: keep its text for the report,
// then let the usual handler print it and abort.
[[noreturn]] void NoteUncaughtException() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      NoteText("Uncaught exception: ", e.what());
    } catch (...) {
      NoteText("Uncaught exception of an unknown kind", nullptr);
    }
  } else {
    NoteText("The program ended itself through std::terminate", nullptr);
  }
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

[[noreturn]] void DieOf(int signal) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  // The signal is blocked while its handler runs: unblock it so that it ends
  // the process here, whether it came from a fault or was raised.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

void MapSymbols() {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(ElfW(Ehdr))))
    map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  const size_t size = static_cast<size_t>(st.st_size);
  const auto* base = static_cast<const unsigned char*>(map);
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
  const bool ok = std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
                  header->e_shentsize == sizeof(ElfW(Shdr)) && header->e_shoff < size &&
                  header->e_shnum <= (size - header->e_shoff) / sizeof(ElfW(Shdr));
  if (!ok) {
    ::munmap(map, size);
    return;
  }
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(base + header->e_shoff);
  // The full symbol table names static functions too; a stripped program still
  // has its dynamic symbols when it was linked with -rdynamic.
  const ElfW(Shdr)* table = nullptr;
  for (unsigned want : {SHT_SYMTAB, SHT_DYNSYM}) {
    for (size_t i = 0; i < header->e_shnum && !table; ++i)
      if (sections[i].sh_type == want) table = &sections[i];
    if (table) break;
  }
  if (!table || table->sh_link >= header->e_shnum || table->sh_offset > size ||
      table->sh_size > size - table->sh_offset) {
    ::munmap(map, size);
    return;
  }
  const ElfW(Shdr)& names = sections[table->sh_link];
  if (names.sh_offset > size || names.sh_size > size - names.sh_offset || names.sh_size == 0) {
    ::munmap(map, size);
    return;
  }
  g_symbols = reinterpret_cast<const ElfW(Sym)*>(base + table->sh_offset);
  g_symbolCount = table->sh_size / sizeof(ElfW(Sym));
  g_symbolNames = reinterpret_cast<const char*>(base + names.sh_offset);
  g_symbolNamesSize = names.sh_size;
  // The mapping stays for the life of the process: the handler reads it.
}

int FindProgramImage(dl_phdr_info* info, size_t, void*) {
  // The first object listed is the program itself.
  g_loadBias = info->dlpi_addr;
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD) continue;
    low = std::min<uintptr_t>(low, info->dlpi_addr + p.p_vaddr);
    high = std::max<uintptr_t>(high, info->dlpi_addr + p.p_vaddr + p.p_memsz);
  }
  if (low < high) {
    g_imageStart = low;
    g_imageEnd = high;
  }
  return 1;
}

void PrepareProgramInfo() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  char exe[kPathCapacity];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    const char* slash = std::strrchr(exe, '/');
    const char* name = slash ? slash + 1 : exe;
    std::strncpy(g_exeName, name, sizeof g_exeName - 1);
    g_exeName[sizeof g_exeName - 1] = '\0';
  }
  dl_iterate_phdr(FindProgramImage, nullptr);
  MapSymbols();
  // The first backtrace loads the unwinder, which allocates; do it now rather
  // than at crash time.
  void* frames[4];
  backtrace(frames, 4);
}

}  // namespace

void WriteCrashHex(int fd, uint64_t value) {
  char digits[24];
  WriteAll(fd, digits, FormatHex(digits, value));
}

void CrashHandler(int signal, siginfo_t* info, void* context) {
  const pid_t self = gettid();
  pid_t none = 0;
  if (!g_reportingThread.compare_exchange_strong(none, self)) {
    // A crash inside the report: give up on it. A crash on another thread:
    // the first report ends the process; wait for it, but not for ever.
    if (none != self) {
      for (int i = 0; i < 5; ++i) sleep(1);
    }
    DieOf(signal);
  }

  if (void (*before)() = g_beforeReport.load()) before();

  // A link in the report's place is not followed (it could lead anywhere), and
  // a pipe or a device is not written to: opening must not wait. Read too, to
  // drop old reports.
  int fd = ::open(g_reportPath,
                  O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const uintptr_t at = InterruptedAddress(context);
    // Drop the handler's own frames: start at the interrupted function.
    int first = 0;
    for (int k = 0; k < count; ++k)
      if (reinterpret_cast<uintptr_t>(frames[k]) == at) {
        first = k;
        break;
      }
    {
      ReportWriter out(fd);
      WriteHeader(out, signal, info, context, at);
      WriteStack(out, fd, frames, count, first);
    }
    WriteReadableNames(fd, frames, count, first);
    WriteAll(fd, "\n", 1);
    DropOldestReports(fd, st.st_size);
    ::close(fd);
  }
  DieOf(signal);
}

void SetBeforeCrashReport(void (*hook)()) { g_beforeReport.store(hook); }

bool InstallCrashHandler(const std::filesystem::path& reportFile, std::string& error) {
  const std::string& path = reportFile.native();
  if (path.empty() || path.size() >= kPathCapacity || path.find('\0') != std::string::npos) {
    error = "The crash report's file name is too long or empty.";
    return false;
  }
  PrepareProgramInfo();
  std::memcpy(g_reportPath, path.c_str(), path.size() + 1);

  if (!g_altStack) {
    void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory != MAP_FAILED) {
      stack_t stack{};
      stack.ss_sp = memory;
      stack.ss_size = kAltStackSize;
      if (sigaltstack(&stack, nullptr) == 0) g_altStack = memory;
      else ::munmap(memory, kAltStackSize);
    }
  }

  std::terminate_handler previous = std::set_terminate(NoteUncaughtException);
  if (previous != NoteUncaughtException) g_previousTerminate = previous;

  struct sigaction action {};
  action.sa_sigaction = CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) {
    if (sigaction(signal, &action, nullptr) != 0) {
      error = "The crash handler could not be installed.";
      return false;
    }
  }
  return true;
}

}  // namespace qrl
