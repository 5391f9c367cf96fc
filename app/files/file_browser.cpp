/*
 * Turns what a user types or picks in a file dialog into listings, paths, names and verdicts,
 * through plain functions that keep no state between calls. A listing can run from ListFolder
 * through FilterEntries to SortEntries, with the vectors owned by the caller. Typed text is made
 * absolute by ResolveTypedPath, which CompleteTypedPath also uses to find the folder to search.
 * CheckChoice then looks at the disk and returns a verdict without changing anything there.
 * Filtering and the extension helpers share the same mask matching, so a change to it affects
 * both.
 */
#include "app/files/file_browser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/utf8.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Folds ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched and accented letters keep their case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// One mask against a whole name; "*" backtracks to the last star only, which
// keeps the match linear in practice.
bool MatchesMask(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // A star takes nothing at first; its place and the name position are kept for retries. With
      // "aaa.b" and "*a*a*.b" the third star is stored with starN 2, where "." then fails against
      // "a".
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // Let the last star swallow one more character and try again right after it: in that example
      // n becomes 3 and ".b" fits to the end.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Mask left over here asks for characters the name no longer has: "ab" runs out while "*a*a*"
  // still waits for its second "a".
  return m == mask.size();
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Returns 0 only for identical bytes. Names that differ just in case are told apart by the final
// byte comparison, so their order doesn't depend on how the folder was read.
int CompareNames(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string Quoted(const fs::path& path) {
  // A path such as "/" has no last element, so the whole path is quoted instead of an empty pair
  // of quotes.
  const std::string name = path.filename().string();
  return "\"" + (name.empty() ? path.string() : name) + "\"";
}

}  // namespace

bool MatchesMasks(std::string_view name, std::string_view masks) {
  bool any = false;
  size_t start = 0;
  // The "<=" lets empty masks and an empty last piece take one pass; start then moves beyond the
  // size and ends the loop.
  while (start <= masks.size()) {
    size_t end = masks.find(';', start);
    if (end == std::string_view::npos) end = masks.size();
    const std::string_view mask = TrimSpaces(masks.substr(start, end - start));
    start = end + 1;
    if (mask.empty()) continue;
    any = true;
    // "*.*" needs its own test, since MatchesMask would insist on a dot and turn "README" away.
    if (mask == "*.*" || MatchesMask(name, mask)) return true;
  }
  // Masks holding nothing but spaces and semicolons count as no filter at all.
  return !any;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool ListFolder(const fs::path& folder, bool showHidden, std::vector<FileEntry>& out, std::string& error) {
  out.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    error = "Couldn't read the folder " + Quoted(folder) + ": " + ec.message() + ".";
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    FileEntry entry;
    entry.name = it->path().filename().string();
    if (!showHidden && !entry.name.empty() && entry.name.front() == '.') continue;
    struct stat info {};
    // stat follows links, so a link to a folder is listed as a folder. If lstat fails as well, for
    // instance because the entry has just been deleted, it stays in the list with size and time 0.
    if (::stat(it->path().c_str(), &info) == 0) {
      entry.folder = S_ISDIR(info.st_mode);
      entry.size = entry.folder ? 0 : uint64_t(info.st_size);
      entry.modified = int64_t(info.st_mtime);
    } else if (::lstat(it->path().c_str(), &info) == 0) {
      entry.modified = int64_t(info.st_mtime);  // a dangling link
    }
    out.push_back(std::move(entry));
  }
  // A failed increment turns the iterator into the end iterator, so the loop can finish with ec
  // set. The part already read is dropped rather than passed off as the whole folder.
  if (ec) {
    error = "Couldn't read the folder " + Quoted(folder) + ": " + ec.message() + ".";
    out.clear();
    return false;
  }
  return true;
}

std::vector<FileEntry> FilterEntries(const std::vector<FileEntry>& entries, std::string_view masks,
                                     bool foldersOnly) {
  std::vector<FileEntry> kept;
  for (const FileEntry& e : entries)
    if (e.folder || (!foldersOnly && MatchesMasks(e.name, masks))) kept.push_back(e);
  return kept;
}

void SortEntries(std::vector<FileEntry>& entries, FileSortColumn column, bool ascending) {
  std::stable_sort(entries.begin(), entries.end(), [&](const FileEntry& a, const FileEntry& b) {
    // Decided before the direction is looked at, which keeps folders on top in descending order
    // too. Below this line both entries are of the same kind, so testing a.folder is enough.
    if (a.folder != b.folder) return a.folder;
    int order = 0;
    if (column == FileSortColumn::Size && !a.folder && a.size != b.size) order = a.size < b.size ? -1 : 1;
    if (column == FileSortColumn::Date && a.modified != b.modified) order = a.modified < b.modified ? -1 : 1;
    if (order == 0) order = CompareNames(a.name, b.name);
    // Strict in both directions, because std::stable_sort requires that equal entries compare
    // false. The name order used for ties is reversed as well when descending.
    return ascending ? order < 0 : order > 0;
  });
}

std::string FormatFileSize(uint64_t bytes) {
  char text[48];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    std::string s = text;
    // Values from 1000 to 1023 have four digits, so the comma belongs after the first one.
    if (bytes >= 1000) s.insert(1, ",");
    return s;
  }
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024.0;
  int unit = 0;
  // Stops at TB, the last unit, however large the number gets. 12,582,912 bytes become 12288 and
  // then 12, shown as "12.0 MB".
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

fs::path ResolveTypedPath(const std::string& typed, const fs::path& folder, const std::string& home) {
  fs::path path;
  // Both characters of "~/" are cut off, since joining a path that starts with "/" would replace
  // home instead of extending it. A name like "~bob" is taken as relative to the folder.
  if (typed == "~" || typed.rfind("~/", 0) == 0)
    path = fs::path(home) / typed.substr(typed.size() > 1 ? 2 : 1);
  else if (!typed.empty() && typed.front() == '/')
    path = typed;
  else
    path = folder / typed;
  // Resolve "." and ".." by text; keep a trailing separator out of the answer.
  fs::path clean;
  for (const fs::path& part : path) {
    const std::string p = part.string();
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      // At the root there is nothing to remove, so further ".." elements have no effect:
      // "/x/../../y" gives "/y". Links are not followed, so ".." after a link leads to the folder
      // holding the link.
      if (clean.has_relative_path()) clean = clean.parent_path();
      continue;
    }
    clean /= part;
  }
  return clean.empty() ? fs::path("/") : clean;
}

std::string CompleteTypedPath(const std::string& typed, const fs::path& folder, const std::string& home,
                              bool showHidden, bool foldersOnly, std::vector<std::string>* candidates) {
  if (candidates) candidates->clear();
  const size_t slash = typed.rfind('/');
  // The head is kept exactly as typed, with its slash, and put back in front of the result; "~/Pi"
  // thus completes to "~/Pictures/" without home being written out.
  const std::string head = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? typed : typed.substr(slash + 1);
  const fs::path where = head.empty() ? folder : ResolveTypedPath(head, folder, home);
  std::vector<FileEntry> entries;
  std::string error;
  if (!ListFolder(where, showHidden || (!prefix.empty() && prefix.front() == '.'), entries, error))
    return typed;
  std::vector<FileEntry> matches;
  for (const FileEntry& e : entries)
    if ((!foldersOnly || e.folder) && e.name.compare(0, prefix.size(), prefix) == 0) matches.push_back(e);
  if (matches.empty()) return typed;
  if (matches.size() == 1) return head + matches[0].name + (matches[0].folder ? "/" : "");
  std::sort(matches.begin(), matches.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  std::string common = matches.front().name;
  for (const FileEntry& e : matches) {
    size_t i = 0;
    while (i < common.size() && i < e.name.size() && common[i] == e.name[i]) ++i;
    // Shrinks to what all names so far share: "robin.png" and "rose.png" leave "ro".
    common.resize(i);
    if (candidates) candidates->push_back(e.name + (e.folder ? "/" : ""));
  }
  // Never end inside a UTF-8 character.
  size_t lead = common.size();
  while (lead > 0 && (static_cast<unsigned char>(common[lead - 1]) & 0xC0) == 0x80) --lead;
  // The byte before `lead` starts the last character and tells its length. If "é1" and "è" share
  // just the byte C3, two bytes are expected but one is there, so it is cut off.
  if (lead > 0) {
    const unsigned char c = static_cast<unsigned char>(common[lead - 1]);
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (lead - 1 + length > common.size()) common.resize(lead - 1);
  }
  // After such a cut the common start can be shorter than what was typed; the typed prefix is then
  // kept.
  return head + (common.size() > prefix.size() ? common : prefix);
}

std::string ExtensionToAdd(std::string_view masks, const std::string& defaultExtension) {
  if (defaultExtension.empty()) return {};
  std::string_view first = TrimSpaces(masks.substr(0, masks.find(';')));
  // The part after "*." may hold dots, so "*.tar.gz" gives "tar.gz".
  if (first.size() > 2 && first.substr(0, 2) == "*." && !HasWildcard(first.substr(2)))
    return std::string(first.substr(2));
  return defaultExtension;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  // Only the last element is searched for a dot, or the one in "v1.2/picture" would pass for an
  // extension.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0 && dot + 1 != name.size()) return path;
  std::string result = path;
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result + "." + extension;
}

std::string SaveName(const std::string& path, std::string_view masks, const std::string& defaultExtension) {
  if (defaultExtension.empty()) return path;
  const std::string first = ExtensionToAdd(masks, defaultExtension);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only plain "*.ext" masks decide; "*.*" and the like leave the name to the user.
  for (size_t start = 0; start <= masks.size();) {
    const size_t end = std::min(masks.find(';', start), masks.size());
    const std::string_view mask = TrimSpaces(masks.substr(start, end - start));
    start = end + 1;
    // The first mask reached that isn't plain, an empty one included, hands the name to
    // WithExtension, which leaves any existing extension alone.
    if (mask.size() < 3 || mask.substr(0, 2) != "*." || HasWildcard(mask.substr(2))) return WithExtension(path, first);
    // The name must be longer than the ending itself, so ".png" under "*.png" is not yet a
    // finished name and becomes ".png.png".
    if (name.size() > mask.size() - 1 && MatchesMask(name, mask)) return path;
  }
  if (name.empty()) return path;
  std::string result = path;
  if (result.back() == '.') result.pop_back();
  return result + "." + first;
}

std::string EntryLabel(const FileEntry& entry) {
  const std::string shown = SanitiseUtf8(entry.name);
  // Two names that look alike once their bad bytes are replaced still differ after the "##".
  return (entry.folder ? "[" + shown + "]" : shown) + "##" + entry.name;
}

std::string WithTypeExtension(const std::string& typed, std::string_view oldMasks, std::string_view newMasks) {
  // "?" marks a type without a plain extension. It can't be mistaken for a real one, because
  // ExtensionToAdd turns down extensions with wildcards.
  const std::string from = ExtensionToAdd(oldMasks, "?"), to = ExtensionToAdd(newMasks, "?");
  if (from == "?" || to == "?") return typed;  // not plain "*.ext" types
  const std::string ending = "." + from;
  if (typed.size() <= ending.size() || !MatchesMask(typed, "*" + ending)) return typed;
  return typed.substr(0, typed.size() - ending.size()) + "." + to;
}

ChoiceCheck CheckChoice(DialogKind kind, const fs::path& path, bool askReplace) {
  ChoiceCheck check;
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  // errno is read at once, before another call can overwrite it.
  const int why = exists ? 0 : errno;
  if (exists && S_ISDIR(info.st_mode)) {
    check.what = kind == DialogKind::Folder ? ChoiceCheck::Accept : ChoiceCheck::EnterFolder;
    return check;
  }
  switch (kind) {
    case DialogKind::Folder:
      check.message = exists ? Quoted(path) + " is not a folder." : Quoted(path) + " wasn't found.";
      return check;
    case DialogKind::Open:
      if (!exists)
        check.message = why == ENOENT || why == ENOTDIR
                            ? Quoted(path) + " wasn't found. Check the file name and try again."
                            : "Couldn't open " + Quoted(path) + ": " + std::strerror(why) + ".";
      else if (!S_ISREG(info.st_mode))
        check.message = Quoted(path) + " is not a file that can be opened.";
      else
        check.what = ChoiceCheck::Accept;
      return check;
    case DialogKind::Save: {
      if (exists) {
        if (!S_ISREG(info.st_mode)) {
          check.message = Quoted(path) + " is not a file that can be replaced.";
        } else if (!askReplace) {
          check.what = ChoiceCheck::Accept;
        } else {
          check.what = ChoiceCheck::AskReplace;
          check.message = Quoted(path) + " already exists.\nDo you want to replace it?";
        }
        return check;
      }
      struct stat parent {};
      const fs::path folder = path.parent_path();
      // A bare file name has an empty parent, which stat rejects, so callers pass a path that
      // includes its folder.
      if (::stat(folder.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
        check.message = "The folder \"" + folder.string() + "\" doesn't exist.";
      else
        check.what = ChoiceCheck::Accept;
      return check;
    }
  }
  return check;
}

void RememberRecentFolder(std::vector<std::string>& recent, const std::string& folder, size_t limit) {
  // Removing the folder first makes a repeat move to the front. Text is compared exactly, so "/a"
  // and "/a/" are two entries.
  recent.erase(std::remove(recent.begin(), recent.end(), folder), recent.end());
  recent.insert(recent.begin(), folder);
  if (recent.size() > limit) recent.resize(limit);
}

}  // namespace qrl
