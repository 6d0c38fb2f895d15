// The C interface of the viewer's side: viewport scrolling, grid
// references and what they point at, the selection and the screen
// formatter object.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "selection_text.hpp"
#include "tarv/vt/extras_formatter.hpp"
#include "tarv/vt/formatter.hpp"
#include "virarez_formatter.hpp"
#include "virarez_style.hpp"
#include "virarez_terminal.hpp"

using tarv::vt::Cell;
using tarv::vt::PinResolver;
using tarv::vt::RowRef;
using tarv::vt::ScreenPoint;

namespace {

template <class T>
void put(void* out, const T& value) {
  std::memcpy(out, &value, sizeof value);
}

// The row and page a grid reference names, checked for shape only: a
// reference is valid until the terminal changes, as documented.
std::optional<RowRef> row_of(const VirarezGridRef* ref) {
  if (!ref || !ref->node) return std::nullopt;
  auto* page = static_cast<tarv::vt::Page*>(const_cast<void*>(ref->node));
  if (ref->y >= page->size() || ref->x >= page->cols()) return std::nullopt;
  return RowRef{page, ref->y};
}

VirarezGridRef ref_of(RowRef r, std::uint16_t x) {
  VirarezGridRef out{};
  out.size = sizeof out;
  out.node = r.page;
  out.x = x;
  out.y = r.y;
  return out;
}

// Record sizes callers allocate by number: they must not drift.
static_assert(sizeof(VirarezGridRef) == 24);
static_assert(sizeof(VirarezSelection) == 64);
static_assert(sizeof(VirarezStyle) == 72);
static_assert(sizeof(VirarezSelectionFormatOptions) == 24);
static_assert(offsetof(VirarezSelectionFormatOptions, unwrap) == 12);
static_assert(offsetof(VirarezSelectionFormatOptions, trim) == 13);
static_assert(sizeof(VirarezFormatterTerminalOptions) == 56);

std::optional<ScreenPoint> point_of(const PinResolver& pins, const VirarezGridRef& ref) {
  const auto* page = static_cast<const tarv::vt::Page*>(ref.node);
  const auto row = pins.row_of(page, ref.y);
  if (!row || ref.x >= page->cols()) return std::nullopt;
  return ScreenPoint{*row, ref.x};
}

std::optional<tarv::vt::SelectionPins> pins_of(VirarezTerminal* terminal,
                                               const VirarezSelection& s) {
  const PinResolver pins(terminal->term.screen().pages());
  const auto a = point_of(pins, s.start);
  const auto b = point_of(pins, s.end);
  if (!a || !b) return std::nullopt;
  return tarv::vt::SelectionPins{pins.pin(*a), pins.pin(*b), s.rectangle};
}

VirarezSelection selection_of(const PinResolver& pins, const tarv::vt::SelectionSpan& span) {
  VirarezSelection out{};
  out.size = sizeof out;
  out.start = ref_of(pins.row(span.start.row), span.start.x);
  out.end = ref_of(pins.row(span.end.row), span.end.x);
  out.rectangle = span.rectangle;
  return out;
}

bool valid_selection(const VirarezSelection* s) {
  return s && s->size >= sizeof(VirarezSelection) && s->start.node && s->end.node;
}

// Row numbers of the whole text of the screen: from the first row with text
// to the last cell with text.
std::optional<tarv::vt::SelectionSpan> all_text(const tarv::vt::Screen& screen,
                                                const PinResolver& pins) {
  std::optional<ScreenPoint> first, last;
  for (std::uint64_t i = 0; i < screen.total_rows(); ++i) {
    const RowRef r = pins.row(i);
    if (!r) break;
    const auto cells = r.cells();
    for (std::uint16_t x = 0; x < screen.cols(); ++x) {
      if (!cells[x].has_text()) continue;
      if (!first) first = ScreenPoint{i, 0};
      last = ScreenPoint{i, x};
    }
  }
  if (!first) return std::nullopt;
  if (const RowRef r = pins.row(last->row); r && r.cells()[last->x].wide() == tarv::vt::Wide::Wide)
    last->x = static_cast<std::uint16_t>(std::min<int>(last->x + 1, screen.cols() - 1));
  return tarv::vt::SelectionSpan{*first, *last, false};
}

int copy_out(const std::string& text, const VirarezAllocator* allocator, uint8_t** out,
             size_t* out_len) {
  if (text.empty()) return VIRAREZ_SUCCESS;
  auto* buffer = static_cast<uint8_t*>(virarez_alloc(allocator, text.size()));
  if (!buffer) return VIRAREZ_OUT_OF_MEMORY;
  std::memcpy(buffer, text.data(), text.size());
  *out = buffer;
  *out_len = text.size();
  return VIRAREZ_SUCCESS;
}

}  // namespace

int virarez_view_set(VirarezTerminal* terminal, int option, const void* value) {
  switch (option) {
    case VIRAREZ_OPT_SELECTION: {
      auto& v = terminal->viewer;
      if (!value) {
        v.selection.reset();
        return VIRAREZ_SUCCESS;
      }
      const auto* s = static_cast<const VirarezSelection*>(value);
      if (!valid_selection(s)) return VIRAREZ_INVALID_VALUE;
      const auto pins = pins_of(terminal, *s);
      if (!pins) return VIRAREZ_INVALID_VALUE;
      v.selection = *pins;
      v.selection_screen = terminal->term.active_screen();
      return VIRAREZ_SUCCESS;
    }
    default: return VIRAREZ_INVALID_VALUE;
  }
}

int virarez_view_get(VirarezTerminal* terminal, int key, void* out) {
  switch (key) {
    case VIRAREZ_KEY_SELECTION: {
      const PinResolver pins(terminal->term.screen().pages());
      const auto span = current_selection(terminal->term, terminal->viewer, pins);
      if (!span) return VIRAREZ_NO_VALUE;
      put(out, selection_of(pins, *span));
      return VIRAREZ_SUCCESS;
    }
    default: return virarez_repaint_get(terminal, key, out);
  }
}

extern "C" {

int virarez_terminal_scroll_viewport(VirarezTerminal* terminal, VirarezScrollViewport scroll) {
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  auto& viewport = terminal->viewer.viewport;
  const auto& t = terminal->term;
  switch (scroll.tag) {
    case VIRAREZ_SCROLL_TOP: viewport.scroll_to_row(t, 0); break;
    case VIRAREZ_SCROLL_BOTTOM: viewport.scroll_to_bottom(); break;
    case VIRAREZ_SCROLL_DELTA: viewport.scroll_by(t, scroll.value); break;
    case VIRAREZ_SCROLL_ROW:
      viewport.scroll_to_row(t, static_cast<std::uint64_t>(std::max<int64_t>(scroll.value, 0)));
      break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_terminal_grid_ref(VirarezTerminal* terminal, VirarezPoint point, VirarezGridRef* out) {
  if (!terminal || !out) return VIRAREZ_INVALID_VALUE;
  auto& t = terminal->term;
  const auto& s = t.screen();
  if (point.x >= s.cols()) return VIRAREZ_INVALID_VALUE;
  std::uint64_t row = 0;
  switch (point.tag) {
    case VIRAREZ_POINT_ACTIVE:
      if (point.y >= s.rows()) return VIRAREZ_INVALID_VALUE;
      row = s.history_rows() + point.y;
      break;
    case VIRAREZ_POINT_VIEWPORT:
      if (point.y >= s.rows()) return VIRAREZ_INVALID_VALUE;
      row = terminal->viewer.viewport.top(t) + point.y;
      break;
    case VIRAREZ_POINT_SCREEN: row = point.y; break;
    case VIRAREZ_POINT_HISTORY:
      if (point.y >= s.history_rows()) return VIRAREZ_INVALID_VALUE;
      row = point.y;
      break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  if (row >= s.total_rows()) return VIRAREZ_INVALID_VALUE;
  const RowRef r = s.pages().row(row);
  if (!r) return VIRAREZ_INVALID_VALUE;
  *out = ref_of(r, point.x);
  return VIRAREZ_SUCCESS;
}

int virarez_terminal_point_from_grid_ref(VirarezTerminal* terminal, const VirarezGridRef* ref,
                                         int tag, VirarezPoint* out) {
  if (!terminal || !out || !row_of(ref)) return VIRAREZ_INVALID_VALUE;
  auto& t = terminal->term;
  const auto& s = t.screen();
  const PinResolver pins(s.pages());
  const auto p = point_of(pins, *ref);
  if (!p) return VIRAREZ_INVALID_VALUE;
  std::uint64_t base = 0, limit = s.total_rows();
  switch (tag) {
    case VIRAREZ_POINT_ACTIVE: base = s.history_rows(); break;
    case VIRAREZ_POINT_VIEWPORT:
      base = terminal->viewer.viewport.top(t);
      limit = base + s.rows();
      break;
    case VIRAREZ_POINT_SCREEN: break;
    case VIRAREZ_POINT_HISTORY: limit = s.history_rows(); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  if (p->row < base || p->row >= limit) return VIRAREZ_NO_VALUE;
  out->tag = tag;
  out->x = p->x;
  out->y = static_cast<uint32_t>(p->row - base);
  return VIRAREZ_SUCCESS;
}

int virarez_cell_get(VirarezCell raw, int key, void* out) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  const Cell c{raw};
  switch (key) {
    case VIRAREZ_CELL_CODEPOINT: put(out, static_cast<uint32_t>(c.codepoint())); break;
    case VIRAREZ_CELL_CONTENT_KIND: put(out, static_cast<uint8_t>(c.kind())); break;
    case VIRAREZ_CELL_WIDE: put(out, static_cast<uint8_t>(c.wide())); break;
    case VIRAREZ_CELL_HAS_TEXT: put(out, c.has_text()); break;
    case VIRAREZ_CELL_HAS_STYLE: put(out, c.style() != 0); break;
    case VIRAREZ_CELL_HAS_HYPERLINK: put(out, c.hyperlink() != 0); break;
    case VIRAREZ_CELL_PROTECTED: put(out, c.is_protected()); break;
    case VIRAREZ_CELL_SEMANTIC: put(out, static_cast<uint8_t>(c.semantic())); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_row_get(VirarezRow raw, int key, void* out) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  tarv::vt::Row row;
  row.flags = static_cast<std::uint16_t>(raw);
  namespace rf = tarv::vt::row_flag;
  switch (key) {
    case VIRAREZ_ROW_WRAP: put(out, row.wrap()); break;
    case VIRAREZ_ROW_WRAP_CONTINUATION: put(out, row.wrap_continuation()); break;
    case VIRAREZ_ROW_GRAPHEME: put(out, row.has(rf::Grapheme)); break;
    case VIRAREZ_ROW_STYLED: put(out, row.has(rf::Styled)); break;
    case VIRAREZ_ROW_HYPERLINK: put(out, row.has(rf::Hyperlinked)); break;
    case VIRAREZ_ROW_PROMPT: put(out, static_cast<uint8_t>(row.prompt())); break;
    case VIRAREZ_ROW_PLACEHOLDER: put(out, row.has(rf::Placeholder)); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_grid_ref_cell(const VirarezGridRef* ref, VirarezCell* out) {
  const auto r = row_of(ref);
  if (!r || !out) return VIRAREZ_INVALID_VALUE;
  *out = r->cells()[ref->x].raw;
  return VIRAREZ_SUCCESS;
}

int virarez_grid_ref_row(const VirarezGridRef* ref, VirarezRow* out) {
  const auto r = row_of(ref);
  if (!r || !out) return VIRAREZ_INVALID_VALUE;
  *out = r->row().flags;
  return VIRAREZ_SUCCESS;
}

int virarez_grid_ref_graphemes(const VirarezGridRef* ref, uint32_t* buf, size_t cap,
                               size_t* out_len) {
  const auto r = row_of(ref);
  if (!r || !out_len) return VIRAREZ_INVALID_VALUE;
  const Cell c = r->cells()[ref->x];
  *out_len = 0;
  if (!c.has_text() || c.wide() == tarv::vt::Wide::SpacerTail ||
      c.wide() == tarv::vt::Wide::SpacerHead)
    return VIRAREZ_SUCCESS;
  const auto extra =
      c.has_grapheme() ? r->page->grapheme(r->y, ref->x) : std::span<const char32_t>{};
  const size_t n = 1 + extra.size();
  *out_len = n;
  if (!buf || cap < n) return VIRAREZ_OUT_OF_SPACE;
  buf[0] = c.codepoint();
  for (size_t i = 0; i < extra.size(); ++i) buf[i + 1] = extra[i];
  return VIRAREZ_SUCCESS;
}

int virarez_grid_ref_style(const VirarezGridRef* ref, VirarezStyle* out) {
  const auto r = row_of(ref);
  if (!r || !out) return VIRAREZ_INVALID_VALUE;
  if (out->size != 0 && out->size < sizeof(VirarezStyle)) return VIRAREZ_INVALID_VALUE;
  const Cell c = r->cells()[ref->x];
  tarv::vt::Style style = r->page->styles().get(c.style());
  if (c.kind() == tarv::vt::ContentKind::BgPalette || c.kind() == tarv::vt::ContentKind::BgRgb)
    style.bg = c.bg_color();
  tarv::vt::fill_style(out, style);
  return VIRAREZ_SUCCESS;
}

int virarez_grid_ref_hyperlink_uri(const VirarezGridRef* ref, uint8_t* buf, size_t cap,
                                   size_t* out_len) {
  const auto r = row_of(ref);
  if (!r || !out_len) return VIRAREZ_INVALID_VALUE;
  *out_len = 0;
  const auto* link = r->page->hyperlinks().get(r->cells()[ref->x].hyperlink());
  if (!link) return VIRAREZ_NO_VALUE;
  *out_len = link->uri.size();
  if (!buf || cap < link->uri.size()) return VIRAREZ_OUT_OF_SPACE;
  std::memcpy(buf, link->uri.data(), link->uri.size());
  return VIRAREZ_SUCCESS;
}

int virarez_terminal_select_all(VirarezTerminal* terminal, VirarezSelection* out) {
  if (!terminal || !out) return VIRAREZ_INVALID_VALUE;
  const auto& s = terminal->term.screen();
  const PinResolver pins(s.pages());
  const auto span = all_text(s, pins);
  if (!span) return VIRAREZ_NO_VALUE;
  *out = selection_of(pins, *span);
  return VIRAREZ_SUCCESS;
}

bool virarez_terminal_selection_equal(VirarezTerminal* terminal, const VirarezSelection* a,
                                      const VirarezSelection* b) {
  if (!terminal || !valid_selection(a) || !valid_selection(b)) return false;
  const PinResolver pins(terminal->term.screen().pages());
  auto ends = [&](const VirarezSelection& s) -> std::optional<tarv::vt::SelectionSpan> {
    auto p = point_of(pins, s.start);
    auto q = point_of(pins, s.end);
    if (!p || !q) return std::nullopt;
    if (*q < *p) std::swap(p, q);
    return tarv::vt::SelectionSpan{*p, *q, s.rectangle};
  };
  const auto x = ends(*a);
  const auto y = ends(*b);
  return x && y && x->start == y->start && x->end == y->end && x->rectangle == y->rectangle;
}

int virarez_terminal_selection_format_alloc(VirarezTerminal* terminal,
                                            const VirarezAllocator* allocator,
                                            const VirarezSelectionFormatOptions* options,
                                            uint8_t** out, size_t* out_len) {
  if (!out || !out_len) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  *out_len = 0;
  if (!terminal || !options || options->size < sizeof(VirarezSelectionFormatOptions))
    return VIRAREZ_INVALID_VALUE;
  if (options->format != VIRAREZ_FORMAT_PLAIN) return VIRAREZ_INVALID_VALUE;
  const auto& s = terminal->term.screen();
  const PinResolver pins(s.pages());
  std::optional<tarv::vt::SelectionSpan> span;
  if (options->selection) {
    if (!valid_selection(options->selection)) return VIRAREZ_INVALID_VALUE;
    const auto p = pins_of(terminal, *options->selection);
    if (p) span = resolve(pins, *p);
  } else {
    span = current_selection(terminal->term, terminal->viewer, pins);
  }
  if (!span) return VIRAREZ_NO_VALUE;
  try {
    const std::string text =
        tarv::vt::selection_text(s, pins, *span, {options->unwrap, options->trim});
    return copy_out(text, allocator, out, out_len);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace {

std::string format_text(VirarezFormatter& f) {
  auto& t = f.terminal->term;
  const auto& s = t.screen();
  const auto& o = f.options;
  if (f.selection) {
    const PinResolver pins(s.pages());
    const auto p = pins_of(f.terminal, *f.selection);
    const auto span = p ? resolve(pins, *p) : std::nullopt;
    if (!span) return {};
    if (o.format == VIRAREZ_FORMAT_VT) return virarez_formatter_vt_text(f, &*span);
    return tarv::vt::selection_text(s, pins, *span, {o.unwrap, o.trim});
  }
  if (f.extra_screen != 0 || f.extra_terminal != 0) return virarez_formatter_vt_text(f, nullptr);
  tarv::vt::FormatOptions options;
  options.unwrap = o.unwrap;
  options.trim = o.trim;
  if (o.row_count != 0) {
    options.first_row = o.first_row;
    options.last_row =
        o.first_row + std::min<std::uint64_t>(o.row_count - 1, UINT64_MAX - o.first_row);
  } else if (o.content == 0) {
    options.scrollback = true;
  } else if (o.content == 2) {
    const std::uint64_t top = f.terminal->viewer.viewport.top(t);
    options.first_row = top;
    options.last_row = top + s.rows() - 1;
  }
  switch (o.format) {
    case VIRAREZ_FORMAT_PLAIN: return tarv::vt::format_plain(s, options);
    case VIRAREZ_FORMAT_VT: return tarv::vt::format_vt(s, options);
    default: return tarv::vt::format_extras(t, options.scrollback);
  }
}

}  // namespace

extern "C" {

int virarez_formatter_terminal_new(const VirarezAllocator* allocator, VirarezFormatter** out,
                                   VirarezTerminal* terminal,
                                   const VirarezFormatterTerminalOptions* options) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  if (!terminal || !options || options->size < sizeof(VirarezFormatterTerminalOptions))
    return VIRAREZ_INVALID_VALUE;
  if (options->format < VIRAREZ_FORMAT_PLAIN || options->format > VIRAREZ_FORMAT_EXTRAS ||
      options->content > 2)
    return VIRAREZ_INVALID_VALUE;
  // The whole-state form only exists for whole screens.
  if (options->format == VIRAREZ_FORMAT_EXTRAS &&
      (options->row_count != 0 || options->selection || options->content != 0))
    return VIRAREZ_INVALID_VALUE;
  if (options->selection && !valid_selection(options->selection)) return VIRAREZ_INVALID_VALUE;
  const VirarezAllocator a = virarez_resolve_allocator(allocator);
  void* memory = a.alloc(a.ctx, sizeof(VirarezFormatter));
  if (!memory) return VIRAREZ_OUT_OF_MEMORY;
  auto* f = new (memory) VirarezFormatter{a, terminal, *options, std::nullopt, 0, 0};
  // The selection is copied: the caller's record need not outlive the call.
  if (options->selection) f->selection = *options->selection;
  f->options.selection = nullptr;
  *out = f;
  return VIRAREZ_SUCCESS;
}

void virarez_formatter_free(VirarezFormatter* formatter) { virarez_destroy(formatter); }

int virarez_formatter_format_alloc(VirarezFormatter* formatter, const VirarezAllocator* allocator,
                                   uint8_t** out, size_t* out_len) {
  if (!out || !out_len) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  *out_len = 0;
  if (!formatter) return VIRAREZ_INVALID_VALUE;
  try {
    return copy_out(format_text(*formatter), allocator, out, out_len);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
}

}  // extern "C"
