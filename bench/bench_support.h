#pragma once
// What the benchmark programs share: the load average each case reports, the
// process's memory, what an outside command (a peer tool, a timing script)
// prints, and a child process timed from its start to its exit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qrl::bench {

// The first field of /proc/loadavg (0 when it cannot be read).
inline double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// The kernel's figure for this process, in bytes ("VmRSS:" what is resident
// now, as a system monitor shows it; "VmHWM:" its peak); 0 when unknown.
inline double ProcessMemory(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) * 1024.0;
  return 0;
}

// What a shell command prints on its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// The descriptor on which a child started by RunProcess reports.
constexpr int kReportFd = 3;

// Runs `argv` with its output thrown away and, when `report` is not null, the
// write end of a pipe as descriptor 3; waits for it. Returns the wall seconds
// from start to exit (negative when it failed) and what it wrote on the pipe.
inline double RunProcess(const std::vector<std::string>& argv, const char* const* env, std::string* report) {
  int pipeFds[2] = {-1, -1};
  if (report && ::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (report) {
    // The read end may be descriptor 3 itself: closed before the write end
    // takes that number.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kReportFd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), const_cast<char* const*>(env));
  posix_spawn_file_actions_destroy(&actions);
  if (report) ::close(pipeFds[1]);
  std::string said;
  if (report && spawned == 0) {
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  }
  if (report) ::close(pipeFds[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (report) *report = said;
  return seconds;
}

}  // namespace qrl::bench
