#pragma once
// The texts of the boxes that say a file couldn't be opened or saved.
#include <string>

namespace qrl {

// The text of a box about one file: the file named, then why, leaving out a
// sentence that only says what the caption says ("Could not open the file."
// under the caption "Could not open the file"). `fallback` stands for the
// reason when nothing else is left.
//   "/home/me/a.png: It is a pipe or a device, not a file."
std::string FileProblemText(const std::string& caption, const std::string& fileName, const std::string& error,
                            const std::string& fallback);

// The same for the boxes captioned "Could not open the file" and "Could not save".
std::string OpenProblemText(const std::string& fileName, const std::string& error);
std::string SaveProblemText(const std::string& fileName, const std::string& error);

}  // namespace qrl
