#pragma once
// Cell styles (colours and attributes) and the per-page set that
// deduplicates them. A cell stores only a 16-bit style id; the id is local
// to the page that holds the cell, so copying a cell to another page means
// re-adding its style there.

#include <cstdint>
#include <optional>
#include <vector>

namespace tarv::vt {

enum class ColorKind : std::uint8_t { None = 0, Palette = 1, Rgb = 2 };

// One colour slot: kind plus three bytes (palette index in `r` for Palette).
struct Color {
  ColorKind kind = ColorKind::None;
  std::uint8_t r = 0, g = 0, b = 0;

  static constexpr Color palette(std::uint8_t index) { return {ColorKind::Palette, index, 0, 0}; }
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {ColorKind::Rgb, r, g, b};
  }
  bool is_none() const { return kind == ColorKind::None; }
  friend bool operator==(const Color&, const Color&) = default;
};

enum class Underline : std::uint8_t { None = 0, Single = 1, Double = 2, Curly = 3, Dotted = 4, Dashed = 5 };

// Attribute bits; the layout is stored as-is (bits 8-10 hold the underline kind).
namespace style_flag {
inline constexpr std::uint16_t Bold = 1u << 0;
inline constexpr std::uint16_t Italic = 1u << 1;
inline constexpr std::uint16_t Faint = 1u << 2;
inline constexpr std::uint16_t Blink = 1u << 3;
inline constexpr std::uint16_t Inverse = 1u << 4;
inline constexpr std::uint16_t Invisible = 1u << 5;
inline constexpr std::uint16_t Strikethrough = 1u << 6;
inline constexpr std::uint16_t Overline = 1u << 7;
inline constexpr unsigned UnderlineShift = 8;
inline constexpr std::uint16_t UnderlineMask = 0x7u << UnderlineShift;
}  // namespace style_flag

struct Style {
  Color fg, bg, underline_color;
  std::uint16_t flags = 0;

  bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
  void set(std::uint16_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
  Underline underline() const {
    return static_cast<Underline>((flags & style_flag::UnderlineMask) >> style_flag::UnderlineShift);
  }
  void set_underline(Underline u) {
    flags = static_cast<std::uint16_t>((flags & ~style_flag::UnderlineMask) |
                                       (static_cast<unsigned>(u) << style_flag::UnderlineShift));
  }
  bool is_default() const { return *this == Style{}; }
  friend bool operator==(const Style&, const Style&) = default;
};

struct StyleHash {
  std::size_t operator()(const Style& s) const noexcept;
};

using StyleId = std::uint16_t;  // 0 is always the default style

// Deduplicating, reference-counted set of the styles one page uses. Every
// cell holding a non-zero id owns one reference; an entry disappears (and
// its id becomes reusable) when its last reference is released.
class StyleSet {
 public:
  static constexpr std::uint16_t kMaxCapacity = 65535;

  explicit StyleSet(std::uint16_t capacity = 128) : capacity_(capacity) {}

  // Adds one reference to `style`, inserting it when new. The default style
  // is id 0 and never counted. nullopt: the set is at kMaxCapacity.
  std::optional<StyleId> add(const Style& style);
  // Finds an existing entry without touching its count.
  std::optional<StyleId> find(const Style& style) const;
  void add_ref(StyleId id, std::uint32_t n = 1);
  void release(StyleId id, std::uint32_t n = 1);

  const Style& get(StyleId id) const;  // id 0 or unknown ids give the default style
  std::uint32_t ref_count(StyleId id) const;
  std::size_t size() const { return live_; }  // live entries
  std::uint16_t capacity() const { return capacity_; }
  void reserve(std::uint16_t capacity);

  template <class F>  // f(StyleId, const Style&, refs)
  void for_each(F&& f) const {
    for (std::size_t i = 1; i < entries_.size(); ++i)
      if (entries_[i].refs != 0) f(static_cast<StyleId>(i), entries_[i].style, entries_[i].refs);
  }

 private:
  struct Entry {
    Style style;
    std::uint32_t refs = 0;
  };
  // Slot of `style` in the index: where it is, or the empty slot where it
  // would go.
  std::size_t slot_of(const Style& style) const;
  void unindex(StyleId id);
  void grow_index();

  std::uint16_t capacity_;
  std::vector<Entry> entries_{Entry{}};  // slot 0 unused: the default style
  std::vector<StyleId> free_;
  // Open-addressed index (linear probing, 0 = empty slot, power-of-two size
  // kept at most half full): adding and releasing styles is on the path of
  // every SGR change, and a node-based map would allocate each time.
  std::vector<StyleId> index_;
  std::size_t live_ = 0;
};

}  // namespace tarv::vt
