/*
 * Builds the text of a box about one file: its name, then the error's sentences less those that
 * repeat the caption. The open and save texts differ only in caption and fallback.
 */
#include "app/files/file_problem_text.h"

namespace qrl {

std::string FileProblemText(const std::string& caption, const std::string& fileName, const std::string& error,
                            const std::string& fallback) {
  // The reason, sentence by sentence, without the caption's own.
  std::string reason;
  size_t start = 0;
  while (start < error.size()) {
    // The cut falls after the full stop: "A. B." gives "A." and then, the space skipped, "B."
    size_t end = error.find(". ", start);
    end = end == std::string::npos ? error.size() : end + 1;
    const std::string sentence = error.substr(start, end - start);
    start = end;
    while (start < error.size() && error[start] == ' ') ++start;
    // Both forms are compared, since the error's last sentence may lack its full stop.
    if (sentence == caption + "." || sentence == caption) continue;
    if (!reason.empty()) reason += ' ';
    reason += sentence;
  }
  return fileName + ": " + (reason.empty() ? fallback : reason);
}

std::string OpenProblemText(const std::string& fileName, const std::string& error) {
  return FileProblemText("Could not open the file", fileName, error, "It is missing, can't be read, or is a folder.");
}

std::string SaveProblemText(const std::string& fileName, const std::string& error) {
  return FileProblemText("Could not save", fileName, error, "It couldn't be written.");
}

}  // namespace qrl
