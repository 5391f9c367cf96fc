#pragma once
// For tests that print: a CUPS server of the test's own (Debian's cupsd on a
// socket in a scratch folder) with one queue, "keep", whose backend writes
// every job's file as it came to `out` as job-<id>.pdf. The program's CUPS
// calls go to it while it lives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/tests/outside_tools.h"
#include "export/print_cups.h"

namespace qrl::testing {

inline void WriteCupsText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

// A cupsd of its own with one queue, "keep", whose backend writes each job to
// `out` as job-<id>.pdf.
class OwnCups {
 public:
  static bool Installed() {
    return std::filesystem::exists("/usr/sbin/cupsd") && std::filesystem::exists("/usr/sbin/lpadmin");
  }
  explicit OwnCups(const std::filesystem::path& root) : root_(root) {
    const std::filesystem::path bin = root / "bin";
    std::filesystem::create_directories(bin / "backend");
    for (const char* dir : {"spool", "cache", "state", "tmp", "log", "out"}) std::filesystem::create_directories(root / dir);
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/cups"))
      if (entry.path().filename() != "backend") std::filesystem::create_directory_symlink(entry.path(), bin / entry.path().filename());
    WriteCupsText(bin / "backend" / "keep",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"Keeps each job\"'; exit 0; fi\n"
              "dir=${DEVICE_URI#keep:}\n"
              "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/job-$1.part\" && mv \"$dir/job-$1.part\" "
              "\"$dir/job-$1.pdf\"\n");
    std::filesystem::permissions(bin / "backend" / "keep", std::filesystem::perms(0755));
    for (const std::filesystem::path& p : {root, root / "tmp", root / "log", root / "out"}) std::filesystem::permissions(p, std::filesystem::perms(0777));
    WriteCupsText(root / "cupsd.conf", "Listen " + Socket() +
                                       "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    const std::string r = root.string();
    WriteCupsText(root / "cups-files.conf", "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                                            "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nErrorLog " + r +
                                            "/log/error_log\nServerBin " + r +
                                            "/bin\nDataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup root\n");
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (r + "/cupsd.conf").c_str(), "-s", (r + "/cups-files.conf").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once its socket answers.
    for (int i = 0; i < 300 && !std::filesystem::exists(Socket()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetPrintServer(Socket().c_str());
    testing::RunCommand("CUPS_SERVER='" + Socket() + "' /usr/sbin/lpadmin -p keep -E -v keep:" + (root / "out").string() +
               " 2>&1");
  }
  ~OwnCups() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    SetPrintServer(nullptr);
  }
  std::string Socket() const { return (root_ / "cups.sock").string(); }
  std::filesystem::path Out(int job) const { return root_ / "out" / ("job-" + std::to_string(job) + ".pdf"); }
  // Waits up to a minute for job `id`'s file; false when it didn't come.
  bool WaitForJob(int id) const {
    for (int i = 0; i < 1200 && !std::filesystem::exists(Out(id)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(Out(id));
  }

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

}  // namespace qrl::testing
