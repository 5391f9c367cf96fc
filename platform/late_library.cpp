#include "platform/late_library.h"

#include <dlfcn.h>

namespace qrl {

bool LateLibrary::Open() {
  std::call_once(opened_, [this] {
    // Local: its symbols stay its own, as a library linked at start keeps
    // them from clashing with another version somebody else loaded.
    handle_ = dlopen(file_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      std::lock_guard<std::mutex> lock(errorMutex_);
      error_ = std::string(file_) + " could not be loaded" + (why ? std::string(": ") + why : std::string("."));
    }
  });
  return handle_ != nullptr;
}

void* LateLibrary::Symbol(const char* name) {
  if (!Open()) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (error_.empty()) error_ = std::string(file_) + " has no " + name + ".";
  }
  return address;
}

std::string LateLibrary::Error() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return error_;
}

}  // namespace qrl
