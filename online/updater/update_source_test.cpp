/*
 * Takes updates from a published manifest to a swapped program file, using real files, a child
 * process that serves them over local HTTP, and keys made for the run. The fixture's tests put a
 * manifest and bytes in the served folder, run Walk or one of its steps, then compare the returned
 * sentence and what is left beside the program. Two of them drive Updates instead, polling it as
 * the window's frames would. Folder sources need no server. The closing tests check dates, host
 * names and sentences without touching the disk.
 */
#include "online/updater/update_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "online/updater/install.h"
#include "online/updater/updates.h"
#include "online/updater/tests/signing.h"
#include "online/updater/tests/files.h"
#include "base/tests/wait_until.h"

namespace qrl::updater {
namespace {

namespace fs = std::filesystem;
using testing::Keys;
using testing::ManifestFor;
using testing::ManifestText;

using testing::ReadFile;
using testing::WriteFile;

// Bytes that stand for a program file: distinct per version.
std::string Program(const std::string& version, size_t size = 200000) {
  // The version seeds a generator, so the same version and size give the same bytes on each call;
  // tests rebuild the expected contents instead of keeping a copy.
  std::string bytes(size, '\0');
  uint32_t x = 2166136261u;
  for (char c : version) x = (x ^ uint8_t(c)) * 16777619u;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after short cycles.
    c = char(x >> 24);
  }
  return bytes;
}

// A scratch folder holding the update source's files ("served") and an
// installed program ("prefix/bin/quorel", the old version), and the local
// update server over the first.
class UpdateWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeProgramFolder("prefix/bin", Program("0.1.0"));
    // With an empty root the paths below would be relative, and the test would write into the
    // working directory.
    ASSERT_FALSE(root_.empty());
    served_ = root_ / "served";
    bin_ = root_ / "prefix" / "bin";
    fs::create_directories(served_);
    exe_ = bin_ / "quorel";
  }
  // The server goes before the folder it serves. The error_code form keeps a failed removal from
  // throwing out of the teardown.
  void TearDown() override {
    StopServer();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Forks a child whose standard output is the pipe and waits for the line in which the server
  // names its port. The parent closes its own writing end, so if python3 can't be run the read
  // sees the end of the pipe, the port stays 0 and the assertion fails instead of the test
  // hanging.
  void StartServer() {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    server_ = ::fork();
    if (server_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      const std::string script = std::string(QRL_SOURCE_DIR) + "/online/updater/tests/update_server.py";
      ::execlp("python3", "python3", script.c_str(), served_.c_str(), "120", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    char line[32] = {};
    size_t used = 0;
    // Reads single bytes up to the newline and leaves the last byte of the zeroed buffer alone, so
    // atoi() gets a terminated string.
    while (used < sizeof line - 1) {
      const ssize_t n = ::read(out[0], line + used, 1);
      if (n <= 0 || line[used] == '\n') break;
      ++used;
    }
    ::close(out[0]);
    port_ = std::atoi(line);
    ASSERT_GT(port_, 0) << "the update server did not start";
  }
  void StopServer() {
    // Zero means there is no server, so TearDown may call this after a test has done so itself.
    // The test for a positive number also matters after a failed fork: kill() with -1 would signal
    // every process it may reach.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
      server_ = 0;
    }
  }
  // `under` is a folder in the address. The tests use "cut/" for a download that ends early and
  // "slow/" for one that lasts long enough to be cancelled.
  Source At(const std::string& under = "") const {
    Source s;
    s.address = "http://127.0.0.1:" + std::to_string(port_) + "/" + under;
    return s;
  }

  // Publishes `bytes` as `file` with the manifest `text`.
  void Publish(const std::string& text, const std::string& file, const std::string& bytes) {
    WriteFile(served_ / "latest.txt", text);
    WriteFile(served_ / file, bytes);
  }

  // The whole walk as the App takes it: check, judge, download beside the
  // program, swap. Empty when installed, else the sentence that stopped it.
  std::string Walk(const Source& source) {
    // "0.1.0" is the version that SetUp installed, so only a manifest with a higher one gets past
    // the judging.
    const CheckOutcome outcome = JudgeManifestText(FetchManifestText(source), source, Keys().pub, "0.1.0");
    if (outcome.kind != CheckOutcome::Newer) return outcome.message;
    Progress progress;
    fs::path target = exe_;
    target += ".new";
    if (std::string error = DownloadUpdate(source, outcome.manifest, target, progress); !error.empty())
      return error;
    std::string error;
    return InstallNew(target, exe_, error) ? "" : error;
  }

  // Only the program is left in its folder.
  void ExpectOnlyTheProgram() {
    // Compares the whole listing, so a leftover "quorel.new", "quorel.new.part" or "quorel.old"
    // each fails the test.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(bin_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"quorel"});
  }

  fs::path root_, served_, bin_, exe_;
  pid_t server_ = 0;
  int port_ = 0;
};

TEST_F(UpdateWalk, AGoodUpdateIsInstalledAndTheOldProgramKeptAside) {
  StartServer();
  const std::string bytes = Program("0.2.0");
  Publish(ManifestText(ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes)), "quorel-0.2.0-linux", bytes);
  EXPECT_EQ(Walk(At()), "");
  EXPECT_EQ(ReadFile(exe_), bytes);
  EXPECT_EQ(ReadFile(bin_ / "quorel.old"), Program("0.1.0"));
  struct stat st;
  ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
  // DownloadUpdate creates its file as 0644, so the execute bits must have been set during the
  // install.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(fs::exists(bin_ / "quorel.new.part"));
  // The program set aside by the swap stays until this call, and the listing below would fail on
  // it.
  RemoveOldFiles(exe_);
  ExpectOnlyTheProgram();
}

TEST_F(UpdateWalk, BadUpdatesAreRefusedWithTheirSentenceAndTheProgramUnchanged) {
  StartServer();
  const std::string bytes = Program("0.2.0");
  const Manifest good = ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes);
  const std::string goodText = ManifestText(good);
  const std::string signatureFault = "The update's signature doesn't check out, so it wasn't trusted.";
  auto changedByte = [&] {
    std::string t = goodText;
    // Flips the case of one letter, "Faster" to "FAster": the manifest keeps its form and only the
    // signature can give the change away.
    t[t.find("Faster") + 1] ^= 0x20;
    return t;
  };
  // Signs the altered manifest anew, so the signature holds and the download's own checks are
  // reached. For 200000 bytes, a size of 199999 makes Take refuse the last piece, while 200001
  // leaves Finish one byte short.
  auto withSize = [&](uint64_t size) {
    Manifest m = good;
    m.size = size;
    return ManifestText(m);
  };
  Manifest wrongDigest = good;
  // The size stays right and the manifest is signed with this digest, so only the checksum
  // comparison can refuse the file.
  wrongDigest.sha512 = testing::Sha512Of("something else");
  testing::TestKeys other;
  // An empty `file` means that no update file is published, and `under` picks the server's folder.
  // The 10 MB manifest expects the sentence of an unreachable source, because FetchManifestText
  // returns empty text for one that is too long.
  struct Case {
    const char* name;
    std::string manifest;
    std::string file;
    std::string under;
    std::string expected;
  } cases[] = {
      {"a changed byte", changedByte(), bytes, "", signatureFault},
      {"another key's signature", ManifestText(good, testing::SignatureText(good, other.secret)), bytes, "",
       signatureFault},
      {"a size too small", withSize(bytes.size() - 1), bytes, "",
       "The download was bigger than the update should be, so it wasn't used."},
      {"a size too large", withSize(bytes.size() + 1), bytes, "", "The download stopped part way. Try again."},
      {"a wrong digest", ManifestText(wrongDigest), bytes, "",
       "The download doesn't match the signed update (its checksum differs), so it wasn't used."},
      {"an older version", ManifestText(ManifestFor("0.0.9", "quorel-0.2.0-linux", bytes)), bytes, "",
       "Quorel 0.1.0 is the latest version."},
      {"the same version", ManifestText(ManifestFor("0.1.0", "quorel-0.2.0-linux", bytes)), bytes, "",
       "Quorel 0.1.0 is the latest version."},
      {"a download cut half-way", goodText, bytes, "cut/", "The download stopped part way. Try again."},
      {"a 10 MB manifest", goodText + std::string(10 << 20, '#'), bytes, "",
       "127.0.0.1 couldn't be reached to check for updates. Try again later."},
      {"a download larger than the manifest says", goodText, bytes + "extra", "",
       "The download was bigger than the update should be, so it wasn't used."},
      {"no update file", goodText, "", "",
       "The update couldn't be downloaded from 127.0.0.1. Check the connection and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, or the case without an update file would find the one left by the case before
    // it.
    fs::remove(served_ / "quorel-0.2.0-linux");
    WriteFile(served_ / "latest.txt", c.manifest);
    if (!c.file.empty()) WriteFile(served_ / "quorel-0.2.0-linux", c.file);
    EXPECT_EQ(Walk(At(c.under)), c.expected);
    EXPECT_EQ(ReadFile(exe_), Program("0.1.0"));
    ExpectOnlyTheProgram();
  }
}

TEST_F(UpdateWalk, AnUnreachableSourceSaysSo) {
  StartServer();
  const Source source = At();
  StopServer();
  EXPECT_EQ(FetchManifestText(source), "");
  EXPECT_EQ(Walk(source), "127.0.0.1 couldn't be reached to check for updates. Try again later.");
  Progress progress;
  const std::string bytes = Program("0.2.0");
  // Called directly because Walk stops at the missing manifest and would never try the download.
  EXPECT_EQ(DownloadUpdate(source, ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes), bin_ / "quorel.new",
                           progress),
            "The update couldn't be downloaded from 127.0.0.1. Check the connection and try again.");
  ExpectOnlyTheProgram();
  Source none;
  EXPECT_TRUE(none.None());
  // This address does have a host name; its scheme alone rules it out.
  none.address = "ftp://127.0.0.1/";
  EXPECT_TRUE(none.None());
}

TEST_F(UpdateWalk, CancellingStopsTheDownloadAndLeavesTheEarlierTargetWhole) {
  StartServer();
  // 1 MiB is sixteen times the 64 KiB buffer, so the download takes many pieces and can be caught
  // between them.
  const std::string bytes = Program("0.2.0", 1 << 20);
  const Manifest m = ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes);
  Publish(ManifestText(m), m.file, bytes);
  const fs::path target = bin_ / "quorel.new";
  WriteFile(target, "an earlier download");
  Progress progress;
  auto task = std::async(std::launch::async, [&] { return DownloadUpdate(At("slow/"), m, target, progress); });
  // Waits for the first bytes, so that the cancel arrives in the middle of the transfer and not
  // before it.
  qrl::testing::WaitUntil([&] { return progress.bytes.load() != 0; }, std::chrono::milliseconds(10));
  EXPECT_GT(progress.bytes.load(), 0u);
  // Shows that the download was still running when the request is set; a finished one would make
  // the checks below meaningless.
  EXPECT_EQ(task.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  progress.cancel = true;
  EXPECT_EQ(task.get(), kCancelled);
  EXPECT_LT(progress.bytes.load(), bytes.size());
  // The new bytes only ever went to the part file, so the target keeps its earlier contents.
  EXPECT_EQ(ReadFile(target), "an earlier download");
  EXPECT_FALSE(fs::exists(bin_ / "quorel.new.part"));
}

TEST_F(UpdateWalk, AFolderSourceNeedsNoServer) {
  const std::string bytes = Program("0.2.0");
  // The notes are empty here, so the walk also shows that a manifest without any can be installed.
  const Manifest m = ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes, "");
  // Only the manifest is published at first: the check finds the update and the download then
  // reports the missing file.
  WriteFile(served_ / "latest.txt", ManifestText(m));
  Source source;
  source.folder = served_;
  EXPECT_EQ(Walk(source), "The update file wasn't in QUOREL_UPDATE_FROM's folder.");
  WriteFile(served_ / m.file, bytes);
  EXPECT_EQ(Walk(source), "");
  EXPECT_EQ(ReadFile(exe_), bytes);
  // One byte over the limit makes the whole text count as unreadable; it isn't cut to fit.
  WriteFile(served_ / "latest.txt", std::string(kMaxManifestBytes + 1, '#'));
  EXPECT_EQ(FetchManifestText(source), "");
}

// A named pipe in the source folder, as the manifest or as the update file,
// is refused at once: nobody writes to it, and the check must not wait.
TEST_F(UpdateWalk, APipeInTheFolderSourceIsRefusedAtOnce) {
  const std::string bytes = Program("0.2.0");
  const Manifest m = ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes, "");
  Source source;
  source.folder = served_;
  // Opening the pipe for writing frees a read that waits on it, so that a
  // failing test ends.
  auto refusedAtOnce = [](const fs::path& pipe, auto read) {
    // Runs the read on a thread of its own, so that the test can put a bound on the wait.
    auto result = std::async(std::launch::async, read);
    const bool ready = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ready) {
      const int writer = ::open(pipe.c_str(), O_WRONLY);
      ::close(writer);
    }
    EXPECT_TRUE(ready) << pipe << " was waited on";
    return result.get();
  };
  ASSERT_EQ(::mkfifo((served_ / "latest.txt").c_str(), 0600), 0);
  EXPECT_EQ(refusedAtOnce(served_ / "latest.txt", [&] { return FetchManifestText(source); }), "");
  // The manifest's name is still a pipe, which doesn't matter: DownloadUpdate is handed `m` and
  // doesn't read "latest.txt".
  ASSERT_EQ(::mkfifo((served_ / m.file).c_str(), 0600), 0);
  fs::path target = exe_;
  target += ".new";
  EXPECT_EQ(refusedAtOnce(served_ / m.file,
                          [&] {
                            Progress progress;
                            return DownloadUpdate(source, m, target, progress);
                          }),
            "The update file wasn't in QUOREL_UPDATE_FROM's folder.");
  ExpectOnlyTheProgram();
}

TEST_F(UpdateWalk, ADiskThatFillsUpLeavesNoPartFile) {
  const std::string bytes = Program("0.2.0", 300000);
  const Manifest m = ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes);
  // Written before the limit is set, since 300000 bytes would run into it here as well.
  WriteFile(served_ / m.file, bytes);
  Source source;
  source.folder = served_;
  // A file size limit stands in for a full disk: writes past it fail.
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // The signal's default action would end the test program; when it is ignored, write() returns an
  // error instead.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered, so it can be raised again without privileges. The first piece
  // of 65536 bytes fits; of the second, 34464 bytes reach the limit of 100000, and the write of
  // the remaining 31072 fails.
  small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Progress progress;
  const std::string error = DownloadUpdate(source, m, bin_ / "quorel.new", progress);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, "The update couldn't be saved (is the disk full?).");
  ExpectOnlyTheProgram();
}

// Polls as the frame does until `done` holds (bounded), gathering the notices.
template <typename Done>
Updates::Notice PollUntil(Updates& u, const fs::path& exe, std::string_view skip, Done done) {
  Updates::Notice all;
  // Allows 3000 rounds of 10 ms, so at least 30 seconds. Running out isn't reported here; the
  // caller's own expectations then fail.
  for (int i = 0; i < 3000 && !done(); ++i) {
    Updates::Notice n = u.Poll(Keys().pub, "0.1.0", skip, exe);
    // Texts are appended, so a notice counts whichever poll brings it, and one given twice shows
    // up doubled.
    all.status += n.status;
    all.boxCaption += n.boxCaption;
    all.boxText += n.boxText;
    all.installed |= n.installed;
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return all;
}

TEST_F(UpdateWalk, TheFramesTakeTheTasksAnswers) {
  StartServer();
  const std::string bytes = Program("0.2.0", 1 << 20);
  const Manifest m = ManifestFor("0.2.0", "quorel-0.2.0-linux", bytes);
  Publish(ManifestText(m), m.file, bytes);

  // Found automatically, a skipped version is known without opening the window.
  Updates u;
  ASSERT_TRUE(u.StartCheck(At(), false));
  // Refused because the first check hasn't been taken up by a poll yet.
  EXPECT_FALSE(u.StartCheck(At(), true));
  PollUntil(u, exe_, "0.2.0", [&] { return !u.Checking(); });
  EXPECT_TRUE(u.known);
  EXPECT_FALSE(u.showWindow);
  // Asked for, it opens the window.
  ASSERT_TRUE(u.StartCheck(At(), true));
  PollUntil(u, exe_, "0.2.0", [&] { return !u.Checking(); });
  EXPECT_TRUE(u.showWindow && u.bringToFront);
  EXPECT_EQ(u.offered.version, "0.2.0");

  // Cancelled, the offer is back with no message.
  u.source = At("slow/");
  u.StartDownload(bin_ / "quorel.new", true);
  // A running download blocks a new check too.
  EXPECT_FALSE(u.StartCheck(At(), true));
  // Some bytes must have arrived, so that the cancel meets a download in progress.
  PollUntil(u, exe_, "", [&] { return u.progress->bytes.load() > 0; });
  u.Cancel();
  PollUntil(u, exe_, "", [&] { return u.state != DownloadState::Downloading; });
  EXPECT_EQ(u.state, DownloadState::Idle);
  EXPECT_EQ(u.error, "");
  ExpectOnlyTheProgram();

  // Downloaded and swapped in.
  u.source = At();
  u.StartDownload(bin_ / "quorel.new", true);
  // The notice of the install comes with a single poll, which is why the gathered one is examined.
  const Updates::Notice n = PollUntil(u, exe_, "", [&] { return u.state != DownloadState::Downloading; });
  EXPECT_TRUE(n.installed);
  EXPECT_EQ(u.state, DownloadState::Installed);
  EXPECT_EQ(ReadFile(exe_), bytes);
}

TEST_F(UpdateWalk, OnlyAskedChecksReportTheirFailures) {
  StartServer();
  // Reaches the updater but lacks everything after its first line, so the outcome is Broken, not
  // Unreachable.
  WriteFile(served_ / "latest.txt", "UPDATE 1\n");
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    Updates u;
    ASSERT_TRUE(u.StartCheck(At(), asked));
    const Updates::Notice n = PollUntil(u, exe_, "", [&] { return !u.Checking(); });
    EXPECT_EQ(n.boxCaption, asked ? "Check for updates" : "");
    EXPECT_EQ(n.boxText, asked ? "127.0.0.1's update information wasn't complete." : "");
    EXPECT_FALSE(u.known || u.showWindow);
  }
  // With the server stopped the outcome is Unreachable, which is reported in the status line and
  // not in a box.
  const Source gone = At();
  StopServer();
  for (bool asked : {false, true}) {
    Updates u;
    ASSERT_TRUE(u.StartCheck(gone, asked));
    const Updates::Notice n = PollUntil(u, exe_, "", [&] { return !u.Checking(); });
    EXPECT_EQ(n.status, asked ? "127.0.0.1 couldn't be reached to check for updates. Try again later." : "");
  }
  Updates u;
  // A source with neither address nor folder doesn't start a check even when the user asks.
  EXPECT_FALSE(u.StartCheck(Source{}, true));
}

TEST(UpdateSchedule, TheAutomaticCheckRunsWeekly) {
  // Today is 20261216 in each case. Seven days since the last check make it due (1209) and six
  // don't (1210). A last day in the future, before 1970, malformed or not in the calendar counts
  // as due, so a bad setting can't silence the checks; switching them off does.
  struct Case {
    bool on;
    const char* last;
    bool due;
  } cases[] = {{true, "20261209", true},  {true, "20261210", false}, {true, "20261216", false},
               {true, "20261217", true},  {true, "", true},          {true, "2026121x", true},
               {true, "19691231", true},  {true, "20260231", true},  {false, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    EXPECT_EQ(AutomaticCheckDue(c.on, c.last, "20261216"), c.due);
  }
  EXPECT_EQ(DayNumber("19700101"), 0);
  // 2000 was a leap year, so 29 February lies between the two days.
  EXPECT_EQ(DayNumber("20000301") - DayNumber("20000228"), 2);
}

TEST(UpdateSource, NamesTheHostInItsSentences) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {{"https://updates.example.org/quorel/", "updates.example.org"},
               {"http://user@127.0.0.1:8080/x", "127.0.0.1"},
               {"https://[::1]:99/", "[::1]"}};
  for (const Case& c : cases) {
    Source s;
    s.address = c.address;
    EXPECT_EQ(s.Name(), c.name);
    // None() looks at the scheme and the host, so this confirms that each address is usable as
    // well as named.
    EXPECT_FALSE(s.None());
  }
  EXPECT_EQ(IncompleteMessage("downloads.example.sites"), "downloads.example.sites' update information wasn't complete.");
}

}  // namespace
}  // namespace qrl::updater
