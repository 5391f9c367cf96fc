// Machine profiles (".qrlsystem" text files).
#include <string_view>

#include "formats/entries.h"
#include "formats/file_kinds.h"
#include "machines/system_profile_file.h"

namespace qrl {

// Builds the registry entry: its lambdas hand the work to the system profile functions and pass on
// their result and error text.
FileFormat MachineProfileFileFormat() {
  FileFormat f;
  f.name = "Machine profile";
  f.content = FileContent::MachineProfile;
  f.extensions = {".qrlsystem"};
  f.kind = "Quorel system";
  f.magic = {{0, "qrlsystem 1"}};
  f.largestBytes = kMaxSystemFileBytes;
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    return LoadSystemProfile(path, out.system, out.error);
  };
  f.readBytes = [](const std::vector<uint8_t>& bytes, ReadResult& out) {
    // Bytes handed over directly meet the same limit that largestBytes states; exactly
    // kMaxSystemFileBytes still passes.
    if (bytes.size() > kMaxSystemFileBytes) {
      out.error = "That system file is too big: a system file holds at most 1 MB.";
      return false;
    }
    // The view copies nothing and carries its length, because the vector has no closing zero.
    return ReadSystemProfile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             out.system, out.error);
  };
  f.write = [](const std::filesystem::path& path, const WriteSource& source, std::string& error) {
    // A source may come without a system, so this must precede the dereference below.
    if (!source.system) {
      error = "There is no system to save.";
      return false;
    }
    return SaveSystemProfile(*source.system, path, error);
  };
  return f;
}

std::vector<FileFormat> MachineProfileFileKinds() {
  std::vector<FileFormat> kinds;
  kinds.push_back(MachineProfileFileFormat());
  return kinds;
}

void RegisterMachineProfileFileKinds() {
  // Static, so that every call hands over the same flag.
  static std::once_flag once;
  RegisterKindsOnce(once, MachineProfileFileKinds);
}

}  // namespace qrl
