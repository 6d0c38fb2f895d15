#pragma once
// Element styles: the flex box model, paint properties and the inherited
// text style. Plain data, Qt-free, so layout can be tested by tables.

#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/color.hpp"
#include "tarv/ui/geometry.hpp"

namespace tarv::ui {

// A length: auto, logical pixels, rem (of the window's root text size),
// a fraction of the parent's content box, or a fraction of the window.
struct Length {
  enum class Unit : unsigned char { Auto, Px, Rem, Percent, WindowWidth, WindowHeight };
  Unit unit = Unit::Auto;
  float value = 0;

  bool is_auto() const { return unit == Unit::Auto; }
  friend bool operator==(const Length&, const Length&) = default;
};

inline Length auto_length() { return {}; }
inline Length px(float v) { return {Length::Unit::Px, v}; }
inline Length rems(float v) { return {Length::Unit::Rem, v}; }
// percent(50) is half of the parent's content box.
inline Length percent(float v) { return {Length::Unit::Percent, v / 100.f}; }
inline Length full() { return {Length::Unit::Percent, 1.f}; }
inline Length vw(float v) { return {Length::Unit::WindowWidth, v / 100.f}; }
inline Length vh(float v) { return {Length::Unit::WindowHeight, v / 100.f}; }

enum class FlexDirection : unsigned char { Row, Column };
enum class FlexWrap : unsigned char { NoWrap, Wrap };
enum class Align : unsigned char { Stretch, Start, Center, End, Baseline };
enum class Justify : unsigned char { Start, Center, End, SpaceBetween, SpaceAround };
enum class Position : unsigned char { Relative, Absolute };
enum class Overflow : unsigned char { Visible, Clip, Scroll };
enum class BoxDisplay : unsigned char { Flex, None };
enum class Cursor : unsigned char { Arrow, IBeam, PointingHand, ResizeLeftRight, ResizeUpDown };
enum class Visibility : unsigned char { Visible, Hidden };

struct BoxShadow {
  Rgba color;
  Point offset;
  float blur = 0;
  float spread = 0;
  bool inset = false;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

std::vector<BoxShadow> shadow_small();
std::vector<BoxShadow> shadow_popover();
std::vector<BoxShadow> shadow_large();

struct Underline {
  Rgba color;  // transparent: the text colour
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const Underline&, const Underline&) = default;
};

enum class WhiteSpace : unsigned char { Normal, NoWrap };
enum class TextOverflow : unsigned char { Clip, Ellipsis };

// Inherited text properties; unset fields come from the parent.
struct TextStyle {
  std::optional<Rgba> color;
  std::optional<Length> size;  // px or rem
  std::optional<int> weight;   // 100..900
  std::optional<bool> italic;
  std::optional<std::string> family;
  std::optional<Length> line_height;  // px; Percent means a multiple of the size
  std::optional<WhiteSpace> white_space;
  std::optional<TextOverflow> overflow;
  std::optional<int> line_clamp;
  std::optional<Underline> underline;
  std::optional<bool> strikethrough;
  // The strike line's own colour, 1 px thick; unset: the text's colour.
  std::optional<Rgba> strike_color;
  std::optional<Rgba> background;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
  // Fills unset fields from `parent`.
  void inherit(const TextStyle& parent);
  // Sets the fields that `over` sets.
  void refine(const TextStyle& over);
};

// A fully resolved text style, as the shaper sees it.
struct ResolvedText {
  Rgba color = black();
  float size = 16;
  int weight = 400;
  bool italic = false;
  std::string family;  // empty: the default sans-serif family
  float line_height = 16 * 1.35f;
  WhiteSpace white_space = WhiteSpace::Normal;
  TextOverflow overflow = TextOverflow::Clip;
  int line_clamp = 0;
  std::optional<Underline> underline;
  bool strikethrough = false;
  std::optional<Rgba> strike_color;
  std::optional<Rgba> background;
};
ResolvedText resolve_text(const TextStyle& s, float rem);

struct Style {
  BoxDisplay display = BoxDisplay::Flex;
  FlexDirection direction = FlexDirection::Row;
  FlexWrap wrap = FlexWrap::NoWrap;
  float grow = 0;
  float shrink = 1;
  Length basis;
  Align align_items = Align::Stretch;
  std::optional<Align> align_self;
  Justify justify = Justify::Start;
  Length width, height, min_width, min_height, max_width, max_height;
  Length column_gap, row_gap;
  Edges<Length> padding;
  Edges<Length> margin;                                // Auto margins absorb free space
  bool auto_margin[4] = {false, false, false, false};  // top right bottom left
  Position position = Position::Relative;
  Edges<Length> inset;
  bool inset_set[4] = {false, false, false, false};
  Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;

  Rgba background;
  Edges<float> border_widths;
  Rgba border_color;
  Corners radius;
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  Visibility visibility = Visibility::Visible;
  std::optional<Cursor> cursor;
  TextStyle text;
};

}  // namespace tarv::ui
