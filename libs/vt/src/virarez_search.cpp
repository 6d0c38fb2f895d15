// The C interface of search.

#include <cstring>

#include "terminal_search.hpp"
#include "virarez_allocated.hpp"
#include "virarez_terminal.hpp"

struct VirarezSearch {
  VirarezAllocator allocator;
  VirarezTerminal* terminal = nullptr;
  tarv::vt::TerminalSearch search;
};

namespace {

VirarezGridRef ref_at(const tarv::vt::PinResolver& pins, const tarv::vt::ScreenPoint& p) {
  VirarezGridRef out{};
  out.size = sizeof out;
  const tarv::vt::RowRef r = pins.row(p.row);
  out.node = r.page;
  out.y = r.y;
  out.x = p.x;
  return out;
}

VirarezSelection selection_at(const tarv::vt::PinResolver& pins, const tarv::vt::MatchSpan& m) {
  VirarezSelection out{};
  out.size = sizeof out;
  out.start = ref_at(pins, m.start);
  out.end = ref_at(pins, m.end);
  return out;
}

}  // namespace

extern "C" {

int virarez_search_new(const VirarezAllocator* allocator, VirarezTerminal* terminal,
                       VirarezSearch** out) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  if (const int made = virarez_create(allocator, out); made != VIRAREZ_SUCCESS) return made;
  (*out)->terminal = terminal;
  return VIRAREZ_SUCCESS;
}

void virarez_search_free(VirarezSearch* search) { virarez_destroy(search); }

int virarez_search_set(VirarezSearch* search, int option, const void* value) {
  if (!search) return VIRAREZ_INVALID_VALUE;
  auto& s = search->search;
  auto& terminal = *search->terminal;
  try {
    switch (option) {
      case VIRAREZ_SEARCH_NEEDLE: {
        if (!value) {
          s.set_needle({});
          return VIRAREZ_SUCCESS;
        }
        const auto* needle = static_cast<const VirarezString*>(value);
        if (needle->len != 0 && !needle->ptr) return VIRAREZ_INVALID_VALUE;
        s.set_needle({reinterpret_cast<const char*>(needle->ptr), needle->len});
        return VIRAREZ_SUCCESS;
      }
      case VIRAREZ_SEARCH_NEXT:
      case VIRAREZ_SEARCH_PREVIOUS:
        if (!s.active()) return VIRAREZ_INVALID_VALUE;
        s.feed(terminal.term);
        if (!s.select(terminal.term, terminal.viewer.viewport, option == VIRAREZ_SEARCH_NEXT))
          return VIRAREZ_NO_VALUE;
        return VIRAREZ_SUCCESS;
      default: return VIRAREZ_INVALID_VALUE;
    }
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
}

int virarez_search_feed(VirarezSearch* search) {
  if (!search) return VIRAREZ_INVALID_VALUE;
  try {
    search->search.feed(search->terminal->term);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_search_tick(VirarezSearch* search, uint8_t* state) {
  if (!search) return VIRAREZ_INVALID_VALUE;
  try {
    search->search.tick(search->terminal->term);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
  if (state) *state = static_cast<uint8_t>(search->search.state());
  return VIRAREZ_SUCCESS;
}

int virarez_search_get(VirarezSearch* search, int key, void* out) {
  if (!search || !out) return VIRAREZ_INVALID_VALUE;
  auto& s = search->search;
  auto& terminal = *search->terminal;
  switch (key) {
    case VIRAREZ_SEARCH_STATE: *static_cast<uint8_t*>(out) = static_cast<uint8_t>(s.state()); break;
    case VIRAREZ_SEARCH_TOTAL: {
      const uint64_t total = s.total();
      std::memcpy(out, &total, sizeof total);
      break;
    }
    case VIRAREZ_SEARCH_SELECTED: {
      const auto i = s.selected_index();
      if (!i) return VIRAREZ_NO_VALUE;
      const uint64_t v = *i;
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case VIRAREZ_SEARCH_SELECTED_MATCH: {
      if (!s.selected()) return VIRAREZ_NO_VALUE;
      const tarv::vt::PinResolver pins(terminal.term.screen().pages());
      const auto a = pins.point(s.selected()->start), b = pins.point(s.selected()->end);
      if (!a || !b) return VIRAREZ_NO_VALUE;
      *static_cast<VirarezSelection*>(out) = selection_at(pins, {*a, *b});
      break;
    }
    case VIRAREZ_SEARCH_MATCHES: {
      auto* list = static_cast<VirarezSearchMatches*>(out);
      const auto& screen = terminal.term.screen();
      const tarv::vt::PinResolver pins(screen.pages());
      const uint64_t top = terminal.viewer.viewport.top(terminal.term);
      const uint64_t bottom = top + screen.rows();
      std::size_t count = 0;
      try {
        for (const auto& m : s.matches(pins)) {
          if (m.end.row < top || m.start.row >= bottom) continue;
          if (count < list->cap && list->matches) list->matches[count] = selection_at(pins, m);
          ++count;
        }
      } catch (const std::bad_alloc&) {
        return VIRAREZ_OUT_OF_MEMORY;
      }
      const bool fits = count <= list->cap;
      list->count = count;
      if (!fits) return VIRAREZ_OUT_OF_SPACE;
      break;
    }
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

}  // extern "C"
