// The MCP listener's request reading on any bytes (the first byte picks the
// part). A header block is answered with a status of the listener's table, and
// is let through only as a POST to "/mcp" from this computer with the token; a
// chunked body is taken whole and never beyond the body limit, and a body sent
// in chunks of any sizes, arriving in pieces of any sizes, comes out as it was
// sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "online/mcp/http_listener.h"

namespace {

using namespace qrl;
using namespace qrl::mcphttp;

void CheckHeaders(std::string_view block) {
  static const std::set<int32_t> kStatuses{400, 401, 403, 404, 405, 413, 421};
  Request request;
  const std::string token = "fuzz-token";
  const Verdict verdict = CheckRequest(block, token, request);
  if (verdict.status != 0) {
    if (!kStatuses.count(verdict.status)) fuzz::Fail("a refused request gets a status of the table", std::to_string(verdict.status));
    const std::string answer = ResponseText(verdict.status);
    if (!answer.starts_with("HTTP/1.1 " + std::to_string(verdict.status) + " ") || !answer.ends_with("\r\n\r\n"))
      fuzz::Fail("a refusal is a whole HTTP answer", answer);
    return;
  }
  if (request.method != "POST") fuzz::Fail("only a POST goes on", request.method);
  if (request.path != "/mcp" && request.path != "/mcp/") fuzz::Fail("only a request for /mcp goes on", request.path);
  const std::string* authorization = request.Header("authorization");
  if (!authorization || *authorization != "Bearer " + token) fuzz::Fail("only a request with the token goes on");
  const std::string* host = request.Header("host");
  if (!host || !IsLocalHost(*host)) fuzz::Fail("only a request to this computer goes on");
  if (!IsChunked(request) && ContentLength(request) > kBodyLimit) fuzz::Fail("no body past the limit goes on");
  for (const auto& [name, value] : request.headers)
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      fuzz::Fail("header names are lower-cased", name);
}

void CheckChunks(std::string_view bytes) {
  std::string buffer(bytes), body;
  const ChunkState state = TakeChunks(buffer, body);
  if (body.size() > kBodyLimit) fuzz::Fail("a chunked body keeps within the limit");
  if (body.size() > bytes.size()) fuzz::Fail("a chunked body is no longer than what arrived");
  (void)state;
}

// The bytes as a body (after the first two, which set the chunk and piece
// sizes), sent in chunks and fed in pieces.
void CheckRoundTrip(std::string_view bytes) {
  if (bytes.size() < 2) return;
  const size_t chunk = size_t(uint8_t(bytes[0])) % 64 + 1, piece = size_t(uint8_t(bytes[1])) % 32 + 1;
  const std::string_view sent = bytes.substr(2);
  std::string wire;
  char digits[32];
  for (size_t at = 0; at < sent.size(); at += chunk) {
    const size_t n = std::min(chunk, sent.size() - at);
    wire += std::string(digits, size_t(std::snprintf(digits, sizeof digits, "%zx", n))) + "\r\n";
    wire.append(sent.substr(at, n));
    wire += "\r\n";
  }
  wire += "0\r\n\r\n";
  std::string buffer, body;
  ChunkState state = ChunkState::NeedMore;
  for (size_t at = 0; at < wire.size() && state == ChunkState::NeedMore; at += piece) {
    buffer.append(wire, at, piece);
    state = TakeChunks(buffer, body);
  }
  if (state != ChunkState::Done) fuzz::Fail("a whole chunked body is taken", std::to_string(int(state)));
  if (body != sent) fuzz::Fail("a chunked body comes out as it was sent");
}

}  // namespace

QRL_FUZZ_TARGET(mcp_http_fuzz) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: CheckHeaders(bytes); break;
    case 1: CheckChunks(bytes); break;
    default: CheckRoundTrip(bytes); break;
  }
  return 0;
}
