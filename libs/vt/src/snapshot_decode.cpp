// Reading a snapshot stream back into a terminal. Every count is checked
// against the bytes that could hold it, and against fixed limits, before
// anything is allocated for it; values the terminal can hold in another
// form are sanitised, everything else is refused.

#include <algorithm>
#include <vector>

#include "continuation.hpp"
#include "grapheme_store.hpp"
#include "snapshot.hpp"
#include "snapshot_record.hpp"

namespace tarv::vt {
namespace {

namespace num = snapshot_numbering;
using std::unexpected;
using E = SnapshotError;

template <class T>
using Result = std::expected<T, SnapshotError>;

constexpr std::uint64_t kNone64 = ~std::uint64_t{0};

// --- fields ----------------------------------------------------------------

// Reads that fail with EndOfStream, for the many fixed fields of a record.
struct Fields {
  ByteReader& in;
  bool ok = true;

  template <class T>
  T get() {
    T v{};
    bool read = false;
    if constexpr (sizeof(T) == 1) read = in.u8(v);
    if constexpr (sizeof(T) == 2) read = in.u16(v);
    if constexpr (sizeof(T) == 4) read = in.u32(v);
    if constexpr (sizeof(T) == 8) read = in.u64(v);
    ok &= read;
    return read ? v : T{};
  }
  std::uint8_t u8() { return get<std::uint8_t>(); }
  std::uint16_t u16() { return get<std::uint16_t>(); }
  std::uint32_t u32() { return get<std::uint32_t>(); }
  std::uint64_t u64() { return get<std::uint64_t>(); }
  Rgb rgb() { return Rgb{u8(), u8(), u8()}; }
  std::optional<Rgb> optional_rgb() {
    const bool present = u8() == 1;
    const Rgb c = rgb();
    return present ? std::optional<Rgb>(c) : std::nullopt;
  }
  DynamicColor dynamic() {
    DynamicColor c;
    c.default_value = optional_rgb();
    c.override_value = optional_rgb();
    return c;
  }
  // A u32 length and bytes; the length is checked against what is left
  // before anything is allocated.
  std::string string() {
    const std::uint32_t n = u32();
    std::span<const std::uint8_t> bytes;
    if (!ok || !in.take(n, bytes)) {
      ok = false;
      return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

Result<Color> read_color(const std::uint8_t* p) {
  switch (p[0]) {
    case 0:
      if (p[1] | p[2] | p[3]) return unexpected(E::InvalidStyle);
      return Color{};
    case 1:
      if (p[2] | p[3]) return unexpected(E::InvalidStyle);
      return Color::palette(p[1]);
    case 2: return Color::rgb(p[1], p[2], p[3]);
    default: return unexpected(E::InvalidStyle);
  }
}

Result<Style> read_style(Fields& f) {
  std::span<const std::uint8_t> b;
  if (!f.ok || !f.in.take(16, b)) {
    f.ok = false;
    return unexpected(E::EndOfStream);
  }
  auto fg = read_color(b.data());
  auto bg = read_color(b.data() + 4);
  auto ul = read_color(b.data() + 8);
  const auto flags = static_cast<std::uint16_t>(b[12] | b[13] << 8);
  const auto reserved = static_cast<std::uint16_t>(b[14] | b[15] << 8);
  if (!fg || !bg || !ul || (flags & ~num::kStyleFlagsMask) || reserved != 0 ||
      ((flags & style_flag::UnderlineMask) >> style_flag::UnderlineShift) > 5)
    return unexpected(E::InvalidStyle);
  Style s;
  s.fg = *fg;
  s.bg = *bg;
  s.underline_color = *ul;
  s.flags = flags;
  return s;
}

// nullopt inside: a link whose parts are empty (dropped by the caller).
Result<std::optional<Hyperlink>> read_hyperlink(Fields& f, std::uint8_t tag) {
  Hyperlink link;
  if (tag == 1) {
    link.implicit_id = f.u32();
  } else if (tag == 2) {
    link.explicit_id = true;
    link.id = f.string();
  } else {
    return unexpected(E::InvalidHyperlink);
  }
  link.uri = f.string();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (link.uri.empty() || (link.explicit_id && link.id.empty())) return std::optional<Hyperlink>{};
  return std::optional<Hyperlink>(std::move(link));
}

CharsetState charsets_from(std::uint16_t bits) {
  CharsetState cs;
  for (std::size_t i = 0; i < 4; ++i) cs.g[i] = num::kCharsets[(bits >> (2 * i)) & 3u];
  cs.gl = static_cast<CharsetSlot>((bits >> 8) & 3u);
  cs.gr = static_cast<CharsetSlot>((bits >> 10) & 3u);
  const unsigned shift = (bits >> 12) & 7u;
  if (shift >= 1 && shift <= 4) cs.single_shift = static_cast<CharsetSlot>(shift - 1);
  return cs;
}

// --- pages -----------------------------------------------------------------

// Per-decode scratch: reference counts by id, reused from page to page.
struct PageScratch {
  std::vector<std::uint32_t> style_refs = std::vector<std::uint32_t>(65536, 0);
  std::vector<std::uint32_t> link_refs = std::vector<std::uint32_t>(65536, 0);
  std::uint64_t cell_bytes = 0;  // decoded so far, against kMaxDecodedCellBytes
  std::uint64_t next_serial = 1;
};

bool wide_layout_ok(std::span<const Cell> cells, std::size_t n, std::uint16_t cols, bool wrapped) {
  for (std::size_t x = 0; x < n; ++x) {
    switch (cells[x].wide()) {
      case Wide::Narrow: break;
      case Wide::Wide:
        if (x + 1 >= cols || x + 1 >= n || cells[x + 1].wide() != Wide::SpacerTail) return false;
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

bool cell_ok(Cell c, const PageScratch& s) {
  constexpr std::uint64_t kLinkFlag = std::uint64_t{1} << Cell::kHyperlinkFlagShift;
  const ContentKind kind = c.kind();
  if (kind == ContentKind::Codepoint || kind == ContentKind::Grapheme) {
    const std::uint64_t content = (c.raw >> Cell::kContentShift) & 0xFFFFFF;
    if (content > 0x10FFFF || (kind == ContentKind::Grapheme && content == 0)) return false;
  }
  if (c.style() != 0 && s.style_refs[c.style()] == 0) return false;
  const HyperlinkId link = c.hyperlink();
  if (((c.raw & kLinkFlag) != 0) != (link != 0)) return false;
  return link == 0 || s.link_refs[link] != 0;
}

Result<void> read_row(ByteReader& in, Page& page, std::uint16_t y, PageScratch& s) {
  Fields f{in};
  const std::uint8_t flags = f.u8();
  const std::uint16_t n = f.u16();
  if (!f.ok) return unexpected(E::EndOfStream);
  if ((flags & 0xC0) || n > page.cols()) return unexpected(E::InvalidCell);
  const unsigned cls = (flags >> num::kRowClassShift) & 3u;
  std::span<const std::uint8_t> bytes;
  if (!in.take(std::size_t{n} << cls, bytes)) return unexpected(E::EndOfStream);
  const std::span<Cell> cells = page.cells(y);
  std::uint16_t derived = 0;  // the row flags the engine keeps from its cells
  for (std::size_t x = 0; x < n; ++x) {
    std::uint64_t v = 0;
    switch (cls) {
      case 0: v = std::uint64_t{bytes[x]} << 2; break;
      case 1: v = (std::uint64_t{bytes[2 * x]} | std::uint64_t{bytes[2 * x + 1]} << 8) << 2; break;
      case 2: {
        std::uint32_t w;
        std::memcpy(&w, bytes.data() + 4 * x, 4);
        v = w;
        break;
      }
      default: std::memcpy(&v, bytes.data() + 8 * x, 8); break;
    }
    const Cell c{v};
    if (!cell_ok(c, s)) return unexpected(E::InvalidCell);
    cells[x] = c;
    // Counted with one added at the entry's introduction; see read_page.
    if (c.style() != 0) {
      ++s.style_refs[c.style()];
      derived |= row_flag::Styled;
    }
    if (c.hyperlink() != 0) {
      ++s.link_refs[c.hyperlink()];
      derived |= row_flag::Hyperlinked;
    }
    if (c.has_grapheme()) derived |= row_flag::Grapheme;
    if (c.codepoint() == 0x10EEEE) derived |= row_flag::Placeholder;
  }
  Row& row = page.row(y);
  row.flags =
      static_cast<std::uint16_t>((flags & num::kRowStoredFlags) | derived | row_flag::Dirty);
  if (!wide_layout_ok(cells, n, page.cols(), row.wrap())) return unexpected(E::InvalidWideCell);
  return {};
}

Result<void> read_graphemes(ByteReader& in, Page& page) {
  Fields f{in};
  const std::uint32_t count = f.u32();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (count > in.left() / 6) return unexpected(E::EndOfStream);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t y = f.u16(), x = f.u16(), k = f.u16();
    if (!f.ok) return unexpected(E::EndOfStream);
    if (y >= page.size() || x >= page.cols() || page.cells(y)[x].kind() != ContentKind::Grapheme ||
        !page.grapheme(y, x).empty())
      return unexpected(E::InvalidGrapheme);
    if (std::size_t{k} * 4 > in.left()) return unexpected(E::EndOfStream);
    for (std::uint16_t j = 0; j < k; ++j) {
      const std::uint32_t cp = f.u32();
      if (cp > 0x10FFFF ||
          !page.graphemes().append(page.cell_index(y, x), static_cast<char32_t>(cp)))
        return unexpected(E::InvalidGrapheme);
    }
  }
  return {};
}

// One page record into a page of exactly its size.
Result<std::unique_ptr<Page>> read_page(ByteReader& in, std::uint16_t cols, PageScratch& s) {
  auto record = read_record(in, num::RecordKind::Page);
  if (!record) return unexpected(record.error());
  ByteReader& body = record->payload;
  Fields f{body};
  PageCapacity cap;
  cap.cols = f.u16();
  cap.rows = f.u16();
  const std::uint16_t style_count = f.u16(), link_count = f.u16();
  cap.styles = f.u16();
  cap.hyperlinks = f.u16();
  cap.grapheme_bytes = f.u32();
  cap.string_bytes = f.u32();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (cap.cols == 0 || cap.rows == 0 || cap.cols != cols)
    return unexpected(E::InvalidPageDimensions);
  // Every row entry takes at least three bytes: no more rows than the
  // record can hold, and no more cells than the decode may allocate.
  if (cap.rows > body.left() / 3) return unexpected(E::PageTooLarge);
  if (cap.grapheme_bytes > GraphemeStore::kMaxCapacity ||
      cap.string_bytes > HyperlinkSet::kMaxStringBytes)
    return unexpected(E::PageTooLarge);
  // Cells, and the style index a page with styles sizes for its whole
  // capacity (a small record may declare a large one).
  std::uint64_t page_bytes = std::uint64_t{cap.rows} * cap.cols * sizeof(Cell);
  if (style_count != 0) page_bytes += std::uint64_t{cap.styles} * 16;
  if (page_bytes > kMaxDecodedCellBytes - s.cell_bytes) return unexpected(E::MaxSizeExceeded);
  s.cell_bytes += page_bytes;

  std::vector<std::pair<StyleId, Style>> styles;
  std::vector<std::pair<HyperlinkId, Hyperlink>> links;
  auto forget = [&] {
    for (const auto& [id, _] : styles) s.style_refs[id] = 0;
    for (const auto& [id, _] : links) s.link_refs[id] = 0;
  };
  auto fail = [&](E e) {
    forget();
    return unexpected(e);
  };
  // Entries are introduced with a count of 1, so "known" and "used by no
  // cell yet" differ from "unknown".
  for (std::uint16_t i = 0; i < style_count; ++i) {
    const StyleId id = f.u16();
    auto style = read_style(f);
    if (!style) return fail(style.error());
    if (id == 0 || (!styles.empty() && id <= styles.back().first)) return fail(E::InvalidStyle);
    styles.emplace_back(id, *style);
    s.style_refs[id] = 1;
  }
  for (std::uint16_t i = 0; i < link_count; ++i) {
    const HyperlinkId id = f.u16();
    const std::uint8_t tag = f.u8();
    if (!f.ok) return fail(E::EndOfStream);
    auto link = read_hyperlink(f, tag);
    if (!link) return fail(link.error());
    if (!*link || id == 0 || (!links.empty() && id <= links.back().first))
      return fail(E::InvalidHyperlink);
    links.emplace_back(id, std::move(**link));
    s.link_refs[id] = 1;
  }

  std::unique_ptr<Page> page;
  try {
    const std::size_t cells = std::size_t{cap.rows} * cap.cols;
    Page::CellBlock block{Page::zeroed_cells(cells), cells, std::nullopt};
    page = std::make_unique<Page>(cap, s.next_serial++, std::move(block));
  } catch (const std::bad_alloc&) {
    return fail(E::OutOfMemory);
  }
  for (std::uint16_t y = 0; y < cap.rows; ++y) {
    page->append_row();
    if (auto r = read_row(body, *page, y, s); !r) return fail(r.error());
  }
  for (const auto& [id, style] : styles) {
    const std::uint32_t refs = s.style_refs[id] - 1;
    if (refs != 0 && !page->styles().restore(id, style, refs)) return fail(E::InvalidStyle);
  }
  for (const auto& [id, link] : links) {
    const std::uint32_t refs = s.link_refs[id] - 1;
    if (refs != 0 && !page->hyperlinks().restore(id, link, refs)) return fail(E::InvalidHyperlink);
  }
  forget();
  if (auto r = read_graphemes(body, *page); !r) return unexpected(r.error());
  if (!body.empty()) return unexpected(E::PayloadNotExhausted);
  return page;
}

// --- terminal record ---------------------------------------------------------

struct TerminalFields {
  std::uint16_t cols = 0, rows = 0;
  std::uint32_t width_px = 0, height_px = 0;
  Region region;
  std::uint8_t status_display = 0;
  ScreenKey active = ScreenKey::Primary;
  std::uint16_t screens = 1;
  std::optional<char32_t> previous;
  bool cursor_style_reset = false;
  CursorShape shape = CursorShape::Block;
  CursorBlinkDefault blink = CursorBlinkDefault::NotConfigured;
  PromptRedraw redraw = PromptRedraw::True;
  bool modify_other_keys_2 = false;
  MouseTracking tracking = MouseTracking::Off;
  MouseFormat format = MouseFormat::X10;
  std::optional<bool> shift_capture;
  MouseShape mouse_shape = MouseShape::Text;
  bool focused = false;
  ModeSet modes, saved, defaults;
  DynamicColor background, foreground, cursor;
  ScrollbackLimits limits;
  std::vector<bool> tabs;
  PaletteColors base{}, current{};
  std::bitset<256> overrides;
  std::string pwd, title;
};

Result<TerminalFields> read_terminal(ByteReader& in) {
  auto record = read_record(in, num::RecordKind::Terminal);
  if (!record) return unexpected(record.error());
  ByteReader& body = record->payload;
  Fields f{body};
  TerminalFields t;
  t.cols = f.u16();
  t.rows = f.u16();
  t.width_px = f.u32();
  t.height_px = f.u32();
  t.region.top = f.u16();
  t.region.bottom = f.u16();
  t.region.left = f.u16();
  t.region.right = f.u16();
  t.status_display = f.u8();
  const std::uint16_t active = f.u16();
  t.screens = f.u16();
  const std::uint32_t previous = f.u32();
  t.cursor_style_reset = f.u8() != 0;
  const std::uint8_t shape = f.u8(), blink = f.u8(), redraw = f.u8();
  t.modify_other_keys_2 = f.u8() == 1;
  const std::uint8_t tracking = f.u8(), format = f.u8(), shift = f.u8(), mouse_shape = f.u8();
  t.focused = f.u8() == 1;
  t.modes = num::modes_from_stored(f.u64());
  t.saved = num::modes_from_stored(f.u64());
  t.defaults = num::modes_from_stored(f.u64());
  t.background = f.dynamic();
  t.foreground = f.dynamic();
  t.cursor = f.dynamic();
  const std::uint64_t max_bytes = f.u64(), max_lines = f.u64();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (t.cols == 0 || t.rows == 0 || t.cols > kMaxDecodedCols || t.rows > kMaxDecodedRows)
    return unexpected(E::InvalidDimensions);
  if (t.screens != 1 && t.screens != 2) return unexpected(E::InvalidScreenCount);

  std::span<const std::uint8_t> tabs;
  if (!body.take((t.cols + 7u) / 8u, tabs)) return unexpected(E::EndOfStream);
  t.tabs.resize(t.cols);
  for (std::size_t x = 0; x < t.cols; ++x) t.tabs[x] = (tabs[x / 8] >> (x % 8)) & 1u;
  for (Rgb& c : t.base) c = f.rgb();
  std::span<const std::uint8_t> mask;
  if (!f.ok || !body.take(32, mask)) return unexpected(E::EndOfStream);
  t.current = t.base;
  for (std::size_t i = 0; i < 256; ++i) {
    if ((mask[i / 8] >> (i % 8)) & 1u) {
      t.overrides.set(i);
      t.current[i] = f.rgb();
    }
  }
  t.pwd = f.string();
  t.title = f.string();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (!body.empty()) return unexpected(E::PayloadNotExhausted);

  // Sanitising: what the terminal can hold in another form.
  if (t.status_display > 1) t.status_display = 0;
  t.active = active == 1 && t.screens == 2 ? ScreenKey::Alternate : ScreenKey::Primary;
  if (t.region.top > t.region.bottom || t.region.bottom >= t.rows) {
    t.region.top = 0;
    t.region.bottom = static_cast<std::uint16_t>(t.rows - 1);
  }
  if (t.region.left > t.region.right || t.region.right >= t.cols) {
    t.region.left = 0;
    t.region.right = static_cast<std::uint16_t>(t.cols - 1);
  }
  if (previous <= 0x10FFFF && (previous < 0xD800 || previous > 0xDFFF)) t.previous = previous;
  t.shape = shape > 3 ? CursorShape::Block : static_cast<CursorShape>(shape);
  if (blink == 1 || blink == 2) t.blink = static_cast<CursorBlinkDefault>(blink);
  if (redraw <= 2) t.redraw = static_cast<PromptRedraw>(redraw);
  if (tracking <= 4) t.tracking = static_cast<MouseTracking>(tracking);
  if (format <= 4) t.format = static_cast<MouseFormat>(format);
  if (shift == 1 || shift == 2) t.shift_capture = shift == 2;
  if (mouse_shape < kMouseShapeCount) t.mouse_shape = static_cast<MouseShape>(mouse_shape);
  if (max_bytes != kNone64) t.limits.max_bytes = max_bytes;
  if (max_lines != kNone64) t.limits.max_lines = max_lines;
  return t;
}

std::unique_ptr<Terminal> build_terminal(TerminalFields& f) {
  TerminalOptions options;
  options.cols = f.cols;
  options.rows = f.rows;
  options.scrollback = f.limits;
  auto t = std::make_unique<Terminal>(options);
  if (f.screens == 2) t->ensure_alternate();
  t->restore_modes(f.modes, f.saved, f.defaults);
  t->set_prompt_redraw(f.redraw);
  t->set_modify_other_keys_2(f.modify_other_keys_2);
  t->set_mouse_tracking(f.tracking);
  t->set_mouse_format(f.format);
  t->set_mouse_shift_capture(f.shift_capture);
  t->set_mouse_shape(f.mouse_shape);
  t->restore_focused(f.focused);
  t->set_status_display(f.status_display);
  t->set_previous_char(f.previous);
  t->set_cursor_style_reset(f.cursor_style_reset);
  t->set_default_cursor(f.shape, f.blink);
  t->set_scrolling_region(f.region);
  t->set_tab_stops(std::move(f.tabs));
  t->background() = f.background;
  t->foreground() = f.foreground;
  t->cursor_color() = f.cursor;
  t->palette().restore(f.base, f.current, f.overrides);
  t->restore_cell_size(f.width_px / f.cols, f.height_px / f.rows);
  t->set_pwd(std::move(f.pwd));
  t->set_title(std::move(f.title));
  return t;
}

// --- screen records ------------------------------------------------------------

Result<void> read_screen(ByteReader& in, Terminal& t, bool (&seen)[2], PageScratch& s) {
  auto record = read_record(in, num::RecordKind::Screen);
  if (!record) return unexpected(record.error());
  ByteReader& body = record->payload;
  Fields f{body};
  const std::uint16_t key = f.u16();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (key > 1) return unexpected(E::InvalidKey);
  if (key == 1 && !t.alternate()) return unexpected(E::UnexpectedScreenKey);
  if (seen[key]) return unexpected(E::DuplicateScreen);
  seen[key] = true;
  Screen& screen = key == 0 ? t.primary() : *t.alternate();
  const std::uint16_t page_count = f.u16();
  f.u64();  // scrollback rows: follows from the pages
  Cursor cursor;
  cursor.x = f.u16();
  cursor.y = f.u16();
  const std::uint8_t shape = f.u8(), flags = f.u8();
  auto pen = read_style(f);
  if (!pen) return unexpected(pen.error());
  const std::uint32_t next_link = f.u32();
  const std::uint16_t charsets = f.u16();
  const std::uint8_t protection = f.u8(), kb_index = f.u8();
  std::array<std::uint8_t, 8> kb_stack{};
  for (auto& b : kb_stack) b = static_cast<std::uint8_t>(f.u8() & kKeyboardFlagsMask);
  const std::uint8_t click_kind = f.u8(), click_value = f.u8();
  const bool has_saved = f.u8() != 0;
  std::optional<SavedCursor> saved;
  if (has_saved) {
    SavedCursor sc;
    sc.x = f.u16();
    sc.y = f.u16();
    auto saved_pen = read_style(f);
    if (!saved_pen) return unexpected(saved_pen.error());
    sc.pen = *saved_pen;
    const std::uint8_t sflags = f.u8();
    sc.protect = sflags & num::kSavedProtected;
    sc.pending_wrap = sflags & num::kSavedPendingWrap;
    sc.origin = sflags & num::kSavedOrigin;
    sc.charsets = charsets_from(f.u16());
    saved = sc;
  }
  const std::uint8_t link_tag = f.u8();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (link_tag != 0) {
    // A link that cannot be restored is dropped with the rest of the record.
    if (auto link = read_hyperlink(f, link_tag); link && *link) {
      cursor.hyperlink = std::move(**link);
    } else if (!link && link.error() == E::EndOfStream) {
      return unexpected(link.error());
    }
    body.skip(body.left());
  }
  if (!body.empty()) return unexpected(E::PayloadNotExhausted);
  if (page_count == 0) return unexpected(E::InvalidPageCount);

  std::vector<std::unique_ptr<Page>> pages;
  std::uint64_t rows = 0;
  for (std::uint16_t i = 0; i < page_count; ++i) {
    auto page = read_page(in, t.cols(), s);
    if (!page) return unexpected(page.error());
    rows += (*page)->size();
    pages.push_back(std::move(*page));
  }
  if (rows < t.rows()) return unexpected(E::InsufficientRows);
  const ScrollbackLimits limits = screen.pages().limits();
  screen.restore_pages(
      PageList::restore(t.cols(), t.rows(), limits, std::move(pages), s.next_serial));

  // Sanitising.
  cursor.shape = shape > 3 ? CursorShape::Block : static_cast<CursorShape>(shape);
  const unsigned semantic = (flags >> num::kCursorSemanticShift) & 3u;
  cursor.semantic =
      semantic == 3 ? SemanticContent::Output : static_cast<SemanticContent>(semantic);
  cursor.prompt_input_on_wrap = flags & num::kCursorInputOnWrap;
  cursor.protect = flags & num::kCursorProtected;
  cursor.x = std::min<std::uint16_t>(cursor.x, t.cols() - 1);
  cursor.y = std::min<std::uint16_t>(cursor.y, t.rows() - 1);
  cursor.pending_wrap = (flags & num::kCursorPendingWrap) && cursor.x == t.cols() - 1;
  cursor.pen = *pen;
  screen.cursor() = std::move(cursor);
  screen.set_pen(screen.cursor().pen);
  screen.set_next_implicit_hyperlink(next_link);
  screen.charsets() = charsets_from(charsets);
  screen.set_protection_mode(protection > 2 ? ProtectionMode::Off
                                            : static_cast<ProtectionMode>(protection));
  screen.keyboard_stack() = kb_stack;
  screen.set_keyboard_index(kb_index > 7 ? 0 : kb_index);
  screen.saved_cursor() = saved;
  PromptClick click;
  if ((click_kind == 1 && click_value <= 1) || (click_kind == 2 && click_value <= 3)) {
    click.kind = static_cast<PromptClickKind>(click_kind);
    click.value = click_value;
  }
  t.set_prompt_click(static_cast<ScreenKey>(key), click);
  return {};
}

Result<std::string> read_continuation(ByteReader& in, std::uint64_t limit) {
  auto record = read_record(in, num::RecordKind::Continuation);
  if (!record) return unexpected(record.error());
  ByteReader& body = record->payload;
  if (body.left() > limit) return unexpected(E::ContinuationLimitExceeded);
  std::span<const std::uint8_t> bytes;
  body.take(body.left(), bytes);
  if (auto r = validate_continuation(bytes); !r) return unexpected(r.error());
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Result<void> read_history(ByteReader& in, Terminal& t, bool (&seen)[2], PageScratch& s) {
  auto record = read_record(in, num::RecordKind::History);
  if (!record) return unexpected(record.error());
  Fields f{record->payload};
  const std::uint16_t key = f.u16();
  const std::uint32_t count = f.u32();
  if (!f.ok) return unexpected(E::EndOfStream);
  if (!record->payload.empty()) return unexpected(E::PayloadNotExhausted);
  if (key > 1) return unexpected(E::InvalidKey);
  if (key == 1 && !t.alternate()) return unexpected(E::UnexpectedHistoryKey);
  if (seen[key]) return unexpected(E::DuplicateHistory);
  seen[key] = true;
  // Each page record takes more than 30 bytes.
  if (count > in.left() / 30) return unexpected(E::EndOfStream);
  PageList& pages = (key == 0 ? t.primary() : *t.alternate()).pages();
  for (std::uint32_t i = 0; i < count; ++i) {
    auto page = read_page(in, t.cols(), s);
    if (!page) return unexpected(page.error());
    const ScrollbackLimits& limits = pages.limits();
    const std::uint64_t rows = (*page)->size();
    if (pages.history_rows() + rows < rows) return unexpected(E::RowCountOverflow);
    if (limits.max_lines && pages.history_rows() + rows > *limits.max_lines)
      return unexpected(E::MaxLinesExceeded);
    if (limits.max_bytes && pages.memory_bytes() + (*page)->memory_bytes() > *limits.max_bytes)
      return unexpected(E::MaxSizeExceeded);
    if (!pages.push_front_page(std::move(*page))) return unexpected(E::InvalidPageDimensions);
  }
  return {};
}

Result<DecodedSnapshot> decode(ByteReader in, const SnapshotDecodeOptions& options) {
  std::span<const std::uint8_t> magic;
  if (!in.take(kSnapshotMagic.size(), magic)) return unexpected(E::EndOfStream);
  if (std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()) != kSnapshotMagic)
    return unexpected(E::InvalidMagic);
  std::uint16_t version = 0;
  if (!in.u16(version)) return unexpected(E::EndOfStream);
  if (version != kSnapshotVersion) return unexpected(E::UnsupportedVersion);

  auto fields = read_terminal(in);
  if (!fields) return unexpected(fields.error());
  // The active pages need a row entry (three bytes at least) per row.
  if (std::size_t{fields->rows} * 3 * fields->screens > in.left())
    return unexpected(E::EndOfStream);
  DecodedSnapshot out;
  out.terminal = build_terminal(*fields);
  Terminal& t = *out.terminal;
  PageScratch scratch;
  bool screens_seen[2] = {false, false};
  for (std::uint16_t i = 0; i < fields->screens; ++i) {
    if (auto r = read_screen(in, t, screens_seen, scratch); !r) return unexpected(r.error());
  }
  t.set_active_screen(fields->active);
  auto continuation = read_continuation(in, options.continuation_limit);
  if (!continuation) return unexpected(continuation.error());
  out.continuation = std::move(*continuation);
  if (auto r = read_record(in, num::RecordKind::HistoryStart); !r) return unexpected(r.error());
  bool history_seen[2] = {false, false};
  for (std::uint16_t i = 0; i < fields->screens; ++i) {
    if (auto r = read_history(in, t, history_seen, scratch); !r) return unexpected(r.error());
  }
  if (auto r = read_record(in, num::RecordKind::HistoryEnd); !r) return unexpected(r.error());
  return out;
}

}  // namespace

std::expected<DecodedSnapshot, SnapshotError> decode_snapshot(
    std::span<const std::uint8_t> bytes, const SnapshotDecodeOptions& options) {
  try {
    return decode(ByteReader(bytes), options);
  } catch (const std::bad_alloc&) {
    return unexpected(E::OutOfMemory);
  }
}

}  // namespace tarv::vt
