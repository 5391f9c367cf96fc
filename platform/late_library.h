#pragma once
// A shared library that only a rarely used feature needs (downloads,
// printing, HEIF pictures), opened the first time that feature runs rather
// than when the program starts. Each of these brings dozens of libraries of
// its own (TLS, Kerberos, LDAP, video codecs), and resolving them all at
// launch costs the editor's start about as much as drawing its first frame.
#include <mutex>
#include <string>

namespace qrl {

class LateLibrary {
 public:
  // `file`: the library's versioned name, as the dynamic loader finds it
  // ("libcurl.so.4").
  explicit LateLibrary(const char* file) : file_(file) {}
  LateLibrary(const LateLibrary&) = delete;
  LateLibrary& operator=(const LateLibrary&) = delete;

  // Opens the library on the first call (from any thread); true once it is
  // open. A library that cannot be opened stays closed, and Error says why.
  bool Open();
  // The address of an exported function, or null when the library is closed
  // or lacks it (Error then names it).
  template <class F>
  F Find(const char* name) {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Opens the library and looks up every function of `table` (a struct of
  // function pointers) with `fill`, which calls Find for each; false when the
  // library or any function is missing.
  template <class Table, class Fill>
  bool Load(Table& table, Fill fill) {
    std::call_once(loaded_, [&] { complete_ = Open() && fill(*this, table); });
    return complete_;
  }
  // Why the library or a function could not be had ("" when nothing failed).
  std::string Error() const;

 private:
  void* Symbol(const char* name);

  const char* file_;
  std::once_flag opened_, loaded_;
  void* handle_ = nullptr;
  bool complete_ = false;
  mutable std::mutex errorMutex_;
  std::string error_;
};

}  // namespace qrl
