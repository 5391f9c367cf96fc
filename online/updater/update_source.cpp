/*
 * Turns a source, either a web address or a folder, into manifest text, a verdict on that text,
 * and a verified file on disk. The manifest is gathered in memory under a size limit, then read
 * against the key before its version is compared. A download passes piece by piece through one
 * Receiver whichever source feeds it, so the size limit, the digest and write errors are handled
 * alike. HttpGet serves both web fetches and leaves the meaning of the body to its callback. The
 * caller's Progress carries the byte count out and the cancel request in.
 */
#include "online/updater/update_source.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "online/late_curl.h"
#include "platform/safe_file.h"

namespace qrl::updater {

namespace {

constexpr size_t kChunkBytes = 65536;

const CurlLibrary* LoadCurl() { return LateCurl(); }

// substr() clamps its count, so a string shorter than the prefix compares unequal instead of
// throwing.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string Folder(const std::string& address) {
  return !address.empty() && address.back() == '/' ? address : address + "/";
}

// Takes the download's pieces: the cancel request, the size limit, the digest
// and the part file, in that order for each piece.
class Receiver {
 public:
  // Keeps references to the manifest and the progress, which must outlive it, and borrows `fd`:
  // DownloadUpdate closes it.
  Receiver(const Manifest& manifest, int fd, Progress& progress) : manifest_(manifest), fd_(fd), progress_(progress) {
    crypto_hash_sha512_init(&state_);
  }

  bool Take(const char* data, size_t n) {
    if (progress_.cancel.load()) return Fail(kCancelled);
    // Counted before the check, so an oversized piece is neither hashed nor written: with a size
    // of 100, the second of two 60-byte pieces makes 120 and is refused.
    total_ += n;
    if (total_ > manifest_.size) return Fail("The download was bigger than the update should be, so it wasn't used.");
    // Must come before the loop below, which moves `data` and `n` on as it writes.
    crypto_hash_sha512_update(&state_, reinterpret_cast<const unsigned char*>(data), n);
    // A failed write stops at once: the rest would be fetched for nothing.
    while (n > 0) {
      const ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(kDiskFull);
      data += w;
      n -= size_t(w);
    }
    // Published only after the whole piece is written, so the count never runs ahead of the part
    // file.
    progress_.bytes.store(total_);
    return true;
  }

  // The checks once the source has no more: the error of a stopped loop, the
  // size, the digest, then the part file made durable.
  std::string Finish() {
    // Comes first because a stopped download is usually short as well, and would otherwise be
    // reported as cut off.
    if (!error_.empty()) return error_;
    // Take has already refused a larger total, so a difference here means bytes are missing.
    if (total_ != manifest_.size) return "The download stopped part way. Try again.";
    if (Sha512Hex(state_) != manifest_.sha512)
      return "The download doesn't match the signed update (its checksum differs), so it wasn't used.";
    // The bytes should be on disk before DownloadUpdate renames the file; otherwise a crash could
    // leave the target's name on incomplete contents.
    if (::fsync(fd_) != 0) return kDiskFull;
    return "";
  }

  bool Cancelled() const { return progress_.cancel.load(); }
  bool Stopped() const { return !error_.empty(); }
  // For a cancel noticed by curl's progress callback, which stops the transfer without passing
  // through Take.
  void SetCancelled() { error_ = kCancelled; }

 private:
  static constexpr const char* kDiskFull = "The update couldn't be saved (is the disk full?).";
  bool Fail(const char* error) {
    error_ = error;
    return false;
  }
  const Manifest& manifest_;
  int fd_;
  Progress& progress_;
  uint64_t total_ = 0;
  crypto_hash_sha512_state state_;
  std::string error_;
};

// curl passes an element size of 1, so `n` alone is the byte count. The status is looked at for
// each piece, which keeps the body of an error page such as a 404 away from the callback.
size_t WriteBody(char* data, size_t, size_t n, void* user) {
  auto* call = static_cast<std::pair<CURL*, const std::function<bool(const char*, size_t)>*>*>(user);
  long status = 0;
  LoadCurl()->easy_getinfo(call->first, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return CURL_WRITEFUNC_ERROR;
  return (*call->second)(data, n) ? n : CURL_WRITEFUNC_ERROR;
}

// A nonzero answer makes curl abort the transfer. curl also calls this while no data arrives, so a
// cancel need not wait for the next piece.
int Cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

bool Source::ValidAddress() const {
  if (!StartsWith(address, "https://") && !StartsWith(address, "http://")) return false;
  return !Name().empty();
}

std::string Source::Name() const {
  if (!folder.empty()) return "QUOREL_UPDATE_FROM's folder";
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  std::string host = address.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  // A bracketed IPv6 host has colons of its own; cutting "[::1]:99" at the first colon would leave
  // just "[".
  if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

Source SourceFrom(const std::string& settingsAddress) {
  Source source;
  source.address = settingsAddress;
  if (const char* from = std::getenv("QUOREL_UPDATE_FROM")) {
    const std::string_view f(from);
    if (!f.empty() && f.size() < 4096) source.folder = std::filesystem::path(f);
  }
  return source;
}

HttpResult HttpGet(const std::string& url, const std::function<bool(const char*, size_t)>& chunk,
                   const std::atomic<bool>* cancel, bool& answered) {
  answered = false;
  const CurlLibrary* lib = LoadCurl();
  if (!lib) return HttpResult::Failed;
  CURL* curl = lib->easy_init();
  if (!curl) return HttpResult::Failed;
  // Lives on the stack, which is enough because easy_perform() blocks until the last callback has
  // returned.
  std::pair<CURL*, const std::function<bool(const char*, size_t)>*> call{curl, &chunk};
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is therefore an answer like any other whose status isn't 200, and counts as a
  // failure.
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  lib->easy_setopt(curl, CURLOPT_USERAGENT, "Quorel");
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
  lib->easy_setopt(curl, CURLOPT_BUFFERSIZE, long(kChunkBytes));
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &call);
  // curl calls the progress function, and so sees a cancel, only with this option at 0.
  lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Cancelled);
  lib->easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  const CURLcode code = lib->easy_perform(curl);
  long status = 0;
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib->easy_cleanup(curl);
  answered = status == 200;
  if (code == CURLE_OK) return status == 200 ? HttpResult::Complete : HttpResult::Failed;
  // A non-200 answer with a body ends here too, because WriteBody refuses it; callers tell the
  // cases apart by `answered`.
  if (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) return HttpResult::Stopped;
  return HttpResult::Failed;
}

std::string FetchManifestText(const Source& source) {
  std::string text;
  if (!source.folder.empty()) {
    // Through the platform's reader: a pipe or a device under the name is
    // refused at once rather than waited on.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(source.folder / "latest.txt", bytes, error, kMaxManifestBytes + 1)) return "";
    return bytes.size() > kMaxManifestBytes ? "" : std::string(bytes.begin(), bytes.end());
  }
  if (!source.ValidAddress()) return "";
  bool answered = false;
  const HttpResult r = HttpGet(
      Folder(source.address) + "latest.txt",
      [&](const char* data, size_t n) {
        if (text.size() + n > kMaxManifestBytes) return false;
        text.append(data, n);
        return true;
      },
      nullptr, answered);
  // Text from a transfer that broke off is dropped rather than judged.
  return r == HttpResult::Complete ? text : "";
}

CheckOutcome JudgeManifestText(std::string_view text, const Source& source, const PublicKey& key,
                               std::string_view runningVersion) {
  CheckOutcome out;
  // Empty text stands for any failed fetch; `kind` keeps its default, Unreachable.
  if (text.empty()) {
    out.message = source.Name() + " couldn't be reached to check for updates. Try again later.";
    return out;
  }
  if (!ReadManifest(text, out.manifest, out.message, key, source.Name())) {
    out.kind = CheckOutcome::Broken;
    return out;
  }
  if (!IsNewerVersion(out.manifest.version, runningVersion)) {
    out.kind = CheckOutcome::Latest;
    out.message = "Quorel " + std::string(runningVersion) + " is the latest version.";
    return out;
  }
  out.kind = CheckOutcome::Newer;
  return out;
}

std::string DownloadUpdate(const Source& source, const Manifest& manifest, const std::filesystem::path& target,
                           Progress& progress) {
  progress.bytes.store(0);
  std::filesystem::path part = target;
  // Being in the target's own folder, the part file is on the same file system, which rename()
  // needs.
  part += ".part";

  int file = -1;
  if (!source.folder.empty()) {
    struct stat st {};
    std::string openError;
    file = OpenOrdinaryFile(source.folder / manifest.file, st, openError);
    if (file < 0) return "The update file wasn't in QUOREL_UPDATE_FROM's folder.";
  } else if (!source.ValidAddress() || !IsAllowedFileName(manifest.file)) {
    return "The update couldn't be downloaded from " + source.Name() + ". Check the connection and try again.";
  }

  // Made before the part file, so that memory running short leaves none.
  std::vector<char> buffer(file >= 0 ? kChunkBytes : 0);
  // Never follows a link planted under the part file's name.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (file >= 0) ::close(file);
    return "The update couldn't be saved in " + target.parent_path().string() + ".";
  }

  Receiver receiver(manifest, fd, progress);
  std::string error;
  if (file >= 0) {
    for (;;) {
      const ssize_t n = ::read(file, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      // A read error ends the loop just as the end of the file does; Finish then notices the
      // missing bytes.
      if (n <= 0 || !receiver.Take(buffer.data(), size_t(n))) break;
    }
    ::close(file);
  } else {
    bool answered = false;
    const HttpResult r = HttpGet(
        Folder(source.address) + manifest.file, [&](const char* data, size_t n) { return receiver.Take(data, n); },
        &progress.cancel, answered);
    // Without this, Finish would find no error and report a cancelled transfer as one that stopped
    // part way.
    if (r == HttpResult::Stopped && !receiver.Stopped() && receiver.Cancelled()) receiver.SetCancelled();
    if (!answered && !receiver.Stopped())
      error = "The update couldn't be downloaded from " + source.Name() + ". Check the connection and try again.";
  }
  if (error.empty()) error = receiver.Finish();
  // close() can be the first to report a failed write, so its result counts before the rename.
  if (::close(fd) != 0 && error.empty()) error = "The update couldn't be saved (is the disk full?).";
  if (!error.empty()) {
    ::unlink(part.c_str());
    return error;
  }
  // rename() replaces the target in one step: until then any earlier target
  // stays whole.
  if (std::rename(part.c_str(), target.c_str()) != 0) {
    ::unlink(part.c_str());
    return "The update couldn't be saved as " + target.string() + ".";
  }
  return "";
}

}  // namespace qrl::updater
