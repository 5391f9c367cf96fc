// Writes the first inputs of the fuzz targets into FOLDER/<target>/: small
// projects of every kind the project tests make (palette and true colour,
// with and without a saved canvas state, a tile map with the later blocks,
// hand-made files of older versions) and pictures from our own PNG writers.
// The PNG tests' Python samples are added by the build beside these.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/png_file.h"
#include "document/project_file.h"
#include "document/tests/project_old_files.h"
#include "document/tests/project_samples.h"
#include "document/tests/test_pictures.h"
#include "document/tests/tilemap_samples.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"

namespace {

using namespace qrl;
namespace fs = std::filesystem;
namespace samples = qrl::testing;

bool g_ok = true;

void Save(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "Could not write %s\n", file.c_str());
    g_ok = false;
  }
}

std::vector<uint8_t> Project(const Document& doc, const SavedSessionState* state = nullptr) {
  std::vector<uint8_t> bytes;
  std::string error;
  WriteProject(doc, bytes, error, state);
  return bytes;
}

void WriteProjects(const fs::path& folder) {
  for (const bool trueColour : {false, true}) {
    samples::SampleOptions o;
    o.width = 6;
    o.height = 5;
    o.layers = 4;
    o.trueColour = trueColour;
    o.seed = trueColour ? 41 : 42;
    const auto doc = samples::MakeSampleDocument(o);
    SavedSessionState state = samples::MakeSampleState(*doc, 3);
    const std::string kind = trueColour ? "true_colour" : "palette";
    Save(folder / (kind + ".qrx"), Project(*doc));
    Save(folder / (kind + "_state.qrx"), Project(*doc, &state));
    state.embeddedProjects = {{"5tiles", Project(*samples::PalettePicture(2, 2, {Rgb{}, Rgb{9, 9, 9}}))}};
    Save(folder / (kind + "_embedded.qrx"), Project(*doc, &state));
  }

  samples::MapSampleOptions m;
  m.width = 5;
  m.height = 4;
  m.objects = 3;
  const SavedSessionState mapState = samples::MakeSampleMapState(m);
  auto map = samples::PalettePicture(8, 8, {Rgb{}, Rgb{255, 0, 0}});
  samples::AddLaterTables(*map, 7);
  Save(folder / "map.qrx", Project(*map, &mapState));

  Save(folder / "blank.qrx", Project(*samples::PalettePicture(1, 1, {Rgb{}})));
  for (const uint32_t version : {1u, 2u, 3u, 5u, 9u, 14u, 31u}) {
    samples::OldFile f;
    f.version = version;
    f.layers = 2;
    Save(folder / ("version" + std::to_string(version) + ".qrx"), f.Bytes());
  }
}

void WritePictures(const fs::path& folder) {
  std::string error;
  auto picture = samples::PalettePicture(7, 5, {Rgb{}, Rgb{200, 10, 10}, Rgb{10, 200, 10}, Rgb{1, 2, 3}}, 2, 3);
  for (size_t i = 0; i < picture->PixelCount(); ++i) picture->layers[0].pixels[i] = uint8_t(i % 4);
  g_ok &= picture->EncodePng(folder / "palette.png", true, 0, ~0u, error);
  g_ok &= picture->EncodePng(folder / "palette_opaque.png", false, 0, ~0u, error);

  std::vector<uint8_t> png;
  std::vector<uint32_t> colours(6 * 4);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint32_t(i * 0x0a1b2c) | (i % 3 ? 0xff000000u : 0x40000000u);
  g_ok &= EncodePngTrueColour(colours, 6, 4, png, error);
  Save(folder / "true_colour.png", png);
  std::vector<uint8_t> rgba(5 * 3 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37);
  g_ok &= EncodePngRgba8(rgba, 5, 3, png, error);
  Save(folder / "rgba8.png", png);
  // Wider than a picture opens at: the path that makes it smaller.
  const std::vector<uint8_t> numbers(4100 * 2, 1);
  g_ok &= EncodePngIndexed(numbers, 4100, 2, {Rgb{}, Rgb{5, 6, 7}}, 0, png, error);
  Save(folder / "wide.png", png);
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
}

// Every built-in machine's profile text.
void WriteSystemProfiles(const fs::path& folder) {
  int n = 0;
  for (const SystemProfile& system : BuiltInSystems()) {
    const std::string text = WriteSystemProfile(system);
    Save(folder / ("system_" + std::to_string(n++) + ".qrlsystem"),
         std::vector<uint8_t>(text.begin(), text.end()));
  }
}

// One small file of each palette kind, its first byte naming the kind (the
// target's list: png, pal, act, gpl, hex).
void WritePalettes(const fs::path& folder) {
  auto text = [](uint8_t kind, const std::string& body) {
    std::vector<uint8_t> bytes{kind};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  Save(folder / "jasc", text(1, "JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 255 0\r\n"));
  Save(folder / "gimp", text(3, "GIMP Palette\nName: x\nColumns: 2\n#\n  0 128 255\tSky\n"));
  Save(folder / "hex", text(4, "ff8800\n#00FF00\n"));
  std::vector<uint8_t> act(1 + 772, 0x40);
  act[0] = 2;
  act[769] = 0;
  act[770] = 16;
  Save(folder / "act", act);
  std::vector<uint8_t> next(1 + 512, 0x5A);
  next[0] = 1;
  Save(folder / "next", next);
  std::vector<uint32_t> pixels(4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 0x0a1b2c) | 0xff000000u;
  std::vector<uint8_t> picture;
  std::string error;
  g_ok &= EncodePngTrueColour(pixels, 4, 4, picture, error);
  std::vector<uint8_t> png{0};
  png.insert(png.end(), picture.begin(), picture.end());
  Save(folder / "png", png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path folder = argv[1];
  for (const char* target :
       {"project_fuzz", "open_png_fuzz", "system_profile_fuzz", "palette_file_fuzz"})
    fs::create_directories(folder / target);
  WriteProjects(folder / "project_fuzz");
  WritePictures(folder / "open_png_fuzz");
  WriteSystemProfiles(folder / "system_profile_fuzz");
  WritePalettes(folder / "palette_file_fuzz");
  return g_ok ? 0 : 1;
}
