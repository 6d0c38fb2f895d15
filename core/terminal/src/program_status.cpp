#include "tarv/terminal/program_status.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tarv/domain/context_summary.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::terminal {

namespace {

constexpr std::uint8_t ESC = 0x1B, BEL = 0x07, CAN = 0x18, SUB = 0x1A;

// The first ESC in [at, end), or end. Escapes come every few bytes in
// coloured output, so a block is searched in line rather than by a call.
const std::uint8_t* next_escape(const std::uint8_t* at, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(static_cast<char>(ESC));
  for (; end - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if (const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, esc))))
      return at + std::countr_zero(hits);
  }
#endif
  const void* hit = std::memchr(at, ESC, static_cast<std::size_t>(end - at));
  return hit ? static_cast<const std::uint8_t*>(hit) : end;
}

// The first ESC in [at, end) this scanner must look at: every one but
// those that begin a CSI sequence whose first byte is neither '?' nor ESC
// (colours, cursor moves), or end. Coloured output has several of those in
// every sixteen bytes, so a block is judged at once: each ESC with the two
// bytes after it.
const std::uint8_t* next_stop(const std::uint8_t* at, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(static_cast<char>(ESC));
  const __m128i csi = _mm_set1_epi8('[');
  const __m128i query = _mm_set1_epi8('?');
  for (; end - at >= 18; at += 16) {
    const auto load = [](const std::uint8_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i b0 = load(at), b1 = load(at + 1), b2 = load(at + 2);
    const __m128i passed = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpeq_epi8(b2, query), _mm_cmpeq_epi8(b2, esc)), _mm_cmpeq_epi8(b1, csi));
    const __m128i stops = _mm_andnot_si128(passed, _mm_cmpeq_epi8(b0, esc));
    if (const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(stops)))
      return at + std::countr_zero(hits);
  }
#endif
  for (;;) {
    const std::uint8_t* next = next_escape(at, end);
    if (next == end) return end;
    if (end - next >= 3 && next[1] == '[' && next[2] != '?' && next[2] != ESC) {
      at = next + 3;
      continue;
    }
    return next;
  }
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool value_char(char c) {
  return alnum(c) || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || c == '=' ||
         c == '_';
}

bool name_segment(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!alnum(c) && c != '+' && c != '-' && c != '.' && c != '_') return false;
  return true;
}

bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  int segments = 0;
  std::size_t start = 0;
  while (true) {
    const auto slash = id.find('/', start);
    const auto seg =
        id.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!name_segment(seg) || ++segments > 8) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The code points U+0000..U+001F and U+007F..U+009F.
bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
  }
  return false;
}

std::optional<std::string> decode_message(std::string_view encoded) {
  if (encoded.size() > 2732 || encoded.size() % 4 == 1) return std::nullopt;
  std::size_t pad = 0;
  while (pad < encoded.size() && encoded[encoded.size() - 1 - pad] == '=') ++pad;
  if (pad > 2) return std::nullopt;
  const auto body = encoded.substr(0, encoded.size() - pad);
  if (pad > 0 && encoded.size() % 4 != 0) return std::nullopt;
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : body) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (out.size() > 2048 || !text::is_valid_utf8(out) || has_control(out)) return std::nullopt;
  return tarv::domain::context_summary(out);
}

std::optional<std::uint8_t> state_code(std::string_view v) {
  static constexpr std::array<std::string_view, 6> names = {"idle",    "working", "done",
                                                            "blocked", "error",   "clear"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (v == names[i]) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

std::uint8_t kind_code(std::string_view v) {
  if (v == "permission") return 0;
  if (v == "question") return 1;
  if (v == "auth") return 2;
  return 3;
}

std::optional<Signal> parse_report(std::string_view rest) {
  if (trim(rest) == "?") return Signal{SignalKind::probe, {}};
  if (!text::is_valid_utf8(rest)) return std::nullopt;
  std::optional<std::string_view> state, kind, id, app, msg;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const auto colon = std::min(rest.find(':', start), rest.size());
    const auto field = rest.substr(start, colon - start);
    start = colon + 1;
    const auto eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = trim(field.substr(0, eq));
    const auto value = trim(field.substr(eq + 1));
    if (key.empty() || key.size() > 16) continue;
    bool ok = true;
    for (char c : key) ok = ok && c >= 'a' && c <= 'z';
    for (char c : value) ok = ok && value_char(c);
    if (!ok) continue;
    if (key == "state")
      state = value;
    else if (key == "kind")
      kind = value;
    else if (key == "id")
      id = value;
    else if (key == "app")
      app = value;
    else if (key == "msg")
      msg = value;
  }
  if (!state) return std::nullopt;
  const auto code = state_code(*state);
  if (!code) return std::nullopt;
  if (id && !valid_id(*id)) return std::nullopt;
  if (app && !name_segment(*app)) return std::nullopt;
  Signal s{SignalKind::report, {}};
  s.report.state = *code;
  s.report.kind = (*code == 3 && kind) ? kind_code(*kind) : 3;
  if (id) s.report.id = std::string(*id);
  if (app) s.report.app = std::string(*app);
  if (msg) s.report.message = decode_message(*msg);
  return s;
}

}  // namespace

std::optional<Signal> parse_status_body(std::string_view body) {
  if (body.size() < 5) return std::nullopt;
  if (body.starts_with("7501;")) return parse_report(body.substr(5));
  if (body == "133;A" || body.starts_with("133;A;")) return Signal{SignalKind::prompt_start, {}};
  return std::nullopt;
}

void Scanner::finish(std::vector<Signal>& out) {
  state_ = ground;
  std::string body = std::move(buffer_);
  buffer_.clear();
  if (auto s = parse_status_body(body)) out.push_back(std::move(*s));
}

void Scanner::append(std::uint8_t byte) {
  buffer_.push_back(static_cast<char>(byte));
  static constexpr std::string_view status = "7501;", prompt = "133;A";
  const auto n = std::min<std::size_t>(buffer_.size(), 5);
  const std::string_view head(buffer_.data(), n);
  if (buffer_.size() > max_status_body ||
      (head != status.substr(0, n) && head != prompt.substr(0, n))) {
    buffer_.clear();
    state_ = ignored;
  }
}

void Scanner::after_escape(std::uint8_t byte, std::vector<Signal>& out) {
  if (byte == ']') {
    buffer_.clear();
    state_ = candidate;
  } else if (byte == '[') {
    mode_at_ = 0;
    state_ = mode_switch;
  } else if (byte == 'c') {
    out.push_back(Signal{SignalKind::reset, {}});
    state_ = ground;
  } else if (byte == ESC) {
    state_ = escape;
  } else {
    state_ = ground;
  }
}

ScanResult Scanner::scan_to_probe(std::span<const std::uint8_t> bytes, std::vector<Signal>& out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    const std::size_t before = out.size();
    switch (state_) {
      case ground: {
        // Nothing but an escape matters here: jump to the next one. A CSI
        // sequence that does not start with '?' is over for this scanner
        // at its first byte (colours, cursor moves: most escapes), so it is
        // passed over here rather than through two more states.
        const std::uint8_t* const end = bytes.data() + bytes.size();
        const std::uint8_t* next = next_stop(bytes.data() + i, end);
        if (next == end) return {bytes.size(), false};
        i = static_cast<std::size_t>(next - bytes.data());
        state_ = escape;
        break;
      }
      case mode_switch: {
        static constexpr std::string_view win32_mode = "?9001";
        if (mode_at_ < win32_mode.size() && b == static_cast<std::uint8_t>(win32_mode[mode_at_])) {
          ++mode_at_;
          break;
        }
        if (mode_at_ == win32_mode.size() && (b == 'h' || b == 'l')) win32_switch_ = b == 'h';
        state_ = b == ESC ? escape : ground;
        break;
      }
      case escape: after_escape(b, out); break;
      case candidate:
        if (b == BEL)
          finish(out);
        else if (b == CAN || b == SUB) {
          buffer_.clear();
          state_ = ground;
        } else if (b == ESC)
          state_ = candidate_escape;
        else
          append(b);
        break;
      case ignored:
        if (b == BEL || b == CAN || b == SUB)
          state_ = ground;
        else if (b == ESC)
          state_ = ignored_escape;
        break;
      case candidate_escape:
        if (b == '\\') {
          finish(out);
        } else {
          buffer_.clear();
          after_escape(b, out);
        }
        break;
      case ignored_escape:
        if (b == '\\')
          state_ = ground;
        else
          after_escape(b, out);
        break;
    }
    if (out.size() > before && out.back().kind == SignalKind::probe) return {i + 1, true};
  }
  return {bytes.size(), false};
}

}  // namespace tarv::terminal
