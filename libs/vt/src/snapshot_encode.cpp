// Writing a terminal as a snapshot stream.

#include <algorithm>
#include <vector>

#include "continuation.hpp"
#include "grapheme_store.hpp"
#include "snapshot.hpp"
#include "snapshot_record.hpp"

namespace tarv::vt {
namespace {

namespace num = snapshot_numbering;
using Result = std::expected<void, SnapshotError>;
using std::unexpected;

// Stands for an absent scrollback limit in the Terminal record; a real limit of this same value
// would read the same in the stream.
constexpr std::uint64_t kNone64 = ~std::uint64_t{0};

void put_rgb(ByteWriter& w, Rgb c) {
  w.u8(c.r);
  w.u8(c.g);
  w.u8(c.b);
}

// Takes four bytes in either case: an unset colour still writes three channel bytes after its 0,
// so the fields that follow keep their offsets.
void put_optional_rgb(ByteWriter& w, const std::optional<Rgb>& c) {
  w.u8(c ? 1 : 0);
  put_rgb(w, c.value_or(Rgb{}));
}

void put_dynamic(ByteWriter& w, const DynamicColor& c) {
  put_optional_rgb(w, c.default_value);
  put_optional_rgb(w, c.override_value);
}

// A colour slot: kind, then the palette index or the three channels.
void color_bytes(const Color& c, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(c.kind);
  // A palette colour keeps its index in r. Channels a kind does not use are written as 0, so
  // leftovers in memory never reach the stream.
  out[1] = c.kind == ColorKind::None ? 0 : c.r;
  out[2] = c.kind == ColorKind::Rgb ? c.g : 0;
  out[3] = c.kind == ColorKind::Rgb ? c.b : 0;
}

// The 16-byte style, appended in one piece: pages of colourful output
// carry thousands of styles.
void put_style(ByteWriter& w, const Style& s) {
  std::uint8_t b[16];
  color_bytes(s.fg, b);
  color_bytes(s.bg, b + 4);
  color_bytes(s.underline_color, b + 8);
  const auto flags = static_cast<std::uint16_t>(s.flags & num::kStyleFlagsMask);
  // Low byte first: masked flags of 0x0123 are stored as 0x23, 0x01.
  b[12] = static_cast<std::uint8_t>(flags);
  b[13] = static_cast<std::uint8_t>(flags >> 8);
  // Three colours and the flags fill 14 bytes. The array starts uninitialised, so without this
  // line the last two would carry stack contents.
  b[14] = b[15] = 0;
  w.bytes(b, sizeof b);
}

// The leading byte is 2 for an explicit id and 1 for an implicit one; encode_screen writes 0
// itself for no link. A failure can leave part of the link in the writer, so callers must abandon
// the open record.
Result put_hyperlink(ByteWriter& w, const Hyperlink& link) {
  if (link.uri.empty()) return unexpected(SnapshotError::InvalidUri);
  if (link.explicit_id) {
    if (link.id.empty()) return unexpected(SnapshotError::InvalidExplicitId);
    w.u8(2);
    if (!w.string(link.id)) return unexpected(SnapshotError::StringTooLong);
  } else {
    w.u8(1);
    w.u32(link.implicit_id);
  }
  if (!w.string(link.uri)) return unexpected(SnapshotError::StringTooLong);
  return {};
}

// Packs the state into 15 bits: two for each of the four sets from bit 0, gl at bit 8, gr at bit
// 10 and the single shift at bit 12. With all sets 0, gl 0, gr 2 and a single shift of 2 the
// result is 0x0800 | 0x3000 = 0x3800. Any value above 3 is refused, since it would spill into the
// next field.
std::expected<std::uint16_t, SnapshotError> charset_bits(const CharsetState& cs) {
  std::uint16_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t c = num::stored_charset(cs.g[i]);
    if (c > 3) return unexpected(SnapshotError::InvalidCharsetState);
    bits = static_cast<std::uint16_t>(bits | (c << (2 * i)));
  }
  const auto gl = static_cast<unsigned>(cs.gl), gr = static_cast<unsigned>(cs.gr);
  if (gl > 3 || gr > 3) return unexpected(SnapshotError::InvalidCharsetState);
  unsigned shift = 0;
  if (cs.single_shift) {
    shift = static_cast<unsigned>(*cs.single_shift);
    if (shift > 3) return unexpected(SnapshotError::InvalidCharsetState);
    // Moved up by one so that 0 can mean no single shift; the field then runs from 0 to 4 and
    // needs three bits.
    shift += 1;
  }
  return static_cast<std::uint16_t>(bits | gl << 8 | gr << 10 | shift << 12);
}

// --- pages -----------------------------------------------------------------

// Ids used by the written cells of one page, so the page record lists
// exactly the styles and links its cells refer to (rows trimmed off the
// top of the scrollback still hold references in memory).
class IdSet {
 public:
  // 1024 words of 64 bits give one bit to each 16-bit id, so add needs no range check.
  IdSet() : words_(1024, 0) {}
  void clear() {
    // The flag spares plain pages an 8 KiB fill, as this runs twice for every page.
    if (any_) std::fill(words_.begin(), words_.end(), 0);
    any_ = false;
  }
  void add(std::uint16_t id) {
    // Id 130 sets bit 2 of word 2. Adding an id again changes nothing.
    words_[id >> 6] |= std::uint64_t{1} << (id & 63);
    any_ = true;
  }
  // Visits ids in ascending order. Each step takes the lowest set bit and w & (w - 1) clears it,
  // so word 2 with bits 2 and 5 set yields 130, then 133. The callback cannot stop the walk.
  template <class F>
  void for_each(F&& f) const {
    if (!any_) return;
    for (std::size_t i = 0; i < words_.size(); ++i)
      for (std::uint64_t w = words_[i]; w != 0; w &= w - 1)
        f(static_cast<std::uint16_t>(i * 64 + static_cast<unsigned>(__builtin_ctzll(w))));
  }
  std::size_t count() const {
    std::size_t n = 0;
    for (std::uint64_t w : words_) n += static_cast<std::size_t>(__builtin_popcountll(w));
    return n;
  }

 private:
  std::vector<std::uint64_t> words_;
  bool any_ = false;
};

// Working buffers shared by all pages of one snapshot, so their storage is reused. encode_page
// empties the strings and id sets for each page; the two cell vectors are refilled row by row.
struct PageScratch {
  std::vector<Cell> cells;    // a packed row, unpacked
  std::vector<Cell> settled;  // a row with its stray spacers made blank
  std::string rows;
  std::string graphemes;
  IdSet styles, links;
};

// The content bits that one-byte and two-byte cells can hold: bits 2 to 9 and bits 2 to 17 of the
// raw cell. Bits 0 and 1 lie outside both masks, so a row with either set needs a wider class.
constexpr std::uint64_t kClass0Bits = std::uint64_t{0xFF} << 2;
constexpr std::uint64_t kClass1Bits = std::uint64_t{0xFFFF} << 2;
constexpr std::uint64_t kWideBits = std::uint64_t{3} << Cell::kWideShift;
constexpr std::uint64_t kLinkFlag = std::uint64_t{1} << Cell::kHyperlinkFlagShift;

// Checks that each wide cell is followed by its tail, each tail follows a wide cell, and a spacer
// head sits only in the last column of a wrapped row. With 80 columns a head passes only at x =
// 79.
bool wide_layout_ok(std::span<const Cell> cells, std::size_t n, std::uint16_t cols, bool wrapped) {
  for (std::size_t x = 0; x < n; ++x) {
    switch (cells[x].wide()) {
      case Wide::Narrow: break;
      case Wide::Wide:
        if (x + 1 >= cols || cells[x + 1].wide() != Wide::SpacerTail) return false;
        break;
      case Wide::SpacerTail:
        if (x == 0 || cells[x - 1].wide() != Wide::Wide) return false;
        break;
      case Wide::SpacerHead:
        if (x + 1 != cols || !wrapped) return false;
        break;
    }
  }
  return true;
}

// Editing can leave a spacer (the blank half of a wide character, or the
// head of one moved down) without the character it stood for, as a spacer
// head in a row that is no longer wrapped: it holds nothing and shows
// blank, and it is saved blank, so one stray spacer does not make the
// whole terminal unsaveable. A wide character without room still is.
std::span<const Cell> settle_spacers(std::span<const Cell> cells, std::size_t n, std::uint16_t cols,
                                     bool wrapped, std::vector<Cell>& out) {
  // Works on a copy, so saving leaves the page itself unchanged. The returned span views this
  // buffer and holds only until the next call refills it.
  out.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t x = 0; x < n; ++x) {
    Cell& c = out[x];
    const bool stray =
        (c.wide() == Wide::SpacerTail && (x == 0 || out[x - 1].wide() != Wide::Wide)) ||
        (c.wide() == Wide::SpacerHead && (x + 1 != cols || !wrapped));
    // Only spacers are changed and wide cells stay as they are, so blanking one spacer cannot make
    // a later tail stray.
    if (stray) c.set_wide(Wide::Narrow);
  }
  return out;
}

Result encode_row(const Page& page, std::uint16_t y, std::uint16_t out_y, PageScratch& s,
                  std::uint32_t& graphemes) {
  // Appends one row to s.rows, its clusters to s.graphemes, and the ids it uses to the two sets. y
  // is the row in the page; out_y is its number in the record.
  const Row& row = page.row(y);
  std::span<const Cell> cells = page.read_cells(y, s.cells);
  // Trailing all-zero cells are dropped and only the count n tells of them. A fully blank row
  // costs three bytes: the flags byte and a zero count.
  std::size_t n = cells.size();
  while (n > 0 && cells[n - 1].raw == 0) --n;
  // The OR of all raw cells answers in one test whether any cell has a given bit set. It decides
  // the wide check, the cell size and the grapheme pass.
  std::uint64_t any = 0;
  for (std::size_t x = 0; x < n; ++x) any |= cells[x].raw;
  if ((any & kWideBits) && !wide_layout_ok(cells, n, page.cols(), row.wrap())) {
    cells = settle_spacers(cells, n, page.cols(), row.wrap(), s.settled);
    while (n > 0 && cells[n - 1].raw == 0) --n;
    // Settling clears bits and may leave new zero cells at the end, so the old OR could pick a
    // larger cell size than the row now needs.
    any = 0;
    for (std::size_t x = 0; x < n; ++x) any |= cells[x].raw;
    if ((any & kWideBits) && !wide_layout_ok(cells, n, page.cols(), row.wrap()))
      return unexpected(SnapshotError::InvalidWideCell);
  }
  // Picks the smallest cell size that loses nothing: 1 << cls bytes, that is 1, 2, 4 or 8. An OR
  // of 0x104 fits class 0 and stores 0x41; 0x138B4 has bits above 9 but none above 17, so it takes
  // class 1 and stores 0x4E2D.
  unsigned cls = 3;
  if ((any & ~kClass0Bits) == 0) {
    cls = 0;
  } else if ((any & ~kClass1Bits) == 0) {
    cls = 1;
  } else if ((any >> 32) == 0) {
    cls = 2;
  }
  ByteWriter w(s.rows);
  // The size class shares a byte with the row flags, so a reader knows the cell size before the
  // cells begin.
  w.u8(static_cast<std::uint8_t>((row.flags & num::kRowStoredFlags) | cls << num::kRowClassShift));
  w.u16(static_cast<std::uint16_t>(n));
  std::string& out = s.rows;
  const std::size_t at = out.size();
  out.resize(at + (n << cls));
  // Taken after the resize, which may move the string's storage; nothing may be appended to s.rows
  // while dst is in use.
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + at);
  switch (cls) {
    case 0:
      for (std::size_t x = 0; x < n; ++x) dst[x] = static_cast<std::uint8_t>(cells[x].raw >> 2);
      // The class test showed every other bit to be zero, so the shift and the cast drop nothing.
      break;
    case 1:
      for (std::size_t x = 0; x < n; ++x) {
        const auto v = static_cast<std::uint16_t>(cells[x].raw >> 2);
        dst[2 * x] = static_cast<std::uint8_t>(v);
        dst[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      break;
    case 2:
      for (std::size_t x = 0; x < n; ++x) {
        const auto v = static_cast<std::uint32_t>(cells[x].raw);
        std::memcpy(dst + 4 * x, &v, 4);  // little-endian host
      }
      break;
    default:
      for (std::size_t x = 0; x < n; ++x) {
        // The link flag is rebuilt from the id bits, so in the stream the two agree whatever the
        // flag was in memory.
        std::uint64_t v = cells[x].raw & ~kLinkFlag;
        if ((v >> Cell::kHyperlinkShift) != 0) v |= kLinkFlag;
        std::memcpy(dst + 8 * x, &v, 8);
      }
      break;
  }
  // Rows of the two smaller classes have nothing set outside bits 2 to 17, so they are not scanned
  // for ids. Id 0 means none and is left out of the sets.
  if (cls >= 2) {
    for (std::size_t x = 0; x < n; ++x) {
      if (const StyleId id = cells[x].style(); id != 0) s.styles.add(id);
      if (const HyperlinkId id = cells[x].hyperlink(); id != 0) s.links.add(id);
    }
  }
  if (any & 1u) {  // some cell may be a grapheme cluster (kind 1)
    ByteWriter g(s.graphemes);
    for (std::size_t x = 0; x < n; ++x) {
      // The bit test above is only a quick filter, as another kind may also have bit 0 set; the
      // exact kind decides here.
      if (cells[x].kind() != ContentKind::Grapheme) continue;
      // The lookup needs the row's place in the page, while the entry below stores its place in
      // the record. If the record starts at page row 5, page row 7 is looked up as 7 and stored as
      // 2.
      const auto extra = page.graphemes().get(page.cell_index(y, static_cast<std::uint16_t>(x)));
      if (extra.size() > 0xFFFF) return unexpected(SnapshotError::TooManyGraphemes);
      g.u16(out_y);
      g.u16(static_cast<std::uint16_t>(x));
      g.u16(static_cast<std::uint16_t>(extra.size()));
      for (char32_t cp : extra) g.u32(static_cast<std::uint32_t>(cp));
      // Counts clusters, not code points; encode_page writes the total ahead of the entries.
      ++graphemes;
    }
  }
  return {};
}

// One page record of the rows from `first_row` down.
Result encode_page(const Page& page, std::uint16_t first_row, RecordWriter& rec, PageScratch& s) {
  s.rows.clear();
  s.graphemes.clear();
  s.styles.clear();
  s.links.clear();
  // The rows go to scratch first because the record opens with the id counts and the style and
  // link tables, which are known only once every row has been read. It also means a bad row fails
  // before the record is begun.
  std::uint32_t graphemes = 0;
  for (std::uint16_t y = first_row; y < page.size(); ++y) {
    if (auto r = encode_row(page, y, static_cast<std::uint16_t>(y - first_row), s, graphemes); !r)
      return r;
  }
  const PageCapacity cap = page.current_capacity();
  ByteWriter& w = rec.begin(num::RecordKind::Page);
  w.u16(page.cols());
  w.u16(static_cast<std::uint16_t>(page.size() - first_row));
  // Fits 16 bits: id 0 is never added, so a set holds at most 65535 ids.
  w.u16(static_cast<std::uint16_t>(s.styles.count()));
  w.u16(static_cast<std::uint16_t>(s.links.count()));
  w.u16(cap.styles);
  w.u16(cap.hyperlinks);
  w.u32(cap.grapheme_bytes);
  w.u32(cap.string_bytes);
  s.styles.for_each([&](std::uint16_t id) {
    w.u16(id);
    put_style(w, page.styles().get(id));
  });
  Result links_ok;
  s.links.for_each([&](std::uint16_t id) {
    // for_each runs on after a failure, so later ids are skipped here and the first error is the
    // one returned.
    if (!links_ok) return;
    const Hyperlink* link = page.hyperlinks().get(id);
    w.u16(id);
    links_ok = link ? put_hyperlink(w, *link) : unexpected(SnapshotError::InvalidUri);
  });
  if (!links_ok) {
    rec.abandon();
    return links_ok;
  }
  w.bytes(s.rows);
  w.u32(graphemes);
  w.bytes(s.graphemes);
  return rec.finish();
}

// Index of the page holding the active area's top row.
std::size_t first_active_page(const PageList& pages) {
  // Finds the page by address. It may also hold history rows above the active area, and these go
  // out with it, since pages are not split here. If no page matches, the result is 0 and every
  // page counts as active.
  const Page* top = pages.active(0).page;
  for (std::size_t i = 0; i < pages.page_count(); ++i)
    if (&pages.page(i) == top) return i;
  return 0;
}

std::uint16_t first_row_of(const PageList& pages, std::size_t i) {
  // Only the first page can start with rows already trimmed from the scrollback; the others are
  // written from row 0.
  return i == 0 ? pages.first_page_skip() : 0;
}

// --- screens ---------------------------------------------------------------

Result encode_screen(const Terminal& t, const Screen& screen, ScreenKey key, RecordWriter& rec,
                     PageScratch& scratch) {
  // Writes the Screen record, then one Page record for each page from the one with the active top
  // row to the end. Pages above it are left to encode_history, so both must use the same split.
  const PageList& pages = screen.pages();
  const std::size_t first = first_active_page(pages);
  const std::size_t active = pages.page_count() - first;
  if (active > 0xFFFF) return unexpected(SnapshotError::PageCountOverflow);
  // Both charset states are checked before the record begins, so these errors can return without
  // abandoning anything.
  const auto charsets = charset_bits(screen.charsets());
  if (!charsets) return unexpected(charsets.error());
  std::optional<std::uint16_t> saved_charsets;
  if (screen.saved_cursor()) {
    const auto bits = charset_bits(screen.saved_cursor()->charsets);
    if (!bits) return unexpected(bits.error());
    saved_charsets = *bits;
  }

  const Cursor& c = screen.cursor();
  ByteWriter& w = rec.begin(num::RecordKind::Screen);
  w.u16(static_cast<std::uint16_t>(key));
  w.u16(static_cast<std::uint16_t>(active));
  w.u64(pages.history_rows());
  w.u16(c.x);
  w.u16(c.y);
  w.u8(static_cast<std::uint8_t>(c.shape));
  w.u8(static_cast<std::uint8_t>((c.pending_wrap ? num::kCursorPendingWrap : 0) |
                                 (c.protect ? num::kCursorProtected : 0) |
                                 static_cast<unsigned>(c.semantic) << num::kCursorSemanticShift |
                                 (c.prompt_input_on_wrap ? num::kCursorInputOnWrap : 0)));
  put_style(w, c.pen);
  w.u32(screen.next_implicit_hyperlink());
  w.u16(*charsets);
  w.u8(static_cast<std::uint8_t>(screen.protection_mode()));
  w.u8(screen.keyboard_index());
  // The entries carry no count of their own, so a change in the stack's length changes the layout
  // of every field after it.
  for (std::uint8_t f : screen.keyboard_stack()) w.u8(f);
  const PromptClick click = t.prompt_click(key);
  w.u8(static_cast<std::uint8_t>(click.kind));
  w.u8(click.kind == PromptClickKind::None ? 0 : click.value);
  // Tells whether the saved cursor block follows. saved_charsets was filled under the same
  // condition, so reading it inside the block is valid.
  w.u8(screen.saved_cursor() ? 1 : 0);
  if (const auto& saved = screen.saved_cursor()) {
    w.u16(saved->x);
    w.u16(saved->y);
    put_style(w, saved->pen);
    w.u8(static_cast<std::uint8_t>((saved->protect ? num::kSavedProtected : 0) |
                                   (saved->pending_wrap ? num::kSavedPendingWrap : 0) |
                                   (saved->origin ? num::kSavedOrigin : 0)));
    w.u16(*saved_charsets);
  }
  if (c.hyperlink) {
    if (auto r = put_hyperlink(w, *c.hyperlink); !r) {
      rec.abandon();
      return r;
    }
  } else {
    // No link under the cursor; put_hyperlink starts with 1 or 2, so the byte is unambiguous.
    w.u8(0);
  }
  // The Page records go through the same writer, so the Screen record has to be closed first.
  if (auto r = rec.finish(); !r) return r;
  for (std::size_t i = first; i < pages.page_count(); ++i) {
    if (auto r = encode_page(pages.page(i), first_row_of(pages, i), rec, scratch); !r) return r;
  }
  return {};
}

// Writes the pages above the active ones, nearest first, so the oldest comes last. With first = 3
// the order is 2, 1, 0; with first = 0 only the header is written, with a count of 0.
Result encode_history(const Screen& screen, ScreenKey key, RecordWriter& rec,
                      PageScratch& scratch) {
  const PageList& pages = screen.pages();
  const std::size_t first = first_active_page(pages);
  if (first > UINT32_MAX) return unexpected(SnapshotError::PageCountOverflow);
  ByteWriter& w = rec.begin(num::RecordKind::History);
  w.u16(static_cast<std::uint16_t>(key));
  w.u32(static_cast<std::uint32_t>(first));
  if (auto r = rec.finish(); !r) return r;
  for (std::size_t i = first; i-- > 0;) {
    if (auto r = encode_page(pages.page(i), first_row_of(pages, i), rec, scratch); !r) return r;
  }
  return {};
}

// --- terminal --------------------------------------------------------------

Result check_terminal(const Terminal& t) {
  // Runs before the Terminal record begins, so a refusal leaves no open record. The region's
  // bottom and right are inclusive and must lie below the row and column counts.
  const Region& r = t.scrolling_region();
  if (t.cols() == 0 || t.rows() == 0) return unexpected(SnapshotError::InvalidDimensions);
  if (r.top > r.bottom || r.bottom >= t.rows() || r.left > r.right || r.right >= t.cols())
    return unexpected(SnapshotError::InvalidScrollingRegion);
  if (t.active_screen() == ScreenKey::Alternate && !t.alternate())
    return unexpected(SnapshotError::InvalidActiveScreenKey);
  if (const auto cp = t.previous_char(); cp && (*cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)))
    return unexpected(SnapshotError::InvalidPreviousCodepoint);
  if (t.tab_stops().size() != t.cols()) return unexpected(SnapshotError::InvalidTabStops);
  if (t.pwd().size() > UINT32_MAX || t.title().size() > UINT32_MAX)
    return unexpected(SnapshotError::StringTooLong);
  const Palette& p = t.palette();
  // The record holds the base palette and the overridden entries only. A colour that differs from
  // its base without being marked would be lost, so it is refused.
  for (std::size_t i = 0; i < 256; ++i)
    if (!p.overridden(static_cast<std::uint8_t>(i)) && p.colors()[i] != p.base()[i])
      return unexpected(SnapshotError::InvalidPalette);
  return {};
}

Result encode_terminal(const Terminal& t, RecordWriter& rec) {
  if (auto r = check_terminal(t); !r) return r;
  const Region& region = t.scrolling_region();
  // The limits are taken from the primary screen; those of the alternate are not written.
  const ScrollbackLimits& limits = t.primary().pages().limits();
  ByteWriter& w = rec.begin(num::RecordKind::Terminal);
  w.u16(t.cols());
  w.u16(t.rows());
  w.u32(static_cast<std::uint32_t>(std::uint64_t{t.cols()} * t.cell_width()));
  w.u32(static_cast<std::uint32_t>(std::uint64_t{t.rows()} * t.cell_height()));
  w.u16(region.top);
  w.u16(region.bottom);
  w.u16(region.left);
  w.u16(region.right);
  w.u8(t.status_display());
  w.u16(static_cast<std::uint16_t>(t.active_screen()));
  // The number of Screen records that encode_snapshot writes after this one.
  w.u16(t.alternate() ? 2 : 1);
  // All ones cannot clash with a real character, because check_terminal refuses anything above
  // 0x10FFFF.
  w.u32(t.previous_char() ? static_cast<std::uint32_t>(*t.previous_char()) : 0xFFFFFFFFu);
  w.u8(t.cursor_style_reset() ? 1 : 0);
  w.u8(static_cast<std::uint8_t>(t.default_cursor_shape()));
  w.u8(static_cast<std::uint8_t>(t.default_cursor_blink()));
  w.u8(static_cast<std::uint8_t>(t.prompt_redraw()));
  w.u8(t.modify_other_keys_2() ? 1 : 0);
  w.u8(static_cast<std::uint8_t>(t.mouse_tracking()));
  w.u8(static_cast<std::uint8_t>(t.mouse_format()));
  // Three states in one byte: 0 when unset, 1 for false, 2 for true.
  w.u8(!t.mouse_shift_capture() ? 0 : *t.mouse_shift_capture() ? 2 : 1);
  w.u8(static_cast<std::uint8_t>(t.mouse_shape()));
  w.u8(t.focused() ? 1 : 0);
  w.u64(num::stored_modes(t.modes()));
  w.u64(num::stored_modes(t.saved_modes()));
  w.u64(num::stored_modes(t.default_modes()));
  put_dynamic(w, t.background());
  put_dynamic(w, t.foreground());
  put_dynamic(w, t.cursor_color());
  w.u64(limits.max_bytes.value_or(kNone64));
  w.u64(limits.max_lines.value_or(kNone64));
  // One bit per column, rounded up to whole bytes: 80 columns take 10 bytes and 81 take 11. Column
  // 9 is bit 1 of byte 1.
  std::string tabs((t.cols() + 7u) / 8u, '\0');
  for (std::size_t x = 0; x < t.cols(); ++x)
    if (t.tab_stops()[x]) tabs[x / 8] = static_cast<char>(tabs[x / 8] | (1 << (x % 8)));
  w.bytes(tabs);
  const Palette& palette = t.palette();
  for (const Rgb& c : palette.base()) put_rgb(w, c);
  // One bit per palette entry, lowest bit first: entry 10 is bit 2 of byte 1. The mask must come
  // before the colours below, which are listed in index order without their indexes.
  std::uint8_t mask[32] = {};
  for (std::size_t i = 0; i < 256; ++i)
    if (palette.overridden(static_cast<std::uint8_t>(i)))
      mask[i / 8] = static_cast<std::uint8_t>(mask[i / 8] | 1u << (i % 8));
  w.bytes(mask, sizeof mask);
  for (std::size_t i = 0; i < 256; ++i)
    if (palette.overridden(static_cast<std::uint8_t>(i))) put_rgb(w, palette.colors()[i]);
  // The results are not tested here, as check_terminal has already refused a pwd or title longer
  // than UINT32_MAX bytes.
  w.string(t.pwd());
  w.string(t.title());
  return rec.finish();
}

Result check_continuation(std::string_view continuation) {
  if (continuation.size() > UINT32_MAX) return unexpected(SnapshotError::Overflow);
  return validate_continuation(
      {reinterpret_cast<const std::uint8_t*>(continuation.data()), continuation.size()});
}

}  // namespace

// Appends a whole snapshot to out: magic and version, the Terminal record, each screen with its
// active pages, the continuation, then the history pages between a start and an end record. What
// is needed to show the screens thus comes ahead of the scrollback. The primary goes before the
// alternate in both halves. Any error stops the work and is returned.
std::expected<void, SnapshotError> encode_snapshot(const Terminal& t, std::string_view continuation,
                                                   std::string& out) {
  // out may already hold the caller's bytes. On failure it is cut back to this length, so they
  // stay and no partial snapshot is left behind.
  const std::size_t start = out.size();
  auto fail = [&](SnapshotError e) {
    out.resize(start);
    return unexpected(e);
  };
  if (auto r = check_continuation(continuation); !r) return fail(r.error());
  out.append(kSnapshotMagic);
  ByteWriter(out).u16(kSnapshotVersion);
  RecordWriter rec(out);
  PageScratch scratch;
  if (auto r = encode_terminal(t, rec); !r) return fail(r.error());
  if (auto r = encode_screen(t, t.primary(), ScreenKey::Primary, rec, scratch); !r)
    return fail(r.error());
  if (const Screen* alt = t.alternate()) {
    if (auto r = encode_screen(t, *alt, ScreenKey::Alternate, rec, scratch); !r)
      return fail(r.error());
  }
  rec.begin(num::RecordKind::Continuation).bytes(continuation);
  if (auto r = rec.finish(); !r) return fail(r.error());
  // A marker with no payload of its own; the same goes for HistoryEnd. Both are written even when
  // there is no history.
  rec.begin(num::RecordKind::HistoryStart);
  if (auto r = rec.finish(); !r) return fail(r.error());
  if (auto r = encode_history(t.primary(), ScreenKey::Primary, rec, scratch); !r)
    return fail(r.error());
  if (const Screen* alt = t.alternate()) {
    if (auto r = encode_history(*alt, ScreenKey::Alternate, rec, scratch); !r)
      return fail(r.error());
  }
  rec.begin(num::RecordKind::HistoryEnd);
  if (auto r = rec.finish(); !r) return fail(r.error());
  return {};
}

}  // namespace tarv::vt
