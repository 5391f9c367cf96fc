#pragma once
// Where updates come from and how they arrive: the manifest fetched, judged
// against the running version, and the update file streamed to disk through
// a 64 KiB buffer, hashed as it goes, and put in place only when its size and
// SHA-512 digest are the manifest's. Each call blocks; the App runs them as
// tasks of their own and cancels a download through its Progress.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "online/updater/manifest.h"

namespace qrl::updater {

// A running download's byte count and cancel request, shared by the task
// (which writes the count after each chunk and reads the request) and the
// window (which reads the count and sets the request). Made fresh for each
// download.
struct Progress {
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> cancel{false};
};

// The update source: the address from the settings (the web folder holding
// "latest.txt" and the update files, http:// or https://), or a folder on
// disk that replaces it (QUOREL_UPDATE_FROM). Neither: no checks at all.
struct Source {
  std::string address;
  std::filesystem::path folder;
  bool None() const { return folder.empty() && !ValidAddress(); }
  bool ValidAddress() const;
  // What the messages call the source: the address's host name, or
  // "QUOREL_UPDATE_FROM's folder".
  std::string Name() const;
};
// The source of a settings address, replaced by QUOREL_UPDATE_FROM when that
// names a folder (1 to 4095 bytes).
Source SourceFrom(const std::string& settingsAddress);

// The manifest text: "latest.txt" of the source; empty when it cannot be read,
// the answer is not 200, or it is longer than kMaxManifestBytes.
std::string FetchManifestText(const Source& source);

// What a check found.
struct CheckOutcome {
  enum Kind { Unreachable, Broken, Latest, Newer } kind = Unreachable;
  // Unreachable and Latest: the status line's sentence; Broken: the
  // manifest's fault; Newer: empty.
  std::string message;
  Manifest manifest;  // Newer: the offered update
};
CheckOutcome JudgeManifestText(std::string_view text, const Source& source, const PublicKey& key,
                               std::string_view runningVersion);

// The download task's answer when the user cancelled.
inline constexpr const char* kCancelled = "cancelled";

// Downloads the manifest's file into `target`: written to `target` + ".part",
// and renamed over `target` only once complete and verified. Returns the
// user's sentence of a failure (kCancelled when cancelled), with no part file
// left and any earlier target untouched; empty on success.
std::string DownloadUpdate(const Source& source, const Manifest& manifest, const std::filesystem::path& target,
                           Progress& progress);

// A GET of `url` (http or https only, no redirects, the user agent "Quorel",
// 20 s to connect, stopped when nothing arrives for 30 s): `chunk` is given
// the body of a 200 answer piece by piece and returns false to stop;
// `cancel` (may be null) stops it between pieces too. `answered` tells
// whether a 200 answer began.
enum class HttpResult { Complete, Failed, Stopped };
HttpResult HttpGet(const std::string& url, const std::function<bool(const char*, size_t)>& chunk,
                   const std::atomic<bool>* cancel, bool& answered);

}  // namespace qrl::updater
