// The C interface: a handle around a Terminal, options and queries by
// number, and buffers in the caller's allocator.

#include "tarv/vt/virarez.h"

#include <cstdlib>
#include <cstring>

#include "program_status.hpp"
#include "tarv/vt/extras_formatter.hpp"
#include "tarv/vt/formatter.hpp"
#include "tarv/vt/terminal.hpp"
#include "virarez_terminal.hpp"

namespace {

void* default_alloc(void*, size_t len) { return std::malloc(len); }
void default_free(void*, void* ptr, size_t) { std::free(ptr); }

VirarezAllocator resolve(const VirarezAllocator* a) { return virarez_resolve_allocator(a); }

tarv::vt::Rgb rgb_of(const VirarezRgb& c) { return {c.r, c.g, c.b}; }

std::optional<std::uint64_t> limit_of(const void* value) {
  std::uint64_t v = UINT64_MAX;
  if (value) std::memcpy(&v, value, sizeof v);
  if (v == UINT64_MAX) return std::nullopt;
  return v;
}

std::optional<tarv::vt::Mode> mode_of(std::uint16_t tag) {
  const bool ansi = (tag & VIRAREZ_MODE_ANSI) != 0;
  return tarv::vt::mode_from_number(static_cast<std::uint16_t>(tag & ~VIRAREZ_MODE_ANSI), ansi);
}

template <class T>
void put(void* out, const T& value) {
  std::memcpy(out, &value, sizeof value);
}

}  // namespace

VirarezAllocator virarez_resolve_allocator(const VirarezAllocator* a) {
  if (a && a->alloc && a->free) return *a;
  return VirarezAllocator{nullptr, default_alloc, default_free};
}

void VirarezTerminal::install_callbacks() {
  auto& cb = term.callbacks();
  cb.write_pty = [this](std::string_view bytes) {
    if (write_pty)
      write_pty(this, userdata, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  cb.bell = [this] {
    if (bell) bell(this, userdata);
  };
  cb.title_changed = [this] {
    if (title_changed) title_changed(this, userdata);
  };
  cb.pwd_changed = [this] {
    if (pwd_changed) pwd_changed(this, userdata);
  };
  cb.color_scheme = [this]() -> std::optional<tarv::vt::ColorScheme> {
    uint8_t scheme = 0;
    if (!color_scheme || !color_scheme(this, userdata, &scheme)) return std::nullopt;
    return scheme == 2 ? tarv::vt::ColorScheme::Light : tarv::vt::ColorScheme::Dark;
  };
  cb.device_attributes = [this]() -> std::optional<tarv::vt::DeviceAttributes> {
    VirarezDeviceAttributes c{};
    if (!device_attributes || !device_attributes(this, userdata, &c)) return std::nullopt;
    tarv::vt::DeviceAttributes da;
    da.conformance_level = c.conformance_level;
    da.features.assign(c.features, c.features + std::min<size_t>(c.feature_count, 16));
    da.device_type = c.device_type;
    da.firmware_version = c.firmware_version;
    da.rom_cartridge = c.rom_cartridge;
    da.unit_id = c.unit_id;
    return da;
  };
  cb.size_report = [this]() -> std::optional<tarv::vt::SizeReport> {
    VirarezSizeReport c{};
    if (!size_report || !size_report(this, userdata, &c)) return std::nullopt;
    return tarv::vt::SizeReport{c.rows, c.cols, c.cell_width, c.cell_height};
  };
  cb.clipboard_write = [this](const tarv::vt::ClipboardWrite& w) {
    if (!clipboard_write) return;
    const VirarezClipboardItem item{reinterpret_cast<const uint8_t*>(w.mime.data()), w.mime.size(),
                                    reinterpret_cast<const uint8_t*>(w.data.data()), w.data.size()};
    VirarezClipboardRequest request{};
    request.size = sizeof request;
    request.kind = w.kind;
    request.items = &item;
    request.item_count = 1;
    clipboard_write(this, userdata, &request);
  };
  cb.decode_png = [this](std::span<const std::uint8_t> png, std::uint32_t& width,
                         std::uint32_t& height, std::vector<std::uint8_t>& rgba) {
    return virarez_sys_decode_png(allocator, png, width, height, rgba);
  };
  cb.render_hold = [this](bool begin) {
    if (begin) ++viewer.holds_begun;
    if (render_hold) render_hold(this, userdata, begin);
  };
  cb.log = [this](tarv::vt::LogLevel level, std::string_view scope, std::string_view message) {
    if (!log) return;
    auto str = [](std::string_view text) {
      return VirarezString{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    };
    log(this, userdata, static_cast<uint8_t>(level), str(scope), str(message));
  };
  cb.osc = [this](std::uint32_t number, std::string_view payload, std::uint8_t terminator) {
    if (osc) {
      osc(this, userdata, number, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
          terminator);
    }
  };
}

void VirarezTerminal::set_program_status(VirarezProgramStatusFn fn) {
  program_status = fn;
  if (!fn) {
    term.callbacks().program_status = nullptr;
    return;
  }
  term.callbacks().program_status = [this](std::string_view payload, std::uint32_t state) {
    if (!program_status) return;
    const tarv::vt::ProgramStatusFields f = tarv::vt::program_status_fields(payload, state);
    auto str = [](std::string_view s) {
      // Never NULL, even when empty.
      static constexpr uint8_t kEmpty = 0;
      return VirarezString{s.empty() ? &kEmpty : reinterpret_cast<const uint8_t*>(s.data()),
                           s.size()};
    };
    VirarezProgramStatusReport report{};
    report.size = sizeof report;
    report.state = f.state;
    report.kind = f.kind;
    report.progress = f.progress;
    report.id = str(f.id);
    report.app = str(f.app);
    report.title = str(f.title);
    report.message = str(f.message);
    program_status(this, userdata, &report);
  };
}

extern "C" {

void* virarez_alloc(const VirarezAllocator* allocator, size_t len) {
  const VirarezAllocator a = resolve(allocator);
  return a.alloc(a.ctx, len);
}

void virarez_free(const VirarezAllocator* allocator, void* ptr, size_t len) {
  if (!ptr) return;
  const VirarezAllocator a = resolve(allocator);
  a.free(a.ctx, ptr, len);
}

int virarez_terminal_new(const VirarezAllocator* allocator, VirarezTerminal** out, uint16_t cols,
                         uint16_t rows) {
  return virarez_create(allocator, out, cols, rows);
}

void virarez_terminal_free(VirarezTerminal* terminal) { virarez_destroy(terminal); }

void virarez_terminal_vt_write(VirarezTerminal* terminal, const uint8_t* bytes, size_t len) {
  if (!terminal || !bytes || len == 0) return;
  terminal->write(std::span<const std::uint8_t>(bytes, len));
}

void virarez_terminal_give_back_spare_pages(VirarezTerminal* terminal) {
  if (terminal) terminal->term.give_back_spare_pages();
}

int virarez_terminal_resize(VirarezTerminal* terminal, uint16_t cols, uint16_t rows,
                            uint32_t cell_width, uint32_t cell_height) {
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  try {
    terminal->term.resize(cols, rows, cell_width, cell_height);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_terminal_set(VirarezTerminal* terminal, int option, const void* value) {
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  auto& t = terminal->term;
  // Callback options carry the function pointer itself as the value.
  auto fn = [&]<class F>(F& slot) {
    slot = reinterpret_cast<F>(const_cast<void*>(value));
    return VIRAREZ_SUCCESS;
  };
  switch (option) {
    case VIRAREZ_OPT_USERDATA:
      terminal->userdata = const_cast<void*>(value);
      return VIRAREZ_SUCCESS;
    case VIRAREZ_OPT_WRITE_PTY: return fn(terminal->write_pty);
    case VIRAREZ_OPT_BELL: return fn(terminal->bell);
    case VIRAREZ_OPT_TITLE_CHANGED: return fn(terminal->title_changed);
    case VIRAREZ_OPT_COLOR_SCHEME: return fn(terminal->color_scheme);
    case VIRAREZ_OPT_DEVICE_ATTRIBUTES: return fn(terminal->device_attributes);
    case VIRAREZ_OPT_SIZE_REPORT: return fn(terminal->size_report);
    case VIRAREZ_OPT_PWD_CHANGED: return fn(terminal->pwd_changed);
    case VIRAREZ_OPT_OSC: return fn(terminal->osc);
    case VIRAREZ_OPT_CLIPBOARD_WRITE: return fn(terminal->clipboard_write);
    case VIRAREZ_OPT_RENDER_HOLD: return fn(terminal->render_hold);
    case VIRAREZ_OPT_LOG: return fn(terminal->log);
    case VIRAREZ_OPT_PROGRAM_STATUS:
      terminal->set_program_status(
          reinterpret_cast<VirarezProgramStatusFn>(const_cast<void*>(value)));
      return VIRAREZ_SUCCESS;
    case VIRAREZ_OPT_FOCUSED:
      if (!value) return VIRAREZ_INVALID_VALUE;
      t.set_focused(*static_cast<const bool*>(value));
      return VIRAREZ_SUCCESS;
    case VIRAREZ_OPT_FOREGROUND:
    case VIRAREZ_OPT_BACKGROUND:
    case VIRAREZ_OPT_CURSOR_COLOR: {
      auto& color = option == VIRAREZ_OPT_FOREGROUND   ? t.foreground()
                    : option == VIRAREZ_OPT_BACKGROUND ? t.background()
                                                       : t.cursor_color();
      if (value) {
        color.default_value = rgb_of(*static_cast<const VirarezRgb*>(value));
      } else {
        color.default_value.reset();
      }
      t.screen().mark_all_dirty();
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_PALETTE: {
      if (!value) return VIRAREZ_INVALID_VALUE;
      const auto* entries = static_cast<const VirarezRgb*>(value);
      tarv::vt::PaletteColors colors;
      for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = rgb_of(entries[i]);
      t.palette().set_base(colors);
      t.screen().mark_all_dirty();
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_IMAGE_BUDGET: {
      if (!value) return VIRAREZ_INVALID_VALUE;
      std::uint64_t budget = 0;
      std::memcpy(&budget, value, sizeof budget);
      t.set_image_budget(budget);
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_CURSOR_SHAPE:
    case VIRAREZ_OPT_CURSOR_BLINK: {
      if (!value) return VIRAREZ_INVALID_VALUE;
      const auto v = *static_cast<const uint8_t*>(value);
      if (option == VIRAREZ_OPT_CURSOR_SHAPE) {
        if (v > 3) return VIRAREZ_INVALID_VALUE;
        t.set_default_cursor(static_cast<tarv::vt::CursorShape>(v), t.default_cursor_blink());
        t.screen().cursor().shape = static_cast<tarv::vt::CursorShape>(v);
      } else {
        if (v > 2) return VIRAREZ_INVALID_VALUE;
        t.set_default_cursor(t.default_cursor_shape(),
                             static_cast<tarv::vt::CursorBlinkDefault>(v));
      }
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_SCROLLBACK_BYTES:
    case VIRAREZ_OPT_SCROLLBACK_LINES: {
      auto limits = t.scrollback_limits();
      (option == VIRAREZ_OPT_SCROLLBACK_BYTES ? limits.max_bytes : limits.max_lines) =
          limit_of(value);
      t.set_scrollback_limits(limits);
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_MODE_DEFAULT:
    case VIRAREZ_OPT_MODE: {
      if (!value) return VIRAREZ_INVALID_VALUE;
      const auto& setting = *static_cast<const VirarezModeSetting*>(value);
      const auto m = mode_of(setting.mode);
      if (!m) return VIRAREZ_INVALID_VALUE;
      t.set_mode(*m, setting.enabled);
      if (option == VIRAREZ_OPT_MODE_DEFAULT) {
        auto defaults = t.default_modes();
        defaults.set(*m, setting.enabled);
        t.set_default_modes(defaults);
      }
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_CONTINUATION_LIMIT: {
      std::uint64_t limit = 0;
      if (value) std::memcpy(&limit, value, sizeof limit);
      terminal->continuation.set_limit(limit, t.parser());
      return VIRAREZ_SUCCESS;
    }
    case VIRAREZ_OPT_CLIPBOARD_BUDGET: {
      if (!value) return VIRAREZ_INVALID_VALUE;
      std::uint64_t budget = 0;
      std::memcpy(&budget, value, sizeof budget);
      t.set_clipboard_budget(budget);
      return VIRAREZ_SUCCESS;
    }
    default: return virarez_view_set(terminal, option, value);
  }
}

int virarez_terminal_get(VirarezTerminal* terminal, int key, void* out) {
  if (!terminal || !out) return VIRAREZ_INVALID_VALUE;
  const auto& t = terminal->term;
  const auto& s = t.screen();
  switch (key) {
    case VIRAREZ_KEY_COLS: put(out, std::uint16_t{t.cols()}); break;
    case VIRAREZ_KEY_ROWS: put(out, std::uint16_t{t.rows()}); break;
    case VIRAREZ_KEY_CURSOR_X: put(out, std::uint16_t{s.cursor().x}); break;
    case VIRAREZ_KEY_CURSOR_Y: put(out, std::uint16_t{s.cursor().y}); break;
    case VIRAREZ_KEY_CURSOR_VISIBLE: put(out, t.mode(tarv::vt::Mode::CursorVisible)); break;
    case VIRAREZ_KEY_ACTIVE_SCREEN: put(out, static_cast<std::uint8_t>(t.active_screen())); break;
    case VIRAREZ_KEY_TITLE:
    case VIRAREZ_KEY_PWD: {
      const std::string& text = key == VIRAREZ_KEY_TITLE ? t.title() : t.pwd();
      put(out, VirarezString{reinterpret_cast<const uint8_t*>(text.data()), text.size()});
      break;
    }
    case VIRAREZ_KEY_SCROLLBAR: {
      const std::uint64_t values[3] = {s.total_rows(), terminal->viewer.viewport.top(t), t.rows()};
      std::memcpy(out, values, sizeof values);
      break;
    }
    case VIRAREZ_KEY_MOUSE_FORMAT: put(out, static_cast<std::uint8_t>(t.mouse_format())); break;
    case VIRAREZ_KEY_MOUSE_TRACKING:
      put(out, t.mouse_tracking() != tarv::vt::MouseTracking::Off);
      break;
    case VIRAREZ_KEY_KEYBOARD_FLAGS: put(out, std::uint8_t{t.keyboard_flags()}); break;
    case VIRAREZ_KEY_MODES: put(out, t.modes().bits()); break;
    case VIRAREZ_KEY_MOUSE_SHAPE: put(out, static_cast<std::uint8_t>(t.mouse_shape())); break;
    case VIRAREZ_KEY_WIDTH_PX:
      put(out, static_cast<std::uint32_t>(t.cols() * t.cell_width()));
      break;
    case VIRAREZ_KEY_HEIGHT_PX:
      put(out, static_cast<std::uint32_t>(t.rows() * t.cell_height()));
      break;
    case VIRAREZ_KEY_CURSOR_SHAPE: put(out, static_cast<std::uint8_t>(s.cursor().shape)); break;
    case VIRAREZ_KEY_IMAGE_STORAGE: {
      auto& store = terminal->term.graphics(t.active_screen());
      put(out, reinterpret_cast<VirarezKittyGraphics*>(&store));
      break;
    }
    case VIRAREZ_KEY_MODE: {
      auto* setting = static_cast<VirarezModeSetting*>(out);
      const auto m = mode_of(setting->mode);
      if (!m) return VIRAREZ_INVALID_VALUE;
      setting->enabled = t.mode(*m);
      break;
    }
    case VIRAREZ_KEY_BRACKETED_PASTE: put(out, t.mode(tarv::vt::Mode::BracketedPaste)); break;
    default: return virarez_view_get(terminal, key, out);
  }
  return VIRAREZ_SUCCESS;
}

int virarez_terminal_format_alloc(VirarezTerminal* terminal, const VirarezAllocator* allocator,
                                  int format, bool scrollback, uint8_t** out, size_t* out_len) {
  if (!out || !out_len) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  *out_len = 0;
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  std::string text;
  try {
    tarv::vt::FormatOptions options;
    options.scrollback = scrollback;
    switch (format) {
      case VIRAREZ_FORMAT_PLAIN:
        text = tarv::vt::format_plain(terminal->term.screen(), options);
        break;
      case VIRAREZ_FORMAT_VT: text = tarv::vt::format_vt(terminal->term.screen(), options); break;
      case VIRAREZ_FORMAT_EXTRAS: text = tarv::vt::format_extras(terminal->term, scrollback); break;
      default: return VIRAREZ_INVALID_VALUE;
    }
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
  // Formatting the scrollback unpacked it page by page.
  if (scrollback) terminal->term.pack_history();
  if (text.empty()) return VIRAREZ_SUCCESS;
  auto* buffer = static_cast<uint8_t*>(virarez_alloc(allocator, text.size()));
  if (!buffer) return VIRAREZ_OUT_OF_MEMORY;
  std::memcpy(buffer, text.data(), text.size());
  *out = buffer;
  *out_len = text.size();
  return VIRAREZ_SUCCESS;
}

}  // extern "C"
