// The C interface of the key and mouse encoders and their events.

#include <cstring>

#include "key_encoder.hpp"
#include "mouse_encoder.hpp"
#include "virarez_allocated.hpp"
#include "virarez_terminal.hpp"

// Record sizes callers rely on.
static_assert(sizeof(VirarezMouseEncoderSize) == 40);
static_assert(sizeof(VirarezClipboardRequest) == 72);

struct VirarezKeyEncoder {
  VirarezAllocator allocator;
  tarv::vt::KeyEncoderOptions options;
};

struct VirarezKeyEvent {
  static constexpr std::size_t kTextCap = 128;
  VirarezAllocator allocator;
  tarv::vt::KeyEvent event;
  char text[kTextCap];
  std::size_t text_len = 0;
};

struct VirarezMouseEncoder {
  VirarezAllocator allocator;
  tarv::vt::MouseEncoderOptions options;
};

struct VirarezMouseEvent {
  VirarezAllocator allocator;
  tarv::vt::MouseEvent event;
};

namespace {

bool bool_of(const void* value) {
  bool v = false;
  std::memcpy(&v, value, sizeof v);
  return v;
}

std::uint8_t byte_of(const void* value) {
  std::uint8_t v = 0;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// Hands the result of an encoder to the caller.
int finish(const tarv::vt::ByteSink& sink, size_t* out_len) {
  *out_len = sink.size();
  return sink.fits() ? VIRAREZ_SUCCESS : VIRAREZ_OUT_OF_SPACE;
}

bool valid_utf8(const uint8_t* p, size_t len) {
  tarv::vt::Utf8Decoder d;
  for (size_t i = 0; i < len; ++i) {
    const auto r = d.feed(p[i]);
    if (r == tarv::vt::Utf8Decoder::Result::Invalid ||
        r == tarv::vt::Utf8Decoder::Result::Interrupted)
      return false;
  }
  return !d.partial();
}

}  // namespace

extern "C" {

// --- keys ---------------------------------------------------------------

int virarez_key_encoder_new(const VirarezAllocator* allocator, VirarezKeyEncoder** out) {
  return virarez_create(allocator, out);
}

void virarez_key_encoder_free(VirarezKeyEncoder* encoder) { virarez_destroy(encoder); }

int virarez_key_encoder_setopt(VirarezKeyEncoder* encoder, int option, const void* value) {
  if (!encoder || !value) return VIRAREZ_INVALID_VALUE;
  auto& o = encoder->options;
  switch (option) {
    case VIRAREZ_KEY_ENCODER_CURSOR_KEY_APPLICATION:
      o.cursor_key_application = bool_of(value);
      break;
    case VIRAREZ_KEY_ENCODER_KEYPAD_APPLICATION: o.keypad_application = bool_of(value); break;
    case VIRAREZ_KEY_ENCODER_ALT_ESC_PREFIX: o.alt_esc_prefix = bool_of(value); break;
    case VIRAREZ_KEY_ENCODER_MODIFY_OTHER_KEYS_2: o.modify_other_keys_2 = bool_of(value); break;
    case VIRAREZ_KEY_ENCODER_BACKARROW_SENDS_BS: o.backarrow_sends_bs = bool_of(value); break;
    case VIRAREZ_KEY_ENCODER_KITTY_FLAGS:
      o.kitty_flags = byte_of(value) & tarv::vt::kKeyboardFlagsMask;
      break;
    case VIRAREZ_KEY_ENCODER_OPTION_AS_ALT: {
      const std::uint8_t v = byte_of(value);
      if (v > 1) return VIRAREZ_INVALID_VALUE;
      o.option_as_alt = v == 1;
      break;
    }
    case VIRAREZ_KEY_ENCODER_LINEFEED: o.linefeed = bool_of(value); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_key_encoder_setopt_from_terminal(VirarezKeyEncoder* encoder,
                                             VirarezTerminal* terminal) {
  if (!encoder || !terminal) return VIRAREZ_INVALID_VALUE;
  using tarv::vt::Mode;
  const auto& t = terminal->term;
  auto& o = encoder->options;
  o.cursor_key_application = t.mode(Mode::CursorKeys);
  o.keypad_application = t.mode(Mode::KeypadApplication);
  o.modify_other_keys_2 = t.modify_other_keys_2();
  o.backarrow_sends_bs = t.mode(Mode::BackarrowSendsBs);
  o.linefeed = t.mode(Mode::Linefeed);
  o.kitty_flags = t.keyboard_flags();
  return VIRAREZ_SUCCESS;
}

int virarez_key_encoder_encode(VirarezKeyEncoder* encoder, const VirarezKeyEvent* event,
                               uint8_t* buf, size_t cap, size_t* out_len) {
  if (!encoder || !event || !out_len) return VIRAREZ_INVALID_VALUE;
  tarv::vt::ByteSink sink(buf, cap);
  tarv::vt::KeyEvent e = event->event;
  e.text = std::string_view(event->text, event->text_len);
  tarv::vt::encode_key(e, encoder->options, sink);
  return finish(sink, out_len);
}

int virarez_key_event_new(const VirarezAllocator* allocator, VirarezKeyEvent** out) {
  return virarez_create(allocator, out);
}

void virarez_key_event_free(VirarezKeyEvent* event) { virarez_destroy(event); }

void virarez_key_event_set_action(VirarezKeyEvent* event, int action) {
  if (!event || action < VIRAREZ_KEY_ACTION_RELEASE || action > VIRAREZ_KEY_ACTION_REPEAT) return;
  event->event.action = static_cast<tarv::vt::KeyAction>(action);
}

void virarez_key_event_set_key(VirarezKeyEvent* event, uint32_t key) {
  if (event) event->event.key = key;
}

void virarez_key_event_set_mods(VirarezKeyEvent* event, uint16_t mods) {
  if (event) event->event.mods = mods;
}

void virarez_key_event_set_consumed_mods(VirarezKeyEvent* event, uint16_t mods) {
  if (event) event->event.consumed_mods = mods;
}

int virarez_key_event_set_utf8(VirarezKeyEvent* event, const uint8_t* text, size_t len) {
  if (!event) return VIRAREZ_INVALID_VALUE;
  if (!text || len == 0) {
    event->text_len = 0;
    return VIRAREZ_SUCCESS;
  }
  if (len > VirarezKeyEvent::kTextCap || !valid_utf8(text, len)) return VIRAREZ_INVALID_VALUE;
  std::memcpy(event->text, text, len);
  event->text_len = len;
  return VIRAREZ_SUCCESS;
}

void virarez_key_event_set_unshifted_codepoint(VirarezKeyEvent* event, uint32_t codepoint) {
  if (event) event->event.unshifted = codepoint <= 0x10FFFF ? codepoint : 0;
}

// --- mouse --------------------------------------------------------------

int virarez_mouse_encoder_new(const VirarezAllocator* allocator, VirarezMouseEncoder** out) {
  return virarez_create(allocator, out);
}

void virarez_mouse_encoder_free(VirarezMouseEncoder* encoder) { virarez_destroy(encoder); }

int virarez_mouse_encoder_setopt(VirarezMouseEncoder* encoder, int option, const void* value) {
  if (!encoder || !value) return VIRAREZ_INVALID_VALUE;
  auto& o = encoder->options;
  switch (option) {
    case VIRAREZ_MOUSE_ENCODER_TRACKING: {
      const std::uint8_t v = byte_of(value);
      if (v > 4) return VIRAREZ_INVALID_VALUE;
      o.tracking = static_cast<tarv::vt::MouseTracking>(v);
      break;
    }
    case VIRAREZ_MOUSE_ENCODER_FORMAT: {
      const std::uint8_t v = byte_of(value);
      if (v > 4) return VIRAREZ_INVALID_VALUE;
      o.format = static_cast<tarv::vt::MouseFormat>(v);
      break;
    }
    case VIRAREZ_MOUSE_ENCODER_SIZE: {
      // The record says its own size; a shorter one is from an older caller.
      std::uint32_t size = 0;
      std::memcpy(&size, value, sizeof size);
      if (size < sizeof(VirarezMouseEncoderSize)) return VIRAREZ_INVALID_VALUE;
      VirarezMouseEncoderSize s;
      std::memcpy(&s, value, sizeof s);
      o.screen_width = s.screen_width;
      o.screen_height = s.screen_height;
      o.cell_width = s.cell_width;
      o.cell_height = s.cell_height;
      o.padding_top = s.padding_top;
      o.padding_bottom = s.padding_bottom;
      o.padding_left = s.padding_left;
      o.padding_right = s.padding_right;
      break;
    }
    case VIRAREZ_MOUSE_ENCODER_ANY_BUTTON_HELD: o.any_button_held = bool_of(value); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_mouse_encoder_setopt_from_terminal(VirarezMouseEncoder* encoder,
                                               VirarezTerminal* terminal) {
  if (!encoder || !terminal) return VIRAREZ_INVALID_VALUE;
  encoder->options.tracking = terminal->term.mouse_tracking();
  encoder->options.format = terminal->term.mouse_format();
  return VIRAREZ_SUCCESS;
}

int virarez_mouse_encoder_encode(VirarezMouseEncoder* encoder, const VirarezMouseEvent* event,
                                 uint8_t* buf, size_t cap, size_t* out_len) {
  if (!encoder || !event || !out_len) return VIRAREZ_INVALID_VALUE;
  tarv::vt::ByteSink sink(buf, cap);
  tarv::vt::encode_mouse(event->event, encoder->options, sink);
  return finish(sink, out_len);
}

int virarez_mouse_event_new(const VirarezAllocator* allocator, VirarezMouseEvent** out) {
  return virarez_create(allocator, out);
}

void virarez_mouse_event_free(VirarezMouseEvent* event) { virarez_destroy(event); }

void virarez_mouse_event_set_action(VirarezMouseEvent* event, int action) {
  if (!event || action < VIRAREZ_MOUSE_PRESS || action > VIRAREZ_MOUSE_MOTION) return;
  event->event.action = static_cast<tarv::vt::MouseAction>(action);
}

void virarez_mouse_event_set_button(VirarezMouseEvent* event, int button) {
  if (!event || button < 0 || button > VIRAREZ_MOUSE_BUTTON_ELEVEN) return;
  event->event.button = static_cast<std::uint8_t>(button);
}

void virarez_mouse_event_clear_button(VirarezMouseEvent* event) {
  if (event) event->event.button = 0;
}

void virarez_mouse_event_set_mods(VirarezMouseEvent* event, uint16_t mods) {
  if (event) event->event.mods = mods;
}

void virarez_mouse_event_set_position(VirarezMouseEvent* event, float x, float y) {
  if (!event) return;
  event->event.x = x;
  event->event.y = y;
}

}  // extern "C"
