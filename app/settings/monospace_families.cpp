#include "settings/monospace_families.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "terminal/fonts.hpp"

namespace tarv::app::settings {

namespace {

struct FreePattern {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FreeObjects {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FreeFonts {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// The families of one spacing.
void list_spacing(int spacing, std::vector<std::string>& out) {
  std::unique_ptr<FcPattern, FreePattern> pattern(FcPatternCreate());
  if (!pattern) return;
  FcPatternAddInteger(pattern.get(), FC_SPACING, spacing);
  std::unique_ptr<FcObjectSet, FreeObjects> objects(
      FcObjectSetBuild(FC_FAMILY, FC_COLOR, static_cast<char*>(nullptr)));
  if (!objects) return;
  std::unique_ptr<FcFontSet, FreeFonts> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcBool colour = FcFalse;
    // Emoji fonts claim a fixed advance too; nobody writes code in them.
    if (FcPatternGetBool(fonts->fonts[i], FC_COLOR, 0, &colour) == FcResultMatch && colour)
      continue;
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      out.emplace_back(reinterpret_cast<const char*>(family));
  }
}

}  // namespace

std::vector<std::string> monospace_families() {
  if (!FcInit()) return {};
  std::vector<std::string> out;
  list_spacing(FC_MONO, out);
  list_spacing(FC_DUAL, out);
  return terminal::fonts::tidy_families(std::move(out));
}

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
