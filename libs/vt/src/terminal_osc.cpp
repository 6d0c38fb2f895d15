// OSC sequences: title, working directory, hyperlinks, palette and dynamic
// colours, pointer shape, clipboard and shell prompt marks. Numbers the
// terminal does not handle go to the host's OSC hook.

#include <charconv>

#include "tarv/vt/terminal.hpp"

#include "program_status.hpp"

namespace tarv::vt {
namespace {

std::string_view terminator_text(std::uint8_t terminator) {
  return terminator == 0x07 ? std::string_view("\x07") : std::string_view("\x1b\\");
}

// Splits "a;b;c" one piece at a time.
std::string_view next_field(std::string_view& rest, char sep = ';') {
  const auto at = rest.find(sep);
  std::string_view field = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
  return field;
}

std::optional<unsigned> number_of(std::string_view text) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64; padding and line breaks are tolerated, anything else
// makes the payload invalid.
std::optional<std::string> base64_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=' || c == '\r' || c == '\n') continue;
    const int v = base64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

void Terminal::osc_dispatch(std::uint8_t terminator) {
  if (parser_.osc_overflowed()) return;  // cut short: acting on a prefix would be wrong
  std::string_view data = parser_.osc();
  const auto semi = data.find(';');
  const auto number = number_of(data.substr(0, semi));
  if (!number) return;
  const std::string_view payload =
      semi == std::string_view::npos ? std::string_view{} : data.substr(semi + 1);
  switch (*number) {
    case 0:
    case 2: osc_title(payload); break;
    case 1: break;  // icon name: not shown anywhere
    case 4: osc_palette(payload, terminator); break;
    case 7:
      pwd_ = std::string(payload);
      if (callbacks_.pwd_changed) callbacks_.pwd_changed();
      break;
    case 8: osc_hyperlink(payload); break;
    case 10:
    case 11:
    case 12: osc_dynamic(*number, payload, terminator); break;
    case 22: osc_pointer_shape(payload); break;
    case 52: osc_clipboard(payload); break;
    case 104: osc_palette_reset(payload); break;
    case 110:
    case 111:
    case 112: osc_dynamic_reset(*number); break;
    case 133: osc_semantic_prompt(payload); break;
    case 7501:
      // Parsed (and a refusal logged) whether or not anyone takes reports.
      osc_program_status(payload, terminator);
      if (callbacks_.program_status) break;
      [[fallthrough]];
    default:
      if (callbacks_.osc) callbacks_.osc(*number, payload, terminator);
      break;
  }
}

void Terminal::osc_title(std::string_view payload) {
  title_ = std::string(payload);
  if (callbacks_.title_changed) callbacks_.title_changed();
}

void Terminal::osc_hyperlink(std::string_view payload) {
  const auto semi = payload.find(';');
  if (semi == std::string_view::npos) return;
  std::string_view params = payload.substr(0, semi);
  const std::string_view uri = payload.substr(semi + 1);
  if (uri.empty()) {
    screen().set_hyperlink(std::nullopt);
    return;
  }
  Hyperlink link;
  link.uri = std::string(uri);
  while (!params.empty()) {
    const auto field = next_field(params, ':');
    if (field.starts_with("id=") && field.size() > 3) {
      link.explicit_id = true;
      link.id = std::string(field.substr(3));
    }
  }
  screen().set_hyperlink(std::move(link));
}

void Terminal::osc_palette(std::string_view payload, std::uint8_t terminator) {
  while (!payload.empty()) {
    const auto index = number_of(next_field(payload));
    const auto spec = next_field(payload);
    if (!index || *index > 255) continue;
    const auto i = static_cast<std::uint8_t>(*index);
    if (spec == "?") {
      reply("\x1b]4;" + std::to_string(i) + ";" + format_color_spec(palette_[i]) +
            std::string(terminator_text(terminator)));
    } else if (auto rgb = parse_color_spec(spec)) {
      palette_.set(i, *rgb);
      screen().mark_all_dirty();
    }
  }
}

void Terminal::osc_palette_reset(std::string_view payload) {
  if (payload.empty()) {
    palette_.reset_all();
  } else {
    while (!payload.empty()) {
      const auto index = number_of(next_field(payload));
      if (index && *index <= 255) palette_.reset(static_cast<std::uint8_t>(*index));
    }
  }
  screen().mark_all_dirty();
}

void Terminal::osc_dynamic(std::uint32_t first, std::string_view payload, std::uint8_t terminator) {
  // "OSC 10;fg;bg;cursor" sets consecutive colours in one sequence.
  for (std::uint32_t number = first; number <= 12 && !payload.empty(); ++number) {
    const auto spec = next_field(payload);
    DynamicColor& color = number == 10 ? foreground_ : number == 11 ? background_ : cursor_color_;
    if (spec == "?") {
      if (auto current = color.current()) {
        reply("\x1b]" + std::to_string(number) + ";" + format_color_spec(*current) +
              std::string(terminator_text(terminator)));
      }
    } else if (auto rgb = parse_color_spec(spec)) {
      color.override_value = *rgb;
      screen().mark_all_dirty();
    }
  }
}

void Terminal::osc_dynamic_reset(std::uint32_t number) {
  DynamicColor& color = number == 110 ? foreground_ : number == 111 ? background_ : cursor_color_;
  color.override_value.reset();
  screen().mark_all_dirty();
}

void Terminal::osc_pointer_shape(std::string_view payload) {
  if (auto shape = mouse_shape_from_name(payload)) mouse_shape_ = *shape;
}

void Terminal::osc_clipboard(std::string_view payload) {
  const auto semi = payload.find(';');
  if (semi == std::string_view::npos || !callbacks_.clipboard_write) return;
  const std::string_view selector = payload.substr(0, semi);
  const std::string_view data = payload.substr(semi + 1);
  // Reading the clipboard back is never answered: any program could read
  // what the user copied elsewhere.
  if (data == "?") return;
  auto decoded = base64_decode(data);
  if (!decoded || decoded->size() > clipboard_budget_) return;
  ClipboardWrite request;
  request.kind = (selector.empty() || selector.find('c') != std::string_view::npos) ? 0 : 1;
  request.data = std::move(*decoded);
  callbacks_.clipboard_write(request);
}

void Terminal::osc_semantic_prompt(std::string_view payload) {
  if (payload.empty()) return;
  const char command = payload[0];
  std::string_view options =
      payload.size() > 1 && payload[1] == ';' ? payload.substr(2) : std::string_view{};
  auto& s = screen();
  auto& c = s.cursor();
  PromptMark mark = PromptMark::Prompt;
  while (!options.empty()) {
    const auto field = next_field(options);
    const auto eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = field.substr(0, eq);
    const auto value = field.substr(eq + 1);
    if (key == "k" && (value == "s" || value == "c")) mark = PromptMark::Continuation;
    if (key == "click_events") {
      set_prompt_click(active_,
                       {PromptClickKind::ClickEvents, static_cast<std::uint8_t>(value == "1")});
    } else if (key == "cl") {
      static constexpr std::string_view kCl[] = {"line", "m", "v", "w"};
      for (std::uint8_t i = 0; i < 4; ++i) {
        if (value == kCl[i]) set_prompt_click(active_, {PromptClickKind::Cl, i});
      }
    } else if (key == "redraw") {
      if (value == "0")
        prompt_redraw_ = PromptRedraw::False;
      else if (value == "1")
        prompt_redraw_ = PromptRedraw::True;
      else if (value == "last")
        prompt_redraw_ = PromptRedraw::Last;
    }
  }
  switch (command) {
    case 'A':  // prompt starts
    case 'N':
    case 'P':
      s.active_row(c.y).row().set_prompt(mark);
      c.semantic = SemanticContent::Prompt;
      c.prompt_input_on_wrap = false;
      break;
    case 'B':  // prompt ends, user input starts
      c.semantic = SemanticContent::Input;
      c.prompt_input_on_wrap = true;
      break;
    case 'C':  // command output starts
    case 'D':  // command finished
      c.semantic = SemanticContent::Output;
      c.prompt_input_on_wrap = false;
      break;
    default: break;
  }
}

void Terminal::osc_program_status(std::string_view payload, std::uint8_t terminator) {
  // An invalid sequence has no effect at all; its only trace is the log.
  const auto command = parse_program_status(payload, terminator);
  if (!command) {
    if (callbacks_.log)
      if (auto warning = program_status_warning(payload, command.error()))
        callbacks_.log(LogLevel::warning, "osc_program_status", *warning);
    return;
  }
  if (!callbacks_.program_status) return;
  if (command->probe) {
    if (callbacks_.write_pty) reply(program_status_probe_answer(command->answer_with_bel));
    return;
  }
  callbacks_.program_status(command->payload, command->state);
}

}  // namespace tarv::vt
