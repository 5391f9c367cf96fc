/*
 * Makes child processes crash on purpose and checks the report left on disk. Each fixture test
 * gets an empty folder; EXPECT_EXIT forks a child that installs the handler and crashes, while the
 * parent checks which signal ended it and then reads the file. Nothing the child changes in memory
 * reaches the parent, so the exit status, the error output and the file are all there is to judge
 * by. The two setup tests at the end call the path check and the hexadecimal writer directly,
 * without a crash.
 */
#include "platform/crash_handler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Functions with names found nowhere else, for the reports to name. They must
// stay real calls with frames of their own.
namespace qrl::crash_test {

// Volatile, so its writes must happen: one placed after a call keeps that call from becoming a
// tail jump, which would take the caller's frame off the stack.
volatile int g_sink = 0;
// Null, but the compiler cannot know it and so cannot treat the write as
// undefined and drop the call.
volatile int* volatile g_nowhere = nullptr;
// Read anew at every level of the recursion, so the compiler cannot conclude that it never
// returns.
volatile bool g_keepGoing = true;

// Faults the processor meets, not ones the undefined-behaviour checker of a
// sanitised build would stop first.
#define QRL_REAL_FAULT __attribute__((noinline, no_sanitize("undefined")))

// The fault happens in this function's own code, so it must be frame #0; after an abort the C
// library's frames come first.
QRL_REAL_FAULT void WriteThroughNullInDistinctiveFunction() {
  *g_nowhere = 42;
  g_sink = g_sink + 1;
}

__attribute__((noinline)) void AbortInDistinctiveFunction() {
  std::abort();
  g_sink = g_sink + 1;
}

__attribute__((noinline)) void RunOutOfColours() {
  // The line feed is deliberate: the report must show this text on one line. The condition hides
  // from the compiler that the function throws every time.
  if (g_nowhere == nullptr) throw std::runtime_error("the palette ran out\nof colours");
}

// An exception cannot leave this function: it ends the program instead.
__attribute__((noinline)) void ThrowUncaughtInDistinctiveFunction() noexcept {
  RunOutOfColours();
  g_sink = g_sink + 1;
}

QRL_REAL_FAULT int DivideByZeroInDistinctiveFunction(int divisor) {
  // Volatile forces a real division at run time. With 0 passed in, x86-64 traps on 7 / 0 and the
  // kernel sends SIGFPE.
  volatile int by = divisor;
  const int quotient = 7 / by;
  g_sink = g_sink + quotient;
  return quotient;
}

__attribute__((noinline)) int RecurseWithoutEndInDistinctiveFunction(int depth) {
  // At least 512 bytes a level: an 8 MB stack is used up within 16384 calls, long before depth
  // could overflow.
  volatile char room[512];
  room[depth % 512] = static_cast<char>(depth);
  if (!g_keepGoing) return 0;
  // The addition still needs this frame's array after the call, so the recursion cannot be turned
  // into a loop that reuses one frame.
  return RecurseWithoutEndInDistinctiveFunction(depth + 1) + room[(depth + 1) % 512];
}

}  // namespace qrl::crash_test

namespace qrl {
namespace {

namespace fs = std::filesystem;

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The process id and test name keep parallel runs apart. This relies on the "fast" style: the
    // forked child inherits these paths, whereas the "threadsafe" style would start the program
    // again, and a new process id would give another folder.
    folder_ = fs::path(::testing::TempDir()) /
              ("qrl_crash_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    report_ = folder_ / kCrashReportName;
  }
  // Runs in the parent alone: the child ends by a signal or _exit, so the report survives until it
  // has been read.
  void TearDown() override { fs::remove_all(folder_); }

  // Gives an empty string when there is no file, so a test that expects some text to be absent
  // must also show that a report was written.
  std::string Report() const {
    std::ifstream in(report_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Runs the crash in a child process with the handler installed.
  template <typename Crash>
  static void InstallAndCrash(const fs::path& report, Crash crash) {
    std::string error;
    // KilledBySignal refuses a normal exit, so 3 and 4 both fail the test, and the number tells
    // which step went wrong.
    if (!InstallCrashHandler(report, error)) _exit(3);
    crash();
    _exit(4);  // not reached when the crash happens
  }

  fs::path folder_, report_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Steps on by one character, so overlapping matches count too: "aa" in "aaa" is found at 0 and
  // 1, giving 2.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(CrashReport, ASegmentationFaultIsReportedWithTheFunctionNamed) {
  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::WriteThroughNullInDistinctiveFunction(); }),
              ::testing::KilledBySignal(SIGSEGV), "");
  const std::string report = Report();
  // With position 0, rfind can match only at the very start, which makes this a "starts with"
  // check.
  EXPECT_EQ(report.rfind("Quorel crashed: signal SIGSEGV (bad memory access) at 0x", 0), 0u) << report;
  EXPECT_NE(report.find("\nTime: "), std::string::npos) << report;
#if defined(__x86_64__)
  // Other processors get the word "Touching", as FaultAccess reads the direction on x86-64 only.
  EXPECT_NE(report.find("\nWriting address 0x0\n"), std::string::npos) << report;
#endif
  EXPECT_NE(report.find("\nStack:\n  #0 "), std::string::npos) << report;
  // The interrupted function comes first, named from the program's symbols.
  const size_t frame0 = report.find("  #0 ");
  const size_t frame1 = report.find("  #1 ");
  ASSERT_NE(frame0, std::string::npos);
  ASSERT_NE(frame1, std::string::npos);
  EXPECT_NE(report.substr(frame0, frame1 - frame0).find("WriteThroughNullInDistinctiveFunction"),
            std::string::npos)
      << report;
  // Without program name or offset around it, this line can only come from the demangled list that
  // follows the stack.
  EXPECT_NE(report.find("  #0 qrl::crash_test::WriteThroughNullInDistinctiveFunction()\n"),
            std::string::npos)
      << report;
  // The test program's own file name, read from /proc/self/exe; renaming the program breaks this
  // check.
  EXPECT_NE(report.find(" (platform_tests+0x"), std::string::npos) << report;

  struct stat st {};
  ASSERT_EQ(stat(report_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CrashReport, AnAbortIsReportedAndReportsAreAppended) {
  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::AbortInDistinctiveFunction(); }),
              ::testing::KilledBySignal(SIGABRT), "");
  // The parent never installed the handler, so this second child installs it afresh and finds the
  // first child's file already there.
  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::DivideByZeroInDistinctiveFunction(0); }),
              ::testing::KilledBySignal(SIGFPE), "");
  const std::string report = Report();
  EXPECT_EQ(Count(report, "Quorel crashed: "), 2u) << report;
  EXPECT_NE(report.find("Quorel crashed: signal SIGABRT (aborted)"), std::string::npos) << report;
  EXPECT_NE(report.find("Quorel crashed: signal SIGFPE (arithmetic error)"), std::string::npos) << report;
  EXPECT_NE(report.find("AbortInDistinctiveFunction"), std::string::npos) << report;
  EXPECT_NE(report.find("DivideByZeroInDistinctiveFunction"), std::string::npos) << report;
  // The earlier report comes first, untouched.
  EXPECT_LT(report.find("SIGABRT"), report.find("SIGFPE"));
}

TEST_F(CrashReport, AnUncaughtExceptionIsReportedWithItsText) {
  // The text is matched against the child's error output: it shows that the previous terminate
  // handler still runs after the note is taken.
  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::ThrowUncaughtInDistinctiveFunction(); }),
              ::testing::KilledBySignal(SIGABRT), "the palette ran out");
  const std::string report = Report();
  EXPECT_NE(report.find("Quorel crashed: signal SIGABRT (aborted)"), std::string::npos) << report;
  EXPECT_NE(report.find("\nUncaught exception: the palette ran out of colours\n"), std::string::npos)
      << report;
  // The noexcept function is still on the stack when std::terminate aborts, so its frame can be
  // listed.
  EXPECT_NE(report.find("ThrowUncaughtInDistinctiveFunction"), std::string::npos) << report;
}

TEST_F(CrashReport, AStackOverflowIsReportedFromTheSpareStack) {
  // The alternate stack belongs to the thread that installed the handler, which here is also the
  // one that overflows.
  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::RecurseWithoutEndInDistinctiveFunction(0); }),
              ::testing::KilledBySignal(SIGSEGV), "");
  const std::string report = Report();
  EXPECT_NE(report.find("Quorel crashed: signal SIGSEGV"), std::string::npos) << report.substr(0, 2000);
  EXPECT_NE(report.find("RecurseWithoutEndInDistinctiveFunction"), std::string::npos)
      << report.substr(0, 2000);
}

TEST_F(CrashReport, AReportThatCannotBeMadeStillLetsTheProcessEnd) {
  // Installation only copies the path, so it succeeds; at the crash, open creates files but not
  // folders, and the handler goes straight on to die of the signal.
  const fs::path nowhere = folder_ / "missing folder" / kCrashReportName;
  EXPECT_EXIT(InstallAndCrash(nowhere, [] { crash_test::WriteThroughNullInDistinctiveFunction(); }),
              ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_FALSE(fs::exists(folder_ / "missing folder"));
}

// A fatal signal that another process sent (kill) or the program raised
// touched no address: si_addr then holds the sender's id, not an address.
TEST_F(CrashReport, ASignalSentByAProcessNamesNoAddress) {
  // Here si_code is 0, and for raise below it is negative; WriteHeader prints an address only for
  // values above 0.
  EXPECT_EXIT(InstallAndCrash(report_, [] { kill(getpid(), SIGSEGV); }),
              ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(InstallAndCrash(report_, [] { raise(SIGBUS); }), ::testing::KilledBySignal(SIGBUS), "");
  const std::string report = Report();
  EXPECT_EQ(Count(report, "Quorel crashed: "), 2u) << report;
  EXPECT_EQ(report.find(" address "), std::string::npos) << report;
}

// A link planted in the report's place is not followed, and a pipe there does
// not stop the crash from ending the process.
TEST_F(CrashReport, ALinkOrAPipeInTheReportsPlaceGetsNoReport) {
  const fs::path victim = folder_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, report_);
  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::WriteThroughNullInDistinctiveFunction(); }),
              ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_TRUE(fs::is_symlink(report_));
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "keep me");

  // Removes the link itself, not the file it points to, and frees the name for the pipe.
  fs::remove(report_);
  ASSERT_EQ(mkfifo(report_.c_str(), 0600), 0);
  // Should the report wait on the pipe, the alarm ends the process instead.
  EXPECT_EXIT(InstallAndCrash(report_,
                              [] {
                                alarm(20);
                                crash_test::WriteThroughNullInDistinctiveFunction();
                              }),
              ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_TRUE(fs::is_fifo(report_));
}

// Old reports go, oldest first and whole, so that the file stays near 64 KB.
TEST_F(CrashReport, TheFileKeepsTheNewestWholeReportsWithinItsSize) {
  std::string old;
  for (int i = 0; i < 150; ++i) {
    // One old report takes about 730 bytes, so 150 make roughly 110,000, well over the limit of
    // 65,536.
    old += "Quorel crashed: signal SIGABRT (aborted) at 0x1, thread 1\nold report " +
           std::to_string(i) + "\nStack:\n";
    for (int k = 0; k < 16; ++k) old += "  #" + std::to_string(k) + " libsomething.so(+0x1234) [0x5678]\n";
    old += "end of old report " + std::to_string(i) + "\n\n";
  }
  ASSERT_GT(old.size(), 100000u);
  std::ofstream(report_, std::ios::binary) << old;

  EXPECT_EXIT(InstallAndCrash(report_, [] { crash_test::WriteThroughNullInDistinctiveFunction(); }),
              ::testing::KilledBySignal(SIGSEGV), "");
  const std::string report = Report();
  EXPECT_LE(report.size(), 64u * 1024);
  EXPECT_EQ(report.rfind("Quorel crashed: ", 0), 0u) << report.substr(0, 200);
  const size_t newest = report.rfind("Quorel crashed: ");
  EXPECT_NE(report.find("WriteThroughNullInDistinctiveFunction", newest), std::string::npos);
  // The old reports kept are the newest ones, each whole.
  int first = -1;
  for (int i = 0; i < 150; ++i) {
    // The closing line feed keeps report 1 from matching 10 or 100.
    const bool starts = report.find("\nold report " + std::to_string(i) + "\n") != std::string::npos;
    const bool ends = report.find("end of old report " + std::to_string(i) + "\n") != std::string::npos;
    EXPECT_EQ(starts, ends) << i;
    if (starts && first < 0) first = i;
    // Once one old report is found, all later ones must be there too: a gap would mean a newer one
    // was dropped before an older.
    if (first >= 0) {
      EXPECT_TRUE(starts) << i;
    }
  }
  // At most 89 old reports fit, so some must go; the upper bound of 100 shows that the file was
  // not simply emptied.
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 100);
}

TEST(CrashReportSetup, RefusesAnEmptyOrOverlongPath) {
  std::string error;
  // The path is checked before anything is installed, so these calls leave the test process's own
  // signal handling alone.
  EXPECT_FALSE(InstallCrashHandler("", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(InstallCrashHandler(std::string(5000, 'a'), error));
  EXPECT_FALSE(error.empty());
}

TEST(CrashReportSetup, HexIsUpperCaseWithoutLeadingZeros) {
  const fs::path file = fs::path(::testing::TempDir()) / ("qrl_hex_" + std::to_string(getpid()));
  struct Case {
    uint64_t value;
    const char* text;
  };
  // Zero must still give one digit, 0x1000 must keep its inner zeros and the order of its digits,
  // and the largest value fills all 16 places.
  const Case cases[] = {{0, "0"}, {10, "A"}, {0xABC, "ABC"}, {0x1000, "1000"},
                        {0xFFFFFFFFFFFFFFFFull, "FFFFFFFFFFFFFFFF"}};
  for (const Case& c : cases) {
    // O_TRUNC clears the previous case's digits from the shared file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    WriteCrashHex(fd, c.value);
    ::close(fd);
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, c.text);
  }
  fs::remove(file);
}

}  // namespace
}  // namespace qrl
