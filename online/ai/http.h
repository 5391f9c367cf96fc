#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "online/ai/provider.h"

// The assistant's small HTTP client (libcurl): one blocking exchange, called
// on a worker task, never on the interface thread. It returns a Response
// instead of throwing, verifies TLS, and sends a key only over HTTPS or to a
// server on this computer (redirects included).

namespace qrl::aihttp {

struct Response {
  int32_t status = 0;  // 0: no HTTP answer (refused, failed, stopped, timed out)
  std::string body;    // as received, any status; possibly cut short
  std::string error;   // empty on success; else a lower-case fragment ending in a full stop
  // Empty when the answer came whole; else why it ends early (a lower-case
  // fragment ending in a full stop): the connection ended part way, or the
  // answer passed the size limit. The body holds what came.
  std::string cut;
};

// Called once for every chunk read, on the calling thread: status, bytes.
using ChunkFn = std::function<void(int32_t status, const char* bytes, size_t count)>;

struct Limits {
  int32_t connectSeconds = 15;   // name resolution and connection
  int32_t stallSeconds = 180;    // no byte received for this long ends the call
  size_t mostBytes = size_t(64) << 20;  // a body past this ends the read (said in `cut`)
  std::string caFile;            // extra certificate authorities (tests); empty: the system's
};

inline constexpr const char* kKeyRefused = "a key is only ever sent over https (or to a server on this computer).";

// One exchange. `stop`, when given and set, ends the call as "stopped." after
// the chunk in hand (and while waiting, within about a second).
Response Fetch(const std::string& verb, const std::string& address, const std::vector<ai::Header>& headers,
               const std::string& body, std::shared_ptr<std::atomic<bool>> stop = nullptr, ChunkFn chunk = nullptr,
               const Limits& limits = Limits());

// True for https addresses, and for plain http only to localhost,
// 127.0.0.1 or [::1].
bool MaySendKeyTo(std::string_view address);

}  // namespace qrl::aihttp
