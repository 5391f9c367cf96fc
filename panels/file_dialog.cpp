// The file dialogs. Until the dialog window is drawn here, only the answers
// queued for tests are given; without one a dialog cancels.
#include "panels/file_dialog.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

namespace qrl {

namespace {

std::deque<std::string>& Queued() {
  static std::deque<std::string> answers;
  return answers;
}

// The first line of the answers file, removed from it.
bool TakeAnswerFromFile(std::string& answer) {
  const char* file = std::getenv("QUOREL_TEST_DIALOG_ANSWERS");
  if (!file || !*file) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  if (lines.empty()) return false;
  answer = lines.front();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
  return true;
}

bool TakeAnswer(std::string& path) {
  std::string answer;
  if (!Queued().empty()) {
    answer = Queued().front();
    Queued().pop_front();
  } else if (!TakeAnswerFromFile(answer)) {
    return false;
  }
  if (answer.empty()) return false;
  path = answer;
  return true;
}

}  // namespace

const std::vector<FileType>& OpenDocumentTypes() {
  static const std::vector<FileType> types = {
      {"Everything Quorel opens",
       "*.qrx;*.png;*.gif;*.iff;*.lbm;*.ilbm;*.bmp;*.pcx;*.tga;*.ppm;*.pgm;*.pnm;*.jpg;*.jpeg;*.tif;"
       "*.tiff;*.webp;*.heic;*.ico;*.jxr;*.scr;*.nxi;*.spr;*.koa;*.kla;*.art;*.pi1;*.pi2;*.pi3;*.pc1;"
       "*.pc2;*.pc3;*.tmx;*.tmj;*.tscn"},
      {"Pictures (*.png, *.gif, *.iff, *.bmp, *.pcx, *.tga, *.jpg, *.tif, *.webp...)",
       "*.png;*.gif;*.iff;*.lbm;*.ilbm;*.bmp;*.pcx;*.tga;*.ppm;*.pgm;*.pnm;*.jpg;*.jpeg;*.tif;*.tiff;"
       "*.webp;*.heic;*.ico;*.jxr"},
      {"Retro machine files (*.scr, *.nxi, *.spr, *.koa, *.art, Degas)",
       "*.scr;*.nxi;*.spr;*.koa;*.kla;*.art;*.pi1;*.pi2;*.pi3;*.pc1;*.pc2;*.pc3"},
      {"Quorel project (*.qrx)", "*.qrx"},
      {"Tiled map (*.tmx, *.tmj)", "*.tmx;*.tmj"},
      {"Godot 4 scene (*.tscn)", "*.tscn"},
      {"PNG image (*.png)", "*.png"},
  };
  return types;
}

void QueueFileDialogAnswer(const std::string& answer) { Queued().push_back(answer); }
void ClearFileDialogAnswers() { Queued().clear(); }

bool OpenDocumentDialog(SDL_Window*, std::string& path) { return TakeAnswer(path); }

bool OpenFileDialog(SDL_Window*, const std::string&, const std::vector<FileType>&, std::string& path) {
  return TakeAnswer(path);
}

bool SaveFileDialog(SDL_Window*, const std::string&, const std::vector<FileType>&, const std::string&,
                    std::string& path) {
  return TakeAnswer(path);
}

bool PickFolderDialog(SDL_Window*, std::string& folder) { return TakeAnswer(folder); }

}  // namespace qrl
