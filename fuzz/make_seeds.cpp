// Writes the first inputs of the fuzz targets into FOLDER/<target>/: small
// projects of every kind the project tests make (palette and true colour,
// with and without a saved canvas state, a tile map with the later blocks,
// hand-made files of older versions) and pictures from our own PNG writers.
// The PNG tests' Python samples are added by the build beside these. The
// readers of texts get a few texts of our own writers and small hand-made ones.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dock_layout.h"
#include "base/json.h"
#include "document/png_file.h"
#include "document/project_file.h"
#include "document/tests/project_old_files.h"
#include "document/tests/project_samples.h"
#include "document/tests/test_pictures.h"
#include "document/tests/tilemap_samples.h"
#include "export/amiga_maps.h"
#include "export/platform_codecs.h"
#include "export/simple_pictures.h"
#include "export/ilbm_degas_test_support.h"
#include "filters/filter_settings.h"
#include "fuzz/level_files.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"
#include "interchange/godot_writer.h"
#include "mapobjects/map_object_json.h"
#include "mapobjects/property_json.h"
#include "model3d/stl_obj.h"
#include "model3d/vox.h"
#include "palette/palette_file.h"
#include "platform/clipboard_image.h"
#include "platform/settings.h"
#include "retro/block_level_files.h"
#include "retro/enigma.h"
#include "retro/kosinski.h"
#include "retro/nemesis.h"
#include "retro/tests/compression_corpus.h"
#include "retro/tests/powerpacker_crunch.h"
#include "sprites/sheet_data.h"
#include "sprites/tps_project.h"
#include "tileset/stamp.h"
#include "tileset/wang_set_json.h"

namespace {

using namespace qrl;
namespace fs = std::filesystem;
namespace samples = qrl::testing;

// Starts true and is only ever lowered, by Save or by an encoder that refuses, so one failure
// anywhere makes main return 1. The encoders are joined with &=, which doesn't short-circuit: the
// later pictures are still made after an earlier one has failed.
bool g_ok = true;

// Replaces the file as a whole. The folder has to exist already, since an ofstream makes none;
// main creates the folders before the first call. A stream that failed to open stays failed
// through the write, so the one check after it covers both cases. An empty `bytes` gives an empty
// file.
void Save(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "Could not write %s\n", file.c_str());
    g_ok = false;
  }
}

// Puts a project into memory rather than a file, so that a caller can save the bytes or nest them
// inside another project's state, as WriteProjects does with its embedded picture. With no `state`
// given, WriteProject gets a null pointer.
std::vector<uint8_t> Project(const Document& doc, const SavedSessionState* state = nullptr) {
  std::vector<uint8_t> bytes;
  std::string error;
  WriteProject(doc, bytes, error, state);
  return bytes;
}

// Makes fifteen files: three for palette and three for true colour, the map, the blank picture and
// seven old versions. It runs once for the project target and again for the target of every
// reader, so the names must also stay clear of those the other writers put into that shared
// folder.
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
    // Set after the _state file was written, so that file keeps the list MakeSampleState gave. The
    // assignment replaces the whole list with one nested project, a 2 x 2 palette picture even
    // when the outer document is in true colour.
    state.embeddedProjects = {{"5tiles", Project(*samples::PalettePicture(2, 2, {Rgb{}, Rgb{9, 9, 9}}))}};
    Save(folder / (kind + "_embedded.qrx"), Project(*doc, &state));
  }

  samples::MapSampleOptions m;
  m.width = 5;
  m.height = 4;
  m.objects = 3;
  const SavedSessionState mapState = samples::MakeSampleMapState(m);
  // The tile map itself travels in the saved state; this 8 x 8 picture of two colours is just the
  // document it's saved with. AddLaterTables changes the picture, so it has to run before Project
  // turns it into bytes.
  auto map = samples::PalettePicture(8, 8, {Rgb{}, Rgb{255, 0, 0}});
  samples::AddLaterTables(*map, 7);
  Save(folder / "map.qrx", Project(*map, &mapState));

  Save(folder / "blank.qrx", Project(*samples::PalettePicture(1, 1, {Rgb{}})));
  // These bytes come from OldFile and not from WriteProject, and the number becomes part of the
  // name, as in version14.qrx. A number added here adds a file and leaves the names of the others
  // as they are.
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
  // Overwrites the layer with 0, 1, 2, 3, 0 and so on, so all four palette entries are in use. As
  // a row is 7 pixels wide, the pattern shifts from row to row: the second row starts at 7 % 4 =
  // 3.
  for (size_t i = 0; i < picture->PixelCount(); ++i) picture->layers[0].pixels[i] = uint8_t(i % 4);
  g_ok &= picture->EncodePng(folder / "palette.png", true, 0, ~0u, error);
  g_ok &= picture->EncodePng(folder / "palette_opaque.png", false, 0, ~0u, error);

  std::vector<uint8_t> png;
  std::vector<uint32_t> colours(6 * 4);
  // The product fills the low 24 bits and must not reach the top byte, which the second half sets.
  // The last index, 23, gives 0xE870F4, which still fits; from index 26 on it would spill over.
  // Places 0, 3, 6 and so on get 0x40 on top, the others 0xff.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint32_t(i * 0x0a1b2c) | (i % 3 ? 0xff000000u : 0x40000000u);
  g_ok &= EncodePngTrueColour(colours, 6, 4, png, error);
  // `png` is handed to three encoders in turn, so each result has to be saved before the next
  // call. `error` is shared in the same way and is printed once at the end.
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

// Two small GIFs: an animation optimised by gifsicle (cropped frames, see-
// through numbers, delays) and an interlaced picture of 16 colours.
void WriteGifs(const fs::path& folder) {
  Save(folder / "animation.gif",
       {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0c, 0x00, 0x08, 0x00, 0xf2, 0x03, 0x00, 0xff, 0x00, 0x00, 0xff, 0xff,
      0xff, 0x00, 0x00, 0xff, 0x00, 0x80, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x21, 0xf9, 0x04, 0x04, 0x04, 0x00, 0xff, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x08, 0x00,
      0x00, 0x02, 0x0e, 0x8c, 0x8f, 0x07, 0xbb, 0x69, 0xdc, 0x1c, 0x04, 0x2e, 0xcc, 0x8a, 0xb3, 0xc6, 0x05, 0x00,
      0x21, 0xf9, 0x04, 0x05, 0x04, 0x00, 0x03, 0x00, 0x2c, 0x01, 0x00, 0x01, 0x00, 0x0a, 0x00, 0x05, 0x00, 0x00,
      0x02, 0x0c, 0x8c, 0x7f, 0x62, 0xc0, 0x8c, 0xd1, 0x1c, 0x8a, 0xe0, 0xd1, 0x53, 0x00, 0x00, 0x21, 0xf9, 0x04,
      0x05, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x08, 0x00, 0x00, 0x03, 0x0f, 0x48,
      0xba, 0xdc, 0xfe, 0x90, 0x8d, 0x49, 0x1d, 0xad, 0xed, 0x4e, 0xab, 0xf9, 0x55, 0x09, 0x00, 0x3b});
  Save(folder / "interlaced.gif",
       {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0a, 0x00, 0x06, 0x00, 0xf3, 0x00, 0x00, 0x1c, 0x17, 0x14, 0x54, 0x28,
      0x2e, 0x36, 0x49, 0x12, 0x5a, 0x4c, 0x1a, 0x5f, 0x1c, 0x5f, 0x61, 0x52, 0x61, 0x8a, 0x63, 0x5a, 0x76, 0x20,
      0x9e, 0x67, 0x51, 0x82, 0x69, 0x0e, 0xd9, 0x8e, 0x24, 0xa8, 0x8f, 0x5e, 0x94, 0x81, 0x8e, 0xb0, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
      0x00, 0x00, 0x0a, 0x00, 0x06, 0x00, 0x40, 0x04, 0x22, 0xb0, 0x48, 0x32, 0xa4, 0x64, 0x43, 0x00, 0x40, 0xc8,
      0x51, 0x47, 0x32, 0x74, 0x40, 0x71, 0x2c, 0x8b, 0xa2, 0x10, 0x45, 0x20, 0x04, 0x48, 0x91, 0x1a, 0xda, 0xe6,
      0xa9, 0x8a, 0x58, 0x73, 0x5d, 0x18, 0x01, 0x00, 0x3b});
}

// Every built-in machine's profile text.
void WriteSystemProfiles(const fs::path& folder) {
  // The number is the machine's place in BuiltInSystems(), so a machine put in the middle of that
  // list renames the files of all that follow it.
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
  // Puts the kind byte in front of a text body. The binary kinds below build their vectors by hand
  // and leave room for that byte themselves, which is why their sizes are written as 1 + n and
  // their offsets are one higher than in the file.
  auto text = [](uint8_t kind, const std::string& body) {
    std::vector<uint8_t> bytes{kind};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  Save(folder / "jasc", text(1, "JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 255 0\r\n"));
  Save(folder / "gimp", text(3, "GIMP Palette\nName: x\nColumns: 2\n#\n  0 128 255\tSky\n"));
  Save(folder / "hex", text(4, "ff8800\n#00FF00\n"));
  // A colour table of 256 x 3 = 768 bytes with a tail of four, after the kind byte. Offset 768 of
  // the file is therefore act[769]: the two bytes set there give the number of colours, high byte
  // first, 0 x 256 + 16 = 16. The last two bytes keep the filler 0x40.
  std::vector<uint8_t> act(1 + 772, 0x40);
  act[0] = 2;
  act[769] = 0;
  act[770] = 16;
  Save(folder / "act", act);
  // The same kind byte as the JASC text, but with 512 binary bytes behind it, so this kind is
  // seeded both with a text and with a body that has no text heading.
  std::vector<uint8_t> next(1 + 512, 0x5A);
  next[0] = 1;
  Save(folder / "next", next);
  std::vector<uint32_t> pixels(4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 0x0a1b2c) | 0xff000000u;
  std::vector<uint8_t> picture;
  std::string error;
  g_ok &= EncodePngTrueColour(pixels, 4, 4, picture, error);
  // The encoder writes to a vector of its own and the picture is then added behind the kind byte,
  // here 0.
  std::vector<uint8_t> png{0};
  png.insert(png.end(), picture.begin(), picture.end());
  Save(folder / "png", png);
}

// Small JPEG and TIFF files of our writer, for the readers of the system's
// picture libraries (one of each; WebP and HEIC start from these).
void WriteLibraryPictures(const fs::path& folder) {
  // Three bytes a pixel, 9 x 7 x 3 = 189, with values that wrap around at 256. The JPEG and the
  // TIFF are both written into whatever folder is given, so the JPEG target also starts with a
  // TIFF and the TIFF target with a JPEG.
  std::vector<uint8_t> rgb(9 * 7 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 29);
  std::string error;
  std::vector<uint8_t> file;
  g_ok &= codec::EncodeWithPlatform(codec::PlatformFormat::Jpeg, 9, 7, rgb, 0.95f, file, error);
  Save(folder / "small.jpg", file);
  g_ok &= codec::EncodeWithPlatform(codec::PlatformFormat::Tiff, 9, 7, rgb, 0.95f, file, error);
  Save(folder / "small.tif", file);
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
}

// For the target that runs every registered reader: files of every kind the
// registry reads, as they are on disk.
// Small files of the retro machines' picture kinds: IFF (planar with cycles,
// chunky, HAM6), Degas (plain and packed) and the fixed-size screens.
void WriteRetroPictures(const fs::path& folder) {
  using samples::IffFile;
  // As 7 and 16 share no factor, any 16 pixels in a row hold all the numbers 0 to 15, which sets
  // bits in all four planes. The CMAP added below has five colours, so the reader also meets
  // numbers beyond the colour map.
  std::vector<uint8_t> numbers(24 * 4);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = uint8_t(i * 7 % 16);
  IffFile planar;
  // The fifth argument of Bmhd goes with the BODY: it's 1 in the two files whose rows pass through
  // PackRuns and left out in the chunky file, whose rows don't. Change the two together, or the
  // header no longer describes its body.
  planar.Add("BMHD", samples::Bmhd(24, 4, 4, 2, 1, 3));
  planar.Add("CMAP", samples::Cmap({0x000000, 0xFFFFFF, 0x112233, 0xFF8800, 0x445566}));
  planar.Add("CRNG", {0, 0, 0x40, 0, 0, 1, 1, 4});
  planar.Add("CCRT", {0xFF, 0xFF, 1, 4, 0, 0, 0, 0, 0, 7, 0xA1, 0x20, 0, 0});
  planar.Add("BODY", samples::PackRuns(samples::IlbmRows(numbers, 24, 4, 4)));
  Save(folder / "planar.iff", planar.Bytes());
  IffFile chunky;
  // A form type takes exactly four bytes, hence the space at the end.
  chunky.type = "PBM ";
  chunky.Add("BMHD", samples::Bmhd(5, 3, 8));
  chunky.Add("BODY", samples::PbmRows(std::vector<uint8_t>(15, 200), 5, 3));
  Save(folder / "chunky.lbm", chunky.Bytes());
  IffFile ham;
  ham.Add("BMHD", samples::Bmhd(8, 2, 6, 0, 1));
  ham.Add("CAMG", samples::Be32Bytes(0x800));
  ham.Add("CMAP", samples::Cmap({0x000000, 0xFFFFFF}));
  // In HAM6 the top two of a pixel's six bits choose what the other four do. 0x01 takes colour 1
  // from the map, while 0x2F, 0x33 and 0x18 each change one part of the colour to their left. The
  // numbers 2 to 11 that follow ask for colours beyond the two in the CMAP.
  ham.Add("BODY", samples::PackRuns(samples::IlbmRows({0x01, 0x2F, 0x33, 0x18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                                       8, 2, 6)));
  Save(folder / "ham6.iff", ham.Bytes());
  // The header is 34 bytes, a two-byte mode and sixteen two-byte colours, so resize fills the rest
  // of the palette with zeros. The top bit of the mode, 0x80 in the first byte, marks the body as
  // packed; the plain file below leaves it clear.
  std::vector<uint8_t> degas = {0x80, 0x02, 0x07, 0x77};
  degas.resize(34, 0);
  const std::vector<uint8_t> packed = samples::PackRuns(std::vector<uint8_t>(32000, 0x55));
  degas.insert(degas.end(), packed.begin(), packed.end());
  // The 32-byte tail has to be added after the packed body, because its place depends on how long
  // the packing came out; that's why the lines below count back from the end. Offsets 1, 9 and 17
  // are the low bytes of the words 0, 4 and 8, which become 1, 4 and 2.
  degas.insert(degas.end(), 32, 0);
  degas[degas.size() - 32 + 1] = 1;
  degas[degas.size() - 32 + 9] = 4;
  degas[degas.size() - 32 + 17] = 2;
  Save(folder / "packed.pc3", degas);
  // 34 bytes of header and 32000 of picture. plain[3] is the low byte of the first colour, and
  // plain[2 + 32] is the first byte after the palette, so the picture isn't wholly empty.
  std::vector<uint8_t> plain(32034, 0);
  plain[3] = 0x70;
  plain[2 + 32] = 0x07;
  Save(folder / "plain.pi1", plain);
  // 6144 bytes of pixels, then 6912 - 6144 = 768 bytes of attributes, which the fill sets apart
  // from the pixels. The screens from here on are bare data with no heading to tell them by, so
  // their exact lengths matter.
  std::vector<uint8_t> screen(6912, 0x55);
  std::fill(screen.begin() + 6144, screen.end(), uint8_t(0x47));
  Save(folder / "screen.scr", screen);
  Save(folder / "koala.koa", std::vector<uint8_t>(10003, 0x1B));
  Save(folder / "studio.art", std::vector<uint8_t>(9009, 0x3A));
  Save(folder / "sprites.spr", std::vector<uint8_t>(384, 0xA5));
}

// Everything lands in one folder, where a name used twice would overwrite the earlier file. Three
// of the writers use the stem "palette" and differ just in the extension: .qrx, .png and the
// palette formats.
void WriteEveryReaderSeeds(const fs::path& folder) {
  WriteRetroPictures(folder);
  WriteProjects(folder);
  WritePictures(folder);
  WriteLibraryPictures(folder);
  WriteGifs(folder);
  const std::vector<SystemProfile>& systems = BuiltInSystems();
  // Takes at most three machines, or fewer when the list is shorter; the target that reads nothing
  // but profiles gets them all from WriteSystemProfiles.
  for (size_t i = 0; i < systems.size() && i < 3; ++i) {
    const std::string text = WriteSystemProfile(systems[i]);
    Save(folder / ("system_" + std::to_string(i) + ".qrlsystem"), std::vector<uint8_t>(text.begin(), text.end()));
  }
  const std::vector<Rgb> colours = {{255, 0, 0}, {0, 128, 255}, {9, 9, 9}};
  for (const char* extension : {".pal", ".gpl", ".hex", ".act"}) {
    // The format follows from the extension of the name passed last; the colours and the title are
    // the same for all four files.
    const std::string file = PaletteFileBytes(colours, "Seed", std::string("seed") + extension);
    Save(folder / (std::string("palette") + extension), std::vector<uint8_t>(file.begin(), file.end()));
  }
  // The simple picture kinds, with runs and single values for the
  // run-length coders.
  const std::vector<uint8_t> numbers = {0, 0, 0, 1, 2, 2, 1, 0, 2, 2, 2, 2, 1, 1, 0};
  // The 15 numbers are rows of five, and the run of four 2s at places 8 to 11 goes over the end of
  // the second row, which a run-length coder working row by row has to split. A kind the writer
  // refuses is left out and doesn't count as a failure.
  for (const char* extension : {".bmp", ".pcx", ".tga", ".ppm", ".pgm"}) {
    std::vector<uint8_t> file;
    std::string error;
    if (WriteSimplePicture(extension, 5, 3, numbers, colours, file, error))
      Save(folder / (std::string("picture") + extension), file);
  }
}

// A negative `first` means no leading byte. Zero can't serve for that, as 0 is itself a reader's
// number in several targets.
std::vector<uint8_t> Bytes(std::string_view text, int first = -1) {
  std::vector<uint8_t> bytes;
  if (first >= 0) bytes.push_back(uint8_t(first));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Texts, one file each, with an optional first byte picking the reader.
void WriteTexts(const fs::path& folder, const std::vector<std::string>& texts, int first = -1) {
  // One counter for the whole run, not one a folder, so no two texts ever share a name, but a
  // folder's numbers rarely start at 0. The names depend on the order of the calls in main: a text
  // added early renames all the later ones, and files of an earlier run stay behind in a folder
  // that wasn't emptied.
  static int n = 0;
  for (const std::string& text : texts) Save(folder / ("text_" + std::to_string(n++)), Bytes(text, first));
}

const std::vector<Rgb> kColours{Rgb{0, 0, 0}, Rgb{255, 128, 0}, Rgb{17, 34, 51}, Rgb{255, 255, 255}};

// Palette files of the library, first byte 0 (the whole reader) or the
// format reader's number.
void WritePaletteLibrary(const fs::path& folder) {
  // The four formats are written twice: here behind a 0 for the whole reader, and below behind the
  // number of their own reader.
  for (const char* extension : {".pal", ".gpl", ".hex", ".act"}) {
    const std::string file = PaletteFileBytes(kColours, "Seed", std::string("seed") + extension);
    WriteTexts(folder, {file}, 0);
  }
  WriteTexts(folder, {PaletteFileBytes(kColours, "Seed", "seed.pal")}, 1);
  // The format readers are numbered 1 to 4 in these calls. This one also has the top bit set, so
  // its first byte is 0x82 rather than 2.
  WriteTexts(folder, {PaletteFileBytes(kColours, "Seed", "seed.gpl")}, 2 | 0x80);
  WriteTexts(folder, {PaletteFileBytes(kColours, "Seed", "seed.hex")}, 3);
  WriteTexts(folder, {PaletteFileBytes(kColours, "Seed", "seed.act")}, 4);
}

void WriteCubes(const fs::path& folder) {
  // The size line sets how many rows must follow: a 3D table of size 2 has 2 x 2 x 2 = 8, a 1D
  // table of size 3 has 3. In the 3D rows red changes fastest. The input range is left out in the
  // first text, given by DOMAIN lines in the second and by LUT_3D_INPUT_RANGE in the third.
  WriteTexts(folder, {"TITLE \"seed\"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
                      "# one way\nLUT_1D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n0 0 0\n0.5 0.5 0.5\n1 1 1\n",
                      "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.1 0.9\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"});
}

void WriteFilterSettings(const fs::path& folder) {
  std::vector<std::string> texts;
  // 0 and 38 are the two ends of the range the target accepts. Kind 29 also gets a table name with
  // a space in it, so the text has to carry a value that can't simply end at the first space.
  for (const int32_t kind : {0, 7, 17, 29, 38}) {
    FilterSettings settings;
    settings.kind = kind;
    settings.a = 0.5f;
    if (kind == 29) settings.lut = "my table.cube";
    texts.push_back(FilterSettingsToText(settings));
  }
  WriteTexts(folder, texts);
}

void WriteSettings(const fs::path& folder) {
  Settings settings;
  // The backslashes here and the tab in the value below are characters a line-based text has to
  // write in some form that reads back, so ToText is seeded with more than plain words.
  settings.recent = {"/home/someone/sprite.qrx", "C:\\pictures\\tiles.png"};
  settings.block_format = {"16x16 blocks"};
  settings.ai_account = {"work"};
  settings.mcp_token = "abc\tdef";
  // In the second text the doubled backslash puts the four characters \x20 into the file, not a
  // space. The value also starts with a plain space, so trimming and unescaping meet in one line.
  WriteTexts(folder, {settings.ToText(), "[Window]\ntheme=2\nopen_colours=1\nmcp_port=80\nrecent= spaced \\x20\n"});
}

void WriteLayouts(const fs::path& folder) {
  DockLayout layout;
  layout.BuildDefault();
  // Three texts: the layout alone, the layout behind a section of the interface library, and a
  // hand-made one. The last has splits below 0, above 1 and not a number at all, which puts the
  // target's rule that areas stay within the work area to work from the first input.
  WriteTexts(folder, {layout.ToText(),
                      "[Window][Palette]\nPos=60,60\nSize=300,200\nCollapsed=0\n\n[Quorel][Dock]\n" + layout.ToText(),
                      "Splits=0.0001,1.5,-2,nan,0.5\nPanel=Left,Tools\nSelected=Left,Tools\n"});
}

void WriteClipboard(const fs::path& folder) {
  std::vector<uint8_t> rgba(5 * 3 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 29 + 3);
  // `skip` drops bytes from the front of the file. A clipboard DIB is a BMP without its 14-byte
  // file header, so the same encoder serves both forms: kind 1 skips 14, kind 2 keeps everything.
  // A file no longer than `skip` leaves the kind byte alone instead of an iterator past the end.
  auto withFirst = [](uint8_t first, const std::vector<uint8_t>& file, size_t skip = 0) {
    std::vector<uint8_t> bytes{first};
    if (file.size() > skip) bytes.insert(bytes.end(), file.begin() + std::ptrdiff_t(skip), file.end());
    return bytes;
  };
  Save(folder / "png", withFirst(0, EncodeClipboardPng(rgba, 5, 3)));
  Save(folder / "dib", withFirst(1, EncodeClipboardBmp(rgba, 5, 3), 14));
  Save(folder / "dib_v5", withFirst(1, EncodeClipboardBmp(rgba, 5, 3, true), 14));
  Save(folder / "bmp", withFirst(2, EncodeClipboardBmp(rgba, 5, 3)));
  Save(folder / "bmp_v5", withFirst(2, EncodeClipboardBmp(rgba, 5, 3, true)));
}

void WriteJson(const fs::path& folder) {
  WriteTexts(folder, {R"({"a":[1,2.5,-3e-7,true,false,null],"b":"x\u00e9\n","c":{}})", "[]", "\"\\ud83d\\ude00\"",
                      "  12345678901234567890 ", R"([{"name":"n","type":"int","value":"3"}])"});
}

// Luau scripts using every part of the grammar, and some that try to get out.
void WriteLuauScripts(const fs::path& folder) {
  // Some of these must be stopped rather than finish. The target runs a script for 0.05 seconds
  // with 32 MiB: a string doubled 30 times would reach 1 GiB and passes the limit at about the
  // 25th step, and the loop inside pcall checks that a script can't catch its own deadline and go
  // on.
  WriteTexts(folder, {
      "local x: number = 5 x += 1 x //= 2 local s = `x is {x}` print(s)",
      "for i = 1, 10 do if i % 2 == 0 then continue end print(i) end",
      "local v = if x then 1 elseif y then 2 else 3 type P = { x: number } export type L<T> = { T }",
      "local function id<T>(v: T): T return v end local n = (id(3) :: any) :: number",
      "local t = table.freeze({1, 2}) for k, v in t do print(k, v) end print(#t, table.isfrozen(t))",
      "local b = buffer.create(16) buffer.writeu32(b, 0, 0xDEADBEEF) print(buffer.readu8(b, 0))",
      "qrl.spawn(function() qrl.wait() end) qrl.on('frame', function(dt) return dt end)",
      "local co = coroutine.wrap(function(a) coroutine.yield(a) end) print(co(1))",
      "print(getfenv(0).io, getmetatable('').__index.dump, rawget(string, 'dump'), pcall(setfenv, print, {}))",
      "setmetatable({}, {__index = function(t, k) return t[k] end}).x = 1",
      "local s = 'x' for i = 1, 30 do s ..= s end",
      "while true do pcall(function() while true do end end) end",
      "@native local function f(n) return if n < 2 then n else f(n - 1) + f(n - 2) end print(f(20))",
  });
}

void WriteXml(const fs::path& folder) {
  // One document with most of what the parser has to tell apart: a declaration, a comment, empty
  // elements, both kinds of quotes, a named entity, raw CDATA with a tag-like text in it, and the
  // references &#65; and &#x42;, which are A and B in decimal and hexadecimal.
  WriteTexts(folder, {R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a map -->
<map version="1.10" width="4" height="3" tilewidth="16">
 <tileset firstgid="1" source="tiles.tsx"/>
 <layer id="1" name="Ground &amp; sky" width="4" height="3">
  <data encoding="csv">1,2,3,4,
1,2,3,4,&#65;&#x42;</data>
 </layer>
 <objectgroup><object id="1" x="3.5"><properties><property name="a" value='b'/></properties></object></objectgroup>
 <text><![CDATA[raw <text>]]></text>
</map>)"});
}

void WriteMapJson(const fs::path& folder) {
  std::vector<Property> properties(2);
  properties[0].name = "speed";
  properties[0].kind = PropertyKind::Float;
  properties[0].value = "1.5";
  properties[1].name = "kind";
  properties[1].kind = PropertyKind::Class;
  properties[1].typeName = "Enemy";
  // The class holds the first property as its member, so that one has to be filled in before this
  // line.
  properties[1].members = {properties[0]};
  WriteTexts(folder, {PropertiesToJson(properties)}, 0);

  PropertyTypes types;
  types.enums.push_back(PropertyEnum{"Colour", {"red", "green"}, true});
  types.classes.push_back(PropertyClass{"Enemy", {properties[0]}});
  WriteTexts(folder, {PropertyTypesToJson(types)}, 1);

  std::vector<MapObject> objects(3);
  objects[0].id = 1;
  objects[0].name = "door";
  objects[0].x = 12.25;
  objects[0].w = 16;
  objects[0].properties = properties;
  objects[1].id = 2;
  objects[1].kind = MapObject::kPolygon;
  objects[1].points = {MapPoint{0, 0}, MapPoint{4, 0}, MapPoint{2, 3}};
  objects[2].id = 3;
  objects[2].kind = MapObject::kText;
  objects[2].text = "Hello";
  objects[2].templateId = 1;
  // The third object names a template and overrides one part of it, the text given above. The
  // three objects are of three kinds, so their texts carry different fields.
  objects[2].overrides = MapObject::kOverrideText;
  WriteTexts(folder, {MapObjectsToJson(objects)}, 2);

  WangSet set;
  set.name = "Grass";
  set.kind = WangSetKind::Mixed;
  set.colours.push_back(WangColour{"green", Rgb{0, 200, 0}, 0.5f});
  // Tile 3 has 1 in every other one of its eight places and 0 in between, and the set has a single
  // colour. The tile's probability below uses the same key.
  set.wangIds[3] = WangId{1, 0, 1, 0, 1, 0, 1, 0};
  set.tileProbabilities[3] = 0.25f;
  WriteTexts(folder, {WriteWangSetsJson({set})}, 3);
}

void WriteMcpHttp(const fs::path& folder) {
  // The first byte picks the part that's read: 0 a request's head, 1 a chunked body, 2 a message.
  // The heads stop after their last field, without the line break and blank line that would end
  // them on the wire.
  WriteTexts(folder, {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:8655\r\nAuthorization: Bearer fuzz-token\r\n"
                      "Content-Type: application/json\r\nContent-Length: 42",
                      "POST /mcp/?x=1 HTTP/1.1\r\nhost: localhost\r\nOrigin: http://[::1]:3000\r\n"
                      "authorization: Bearer fuzz-token\r\nTransfer-Encoding: chunked",
                      "GET / HTTP/1.1\r\nHost: example.com"},
             0);
  // The chunk sizes are hexadecimal and count the data without its line break: 5 for "hello", 3
  // for "abc" with an extension behind it. The size 0 and the blank line end the body.
  WriteTexts(folder, {"5\r\nhello\r\n3;ext=1\r\nabc\r\n0\r\n\r\n"}, 1);
  WriteTexts(folder, {std::string("\x07\x03") + R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"}, 2);
}

void WriteMcpJsonRpc(const fs::path& folder) {
  // The fourth and fifth literals have no comma between them, so the compiler joins them into one
  // text: a batch of two requests in one array. A comma put there would give two broken halves.
  // The second message has no id, which makes it a notification.
  WriteTexts(folder,
             {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","clientInfo":{"name":"seed"}}})",
              R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
              R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})",
              R"([{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"draw.rect","arguments":{"x":1,"y":1,"w":4,"h":3,"colour":2}}},)"
              R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"info.picture","arguments":{}}}])",
              R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"filter.apply","arguments":{"name":"Invert"}}})",
              R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})"});
}

void WriteCommandLines(const fs::path& folder) {
  // Each string is one input of several commands, one a line, so a command runs on what those
  // before it left. The settings value is in quotes because it holds a space.
  WriteTexts(folder, {"draw.pixel x=1 y=1 colour=2\ndraw.line x0=0 y0=0 x1=8 y1=6 colour=3\ndraw.fill x=4 y=4 colour=1",
                      "draw.rect x=1 y=1 w=5 h=4 colour=4 filled=true\ndraw.ellipse x=2 y=2 w=5 h=3 colour=2",
                      "palette.set index=3 colour=#FF8800\npalette.transparent index=2\npalette.ramp from=0 to=4",
                      "layer.select index=1\nlayer.show index=0 visible=false\nlayer.flip axis=y\nframe.duration ms=40",
                      "filter.apply name=Invert\nfilter.apply name=Blur settings=\"kind=7 a=2\"\ninfo.picture\n# note"});
}

// PowerPacked files from the tests' cruncher: text, runs and noise, with
// the usual offset widths and with the narrowest and widest.
void WritePowerPacked(const fs::path& folder) {
  const std::string text = "tile map block level tile map block copper tile tile map map map\n";
  std::vector<uint8_t> mixed(text.begin(), text.end());
  mixed.insert(mixed.end(), 90, 0);
  // As 251 is prime, the 160 values are all different, so this stretch offers the cruncher no
  // repeats within itself.
  for (uint32_t i = 0; i < 160; ++i) mixed.push_back(uint8_t(i * 97 % 251));
  // Copied out first, because inserting a vector's own range into itself is undefined. The 190
  // bytes cover the end of the text, the 90 zeros and the first 45 noise bytes. Added at place
  // 315, they repeat what stands 305 bytes earlier, so the cruncher has a long match at a far
  // offset.
  const std::vector<uint8_t> repeat(mixed.begin() + 10, mixed.begin() + 200);
  mixed.insert(mixed.end(), repeat.begin(), repeat.end());
  Save(folder / "text.pp", samples::CrunchForTest(std::vector<uint8_t>(text.begin(), text.end()), {9, 10, 11, 12}));
  Save(folder / "mixed.pp", samples::CrunchForTest(mixed, {9, 10, 11, 12}));
  Save(folder / "mixed_widths.pp", samples::CrunchForTest(mixed, {0, 1, 2, 16}, 2));
}

// Ame and Tame maps from our own writers, in the fuzz target's framing: a
// kind byte, then the files, each but the last after its two-byte length.
void WriteAmigaMaps(const fs::path& folder) {
  // The last file has no length, as it takes whatever is left. The lengths go high byte first, so
  // a file of 300 bytes is preceded by 1 and 44; they have 16 bits, which keeps all files but the
  // last below 65536 bytes.
  const auto frame = [](uint8_t kind, const std::vector<std::vector<uint8_t>>& files) {
    std::vector<uint8_t> out{kind};
    for (size_t i = 0; i < files.size(); ++i) {
      if (i + 1 < files.size()) {
        out.push_back(uint8_t(files[i].size() >> 8));
        out.push_back(uint8_t(files[i].size()));
      }
      out.insert(out.end(), files[i].begin(), files[i].end());
    }
    return out;
  };
  TileMap map;
  map.tileWidth = map.tileHeight = 16;
  map.width = 6;
  map.height = 4;
  map.cells.assign(24, TileCell{});
  // Tiles 0 to 4 are the five that fit side by side in the 80 x 16 picture below. A tile of 5 or
  // more here would name one the picture doesn't have.
  for (int32_t i = 0; i < 24; ++i) {
    map.cells[size_t(i)].tile = i % 5;
    map.cells[size_t(i)].attributes = uint8_t(i % 3);
    map.cells[size_t(i)].bank = uint8_t(i % 7 == 0);
  }
  std::vector<uint8_t> picture(80 * 16);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7 % 16);
  AmigaMap record;
  std::string error;
  std::vector<AmigaMapFile> files;
  // Everything below needs this record, so a refusal ends the function with no seeds written and
  // without touching g_ok.
  if (!EncodeAmeChrMap(map, picture, 80, 16, {{255, 0, 0}, {0, 255, 0}}, record, error)) return;
  if (EncodeTameMap(record, 0, "lvl1", files, error)) {
    // The frame wants the files in another order than EncodeTameMap gives them: the second comes
    // first. Kind 8 is the same three with the second and third crunched and the first left plain.
    Save(folder / "tame.bin", frame(2, {files[1].bytes, files[0].bytes, files[2].bytes}));
    Save(folder / "tame_packed.bin", frame(8, {samples::CrunchForTest(files[1].bytes, {9, 10, 11, 12}), files[0].bytes,
                                                 samples::CrunchForTest(files[2].bytes, {9, 10, 11, 12})}));
  }
  std::vector<uint8_t> inf(40, 0);
  // The low bytes of two words stored high byte first: the map's width of 6 and height of 4. They
  // have to match the 24 cells that are written next.
  inf[3] = 6;
  inf[5] = 4;
  std::vector<uint8_t> cells;
  for (const TileCell& c : map.cells) {
    // A cell is a 16-bit word, tile x 64 + attributes, high byte first. Tile 4 with attributes 0
    // is 256, so the bytes are 4 >> 2 = 1 and the low byte of 4 << 6, 0. The attributes are 0 to 2
    // here and stay below the tile's bits.
    cells.push_back(uint8_t(c.tile >> 2));
    cells.push_back(uint8_t(c.tile << 6 | c.attributes));
  }
  Save(folder / "ame_inf.bin", frame(1, {inf, cells, files.size() == 3 ? files[2].bytes : std::vector<uint8_t>{}}));
  // The record is used again for the second writer and is cut down for it: the five tiles the map
  // names, no banks and narrow cells. This has to come after the files above are saved, since it
  // also empties the old bytes in `files`, which EncodeAmeMap fills anew.
  record.tiles.resize(5);
  for (AmigaMapFile& file : files) file.bytes.clear();
  for (TileCell& c : record.map.cells) c.bank = 0;
  record.wideCells = false;
  if (EncodeAmeMap(record, '1', files, error)) {
    std::vector<uint8_t> planar;
    for (const AmigaTile& tile : record.tiles) {
      const auto one = EncodePlanarTile(tile);
      planar.insert(planar.end(), one.begin(), one.end());
    }
    // The empty file in the middle still takes its two length bytes, both 0, so the third one is
    // found at the right place.
    Save(folder / "ame_chr.bin", frame(0, {files[0].bytes, {}, planar}));
  }
}

// Streams of the three Mega Drive compressions, of level-shaped inputs: the
// Kosinski target takes a first byte choosing the whole (0) or moduled (1)
// form.
void WriteMegaDriveStreams(const fs::path& root) {
  // Takes the root folder, not a target's own, because each input goes to three targets. The empty
  // input comes first: it still gives a stream, made of little more than its end marker.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = {
      {"empty", {}},
      {"tiles", samples::CorpusTileArt(6, 1)},
      {"map", samples::CorpusLevelMap(32, 12, 2)},
      {"layout", samples::CorpusChunkLayout(40, 8, 3)},
      {"runs", samples::CorpusRuns(600, 40, 4)},
  };
  for (const auto& [name, bytes] : inputs) {
    // KosinskiCompress adds to the vector it's given, so the choosing byte can be put in first.
    // The moduled form comes back as a new vector and has to be inserted behind its byte. The
    // Enigma and Nemesis streams have no such byte.
    std::vector<uint8_t> whole = {0};
    codec::KosinskiCompress(bytes.data(), bytes.size(), whole);
    Save(root / "kosinski_fuzz" / (name + ".kos"), whole);
    std::vector<uint8_t> moduled = {1};
    const std::vector<uint8_t> file = codec::KosinskiModuledCompress(bytes.data(), bytes.size());
    moduled.insert(moduled.end(), file.begin(), file.end());
    Save(root / "kosinski_fuzz" / (name + ".kosm"), moduled);
    Save(root / "enigma_fuzz" / (name + ".eni"), codec::EnigmaCompress(bytes.data(), bytes.size()));
    Save(root / "nemesis_fuzz" / (name + ".nem"), codec::NemesisCompress(bytes.data(), bytes.size()));
  }
}

// A small level in every machine format, packed and plain, with art, and a
// background where the layout keeps one (fuzz/level_files.h packs the files).
void WriteLevelFiles(const fs::path& folder) {
  for (size_t k = 0; k < fuzz::LevelFormatIds().size(); ++k)
    for (uint8_t plain : {0, 8}) {
      // The preset takes bits 0 to 2 and `plain` is bit 3, so the two join without a clash just as
      // long as there are no more than eight presets. The same byte goes first into the input,
      // which makes the target choose the very format the files are written in.
      const uint8_t choice = uint8_t(k | plain);
      const BlockFormat f = fuzz::LevelFormatFor(choice);
      BlockMap blocks{f.blockWidth, f.blockHeight, {}};
      for (int32_t b = 0; b < 5; ++b) {
        Block block{"Block " + std::to_string(b), {}};
        for (int32_t i = 0; i < f.blockWidth * f.blockHeight; ++i)
          block.cells.push_back(TileCell{(b * 7 + i) % 64, uint8_t(i & 1), 0, uint8_t(b & 3), 0, 0, 0});
        blocks.blocks.push_back(block);
      }
      BlockMap chunks;
      // Formats without chunks keep `chunks` empty, and the layout then places blocks directly.
      // The chunk cells name blocks by (c + i) % 5, which stays within the five made above.
      if (f.chunkWidth >= 1 && f.chunkHeight >= 1) {
        chunks = BlockMap{f.chunkWidth, f.chunkHeight, {}};
        for (int32_t c = 0; c < 3; ++c) {
          Block chunk{"Chunk " + std::to_string(c), {}};
          for (int32_t i = 0; i < f.chunkWidth * f.chunkHeight; ++i)
            chunk.cells.push_back(CellFromBlockCell(BlockPlacement{(c + i) % 5, uint8_t(i & 1), 0, 0, uint8_t(i & 3)}));
          chunks.blocks.push_back(chunk);
        }
      }
      // How many things the layout can name: the 5 blocks when there are no chunks, else the 3
      // chunks. The loop below uses i % count, so no placement names one that isn't there, and
      // places 3, 10, 17 and so on are left empty.
      const int32_t count = chunks.blocks.empty() ? 5 : 3;
      LayoutGrid layout{{}, f.layoutKind == 6 ? 16 : 20, f.layoutKind == 6 ? 15 : 3};
      for (int32_t i = 0; i < layout.across * layout.down; ++i)
        layout.placements.push_back(i % 7 == 3 ? BlockPlacement{} : BlockPlacement{i % count});
      LevelArt art;
      art.width = 32;
      art.height = 16;
      art.tileWidth = art.tileHeight = 8;
      for (int32_t i = 0; i < 32 * 16; ++i) art.pixels.push_back(uint8_t(i * 5 % 16));
      art.palette = {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}};
      // The second byte is the width hint the target hands to ReadBlockMapFiles. It's the layout's
      // width, 16 or 20, except for layout kind 5, which gets 2.
      std::vector<uint8_t> input = {choice, uint8_t(f.layoutKind == 5 ? 2 : layout.across)};
      // The layout is passed a second time as the background, so a format that keeps one gets a
      // grid of the same size.
      for (const MachineFile& file : WriteBlockMapFiles(f, blocks, chunks, layout, &layout, &art)) {
        const auto& names = fuzz::LevelFileSuffixes();
        // Every suffix the writer gives has to be in LevelFileSuffixes(). One that isn't would get
        // the index 14, which the target takes % 14 and so reads as 0, the blocks file.
        const size_t index = size_t(std::find(names.begin(), names.end(), file.suffix) - names.begin());
        fuzz::PutLevelFile(input, index, file.bytes);
      }
      Save(folder / (fuzz::LevelFormatIds()[k] + (plain ? "_plain" : "") + ".lvl"), input);
    }
}

// Tiled maps: TMX and TMJ with the tile set and template the targets serve,
// CSV, base64 and zlib cells, chunks, groups, objects and image layers.
void WriteTiledMaps(const fs::path& tmx, const fs::path& tmj) {
  // The first layer has 4 x 3 = 12 cells. Its 2147483649 is 2^31 + 1: tile 1 with the top bit,
  // which Tiled uses for a sideways flip. The second tile set starts at 9, so the ids 1 to 8
  // belong to the first. The second map is infinite, has no size of its own and holds a chunk at
  // negative coordinates.
  WriteTexts(tmx, {
      R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="4" height="3" tilewidth="16" tileheight="16">
 <properties><property name="music" value="forest.ogg"/><property name="d" propertytype="Dir" value="n,s"/></properties>
 <tileset firstgid="1" source="tiles/terrain.tsx"/>
 <tileset firstgid="9" name="inline" tilewidth="16" tileheight="16"><tile id="0"><image source="a.png"/></tile></tileset>
 <layer name="Ground" width="4" height="3"><data encoding="csv">1,2,3,4,5,6,7,8,2147483649,0,0,3</data></layer>
 <group name="g" opacity="0.5" offsetx="3">
  <layer name="Detail" width="4" height="3"><data encoding="base64" compression="zlib">eJxjZGBgYAJiZiBmAWJWIGYDYnYg5gBiRgaGBgYoAKkBAArsAKk=</data></layer>
  <objectgroup name="Things" color="#ff0000"><object id="1" template="templates/crate.tx" x="16" y="32"/>
   <object id="2" x="8" y="8"><polygon points="0,0 8,0 8,8"/></object>
   <object id="3"><text pixelsize="12" halign="center">Hi</text></object></objectgroup>
 </group>
 <imagelayer name="Sky"><image source="sky.png"/></imagelayer>
</map>)",
      R"(<map orientation="staggered" staggeraxis="x" staggerindex="even" tilewidth="8" tileheight="8" infinite="1">
 <tileset firstgid="1" source="tiles/terrain.tsx"/>
 <layer name="a"><data encoding="csv"><chunk x="-16" y="-16" width="2" height="2">1,0,0,2</chunk>
  <chunk x="0" y="0" width="2" height="1">3,4</chunk></data></layer>
 <layer name="b"><data><tile gid="1"/><tile/></data></layer>
</map>)"});
  // The JSON map mixes the forms on purpose: its tile sets are a .tsj, a .tsx and one written
  // inline, and its templates a .json and a .tx. Its ids start at 1, 9 and 17, so the three ranges
  // don't overlap.
  WriteTexts(tmj, {
      R"({"type":"map","orientation":"orthogonal","width":4,"height":3,"tilewidth":16,"tileheight":16,
 "properties":[{"name":"c","type":"class","propertytype":"Box","value":{"n":1,"s":"x"}}],
 "tilesets":[{"firstgid":1,"source":"tiles/terrain.tsj"},{"firstgid":9,"source":"tiles/terrain.tsx"},
   {"firstgid":17,"name":"inline","tiles":[{"id":0,"image":"a.png"}]}],
 "layers":[{"type":"tilelayer","name":"Ground","width":4,"height":3,"data":[1,2,3,4,5,6,7,8,2147483649,0,0,3]},
  {"type":"group","name":"g","layers":[
   {"type":"tilelayer","name":"Detail","encoding":"base64","compression":"zlib",
    "data":"eJxjZGBgYAJiZiBmAWJWIGYDYnYg5gBiRgaGBgYoAKkBAArsAKk="},
   {"type":"objectgroup","name":"Things","objects":[{"id":1,"template":"templates/crate.json","x":16,"y":32},
    {"id":2,"template":"templates/crate.tx"},{"id":3,"polyline":[{"x":0,"y":0},{"x":4,"y":4}]},
    {"id":4,"text":{"text":"Hi","pixelsize":12}}]}]},
  {"type":"imagelayer","name":"Sky","image":"sky.png"}]})",
      R"({"orientation":"hexagonal","hexsidelength":6,"tilewidth":8,"tileheight":8,"infinite":true,
 "layers":[{"type":"tilelayer","chunks":[{"x":-16,"y":0,"width":2,"height":1,"data":[1,2]},
   {"x":0,"y":0,"width":1,"height":1,"data":[3]}]}]})"});
}

// TexturePacker projects: our writer's with its settings turned, and one in
// a fuller layout with keys in another order, nesting and Windows line breaks.
void WriteTpsProjects(const fs::path& folder) {
  TpsProject plain;
  TpsProject turned;
  turned.dataFormat = "json";
  turned.dataFileName = "sheet{n}.json";
  turned.textureFileName = "sheet{n}.png";
  // The second name has &, < and >, which the XML has to escape for it to read back.
  turned.fileList = {"walk/01.png", "R&D <2>.png"};
  turned.maxWidth = 512;
  turned.maxHeight = 256;
  turned.shapePadding = 0;
  turned.extrude = 1;
  turned.powerOfTwo = turned.allowRotation = turned.forceSquared = turned.polygon = turned.multiPack = true;
  turned.autoAlias = false;
  // In the hand-made text maxTextureSize comes twice, first with a width of 0 and no height, then
  // as 64 x 32. The file list is empty and an empty string element stands for the data format.
  WriteTexts(folder, {WriteTpsProject(plain), WriteTpsProject(turned),
                      "<?xml version=\"1.0\"?>\r\n<data version=\"1.0\">\r\n\t<struct type=\"Settings\">\r\n"
                      "\t\t<key>dataFormat</key><string/>\r\n"
                      "\t\t<key>maxTextureSize</key><QSize><key>width</key><int>0</int></QSize>\r\n"
                      "\t\t<key>maxTextureSize</key><QSize><key>width</key><int>64</int><key>height</key><int>32</int></QSize>\r\n"
                      "\t\t<key>dataFileNames</key><map><key>data</key><struct type=\"DataFile\"><key>name</key>"
                      "<filename>a&amp;b.json</filename></struct></map>\r\n"
                      "\t\t<key>fileList</key><array/>\r\n"
                      "\t\t<key>ignoreFileList</key><array><filename>old.png</filename></array>\r\n"
                      "\t\t<key>trimMode</key><enum type=\"SpriteSettings::TrimMode\">Polygon</enum>\r\n"
                      "\t</struct>\r\n</data>\r\n"});
}

// Sprite sheets our writers make for Unity and Godot, and the engines' own
// ways of writing them (comments, polygons, uids, ids in any order).
SheetData SeedSheet() {
  SheetData sheet;
  sheet.picture = "sheet.png";
  sheet.width = 64;
  sheet.height = 32;
  const char* names[] = {"walk_0001.png", "walk_0002.png", "jump", "cut.png"};
  // Four sprites in steps of 16 across the 64 pixels, each 14 wide and 12 to 15 high, so none
  // overlap or leave the sheet. The durations run from 80 to 200.
  for (int32_t i = 0; i < 4; ++i) {
    SheetSprite s;
    s.name = names[i];
    s.x = i * 16;
    s.w = 14;
    s.h = 12 + i;
    s.duration = 80 + 40 * i;
    sheet.sprites.push_back(s);
  }
  sheet.sprites[1].hasPivot = true;
  sheet.sprites[1].pivotY = 0.9f;
  sheet.sprites[2].nineLeft = sheet.sprites[2].nineTop = 3;
  // A trimmed sprite: its 14 x 15 box lies at 2, 1 in a source of 20 x 18. It has to fit, and it
  // does: 2 + 14 = 16 and 1 + 15 = 16.
  sheet.sprites[3].sourceW = 20, sheet.sprites[3].sourceH = 18, sheet.sprites[3].trimX = 2, sheet.sprites[3].trimY = 1;
  return sheet;
}

// The JSON forms our writers make, a turned sprite among them.
void WriteJsonSheets(const fs::path& folder) {
  SheetData sheet = SeedSheet();
  sheet.tags = {{"walk", 0, 1, "pingpong"}};
  WriteTexts(folder, {WriteJsonSheet(sheet, false), WriteJsonSheet(sheet, true)});
  std::string text, error;
  if (WriteAsepriteSheet(sheet, text, error)) WriteTexts(folder, {text});
  // Set after the earlier sheets were written, so just the multi-atlas has the turned sprite. Its
  // second page comes from a new SeedSheet() and has neither the turn nor the tag.
  sheet.sprites[0].rotated = true;
  if (WritePhaserMultiAtlas({sheet, SeedSheet()}, text, error)) WriteTexts(folder, {text});
}

void WriteGiderosSheets(const fs::path& folder) {
  std::string text, error;
  if (SeedSheet().WriteGideros(text, error)) WriteTexts(folder, {text});
  // The second name has a comma in it, in a format that separates by commas. The line is still
  // clear when it's read from the end, as the last eight fields are numbers.
  WriteTexts(folder, {"a.png, 0, 0, 16, 16, 0, 0, 0, 0\r\nb, c.png, 16, 0, 8, 8, 1, 2, 3, 4\r\n"});
}

void WriteLibgdxSheets(const fs::path& folder) {
  std::string text, error;
  SheetData turned = SeedSheet();
  // One sheet of the set has a sprite turned the other way and the other has none. The hand-made
  // text below gives the same facts in the indented form with bounds, offsets and an angle.
  turned.sprites[2].rotated = turned.sprites[2].anticlockwise = true;
  if (WriteLibgdxSet({SeedSheet(), turned}, text, error)) WriteTexts(folder, {text});
  WriteTexts(folder, {"\nsheet.png\nsize: 64, 32\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n"
                      "hero\n  bounds: 0, 0, 16, 16\n  offsets: 1, 2, 18, 20\n  rotate: 90\n  index: 3\n"});
}

void WriteUnitySheets(const fs::path& folder) {
  std::string text, error;
  if (WriteUnitySheet(SeedSheet(), text, error)) WriteTexts(folder, {text});
  // The "gem" line ends in a polygon: 4 and its four points, eight numbers, then 2 and its two
  // triangles, six point numbers from 0 to 3. The button has a negative border, and in the last
  // text the first sprite stops after its box, with no pivot.
  WriteTexts(folder, {"# comment\r\n:format=40300\r\n:texture=a.png\r\n:size=128x64\r\n:borders=enabled\r\n\r\n"
                      "hero;2;30;32;32; 0.5;0; 0;0;0;0\r\nbutton;36;0;40;20; 0.25;0.75; 4;2;-3;6\r\n"
                      "gem;80;10;16;16; 0.5;0.5; 0;0;0;0; 4;0;0;16;0;16;16;0;16; 2;0;1;2;0;2;3\r\n",
                      ":size=10x10\na;1;4;3;4\nb;5;0;2;2;0.5;0.5\n"});
}

void WriteGodotSheets(const fs::path& folder) {
  SheetData sheet = SeedSheet();
  std::string text, error;
  if (WriteGodotSpriteFrames(sheet, "res://sheet.png", text, error)) WriteTexts(folder, {text});
  // The tag covers sprites 0 to 2, so the fourth one lies outside the animation. Without a tag, as
  // in the call above, the writer has to name an animation itself.
  sheet.tags = {{"run", 0, 2, "pingpong"}};
  if (WriteGodotSpriteFrames(sheet, "res://art/sheet.png", text, error)) WriteTexts(folder, {text});
  // The frames use the two sub-resources in the opposite order to the one they're defined in, so
  // they must be found by id. At speed 10, the durations 1.0 and 2.0 are 0.1 and 0.2 seconds.
  WriteTexts(folder, {"[gd_resource type=\"SpriteFrames\" load_steps=4 format=3 uid=\"uid://b3k2\"]\n\n"
                      "[ext_resource type=\"Texture2D\" uid=\"uid://c7x1\" path=\"res://hero.png\" id=\"1_k3m\"]\n\n"
                      "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_x9f\"]\natlas = ExtResource(\"1_k3m\")\n"
                      "region = Rect2(32, 0, 32, 32)\n\n[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_a1b\"]\n"
                      "atlas = ExtResource(\"1_k3m\")\nregion = Rect2(0, 0, 32, 32)\nmargin = Rect2(2, 3, 4, 6)\n\n"
                      "[resource]\nanimations = [{\n\"frames\": [{\n\"duration\": 1.0,\n\"texture\": "
                      "SubResource(\"AtlasTexture_a1b\")\n}, {\n\"duration\": 2.0,\n\"texture\": "
                      "SubResource(\"AtlasTexture_x9f\")\n}],\n\"loop\": true,\n\"name\": &\"walk\",\n\"speed\": "
                      "10.0\n}]\n"});
}

void WriteStampsFiles(const fs::path& folder) {
  TileBrush brush;
  brush.width = 2;
  brush.cells = {TileCell{7, 1, 0, 2, 1, 1, 9}, TileCell{-1}};
  // One entry a cell, so the 1 marks the second cell as skipped; that cell also has the tile -1.
  brush.skipMask = {0, 1};
  // The first text is an empty list. The second has a name with quotes and a line break, a
  // variation with no cells set, and a stamp with no variations. The hand-made third has a size of
  // 1e9 by -1, a cell with fields out of range and a bare 3 where a stamp should be.
  WriteTexts(folder, {StampsToJson({}), StampsToJson({Stamp{"Rock \"a\"\n", {brush, TileBrush{}}}, Stamp{"", {}}}),
                      R"({"stamps":[{"name":"x","variations":[{"w":1e9,"h":-1,"cells":[[1,15,300,-2]]}]},3]})"});
}

}  // namespace

// Godot scenes: the hand-written test scene and one our writer makes, with
// flips, a hex grid and a tile set of its own file.
void WriteGodotScenes(const fs::path& folder) {
  // Holds both ways of storing a map: an old TileMap node with three whole numbers a cell, and a
  // TileMapLayer with its cells as base64 text. Both use one tile set, and the second node is also
  // moved by 4, 8.
  const std::string hand =
      "[gd_scene load_steps=4 format=3]\n[ext_resource type=\"Texture2D\" path=\"res://tiles.png\" id=\"1\"]\n"
      "[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\ntexture = ExtResource(\"1\")\n0:0/0 = 0\n"
      "[sub_resource type=\"TileSet\" id=\"T\"]\nsources/0 = SubResource(\"A\")\n"
      "[node name=\"Root\" type=\"Node2D\"]\n[node name=\"Old\" type=\"TileMap\" parent=\".\"]\n"
      "tile_set = SubResource(\"T\")\nformat = 2\nlayer_0/tile_data = PackedInt32Array(65537, 65536, 0)\n"
      "[node name=\"New\" type=\"TileMapLayer\" parent=\".\"]\nposition = Vector2(4, 8)\n"
      "tile_map_data = PackedByteArray(\"AAAAAAAAAAABAAAAABA=\")\ntile_set = SubResource(\"T\")\n";
  MapLayerInfo layer;
  layer.name = "Ground";
  layer.map.tileWidth = layer.map.tileHeight = 16;
  layer.map.Reset(3, 2);
  layer.map.Set(0, 0, TileCell{1, 1, 0, 0, 1, 0, 0});
  // 7 is the last tile of the picture: 64 x 32 in tiles of 16 gives 4 x 2 = 8, numbered from 0.
  layer.map.Set(2, 1, TileCell{7, 0, 1, 0, 0, 0, 0});
  MapShape hex;
  hex.kind = MapShape::kHexagonal;
  hex.hexSide = 8;
  GodotExportTileset tiles;
  tiles.picturePath = "res://tiles.png";
  tiles.pictureWidth = 64;
  tiles.pictureHeight = 32;
  tiles.tileWidth = tiles.tileHeight = 16;
  const std::string written = WriteGodotScene({layer}, {0}, {tiles}, hex, 16, 16, "seed", nullptr);
  // A copy of the written scene that takes its tile set from a file. The reference is replaced
  // before the new line is inserted, because the insertion moves everything behind it and `at`
  // would no longer point to the right place.
  std::string external = written;
  const size_t at = external.find("tile_set = SubResource(\"TileSet_1\")");
  if (at != std::string::npos)
    external.replace(at, std::string("tile_set = SubResource(\"TileSet_1\")").size(),
                     "tile_set = ExtResource(\"9\")");
  external.insert(external.find("[ext_resource"), "[ext_resource type=\"TileSet\" path=\"res://set.tres\" id=\"9\"]\n");
  WriteTexts(folder, {hand, written, external});
}

// Model files of each kind, the first byte choosing the kind as the target
// reads it: 0 STL, 1 OBJ, 2 glTF, 3 GLB, 4 .vox.
void WriteModelFiles(const fs::path& folder) {
  Model3D model;
  model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  model.parts = {"Body"};
  model.materials = {Material3D{"red", Rgb{255, 0, 0}}, Material3D{"blue", Rgb{0, 0, 255}}};
  // The three triangles share vertex 0 and go round the others: 0 1 2, 0 2 3 and 0 3 1. That
  // leaves the fourth side of the body open. The materials alternate 0, 1, 0.
  for (int i = 0; i < 3; ++i) {
    Triangle3D t;
    t.corners = {0, 1 + i % 3, 1 + (i + 1) % 3};
    t.material = i % 2;
    model.triangles.push_back(t);
  }
  auto save = [&](const std::string& name, uint8_t kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{kind};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    Save(folder / name, seed);
  };
  save("binary.stl", 0, WriteStl(model));
  save("text.stl", 0, Bytes("solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\nendsolid s\n", -1));
  std::string obj, mtl;
  WriteObj(model, "x.mtl", obj, mtl);
  // A single input stands for both files, so the material text simply follows the OBJ text. The
  // added face has texture coordinates, which the written model lacks, and reuses the first
  // vertices.
  save("model.obj", 1, Bytes(obj + "vt 0 1\nvt 1 1\nf 1/1 2/2 3/1\n" + mtl + "map_Kd x.png\n", -1));
  // The two views cover 36 + 12 = 48 bytes: three points of three 4-byte floats, then three single
  // floats as the animation's times. The nodes are each other's child, so a reader that walks them
  // without keeping track would never end.
  const std::string gltf =
      R"({"buffers":[{"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAgD8AAAAA"}],)"
      R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":12}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
      R"({"bufferView":1,"componentType":5126,"count":3,"type":"SCALAR"}],)"
      R"("materials":[{"name":"m","pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0,1]}}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],)"
      R"("skins":[{"joints":[1,0]}],"nodes":[{"name":"a","mesh":0,"skin":0,"children":[1]},{"rotation":[0,0,0,1],"children":[0]}],)"
      R"("animations":[{"channels":[{"sampler":0,"target":{"node":1,"path":"translation"}}],)"
      R"("samplers":[{"input":1,"output":0,"interpolation":"STEP"}]}],"scenes":[{"nodes":[0]}],"scene":0})";
  save("model.gltf", 2, Bytes(gltf, -1));
  // The JSON chunk of a GLB has to be a multiple of four bytes long and is filled up with spaces.
  // This must come before the lengths below are worked out, as both count the padding.
  std::string json = gltf;
  while (json.size() % 4) json += ' ';
  std::vector<uint8_t> glb = Bytes("glTF", -1);
  // The version, the length of the whole file and that of the JSON, each low byte first. The 12 is
  // the file header and the 8 the chunk's own length and type, so 1000 bytes of JSON make a file
  // of 1020. There's no binary chunk, as the buffer is written inside the JSON.
  for (uint32_t v : {2u, uint32_t(12 + 8 + json.size()), uint32_t(json.size())})
    for (int i = 0; i < 4; ++i) glb.push_back(uint8_t(v >> (8 * i)));
  const std::vector<uint8_t> text = Bytes("JSON" + json, -1);
  glb.insert(glb.end(), text.begin(), text.end());
  save("model.glb", 3, glb);
  VoxFile vox;
  vox.models.resize(1);
  vox.models[0].size = {2, 2, 2};
  // One value for each place in the 2 x 2 x 2 box, eight in all; the count has to follow the size
  // above. The zeros are empty places.
  vox.models[0].voxels = {1, 0, 2, 0, 0, 3, 0, 4};
  save("model.vox", 4, WriteVox(vox));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path folder = argv[1];
  // The folders must be there before the first Save. A new target needs its name here or a
  // create_directories call of its own, as the stamps have below, or its files fail to open and
  // the run ends with 1. Folders that already exist are left as they are, with their files.
  for (const char* target :
       {"project_fuzz", "open_png_fuzz", "open_gif_fuzz", "system_profile_fuzz", "palette_file_fuzz", "palette_library_fuzz",
        "cube_fuzz", "filter_settings_fuzz", "settings_ini_fuzz", "layout_ini_fuzz", "clipboard_image_fuzz",
        "json_fuzz", "xml_fuzz", "property_json_fuzz", "mcp_http_fuzz", "mcp_jsonrpc_fuzz", "command_lines_fuzz", "every_reader_fuzz",
        "open_jpg_fuzz", "open_tif_fuzz", "powerpacker_fuzz", "kosinski_fuzz", "enigma_fuzz", "nemesis_fuzz",
        "tps_project_fuzz", "sheet_unity_fuzz", "sheet_godot_fuzz", "sheet_json_fuzz", "sheet_gideros_fuzz",
        "sheet_libgdx_fuzz", "tiled_tmx_fuzz", "tiled_tmj_fuzz", "amiga_map_fuzz",
        "godot_scene_fuzz", "level_files_fuzz", "luau_fuzz", "model_file_fuzz"})
    fs::create_directories(folder / target);
  WriteProjects(folder / "project_fuzz");
  WritePictures(folder / "open_png_fuzz");
  WriteGifs(folder / "open_gif_fuzz");
  WriteSystemProfiles(folder / "system_profile_fuzz");
  WritePalettes(folder / "palette_file_fuzz");
  WritePaletteLibrary(folder / "palette_library_fuzz");
  WriteCubes(folder / "cube_fuzz");
  WriteFilterSettings(folder / "filter_settings_fuzz");
  WriteSettings(folder / "settings_ini_fuzz");
  WriteLayouts(folder / "layout_ini_fuzz");
  WriteClipboard(folder / "clipboard_image_fuzz");
  WriteJson(folder / "json_fuzz");
  WriteXml(folder / "xml_fuzz");
  WriteMapJson(folder / "property_json_fuzz");
  WriteMcpHttp(folder / "mcp_http_fuzz");
  WriteMcpJsonRpc(folder / "mcp_jsonrpc_fuzz");
  WriteCommandLines(folder / "command_lines_fuzz");
  WriteEveryReaderSeeds(folder / "every_reader_fuzz");
  WriteLibraryPictures(folder / "open_jpg_fuzz");
  WriteLibraryPictures(folder / "open_tif_fuzz");
  WritePowerPacked(folder / "powerpacker_fuzz");
  WriteAmigaMaps(folder / "amiga_map_fuzz");
  WriteMegaDriveStreams(folder);
  WriteTpsProjects(folder / "tps_project_fuzz");
  WriteUnitySheets(folder / "sheet_unity_fuzz");
  WriteGodotSheets(folder / "sheet_godot_fuzz");
  WriteJsonSheets(folder / "sheet_json_fuzz");
  WriteGiderosSheets(folder / "sheet_gideros_fuzz");
  WriteLibgdxSheets(folder / "sheet_libgdx_fuzz");
  WriteTiledMaps(folder / "tiled_tmx_fuzz", folder / "tiled_tmj_fuzz");
  fs::create_directories(folder / "stamps_json_fuzz");
  WriteStampsFiles(folder / "stamps_json_fuzz");
  WriteGodotScenes(folder / "godot_scene_fuzz");
  WriteLevelFiles(folder / "level_files_fuzz");
  WriteLuauScripts(folder / "luau_fuzz");
  WriteModelFiles(folder / "model_file_fuzz");
  // Returns 1 after a failed write or encoder, though the other seeds have been written by then; 2
  // is kept for a wrong call.
  return g_ok ? 0 : 1;
}
