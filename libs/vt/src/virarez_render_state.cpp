// The C interface of the render state and its row and cell iterators.

#include <cstring>

#include "render_state.hpp"
#include "virarez_allocated.hpp"
#include "virarez_style.hpp"
#include "virarez_terminal.hpp"

using tarv::vt::RenderRow;

struct VirarezRenderState {
  VirarezAllocator allocator;
  tarv::vt::RenderState state;
};

// Iterators borrow the state's rows; filling one again starts it over.
struct VirarezRenderStateRowIterator {
  VirarezAllocator allocator;
  const VirarezRenderState* state = nullptr;
  std::size_t next = 0;  // index of the row the next step moves to
  const RenderRow* row = nullptr;
};

struct VirarezRenderStateRowCells {
  VirarezAllocator allocator;
  const VirarezRenderState* state = nullptr;
  const RenderRow* row = nullptr;
  std::size_t next = 0;
  const tarv::vt::RenderCell* cell = nullptr;
};

namespace {

template <class T>
void put(void* out, const T& value) {
  std::memcpy(out, &value, sizeof value);
}

VirarezRgb c_rgb(const tarv::vt::Rgb& c) { return {c.r, c.g, c.b}; }

int put_color(void* out, const std::optional<tarv::vt::Rgb>& c) {
  if (!c) return VIRAREZ_NO_VALUE;
  put(out, c_rgb(*c));
  return VIRAREZ_SUCCESS;
}

}  // namespace

extern "C" {

int virarez_render_state_new(const VirarezAllocator* allocator, VirarezRenderState** out) {
  return virarez_create(allocator, out);
}

void virarez_render_state_free(VirarezRenderState* state) { virarez_destroy(state); }

int virarez_render_state_set(VirarezRenderState* state, int option, const void* value) {
  if (!state || !value) return VIRAREZ_INVALID_VALUE;
  switch (option) {
    case VIRAREZ_RENDER_STATE_OVERSCAN: {
      uint16_t rows[2];
      std::memcpy(rows, value, sizeof rows);
      state->state.set_overscan(rows[0], rows[1]);
      return VIRAREZ_SUCCESS;
    }
    default: return VIRAREZ_INVALID_VALUE;
  }
}

int virarez_render_state_update(VirarezRenderState* state, VirarezTerminal* terminal) {
  if (!state || !terminal) return VIRAREZ_INVALID_VALUE;
  try {
    // Back at the bottom, history a scrolled-back view unpacked is packed
    // again (before the new frame takes spans into the rows it shows).
    if (terminal->viewer.viewport.at_bottom(terminal->term)) terminal->term.pack_history();
    state->state.update(terminal->term, terminal->viewer);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_render_state_get(VirarezRenderState* state, int key, void* out) {
  if (!state || !out) return VIRAREZ_INVALID_VALUE;
  const auto& s = state->state;
  switch (key) {
    case VIRAREZ_RENDER_STATE_COLS: put(out, s.cols()); break;
    case VIRAREZ_RENDER_STATE_ROWS: put(out, s.rows()); break;
    case VIRAREZ_RENDER_STATE_DIRTY: put(out, static_cast<uint8_t>(s.dirty())); break;
    case VIRAREZ_RENDER_STATE_ROW_ITERATOR: {
      auto* it = *static_cast<VirarezRenderStateRowIterator**>(out);
      if (!it) return VIRAREZ_INVALID_VALUE;
      it->state = state;
      it->next = 0;
      it->row = nullptr;
      break;
    }
    case VIRAREZ_RENDER_STATE_CURSOR: {
      const auto& c = s.cursor();
      VirarezRenderCursor r{};
      r.size = sizeof r;
      r.in_viewport = c.in_viewport;
      r.x = c.x;
      r.y = c.y;
      r.wide_tail = c.wide_tail;
      r.visible = c.visible;
      r.blinking = c.blinking;
      r.password_input = false;
      r.style = static_cast<int32_t>(c.shape);
      put(out, r);
      break;
    }
    case VIRAREZ_RENDER_STATE_COLORS: {
      const auto& c = s.colors();
      auto* r = static_cast<VirarezRenderColors*>(out);
      r->size = sizeof *r;
      r->background = c_rgb(c.background);
      r->foreground = c_rgb(c.foreground);
      r->cursor_set = c.cursor.has_value();
      r->cursor = c_rgb(c.cursor.value_or(tarv::vt::Rgb{}));
      for (std::size_t i = 0; i < 256; ++i) r->palette[i] = c_rgb(c.palette[i]);
      break;
    }
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

void virarez_render_state_clean(VirarezRenderState* state) {
  if (state) state->state.clean();
}

int virarez_render_state_row_iterator_new(const VirarezAllocator* allocator,
                                          VirarezRenderStateRowIterator** out) {
  return virarez_create(allocator, out);
}

void virarez_render_state_row_iterator_free(VirarezRenderStateRowIterator* it) {
  virarez_destroy(it);
}

bool virarez_render_state_row_next(VirarezRenderStateRowIterator* it) {
  if (!it || !it->state) return false;
  const auto& rows = it->state->state.all_rows();
  while (it->next < rows.size()) {
    const RenderRow& r = rows[it->next++];
    if (!r.present) continue;
    it->row = &r;
    return true;
  }
  it->row = nullptr;
  return false;
}

int virarez_render_state_row_get(VirarezRenderStateRowIterator* it, int key, void* out) {
  if (!it || !it->row || !out) return VIRAREZ_INVALID_VALUE;
  const RenderRow& r = *it->row;
  switch (key) {
    case VIRAREZ_RENDER_ROW_DIRTY: put(out, r.dirty); break;
    case VIRAREZ_RENDER_ROW_RAW: put(out, VirarezRow{r.flags}); break;
    case VIRAREZ_RENDER_ROW_CELLS: {
      auto* cells = *static_cast<VirarezRenderStateRowCells**>(out);
      if (!cells) return VIRAREZ_INVALID_VALUE;
      cells->state = it->state;
      cells->row = &r;
      cells->next = 0;
      cells->cell = nullptr;
      break;
    }
    case VIRAREZ_RENDER_ROW_SELECTION: {
      if (!r.selection) return VIRAREZ_NO_VALUE;
      const uint16_t span[2] = {r.selection->first, r.selection->second};
      std::memcpy(out, span, sizeof span);
      break;
    }
    case VIRAREZ_RENDER_ROW_Y: put(out, r.y); break;
    case VIRAREZ_RENDER_ROW_IDENTITY: {
      const uintptr_t id[2] = {static_cast<uintptr_t>(r.identity.first),
                               static_cast<uintptr_t>(r.identity.second)};
      std::memcpy(out, id, sizeof id);
      break;
    }
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_render_state_row_cells_new(const VirarezAllocator* allocator,
                                       VirarezRenderStateRowCells** out) {
  return virarez_create(allocator, out);
}

void virarez_render_state_row_cells_free(VirarezRenderStateRowCells* cells) {
  virarez_destroy(cells);
}

bool virarez_render_state_row_cells_next(VirarezRenderStateRowCells* cells) {
  if (!cells || !cells->row || cells->next >= cells->row->cells.size()) {
    if (cells) cells->cell = nullptr;
    return false;
  }
  cells->cell = &cells->row->cells[cells->next++];
  return true;
}

int virarez_render_state_row_cells_get(VirarezRenderStateRowCells* cells, int key, void* out) {
  if (!cells || !cells->cell || !out) return VIRAREZ_INVALID_VALUE;
  const auto& c = *cells->cell;
  const auto& s = cells->state->state;
  switch (key) {
    case VIRAREZ_RENDER_CELL_RAW: put(out, VirarezCell{c.raw.raw}); break;
    case VIRAREZ_RENDER_CELL_STYLE: {
      auto* style = static_cast<VirarezStyle*>(out);
      if (style->size != 0 && style->size < sizeof(VirarezStyle)) return VIRAREZ_INVALID_VALUE;
      tarv::vt::fill_style(style, c.style);
      break;
    }
    case VIRAREZ_RENDER_CELL_GRAPHEME_LEN: put(out, size_t{c.text_len}); break;
    case VIRAREZ_RENDER_CELL_GRAPHEME: {
      auto* cps = static_cast<uint32_t*>(out);
      for (std::size_t i = 0; i < c.text_len; ++i) cps[i] = cells->row->text[c.text_at + i];
      break;
    }
    case VIRAREZ_RENDER_CELL_BACKGROUND: return put_color(out, s.resolve(c.style.bg));
    case VIRAREZ_RENDER_CELL_FOREGROUND: return put_color(out, s.resolve(c.style.fg));
    case VIRAREZ_RENDER_CELL_UNDERLINE_COLOR:
      return put_color(out, s.resolve(c.style.underline_color));
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

}  // extern "C"
