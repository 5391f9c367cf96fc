// The assistant's HTTP client over libcurl. See online/ai/http.h.
#include "online/ai/http.h"


#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "base/text.h"
#include "online/late_curl.h"

namespace qrl::aihttp {

namespace {

// What one transfer shares with curl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  Response* response = nullptr;
  const ChunkFn* chunk = nullptr;
  // A plain pointer is enough: FetchUnguarded holds the shared_ptr until the transfer is over.
  std::atomic<bool>* stop = nullptr;
  size_t mostBytes = 0;
  // This flag and the next record why a callback broke the transfer off. curl's own code would say
  // just that a callback did, so they are looked at before it.
  bool stopped = false;
  bool full = false;
  bool outOfMemory = false;  // keeping the answer needed more memory than there is
  bool deliver = true;  // false while a redirect's body arrives
};

// The loaded library; Fetch has made sure of it before anything here runs.
const CurlLibrary& Curl() { return *LateCurl(); }

// Takes one piece of the body. Returning anything but n makes curl end the transfer, and each such
// return sets a flag first so that FetchUnguarded can tell the reasons apart.
size_t Write(char* bytes, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Zero means this is the first piece of this hop, as the response is reset between hops. The
  // status has to be known before the chunk function is called with it.
  if (t.response->status == 0) {
    long status = 0;
    Curl().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    t.response->status = int32_t(status);
    t.deliver = status < 300 || status > 399;
  }
  // Nothing may be thrown through curl: a failure ends the transfer.
  try {
    // Kept before stop and size are checked, so the piece in hand is never lost. With a limit of
    // 10 and two pieces of 6, the body ends at 12 bytes; a body of exactly 10 would pass.
    t.response->body.append(bytes, n);
    if (t.deliver && t.chunk && *t.chunk) (*t.chunk)(t.response->status, bytes, n);
  } catch (const std::exception&) {
    t.outOfMemory = true;
    return 0;
  }
  if (t.stop && t.stop->load()) {
    t.stopped = true;
    return 0;
  }
  if (t.response->body.size() > t.mostBytes) {
    t.full = true;
    return 0;
  }
  return n;
}

// Covers the time when no bytes arrive and Write isn't called. curl ends the transfer on any
// result but 0.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (t.stop && t.stop->load()) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

// The scheme and host of a web address; false when it is none.
bool SplitAddress(const std::string& address, std::string& scheme, std::string& host) {
  CURLU* url = Curl().url();
  // With no flags curl doesn't guess a scheme, so "example.org/v1" is refused here.
  bool ok = Curl().url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (ok && Curl().url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = LowerCaseAscii(part);
    // curl allocated the part, so curl's own free has to release it.
    Curl().free(part);
  } else {
    ok = false;
  }
  part = nullptr;
  if (ok && Curl().url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    Curl().free(part);
  } else {
    ok = false;
  }
  Curl().url_cleanup(url);
  return ok && (scheme == "http" || scheme == "https") && !host.empty();
}

// The hint about a local server depends on `secure`, as plain http is how the default local
// address is written.
std::string TransportError(CURLcode code, const std::string& host, bool secure) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "the assistant took too long to answer.";
    case CURLE_COULDNT_RESOLVE_HOST: return "couldn't find " + host + " (is the computer online?).";
    case CURLE_COULDNT_CONNECT:
      return secure ? "couldn't connect to " + host + "." : "couldn't connect to " + host + " (is the local server running?).";
    default: return std::string("the request failed (") + Curl().easy_strerror(code) + ").";
  }
}

}  // namespace

bool MaySendKeyTo(std::string_view address) {
  const std::string lower = LowerCaseAscii(std::string(address));
  if (lower.rfind("https://", 0) == 0) return true;
  if (lower.rfind("http://", 0) != 0) return false;
  const std::string rest = lower.substr(7);
  std::string host;
  // An IPv6 host has colons of its own, so it is cut at its closing bracket instead of at the
  // first colon. The bracket is kept to match "[::1]"; without one the host is empty and the
  // answer is no.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    host = close == std::string::npos ? "" : rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find_first_of("/:"));
  }
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

namespace {

Response FetchUnguarded(const std::string& verb, const std::string& address, const std::vector<ai::Header>& headers,
                        const std::string& body, std::shared_ptr<std::atomic<bool>> stop, ChunkFn chunk,
                        const Limits& limits) {
  Response response;
  // Must stay ahead of SplitAddress, which already calls into the library.
  if (!LateCurl()) {
    response.error = "the request failed (the curl library, libcurl4, isn't installed).";
    return response;
  }
  std::string scheme, host;
  if (!SplitAddress(address, scheme, host)) {
    response.error = "the address isn't a web address (" + address + ").";
    return response;
  }
  // Settled once, as the same headers go out on each hop; the redirect check below uses it again.
  const bool withKey =
      std::any_of(headers.begin(), headers.end(), [](const ai::Header& h) { return ai::IsKeyHeader(h.name); });
  if (withKey && !MaySendKeyTo(address)) {
    response.error = kKeyRefused;
    return response;
  }

  // Working copies, since a redirect can change all three.
  std::string url = address, method = verb, payload = body;
  bool secure = scheme == "https";
  // One request per round, each with a fresh curl handle, header list and Transfer.
  for (int hop = 0;; ++hop) {
    CURL* curl = Curl().easy_init();
    if (!curl) {
      response.error = "the network couldn't be used.";
      return response;
    }
    curl_slist* list = nullptr;
    // curl copies the text, so the temporary string may go at once.
    for (const ai::Header& h : headers) list = Curl().slist_append(list, (h.name + ": " + h.value).c_str());
    // An empty value takes out the Expect header curl may add to larger posts, which would make it
    // wait for the server's go-ahead.
    list = Curl().slist_append(list, "Expect:");
    Transfer t;
    t.curl = curl;
    t.response = &response;
    t.chunk = &chunk;
    t.stop = stop.get();
    t.mostBytes = limits.mostBytes;
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the loop itself, so that the key rules are applied before the next
    // address is contacted.
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) Curl().easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
    Curl().easy_setopt(curl, CURLOPT_USERAGENT, "Quorel-AI");
    // Keeps curl from using signals for its timeouts, which doesn't go together with running on a
    // worker thread.
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(limits.connectSeconds));
    // With the next line: under one byte a second for stallSeconds ends the call as a timeout. No
    // limit is set on the total time, so a long answer may go on as long as bytes arrive.
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(limits.stallSeconds));
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET") {
      Curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      // curl doesn't copy the payload, so it must stay unchanged until easy_perform returns.
      // Giving the size lets it hold zero bytes.
      Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, payload.data());
      Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(payload.size()));
    }
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress is called only when this is switched off.
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode code = Curl().easy_perform(curl);
    // An answer without a body never reaches Write, so its status is still to be read.
    if (response.status == 0 && code == CURLE_OK) {
      long status = 0;
      Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      response.status = int32_t(status);
    }
    char* location = nullptr;
    // The address curl reports belongs to the handle, so it is copied before the cleanup below.
    std::string next;
    if (code == CURLE_OK && response.status >= 300 && response.status <= 399 &&
        Curl().easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
      next = location;
    Curl().slist_free_all(list);
    Curl().easy_cleanup(curl);

    // Comes before the look at `code`, which is an error as well after a stop. Status 0 marks it
    // as no answer, though the body keeps what had arrived.
    if (t.stopped) {
      response.status = 0;
      response.error = "stopped.";
      return response;
    }
    // Thrown only now that the list and the handle are released; Fetch turns it into an error
    // text.
    if (t.outOfMemory) throw std::bad_alloc();
    if (t.full) {
      // 64 << 20 bytes reads "64 MB.", and a limit of 1000 reads "1000 bytes."
      response.cut = "the answer was longer than " +
                     (limits.mostBytes >= (size_t(1) << 20) ? std::to_string(limits.mostBytes >> 20) + " MB."
                                                            : std::to_string(limits.mostBytes) + " bytes.");
      return response;
    }
    if (code != CURLE_OK) {
      // A cut-off read after the answer began leaves its body short, as the
      // stream parsers expect, and says so; a stall is always reported.
      if (response.status == 0 || code == CURLE_OPERATION_TIMEDOUT) {
        response.status = 0;
        response.error = TransportError(code, host, secure);
      } else {
        response.cut = "the connection ended before the answer did.";
      }
      return response;
    }
    // Hops count from 0, so five redirects are followed at most; a sixth is handed back as the
    // answer it is.
    if (next.empty() || hop >= 5) return response;
    // A redirect: a key never follows one to plain http elsewhere, nor from
    // https down to plain http at all.
    std::string nextScheme, nextHost;
    if (!SplitAddress(next, nextScheme, nextHost)) return response;
    if (withKey && (!MaySendKeyTo(next) || (secure && nextScheme != "https"))) {
      response = Response{};
      response.error = kKeyRefused;
      return response;
    }
    // 307 and 308 ask for the same request again. After any other redirect the loop goes on with a
    // GET and no body.
    if (response.status != 307 && response.status != 308) {
      method = "GET";
      payload.clear();
    }
    url = next;
    host = nextHost;
    secure = nextScheme == "https";
    // Drops the redirect's body and sets the status back to 0, which Write needs to read the next
    // one.
    response = Response{};
  }
}

}  // namespace

Response Fetch(const std::string& verb, const std::string& address, const std::vector<ai::Header>& headers,
               const std::string& body, std::shared_ptr<std::atomic<bool>> stop, ChunkFn chunk,
               const Limits& limits) {
  // Runs on the request's own thread: running out of memory there is an
  // answer like any failure, never the end of the program.
  try {
    return FetchUnguarded(verb, address, headers, body, std::move(stop), std::move(chunk), limits);
  } catch (const std::bad_alloc&) {
    Response response;
    response.error = "the answer needed more memory than there is free.";
    return response;
  }
}

}  // namespace qrl::aihttp
