#pragma once
// Starts online/ai/tests/provider_server.py (a stand-in for the assistant's
// providers on 127.0.0.1) for a test, and stops it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qrl::testing {

class ProviderServerProcess {
 public:
  // The server's port, or 0 when it did not start. With a certificate and
  // key file it speaks https.
  int Start(int seconds = 300, const std::string& tlsCert = "", const std::string& tlsKey = "") {
    int out[2];
    if (::pipe(out) != 0) return 0;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      if (!tlsCert.empty()) {
        ::setenv("PROVIDER_TLS_CERT", tlsCert.c_str(), 1);
        ::setenv("PROVIDER_TLS_KEY", tlsKey.c_str(), 1);
      }
      const std::string script = std::string(QRL_SOURCE_DIR) + "/online/ai/tests/provider_server.py";
      const std::string lifetime = std::to_string(seconds);
      ::execlp("python3", "python3", script.c_str(), lifetime.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    char line[32] = {};
    size_t used = 0;
    while (used < sizeof line - 1) {
      const ssize_t n = ::read(out[0], line + used, 1);
      if (n <= 0 || line[used] == '\n') break;
      ++used;
    }
    ::close(out[0]);
    port_ = std::atoi(line);
    https_ = !tlsCert.empty();
    return port_;
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }
  ~ProviderServerProcess() { Stop(); }

  int port() const { return port_; }
  // The base address of a scenario: http://127.0.0.1:port/scenario/v1.
  std::string Base(const std::string& scenario, bool google = false) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/" + scenario + (google ? "/v1beta" : "/v1");
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  bool https_ = false;
};

}  // namespace qrl::testing
