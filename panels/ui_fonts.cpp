#include "app/ui_fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/extension.h"

namespace qrl {

namespace resources {
extern const unsigned char icons_ttf[];
extern const std::size_t icons_ttfSize;
}  // namespace resources

float g_uiFontSize = 16.0f;
bool g_iconsLoaded = false;
ImFont* g_monoFont = nullptr;

namespace {

// Latin with its supplements, general punctuation (dashes, ellipsis, quotes),
// arrows and a few symbols the interface writes.
const ImWchar kUiRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF,
                             0x2212, 0x2212, 0x25A0, 0x25FF, 0};

bool IsScalableFontFile(const std::string& path) {
  const std::string ext = LowerExtension(std::filesystem::path(path));
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

}  // namespace

float DesktopFontSize() {
  float size = 16.0f;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!pattern) return size;
  FcPatternAddDouble(pattern, FC_DPI, 96.0);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  double pixels = 0;
  if (FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch && pixels > 0)
    size = float(pixels);
  FcPatternDestroy(pattern);
  return std::clamp(size, 12.0f, 32.0f);
}

std::string FindFontFile(const char* name) {
  std::string found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  if (!pattern) return found;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  if (!found.empty() && !IsScalableFontFile(found)) found.clear();
  return found;
}

void ApplyFontLoader(bool freetype) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (freetype) {
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  } else {
    atlas->FontBuilderIO = ImFontAtlasGetBuilderForStbTruetype();
    atlas->FontBuilderFlags = 0;
  }
  atlas->ClearTexData();
}

void LoadUiFonts(bool freetype, float dpiScale) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  ApplyFontLoader(freetype);
  g_uiFontSize = DesktopFontSize();
  const float size = std::round(g_uiFontSize * dpiScale);

  ImFont* main = nullptr;
  std::string sans = FindFontFile("sans-serif");
  if (!sans.empty() && std::filesystem::exists(sans))
    main = atlas->AddFontFromFileTTF(sans.c_str(), size, nullptr, kUiRanges);
  if (!main) {
    ImFontConfig config;
    config.SizePixels = size;
    main = atlas->AddFontDefault(&config);
  }
  // The icons, merged into the main face at one width each; text labels stand
  // in when they do not load. The atlas reads the carried bytes in place.
  g_iconsLoaded = false;
  if (main && resources::icons_ttfSize > 0 && !std::getenv("QUOREL_NO_ICONS")) {
    static const ImWchar kIconRange[] = {0xE000, 0xE7FF, 0};
    ImFontConfig config;
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = false;
    config.GlyphMinAdvanceX = size;
    config.GlyphOffset = ImVec2(0, 3 * dpiScale);
    g_iconsLoaded = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(resources::icons_ttf),
                                                int(resources::icons_ttfSize), std::max(1.0f, size - 2),
                                                &config, kIconRange) != nullptr;
  }

  g_monoFont = nullptr;
  std::string mono = FindFontFile("monospace");
  if (!mono.empty() && std::filesystem::exists(mono))
    g_monoFont = atlas->AddFontFromFileTTF(mono.c_str(), size, nullptr, kUiRanges);
  if (!g_monoFont) {
    ImFontConfig config;
    config.SizePixels = size;
    g_monoFont = atlas->AddFontDefault(&config);
  }
  ImGui::GetIO().FontDefault = main;
}

}  // namespace qrl
