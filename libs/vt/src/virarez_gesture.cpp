// The C interface of selection gestures.

#include <cstring>

#include "selection_gesture.hpp"
#include "virarez_allocated.hpp"
#include "virarez_terminal.hpp"

struct VirarezSelectionGesture {
  VirarezAllocator allocator;
  tarv::vt::SelectionGesture gesture;
};

struct VirarezSelectionGestureEvent {
  VirarezAllocator allocator;
  int kind = VIRAREZ_GESTURE_PRESS;
  VirarezGridRef ref{};
  bool has_ref = false;
  double x = 0, y = 0;
  double repeat_distance = 0;
  uint64_t time_ns = 0;
  uint64_t repeat_interval_ns = 0;
  uint32_t viewport[4] = {0, 0, 0, 0};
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

}  // namespace

extern "C" {

int virarez_selection_gesture_new(const VirarezAllocator* allocator,
                                  VirarezSelectionGesture** out) {
  return virarez_create(allocator, out);
}

void virarez_selection_gesture_free(VirarezSelectionGesture* gesture) { virarez_destroy(gesture); }

void virarez_selection_gesture_reset(VirarezSelectionGesture* gesture) {
  if (gesture) gesture->gesture.reset();
}

int virarez_selection_gesture_event_new(const VirarezAllocator* allocator, int kind,
                                        VirarezSelectionGestureEvent** out) {
  if (kind < VIRAREZ_GESTURE_PRESS || kind > VIRAREZ_GESTURE_DRAG) {
    if (out) *out = nullptr;
    return VIRAREZ_INVALID_VALUE;
  }
  const int rc = virarez_create(allocator, out);
  if (rc == VIRAREZ_SUCCESS) (*out)->kind = kind;
  return rc;
}

void virarez_selection_gesture_event_free(VirarezSelectionGestureEvent* event) {
  virarez_destroy(event);
}

int virarez_selection_gesture_event_set(VirarezSelectionGestureEvent* event, int option,
                                        const void* value) {
  if (!event || !value) return VIRAREZ_INVALID_VALUE;
  switch (option) {
    case VIRAREZ_GESTURE_REF: {
      const auto* ref = static_cast<const VirarezGridRef*>(value);
      if (!ref->node) return VIRAREZ_INVALID_VALUE;
      event->ref = *ref;
      event->has_ref = true;
      break;
    }
    case VIRAREZ_GESTURE_POSITION: {
      double xy[2];
      std::memcpy(xy, value, sizeof xy);
      event->x = xy[0];
      event->y = xy[1];
      break;
    }
    case VIRAREZ_GESTURE_REPEAT_DISTANCE:
      std::memcpy(&event->repeat_distance, value, sizeof(double));
      break;
    case VIRAREZ_GESTURE_TIME: std::memcpy(&event->time_ns, value, sizeof(uint64_t)); break;
    case VIRAREZ_GESTURE_REPEAT_INTERVAL:
      std::memcpy(&event->repeat_interval_ns, value, sizeof(uint64_t));
      break;
    case VIRAREZ_GESTURE_VIEWPORT:
      std::memcpy(event->viewport, value, sizeof event->viewport);
      break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_selection_gesture_event(VirarezSelectionGesture* gesture, VirarezTerminal* terminal,
                                    const VirarezSelectionGestureEvent* event,
                                    VirarezSelection* out) {
  if (!gesture || !terminal || !event || !out || !event->has_ref) return VIRAREZ_INVALID_VALUE;
  if (out->size != 0 && out->size < sizeof(VirarezSelection)) return VIRAREZ_INVALID_VALUE;
  const auto& screen = terminal->term.screen();
  const tarv::vt::PinResolver pins(screen.pages());
  const auto row = pins.row_of(static_cast<const tarv::vt::Page*>(event->ref.node), event->ref.y);
  if (!row || event->ref.x >= screen.cols()) return VIRAREZ_INVALID_VALUE;
  tarv::vt::GestureEvent e;
  e.cell = {*row, event->ref.x};
  e.x = event->x;
  e.y = event->y;
  e.time_ns = event->time_ns;
  e.repeat_distance = event->repeat_distance;
  e.repeat_interval_ns = event->repeat_interval_ns;
  auto& g = gesture->gesture;
  std::optional<tarv::vt::SelectionSpan> span;
  switch (event->kind) {
    case VIRAREZ_GESTURE_PRESS: span = g.press(screen, pins, e); break;
    case VIRAREZ_GESTURE_DRAG: span = g.drag(screen, pins, e); break;
    default: span = g.release(screen, pins, e); break;
  }
  if (!span) return VIRAREZ_NO_VALUE;
  VirarezSelection s{};
  s.size = sizeof s;
  s.start = ref_at(pins, span->start);
  s.end = ref_at(pins, span->end);
  s.rectangle = span->rectangle;
  *out = s;
  return VIRAREZ_SUCCESS;
}

}  // extern "C"
