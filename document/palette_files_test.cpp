/*
 * Checks palette files on disk against a second reader, Python's Pillow, and against failing reads
 * and writes. The Pillow tests write a short Python script into a temporary folder and run it
 * through the shell, and they skip themselves when Pillow is not installed. One direction has
 * Python assert on files written here; the other has Python list what it read from installed
 * palettes, so the lists can be compared in C++. The last test needs no Python.
 */
#include "document/palette_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Owns a folder for the length of one test. The process number in its name keeps test programs
// running at the same time apart, and the destructor passes an error code so that a failed removal
// does not throw.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("qrl-palette-files-" + std::to_string(getpid()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The shell reports status 0 only when the import worked; a missing interpreter counts as no
// Pillow too.
bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

TEST(PaletteFiles, WrittenFilesMatchOutsideReaders) {
  if (!HavePillow()) GTEST_SKIP() << "Python's Pillow is not installed";
  TempDir dir;
  std::vector<Rgb> colours;
  // Each channel follows its own rule, so swapped channels or shifted entries show up. Colour 39,
  // the last, is {234, 216, 163}, as 39 * 37 = 1443 leaves 163 after division by 256.
  for (int i = 0; i < 40; ++i) colours.push_back({uint8_t(i * 6), uint8_t(255 - i), uint8_t(i * 37 % 256)});
  std::string error;
  for (const char* name : {"p.gpl", "p.act", "p.pal", "p.hex"})
    ASSERT_TRUE(WritePaletteFile(colours, "Test colours", dir.path / name, error)) << error;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(dir.path / "want.txt") << [&] {
    std::ostringstream s;
    for (const Rgb& c : colours) s << int(c.r) << ' ' << int(c.g) << ' ' << int(c.b) << '\n';
    return s.str();
  }();
  // The script exits with an error at the first failed assert. For the .act file, 40 colours fill
  // bytes 0 to 119, zeros follow up to byte 768, then come the count 40 with its high byte first
  // and two 0xff bytes, 772 in all. For the .gpl file, header and comment lines are left out
  // before comparing with Pillow's entries.
  const std::string script =
      "import sys, re\n"
      "from PIL.GimpPaletteFile import GimpPaletteFile\n"
      "d = sys.argv[1]\n"
      "want = [tuple(map(int, l.split())) for l in open(d + '/want.txt')]\n"
      "raw = open(d + '/p.gpl', 'rb').read()\n"
      "pal = GimpPaletteFile(open(d + '/p.gpl', 'rb')).getpalette()[0]\n"
      "lines = raw.split(b'\\n')[1:]\n"
      "got = [tuple(pal[i*3:i*3+3]) for i, l in enumerate(lines[:256]) if l and not re.match(rb'\\w+:|#', l)]\n"
      "assert got == want, ('gpl', got[:3])\n"
      "assert b'Name: Test colours' in raw\n"
      "act = open(d + '/p.act', 'rb').read()\n"
      "assert len(act) == 772 and act[768:770] == (40).to_bytes(2, 'big') and act[770:] == b'\\xff\\xff'\n"
      "assert [tuple(act[i*3:i*3+3]) for i in range(40)] == want and act[120:768] == bytes(648)\n"
      "pal = open(d + '/p.pal', 'rb').read().split(b'\\r\\n')\n"
      "assert pal[:3] == [b'JASC-PAL', b'0100', b'40'] and pal[-1] == b''\n"
      "assert [tuple(map(int, l.split())) for l in pal[3:-1]] == want\n"
      "hexes = open(d + '/p.hex').read().split()\n"
      "assert [tuple(bytes.fromhex(h)) for h in hexes] == want\n";
  std::ofstream(dir.path / "check.py") << script;
  std::string command = "/usr/bin/python3 '" + (dir.path / "check.py").string() + "' '" + dir.path.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PaletteFiles, ReadsSharedPalettesAsPillowDoes) {
  const fs::path shared = "/usr/share/gimp/2.0/palettes";
  if (!HavePillow() || !fs::is_directory(shared)) GTEST_SKIP() << "Pillow or the shared palettes are missing";
  TempDir dir;
  // Writes one line per palette that Pillow can read: the file name, then each colour as six hex
  // digits. Files Pillow rejects are left out, so they are not compared.
  const std::string script =
      "import sys, re, os\n"
      "from PIL.GimpPaletteFile import GimpPaletteFile\n"
      "src, out = sys.argv[1], sys.argv[2]\n"
      "with open(out, 'w') as o:\n"
      "  for n in sorted(os.listdir(src)):\n"
      "    p = os.path.join(src, n)\n"
      "    try: pal = GimpPaletteFile(open(p, 'rb')).getpalette()[0]\n"
      "    except Exception: continue\n"
      "    lines = open(p, 'rb').read().split(b'\\n')[1:]\n"
      "    got = [pal[i*3:i*3+3].hex() for i, l in enumerate(lines[:256]) if l and not re.match(rb'\\w+:|#', l)]\n"
      "    o.write(n + ' ' + ' '.join(got) + '\\n')\n";
  std::ofstream(dir.path / "list.py") << script;
  std::string command = "/usr/bin/python3 '" + (dir.path / "list.py").string() + "' '" + shared.string() + "' '" +
                        (dir.path / "pillow.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir.path / "pillow.txt");
  std::string line;
  int files = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, hex;
    words >> name;
    SCOPED_TRACE(name);
    std::vector<Rgb> pillow;
    while (words >> hex) pillow.push_back(RgbListFromHex(hex).at(0));
    std::vector<Rgb> ours;
    std::string paletteName, error;
    ASSERT_TRUE(ReadPaletteFile(shared / name, ours, paletteName, error)) << error;
    EXPECT_FALSE(paletteName.empty());
    ASSERT_GE(ours.size(), pillow.size());
    // Cutting our list to Pillow's length compares the part both have read; the check above makes
    // sure this never lengthens it.
    ours.resize(pillow.size());  // Pillow reads no further than line 256
    EXPECT_EQ(ours, pillow);
    ++files;
  }
  // Guards against a loop that passes because it compared few files or none.
  EXPECT_GT(files, 30);
}

TEST(PaletteFiles, FailuresKeepTheOldFile) {
  TempDir dir;
  fs::path target = dir.path / "keep.pal";
  std::string error;
  ASSERT_TRUE(WritePaletteFile({{1, 2, 3}}, "", target, error));
  EXPECT_FALSE(WritePaletteFile({}, "", target, error));
  EXPECT_EQ(error, "The palette is empty.");
  // A folder already has the target's name, so the writer cannot put a file there.
  fs::create_directories(dir.path / "folder.pal");
  EXPECT_FALSE(WritePaletteFile({{1, 2, 3}}, "", dir.path / "folder.pal", error));
  EXPECT_FALSE(error.empty());
  std::vector<Rgb> back;
  std::string name;
  // The earlier failures went to this path and to another; the first file must still hold its one
  // colour.
  ASSERT_TRUE(ReadPaletteFile(target, back, name, error)) << error;
  EXPECT_EQ(back, (std::vector<Rgb>{{1, 2, 3}}));
  EXPECT_FALSE(ReadPaletteFile(dir.path / "missing.gpl", back, name, error));
  EXPECT_EQ(error, "Could not open the file.");
  // Ten bytes over the limit, made of valid hex digits, so the size alone is the reason for
  // refusal.
  std::ofstream(dir.path / "big.hex") << std::string(kMaxPaletteFileBytes + 10, '0');
  EXPECT_FALSE(ReadPaletteFile(dir.path / "big.hex", back, name, error));
  EXPECT_EQ(error, "The file is too big to be a palette (more than 4 MiB).");
}

}  // namespace
}  // namespace qrl
