#include "continuation.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tarv::vt {
namespace {

bool same_utf8(const Utf8Decoder& a, const Utf8Decoder& b) {
  return a.codepoint == b.codepoint && a.needed == b.needed && a.lower == b.lower &&
         a.upper == b.upper;
}

bool commits(ActionKind kind) {
  switch (kind) {
    case ActionKind::None:
    case ActionKind::DcsHook:
    case ActionKind::DcsPut:
    case ActionKind::ApcStart:
    case ActionKind::ApcPut: return false;
    default: return true;
  }
}

}  // namespace

ByteClass BoundaryScanner::next(std::uint8_t byte) {
  const ParserState state_before = parser_.state();
  const Utf8Decoder utf8_before = parser_.utf8();
  bool committed = false;
  for (;;) {
    const Action a = parser_.advance(byte);
    committed |= commits(a.kind);
    if (!a.reprocess) break;
  }
  if (!committed) return ByteClass::Pending;
  const bool unchanged = parser_.state() == state_before && same_utf8(parser_.utf8(), utf8_before);
  const bool pending = parser_.state() != ParserState::Ground || parser_.utf8().partial();
  return unchanged && pending ? ByteClass::Interleaved : ByteClass::Commits;
}

std::optional<std::size_t> find_vt_replay_start(std::span<const std::uint8_t> bytes) {
  const void* base = bytes.data();
  if (bytes.empty()) return std::nullopt;
  const void* hit = memrchr(base, 0x1B, bytes.size());
  if (!hit) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
}

std::expected<void, SnapshotError> validate_continuation(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  BoundaryScanner scanner;
  bool any_commit = false;
  for (std::uint8_t b : bytes) any_commit |= scanner.next(b) != ByteClass::Pending;
  const Parser& p = scanner.parser();
  if (p.state() == ParserState::Ground) {
    if (!p.utf8().partial()) return std::unexpected(SnapshotError::NoPendingState);
    // The leading bytes of one character: its lead byte first, within the last three.
    std::optional<std::size_t> lead;
    for (std::size_t i = bytes.size(), seen = 0; i-- > 0 && seen < 3; ++seen) {
      if (bytes[i] >= 0xC0) {
        lead = i;
        break;
      }
    }
    if (!lead || *lead != 0) return std::unexpected(SnapshotError::NonCanonicalContinuation);
  } else {
    const auto start = find_vt_replay_start(bytes);
    if (!start || *start != 0) return std::unexpected(SnapshotError::NonCanonicalContinuation);
  }
  if (any_commit) return std::unexpected(SnapshotError::ReplayWouldCommit);
  return {};
}

namespace {

// A few bytes that bring a fresh parser into a state that consumes the rest
// of a sequence in `parser`'s state and ends where it ends, with nothing
// done at its end: an OSC without a command number, an ignored DCS or CSI
// (an intermediate followed by a parameter byte), a PM string for SOS, PM
// and APC alike (all three end only at ST, CAN or SUB).
std::optional<std::string_view> swallowing_form(const Parser& parser) {
  switch (parser.state()) {
    case ParserState::OscString: return "\x1b];";
    case ParserState::DcsEntry:
    case ParserState::DcsParam:
    case ParserState::DcsIntermediate:
    case ParserState::DcsPassthrough:
    case ParserState::DcsIgnore: return "\x1bP!0";
    case ParserState::CsiEntry:
    case ParserState::CsiParam:
    case ParserState::CsiIntermediate:
    case ParserState::CsiIgnore: return "\x1b[!0";
    case ParserState::SosPmApcString: return "\x1b^";
    default: return std::nullopt;
  }
}

}  // namespace

void ContinuationTracker::set_limit(std::uint64_t limit, const Parser& parser) {
  swallowing_ = false;
  if (limit == 0) {
    limit_ = 0;
    std::string{}.swap(bytes_);
    unavailable_ = false;
    return;
  }
  if (limit_ == 0) {
    limit_ = limit;
    bytes_.clear();
    try {
      bytes_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 4096) * 3 / 2 + 128));
    } catch (const std::bad_alloc&) {
    }
    unavailable_ = !parser.idle();
    return;
  }
  limit_ = limit;
  if (bytes_.size() > limit_) lose();
}

void ContinuationTracker::lose() {
  bytes_.clear();
  unavailable_ = true;
  swallowing_ = false;
}

void ContinuationTracker::overflow(const Parser& parser) {
  const auto form = swallowing_form(parser);
  if (!form || form->size() > limit_) {
    lose();
    return;
  }
  try {
    bytes_.assign(*form);
    unavailable_ = false;
    swallowing_ = true;
  } catch (const std::bad_alloc&) {
    lose();
  }
}

void ContinuationTracker::store_from(const Parser& parser, std::span<const std::uint8_t> bytes) {
  bytes_.clear();
  swallowing_ = false;
  if (bytes.size() > limit_) {
    overflow(parser);
    return;
  }
  try {
    bytes_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    unavailable_ = false;
  } catch (const std::bad_alloc&) {
    lose();
  }
}

void ContinuationTracker::track(const Parser& parser, std::span<const std::uint8_t> chunk) {
  if (!enabled()) return;
  std::optional<std::size_t> boundary;
  if (parser.state() == ParserState::Ground) {
    if (!parser.utf8().partial()) {
      bytes_.clear();
      unavailable_ = false;
      swallowing_ = false;
      return;
    }
    for (std::size_t i = chunk.size(), seen = 0; i-- > 0 && seen < 3; ++seen) {
      if (chunk[i] >= 0xC0) {
        boundary = i;
        break;
      }
    }
  } else {
    boundary = find_vt_replay_start(chunk);
  }
  if (boundary) {
    store_from(parser, chunk.subspan(*boundary));
    return;
  }
  if (unavailable_ || swallowing_) return;
  if (chunk.size() > limit_ - bytes_.size()) {
    overflow(parser);
    return;
  }
  try {
    bytes_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  } catch (const std::bad_alloc&) {
    lose();
  }
}

std::expected<std::string, SnapshotError> ContinuationTracker::write() const {
  if (!enabled()) return std::unexpected(SnapshotError::ContinuationDisabled);
  if (unavailable_) return std::unexpected(SnapshotError::ContinuationUnavailable);
  std::string out;
  try {
    out.reserve(bytes_.size());
    BoundaryScanner scanner;
    for (char c : bytes_) {
      const auto b = static_cast<std::uint8_t>(c);
      if (scanner.next(b) != ByteClass::Interleaved) out.push_back(c);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(SnapshotError::OutOfMemory);
  }
  return out;
}

}  // namespace tarv::vt
