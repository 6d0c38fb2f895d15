#include "tarv/vt/parser.h"

#include <algorithm>

namespace tarv::vt {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kBel = 0x07;

constexpr bool is_c0(std::uint8_t b) { return b < 0x20; }
constexpr bool is_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool is_param(std::uint8_t b) { return b >= 0x30 && b <= 0x3B; }
constexpr bool is_private_marker(std::uint8_t b) { return b >= 0x3C && b <= 0x3F; }

Action execute(std::uint8_t b) { return {ActionKind::Execute, false, b}; }

}  // namespace

void Parser::reset() {
  const auto limit = osc_limit_;
  *this = Parser{};
  osc_limit_ = limit;
}

void Parser::clear_sequence() {
  params_ = Params{};
  param_overflow_ = false;
  intermediate_count_ = 0;
}

void Parser::collect(std::uint8_t byte) {
  // A fifth intermediate is dropped: no known sequence uses more than two.
  if (intermediate_count_ < kMaxIntermediates) intermediates_[intermediate_count_++] = byte;
}

void Parser::param(std::uint8_t byte) {
  if (byte == ';' || byte == ':') {
    if (params_.count == 0) params_.count = 1;  // an empty leading parameter
    if (params_.count >= Params::kMax) {
      param_overflow_ = true;
      return;
    }
    if (byte == ':') params_.sub_mask |= 1u << params_.count;
    params_.values[params_.count++] = 0;
    return;
  }
  if (param_overflow_) return;
  if (params_.count == 0) params_.count = 1;
  auto& v = params_.values[params_.count - 1];
  const std::uint32_t next = std::uint32_t{v} * 10 + (byte - '0');
  v = next > Params::kMaxValue ? Params::kMaxValue : static_cast<std::uint16_t>(next);
}

Action Parser::enter(ParserState next, Action action) {
  state_ = next;
  return action;
}

Action Parser::advance(std::uint8_t byte) {
  if (state_ == ParserState::Ground) return ground(byte);

  // Transitions that apply in every state but ground.
  if (byte == kCan || byte == kSub) {
    const auto from = state_;
    state_ = ParserState::Ground;
    if (from == ParserState::DcsPassthrough) return {ActionKind::DcsUnhook, false, 1};
    if (from == ParserState::SosPmApcString && string_kind_ == 0x5F) {
      return {ActionKind::ApcEnd, false, 1};
    }
    if (from == ParserState::OscString) osc_.clear();
    return execute(byte);
  }
  if (byte == kEsc) {
    // ESC ends a string (it is the first half of ST) and abandons any other
    // unfinished sequence.
    const auto from = state_;
    state_ = ParserState::Escape;
    clear_sequence();
    if (from == ParserState::OscString) return {ActionKind::OscDispatch, false, kEsc};
    if (from == ParserState::DcsPassthrough) return {ActionKind::DcsUnhook, false, 0};
    if (from == ParserState::SosPmApcString && string_kind_ == 0x5F) {
      return {ActionKind::ApcEnd, false, 0};
    }
    return {};
  }

  switch (state_) {
    case ParserState::Escape:
    case ParserState::EscapeIntermediate:
      return escape(byte);
    case ParserState::CsiEntry:
    case ParserState::CsiParam:
    case ParserState::CsiIntermediate:
    case ParserState::CsiIgnore:
      return csi(byte);
    case ParserState::DcsEntry:
    case ParserState::DcsParam:
    case ParserState::DcsIntermediate:
    case ParserState::DcsPassthrough:
    case ParserState::DcsIgnore:
      return dcs(byte);
    case ParserState::OscString:
    case ParserState::SosPmApcString:
      return string_byte(byte);
    case ParserState::Ground:
      break;
  }
  return {};
}

std::size_t Parser::scan_params(std::span<const std::uint8_t> bytes, std::size_t i) {
  // The same result as param() byte by byte, with the value being read
  // kept in a register: parameters are most of an SGR-heavy stream.
  std::uint32_t value = 0;
  std::uint32_t sub_mask = 0;
  std::uint8_t count = 1;
  bool overflow = false;
  for (; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    const unsigned digit = b - unsigned{'0'};
    if (digit <= 9) {
      if (!overflow) value = std::min<std::uint32_t>(value * 10 + digit, Params::kMaxValue);
      continue;
    }
    if (b != ';' && b != ':') break;
    if (overflow) continue;
    params_.values[count - 1] = static_cast<std::uint16_t>(value);
    if (count >= Params::kMax) {
      overflow = true;
      continue;
    }
    value = 0;
    if (b == ':') sub_mask |= 1u << count;
    ++count;
  }
  if (!overflow) params_.values[count - 1] = static_cast<std::uint16_t>(value);
  params_.count = count;
  params_.sub_mask = sub_mask;
  param_overflow_ = overflow;
  return i;
}

std::size_t Parser::complete_csi(std::span<const std::uint8_t> bytes) {
  if (!idle() || bytes.size() < 3 || bytes[0] != kEsc || bytes[1] != '[') return 0;
  clear_sequence();
  std::size_t i = 2;
  if (is_private_marker(bytes[i])) collect(bytes[i++]);
  if (i < bytes.size() && is_param(bytes[i])) i = scan_params(bytes, i);
  for (; i < bytes.size() && is_intermediate(bytes[i]); ++i) collect(bytes[i]);
  if (i < bytes.size() && is_final(bytes[i])) return i + 1;
  // Cut off, or something the state machine must judge (C0 inside, a
  // marker in the wrong place): leave it to advance().
  clear_sequence();
  return 0;
}

Action Parser::ground(std::uint8_t byte) {
  switch (utf8_.feed(byte)) {
    case Utf8Decoder::Result::Pending:
      return {};
    case Utf8Decoder::Result::Invalid:
      return {ActionKind::Print, false, kReplacementChar};
    case Utf8Decoder::Result::Interrupted:
      return {ActionKind::Print, true, kReplacementChar};
    case Utf8Decoder::Result::Done:
      break;
  }
  const char32_t cp = utf8_.codepoint;
  if (cp == kEsc) {
    state_ = ParserState::Escape;
    clear_sequence();
    return {};
  }
  if (cp < 0x20) return execute(static_cast<std::uint8_t>(cp));
  if (cp == 0x7F) return {};  // DEL is a no-op
  return {ActionKind::Print, false, static_cast<std::uint32_t>(cp)};
}

Action Parser::escape(std::uint8_t byte) {
  if (is_c0(byte)) return execute(byte);
  if (byte >= 0x80 || byte == 0x7F) return {};
  if (is_intermediate(byte)) {
    collect(byte);
    return enter(ParserState::EscapeIntermediate);
  }
  if (state_ == ParserState::Escape) {
    switch (byte) {
      case '[':
        return enter(ParserState::CsiEntry);
      case ']':
        osc_.clear();
        osc_overflow_ = false;
        return enter(ParserState::OscString);
      case 'P':
        return enter(ParserState::DcsEntry);
      case 'X':
      case '^':
      case '_':
        string_kind_ = byte;
        state_ = ParserState::SosPmApcString;
        if (byte == '_') return {ActionKind::ApcStart, false, 0};
        return {};
      default:
        break;
    }
  }
  return enter(ParserState::Ground, {ActionKind::EscDispatch, false, byte});
}

Action Parser::csi(std::uint8_t byte) {
  if (is_c0(byte)) return execute(byte);
  if (byte >= 0x80 || byte == 0x7F) return {};
  if (state_ == ParserState::CsiIgnore) {
    if (is_final(byte)) state_ = ParserState::Ground;
    return {};
  }
  if (is_final(byte)) return enter(ParserState::Ground, {ActionKind::CsiDispatch, false, byte});
  if (is_intermediate(byte)) {
    collect(byte);
    return enter(ParserState::CsiIntermediate);
  }
  if (state_ == ParserState::CsiIntermediate) return enter(ParserState::CsiIgnore);
  if (is_private_marker(byte)) {
    if (state_ != ParserState::CsiEntry) return enter(ParserState::CsiIgnore);
    collect(byte);
    return enter(ParserState::CsiParam);
  }
  param(byte);  // 0x30-0x3B
  return enter(ParserState::CsiParam);
}

Action Parser::dcs(std::uint8_t byte) {
  if (state_ == ParserState::DcsPassthrough) {
    if (byte == 0x7F) return {};
    return {ActionKind::DcsPut, false, byte};
  }
  if (state_ == ParserState::DcsIgnore || is_c0(byte) || byte >= 0x7F) return {};
  if (is_final(byte)) {
    return enter(ParserState::DcsPassthrough, {ActionKind::DcsHook, false, byte});
  }
  if (is_intermediate(byte)) {
    collect(byte);
    return enter(ParserState::DcsIntermediate);
  }
  if (state_ == ParserState::DcsIntermediate) return enter(ParserState::DcsIgnore);
  if (is_private_marker(byte)) {
    if (state_ != ParserState::DcsEntry) return enter(ParserState::DcsIgnore);
    collect(byte);
    return enter(ParserState::DcsParam);
  }
  param(byte);
  return enter(ParserState::DcsParam);
}

Action Parser::string_byte(std::uint8_t byte) {
  if (state_ == ParserState::OscString) {
    if (byte == kBel) return enter(ParserState::Ground, {ActionKind::OscDispatch, false, kBel});
    if (is_c0(byte)) return {};
    if (osc_.size() < osc_limit_) {
      osc_.push_back(static_cast<char>(byte));
    } else {
      osc_overflow_ = true;
    }
    return {};
  }
  if (string_kind_ == 0x5F) return {ActionKind::ApcPut, false, byte};
  return {};
}

}  // namespace tarv::vt
