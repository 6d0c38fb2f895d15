#include "tarv/terminal/rebuild.hpp"

#include <cstdio>
#include <limits>
#include <optional>

#include "tarv/protocol/stream_payloads.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::terminal {

namespace {

constexpr std::string_view over_budget = "VT rebuild exceeds the bounded attach budget";

std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}
std::unexpected<Error> fail_code(std::string_view what, int code) {
  return fail(std::string(what) + std::to_string(code));
}

// The screen's own sequences that must not reach a viewer inside a paint:
// synchronized output would hold the viewer's screen, and entering an
// alternate screen would clear what was just painted.
constexpr std::string_view filtered[] = {"\x1b[?2026h", "\x1b[?1047h", "\x1b[?1049h", "\x1b[?47h"};

void append_filtered(Bytes& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t esc = text.find('\x1b', at);
    if (esc == std::string_view::npos) break;
    bool dropped = false;
    for (auto f : filtered) {
      if (text.substr(esc, f.size()) == f) {
        out.append(text.substr(at, esc - at));
        at = esc + f.size();
        dropped = true;
        break;
      }
    }
    if (!dropped) {
      out.append(text.substr(at, esc + 1 - at));
      at = esc + 1;
    }
  }
  out.append(text.substr(std::min(at, text.size())));
}

Result<Bytes> continuation(Terminal& t) {
  uint8_t* out = nullptr;
  size_t len = 0;
  if (virarez_terminal_continuation_alloc(t.handle(), nullptr, &out, &len) != 0)
    return fail("VT parser continuation unavailable; cannot create a faithful rebuild");
  Bytes bytes(reinterpret_cast<const char*>(out), len);
  virarez_free(nullptr, out, len);
  return bytes;
}

std::optional<VirarezRgb> colour(Terminal& t, int key) {
  VirarezRgb c{};
  if (virarez_terminal_get(t.handle(), key, &c) != 0) return std::nullopt;
  return c;
}

// OSC 10 and 11 for colours the program chose over the configured defaults.
Bytes colour_overrides(Terminal& t) {
  Bytes out;
  const struct {
    int current, fallback, osc;
  } colours[] = {
      {VIRAREZ_KEY_COLOR_FOREGROUND, VIRAREZ_KEY_COLOR_FOREGROUND_DEFAULT, 10},
      {VIRAREZ_KEY_COLOR_BACKGROUND, VIRAREZ_KEY_COLOR_BACKGROUND_DEFAULT, 11},
  };
  for (const auto& c : colours) {
    const auto now = colour(t, c.current);
    if (!now) continue;
    const auto fallback = colour(t, c.fallback);
    if (fallback && fallback->r == now->r && fallback->g == now->g && fallback->b == now->b)
      continue;
    char text[40];
    std::snprintf(text, sizeof text, "\x1b]%d;rgb:%02x/%02x/%02x\x1b\\", c.osc, now->r, now->g,
                  now->b);
    out += text;
  }
  return out;
}

struct Size {
  std::uint16_t cols = 0, rows = 0;
};

Result<Size> size_of(Terminal& t) {
  Size s;
  if (int rc = virarez_terminal_get(t.handle(), VIRAREZ_KEY_COLS, &s.cols); rc != 0)
    return fail_code("VT size query failed: ", rc);
  if (int rc = virarez_terminal_get(t.handle(), VIRAREZ_KEY_ROWS, &s.rows); rc != 0)
    return fail_code("VT size query failed: ", rc);
  return s;
}

Result<bool> on_alternate(Terminal& t) {
  std::uint8_t screen = 0;
  if (int rc = virarez_terminal_get(t.handle(), VIRAREZ_KEY_ACTIVE_SCREEN, &screen); rc != 0)
    return fail_code("VT screen query failed: ", rc);
  return screen == 1;
}

// The newest `history` scrollback rows, pushed into the viewer's
// scrollback and the screen cleared behind them.
Result<Bytes> history_paint(Terminal& t, std::uint32_t history, const Size& size) {
  auto total = t.history_rows();
  if (!total) return std::unexpected(total.error());
  if (history == 0 || *total == 0) return Bytes();
  const std::uint32_t first = *total - std::min(history, *total);
  auto range = t.selection(Terminal::Rows::history, first,
                           static_cast<std::uint16_t>(size.cols - 1), *total - 1);
  if (!range) return std::unexpected(range.error());
  auto rows = t.format(Terminal::Emit::vt, *range, false);
  if (!rows) return rows;
  Bytes out = std::move(*rows);
  out += "\x1b[0m\r";
  out.append(size.rows, '\n');
  out += "\x1b[H\x1b[2J";
  return out;
}

Result<Bytes> paint(Terminal& t, std::uint32_t history, Terminal* primary, bool copy_allowed) {
  auto size = size_of(t);
  if (!size) return std::unexpected(size.error());
  auto alternate = on_alternate(t);
  if (!alternate) return std::unexpected(alternate.error());
  Bytes out;
  if (*alternate) {
    std::optional<Terminal> own;
    if (!primary) {
      // A copy is made once per rebuild by the caller; this one serves a
      // paint asked for on its own. A copy never shows its alternate screen.
      if (!copy_allowed) return fail("VT screen query failed: -2");
      auto copy = primary_copy(t);
      if (!copy) return std::unexpected(copy.error());
      own.emplace(std::move(*copy));
      primary = &*own;
    }
    auto under = paint(*primary, history, nullptr, false);
    if (!under) return under;
    out = std::move(*under);
    out += "\x1b[?1049h\x1b[!p";
  } else {
    out.assign(repaint_reset_prefix);
    auto rows = history_paint(t, history, *size);
    if (!rows) return rows;
    out += *rows;
  }
  auto screen = t.selection(Terminal::Rows::active, 0, static_cast<std::uint16_t>(size->cols - 1),
                            static_cast<std::uint32_t>(size->rows - 1));
  if (!screen) return std::unexpected(screen.error());
  auto text = t.format(Terminal::Emit::vt, *screen, true);
  if (!text) return text;
  append_filtered(out, *text);
  if (t.win32_input()) out += "\x1b[?9001h";
  return out;
}

}  // namespace

Result<Terminal> primary_copy(const Terminal& terminal) {
  auto envelope = terminal.snapshot();
  if (!envelope) return std::unexpected(envelope.error());
  auto copy = Terminal::restore(*envelope);
  if (!copy) return copy;
  if (auto shown = copy->write("\x18\x1b[?1049l"); !shown) return std::unexpected(shown.error());
  return copy;
}

Result<Bytes> paint_with_primary(Terminal& terminal, std::uint32_t history, Terminal* primary) {
  return paint(terminal, history, primary, true);
}

Result<Bytes> rebuild_within(Terminal& terminal, std::uint64_t budget) {
  const Bytes overrides = colour_overrides(terminal);
  auto pending = continuation(terminal);
  if (!pending) return pending;
  if (overrides.size() + pending->size() > budget) return fail(std::string(over_budget));
  const std::uint64_t room = budget - overrides.size() - pending->size();

  auto alternate = on_alternate(terminal);
  if (!alternate) return std::unexpected(alternate.error());
  std::optional<Terminal> copy;
  if (*alternate) {
    auto made = primary_copy(terminal);
    if (!made) return std::unexpected(made.error());
    copy.emplace(std::move(*made));
  }
  Terminal* primary = copy ? &*copy : nullptr;

  auto best = paint(terminal, std::numeric_limits<std::uint32_t>::max(), primary, true);
  if (!best) return best;
  if (best->size() > room) {
    auto history = (copy ? *copy : terminal).history_rows();
    if (!history) return std::unexpected(history.error());
    best = paint(terminal, 0, primary, true);
    if (!best) return best;
    if (best->size() > room) return fail(std::string(over_budget));
    // The most history that fits: each probe paints once.
    std::int64_t low = 1, high = static_cast<std::int64_t>(*history) - 1;
    while (low <= high) {
      const std::int64_t mid = low + (high - low) / 2;
      auto probe = paint(terminal, static_cast<std::uint32_t>(mid), primary, true);
      if (!probe) return probe;
      if (probe->size() > room) {
        high = mid - 1;
      } else {
        best = std::move(probe);
        low = mid + 1;
      }
    }
  }
  return overrides + *best + *pending;
}

Result<Rebuild> rebuild_stream(Terminal& terminal) {
  Rebuild r;
  auto add_data = [&r](std::string_view bytes) {
    auto data = protocol::data_frames(
        1, protocol::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    for (auto& f : data) r.frames.push_back(std::move(f));
  };
  if (!terminal.has_images()) {
    auto size = size_of(terminal);
    if (!size) return std::unexpected(size.error());
    r.cols = size->cols;
    r.rows = size->rows;
    r.frames.push_back(protocol::display_facts_frame(1, terminal.facts()));
    auto repaint = rebuild_within(terminal, rebuild_budget);
    if (!repaint) return std::unexpected(repaint.error());
    add_data(*repaint);
    return r;
  }

  // Images are drawn again by replaying the output that drew them over a
  // repaint of the baseline.
  if (terminal.journal_broken()) return fail("image recovery journal exceeds budget");
  if (terminal.journal_paused()) return fail("image recovery journal paused");
  auto base = Terminal::restore_binary(terminal.baseline());
  if (!base) return std::unexpected(base.error());
  if (auto applied = base->restore_display_metrics(terminal.baseline_facts()); !applied)
    return std::unexpected(applied.error());
  auto size = size_of(*base);
  if (!size) return std::unexpected(size.error());
  r.cols = size->cols;
  r.rows = size->rows;
  std::uint64_t replayed = 8;
  if (!terminal.journal().for_each([&](std::uint8_t kind, std::string_view payload) {
        if (kind == protocol::frame_kind::data) replayed += payload.size();
        return true;
      }))
    return fail("image recovery journal unreadable");
  const std::uint64_t budget = replayed < rebuild_budget ? rebuild_budget - replayed : 0;
  r.frames.push_back(protocol::display_facts_frame(1, terminal.baseline_facts()));
  auto repaint = rebuild_within(*base, budget);
  if (!repaint) return std::unexpected(repaint.error());
  add_data(*repaint);
  if (!terminal.journal().for_each([&](std::uint8_t kind, std::string_view payload) {
        r.frames.push_back(
            protocol::Frame{1, kind, protocol::Bytes(payload.begin(), payload.end())});
        return true;
      }))
    return fail("image recovery journal unreadable");
  add_data("\x1b[?2026l");
  return r;
}

}  // namespace tarv::terminal
