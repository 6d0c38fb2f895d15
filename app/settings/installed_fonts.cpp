#include "settings/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <memory>
#include <optional>

#include "terminal/fonts.hpp"

namespace tarv::app::settings {

namespace {

struct FreeConfig {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FreePattern {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FreeObjects {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FreeFonts {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct FreeLibrary {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FreeFace {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

constexpr float measure_px = 14;

}  // namespace

InstalledFontList read_installed_fonts() {
  InstalledFontList out;
  // A configuration of our own rather than the process's current one: it
  // sees the font folders as they are now (the shared one rescans at most
  // every 30 s), and the text system's use of that one is left alone.
  std::unique_ptr<FcConfig, FreeConfig> config(FcInitLoadConfigAndFonts());
  if (!config) return out;
  std::unique_ptr<FcPattern, FreePattern> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, FreeObjects> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, static_cast<char*>(nullptr)));
  if (!pattern || !objects) return out;
  std::unique_ptr<FcFontSet, FreeFonts> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) return out;
  std::vector<std::string> names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A face names its family first in the listing's own language order;
    // the first name is the one the text system matches.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
      continue;
    std::string name(reinterpret_cast<const char*>(family));
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
      (void)FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
      out.faces.try_emplace(name, FontFace{reinterpret_cast<const char*>(file), index});
    }
    names.push_back(std::move(name));
  }
  out.families = terminal::fonts::tidy_families(std::move(names));
  return out;
}

FontTraits measure_font_traits(const FontFace& face) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return {};
  std::unique_ptr<FT_LibraryRec_, FreeLibrary> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(library.get(), face.file.c_str(), face.index, &raw_face) != 0) return {};
  std::unique_ptr<FT_FaceRec_, FreeFace> f(raw_face);
  const auto advance = [&](FT_ULong c) -> std::optional<float> {
    const FT_UInt glyph = FT_Get_Char_Index(f.get(), c);
    FT_Fixed units = 0;
    if (glyph == 0 || f->units_per_EM == 0 ||
        FT_Get_Advance(f.get(), glyph, FT_LOAD_NO_SCALE, &units) != 0)
      return std::nullopt;
    return static_cast<float>(units) * measure_px / static_cast<float>(f->units_per_EM);
  };
  const auto i = advance('i');
  const auto m = advance('M');
  return FontTraits{.monospace = i && m && std::abs(*i - *m) < 0.01f,
                    .cjk = FT_Get_Char_Index(f.get(), U'中') != 0};
}

}  // namespace tarv::app::settings
