#pragma once
// The App's Save dialog hook (App::saveFileDialog): the dialog's title, its
// type list, the default extension (without the dot) and the path, in as the
// name suggested and out as the one chosen; true when a file was chosen.
// Where the caller asks (`type` not null) it also gives back the row of the
// type list the file was chosen with, so two rows that write the same
// extension stay apart. An answer that only knows the path (a test's) is
// taken as it is: it leaves the row where the caller put it.
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/file_type.h"

namespace qrl {

class SaveDialogHook {
 public:
  using Full = std::function<bool(const std::string& title, const std::vector<FileType>& types,
                                  const std::string& defaultExtension, std::string& path, size_t* type)>;

  SaveDialogHook() = default;
  SaveDialogHook(std::nullptr_t) {}  // NOLINT: no dialog, as an empty std::function
  template <class F>
    requires std::invocable<F&, const std::string&, const std::vector<FileType>&, const std::string&, std::string&,
                            size_t*>
  SaveDialogHook(F answer) : answer_(std::move(answer)) {}  // NOLINT: a hook is any such function
  template <class F>
    requires(!std::invocable<F&, const std::string&, const std::vector<FileType>&, const std::string&, std::string&,
                             size_t*> &&
             std::invocable<F&, const std::string&, const std::vector<FileType>&, const std::string&, std::string&>)
  SaveDialogHook(F answer)  // NOLINT: a hook is any such function
      : answer_([pathOnly = std::move(answer)](const std::string& title, const std::vector<FileType>& types,
                                               const std::string& extension, std::string& path, size_t*) mutable {
          return bool(pathOnly(title, types, extension, path));
        }) {}

  explicit operator bool() const { return bool(answer_); }
  bool operator()(const std::string& title, const std::vector<FileType>& types, const std::string& defaultExtension,
                  std::string& path, size_t* type = nullptr) const {
    return answer_(title, types, defaultExtension, path, type);
  }

 private:
  Full answer_;
};

}  // namespace qrl
