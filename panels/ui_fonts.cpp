#include "app/ui_fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/extension.h"
#include "base/thread_guard.h"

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

namespace {

// The faces loaded into an atlas, and the size they were loaded for.
struct UiFaces {
  ImFont* main = nullptr;
  ImFont* mono = nullptr;
  bool icons = false;
  float desktopSize = 16.0f;
};

void UseFontLoader(ImFontAtlas& atlas, bool freetype) {
  if (freetype) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  } else {
    atlas.FontBuilderIO = ImFontAtlasGetBuilderForStbTruetype();
    atlas.FontBuilderFlags = 0;
  }
  atlas.ClearTexData();
}

// Empties `atlas` and loads the interface faces into it. Touches no Dear
// ImGui context, so that it may run before one exists, on another thread.
UiFaces AddUiFaces(ImFontAtlas& atlas, bool freetype, float dpiScale) {
  atlas.Clear();
  UseFontLoader(atlas, freetype);
  UiFaces faces;
  faces.desktopSize = DesktopFontSize();
  const float size = std::round(faces.desktopSize * dpiScale);

  std::string sans = FindFontFile("sans-serif");
  if (!sans.empty() && std::filesystem::exists(sans))
    faces.main = atlas.AddFontFromFileTTF(sans.c_str(), size, nullptr, kUiRanges);
  if (!faces.main) {
    ImFontConfig config;
    config.SizePixels = size;
    faces.main = atlas.AddFontDefault(&config);
  }
  // The icons, merged into the main face at one width each; text labels stand
  // in when they do not load. The atlas reads the carried bytes in place.
  if (faces.main && resources::icons_ttfSize > 0 && !std::getenv("QUOREL_NO_ICONS")) {
    static const ImWchar kIconRange[] = {0xE000, 0xE7FF, 0};
    ImFontConfig config;
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = false;
    config.GlyphMinAdvanceX = size;
    config.GlyphOffset = ImVec2(0, 3 * dpiScale);
    faces.icons = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(resources::icons_ttf),
                                             int(resources::icons_ttfSize), std::max(1.0f, size - 2), &config,
                                             kIconRange) != nullptr;
  }

  std::string mono = FindFontFile("monospace");
  if (!mono.empty() && std::filesystem::exists(mono))
    faces.mono = atlas.AddFontFromFileTTF(mono.c_str(), size, nullptr, kUiRanges);
  if (!faces.mono) {
    ImFontConfig config;
    config.SizePixels = size;
    faces.mono = atlas.AddFontDefault(&config);
  }
  return faces;
}

// Makes `faces` the current context's interface fonts.
void UseUiFaces(const UiFaces& faces) {
  g_uiFontSize = faces.desktopSize;
  g_iconsLoaded = faces.icons;
  g_monoFont = faces.mono;
  ImGui::GetIO().FontDefault = faces.main;
}

// The atlas PrepareUiFonts builds, until CreateUiContext takes it.
struct PreparedFonts {
  std::thread builder;
  ImFontAtlas* atlas = nullptr;
  UiFaces faces;
  bool freetype = false;
  float dpiScale = 1.0f;
  std::atomic<bool> built{false};  // false after an allocation failed on the builder

  void Finish() {
    if (builder.joinable()) builder.join();
  }
  void Drop() {
    Finish();
    if (atlas) IM_DELETE(atlas);
    atlas = nullptr;
  }
  ~PreparedFonts() { Drop(); }
};
PreparedFonts g_prepared;

}  // namespace

void ApplyFontLoader(bool freetype) { UseFontLoader(*ImGui::GetIO().Fonts, freetype); }

void LoadUiFonts(bool freetype, float dpiScale) {
  UseUiFaces(AddUiFaces(*ImGui::GetIO().Fonts, freetype, dpiScale));
}

void PrepareUiFonts(bool freetype, float dpiScale) {
  if (g_prepared.atlas) return;
  g_prepared.atlas = IM_NEW(ImFontAtlas)();
  g_prepared.freetype = freetype;
  g_prepared.dpiScale = dpiScale;
  g_prepared.built = false;
  g_prepared.builder = std::thread([] {
    // Out of memory here, the fonts are made again in the first frame.
    g_prepared.built = RunGuarded("Making the interface fonts", [] {
      g_prepared.faces = AddUiFaces(*g_prepared.atlas, g_prepared.freetype, g_prepared.dpiScale);
      // The glyphs and the colours the backend uploads, made here rather than
      // in the first frame.
      unsigned char* pixels = nullptr;
      int width = 0, height = 0;
      g_prepared.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    });
  });
}

void CreateUiContext(bool freetype, float dpiScale) {
  g_prepared.Finish();
  if (g_prepared.atlas && g_prepared.built && g_prepared.freetype == freetype && g_prepared.dpiScale == dpiScale) {
    ImGui::CreateContext(g_prepared.atlas);
    ImGui::GetCurrentContext()->FontAtlasOwnedByContext = true;  // freed with the context
    g_prepared.atlas = nullptr;
    UseUiFaces(g_prepared.faces);
    return;
  }
  g_prepared.Drop();
  ImGui::CreateContext();
  LoadUiFonts(freetype, dpiScale);
}

}  // namespace qrl
