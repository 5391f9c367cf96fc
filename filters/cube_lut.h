#pragma once
// Colour look-up tables: reading ".cube" files into a record's table, and
// sampling the table. Failures are a sentence in `error`, never an exception,
// and leave the record as it was.
#include <filesystem>
#include <string>

#include "filters/filter_maths.h"
#include "filters/filter_settings.h"

namespace qrl {

// Reads a ".cube" file (at most 64 MiB, checked before anything is read) into
// the settings' table and sets `lut` to the path; false with a sentence.
bool LoadCubeFile(const std::string& path, FilterSettings& settings, std::string& error);

// Parses the text of a ".cube" file, filling lutsize, lutdata and lutstamp
// (not `lut`); false with a sentence, the settings untouched.
bool ParseCubeText(const std::string& text, FilterSettings& settings, std::string& error);

// The colour graded by the record's table (0..255 in and out); the colour
// itself when no usable table is loaded.
Rgbf SampleLut3D(const FilterSettings& settings, const Rgbf& colour);

// Trilinear sample of a float lattice (three floats an entry, red fastest)
// of n steps a side at fractional positions counted in steps (clamped).
Rgbf SampleLutTrilinear(const float* lattice, int32_t n, float r, float g, float b);

// --- Which files a settings text may make the program read ---
// A `lut=` path that arrives inside settings text (a project file, a macro, a
// script or an outside client) is a request, not a choice: it is read only
// when it names a ".cube" file that the user chose in a file dialog during
// this run, or one inside the program's look-up-table folder. This keeps a
// settings text from making the program open any file it likes.

// The program's look-up-table folder: "luts" in the user's data folder.
std::filesystem::path LutFolder();
// Records a path the user chose in a file dialog (called by the chooser).
void RememberChosenLut(const std::string& path);
// Empty when the path may be read under those rules against `folder`, else
// the sentence that refuses it.
std::string CheckLutPath(const std::string& path, const std::filesystem::path& folder);
// LoadCubeFile for a path from settings text: CheckLutPath against
// LutFolder() first.
bool LoadRequestedCubeFile(const std::string& path, FilterSettings& settings, std::string& error);

}  // namespace qrl
