/*
 * Finds the font families fit for a terminal and makes element ids for them. Fontconfig lists the
 * faces by their claimed spacing, then FreeType measures each candidate, and only families with a
 * passing face are kept. The names are tidied once at the end, after both spacings are collected.
 */
#include "settings/monospace_families.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <memory>

#include "terminal/fonts.hpp"

namespace tarv::app::settings {

namespace {

// These deleters let unique_ptr release the C objects on every early return.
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

// The families of one spacing whose faces pass `even_ascii_advances`.
void list_spacing(int spacing, std::vector<std::string>& out) {
  std::unique_ptr<FcPattern, FreePattern> pattern(FcPatternCreate());
  if (!pattern) return;
  // The pattern limits the listing to fonts that claim this spacing.
  FcPatternAddInteger(pattern.get(), FC_SPACING, spacing);
  std::unique_ptr<FcObjectSet, FreeObjects> objects(
      FcObjectSetBuild(FC_FAMILY, FC_COLOR, FC_FILE, FC_INDEX, static_cast<char*>(nullptr)));
  if (!objects) return;
  std::unique_ptr<FcFontSet, FreeFonts> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcBool colour = FcFalse;
    // Emoji fonts claim a fixed advance too; nobody writes code in them.
    if (FcPatternGetBool(fonts->fonts[i], FC_COLOR, 0, &colour) == FcResultMatch && colour)
      continue;
    // Fontconfig's spacing is the font's own claim: some symbol fonts
    // claim it without Latin letters of one width.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    (void)FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
    // Checked per face, so one passing face is enough to list the family, and a family with
    // several adds its name several times.
    if (!even_ascii_advances(reinterpret_cast<const char*>(file), index)) continue;
    // The string belongs to the font set, so it is copied into `out` before `fonts` is released.
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      out.emplace_back(reinterpret_cast<const char*>(family));
  }
}

}  // namespace

bool even_ascii_advances(const std::string& file, int index) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return false;
  std::unique_ptr<FT_LibraryRec_, FreeLibrary> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(library.get(), file.c_str(), index, &raw_face) != 0) return false;
  // Declared after `library` and so released before it; FT_Done_FreeType also destroys the faces
  // still open, which would leave this pointer dangling.
  std::unique_ptr<FT_FaceRec_, FreeFace> face(raw_face);
  FT_Fixed first = 0;
  // Covers the 95 printable ASCII characters, from space to tilde. A single missing glyph fails
  // the face.
  for (FT_ULong c = 0x20; c <= 0x7E; ++c) {
    const FT_UInt glyph = FT_Get_Char_Index(face.get(), c);
    if (glyph == 0) return false;
    FT_Fixed advance = 0;
    // Unscaled advances are whole font units: no size has to be set, and the comparison can be
    // exact.
    if (FT_Get_Advance(face.get(), glyph, FT_LOAD_NO_SCALE, &advance) != 0) return false;
    // The space sets the width the others must match. With 600 for the space, an "i" of 250 fails
    // the face.
    if (c == 0x20) first = advance;
    if (advance != first || advance == 0) return false;
  }
  return true;
}

std::vector<std::string> monospace_families() {
  // The listing uses fontconfig's current configuration, which must be loaded first; if that
  // fails, no family is offered.
  if (!FcInit()) return {};
  std::vector<std::string> out;
  list_spacing(FC_MONO, out);
  // Dual spacing allows wide glyphs of twice the width, as in Chinese fonts. The ASCII check still
  // asks for one width among Latin letters.
  list_spacing(FC_DUAL, out);
  return terminal::fonts::tidy_families(std::move(out));
}

// Works on bytes: "JetBrains Mono" gives "terminal-font-jetbrains-mono", and a Chinese character
// of three UTF-8 bytes gives three dashes.
std::string font_choice_id(std::string_view family) {
  std::string id = "terminal-font-";
  for (const char c : family) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      id += c;
    else if (c >= 'A' && c <= 'Z')
      id += static_cast<char>(c - 'A' + 'a');
    else
      id += '-';
  }
  return id;
}

}  // namespace tarv::app::settings
