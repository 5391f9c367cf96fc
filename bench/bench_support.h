#pragma once
// What the benchmark programs share: the load average each case reports, the
// process's memory, and what an outside command (a peer tool, a timing script) prints.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace qrl::bench
