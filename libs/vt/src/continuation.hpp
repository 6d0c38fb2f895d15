#pragma once
// Continuations: the bytes that put a freshly restored terminal's parser
// back into the half-read escape sequence (or UTF-8 character) of the
// terminal it was captured from, without doing anything twice. Tracking
// keeps the bytes since the last boundary after each chunk of output; the
// scanner classifies bytes with a private parser like the terminal's own.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "snapshot_error.hpp"
#include "tarv/vt/parser.hpp"

namespace tarv::vt {

enum class ByteClass : std::uint8_t {
  Pending = 0,      // completed nothing, or only began or extended a DCS/APC string
  Commits = 1,      // completed an action that a replay would repeat
  Interleaved = 2,  // completed an action (a C0 control inside a sequence) that left
                    // the sequence pending as it was
};

class BoundaryScanner {
 public:
  ByteClass next(std::uint8_t byte);
  const Parser& parser() const { return parser_; }

 private:
  Parser parser_;
};

// Index of the last ESC in `bytes`.
std::optional<std::size_t> find_vt_replay_start(std::span<const std::uint8_t> bytes);

// Empty, or a sequence (from its ESC) or the leading bytes of one UTF-8
// character that replays without committing anything.
std::expected<void, SnapshotError> validate_continuation(std::span<const std::uint8_t> bytes);

class ContinuationTracker {
 public:
  bool enabled() const { return limit_ != 0; }
  std::uint64_t limit() const { return limit_; }
  bool unavailable() const { return unavailable_; }
  std::span<const std::uint8_t> tracked() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }

  // 0 turns tracking off. Turning it on while `parser` is not idle leaves
  // the continuation unavailable until the next boundary.
  void set_limit(std::uint64_t limit, const Parser& parser);
  // After `chunk` went through `parser`. A sequence that grows past the
  // limit is swallowed, as a terminal drops an overlong string: its
  // continuation becomes a short one that puts a fresh parser into a state
  // consuming the rest of that sequence without acting on it, so a
  // snapshot or a viewer attached meanwhile stays possible.
  void track(const Parser& parser, std::span<const std::uint8_t> chunk);
  // The tracked bytes without interleaved controls.
  std::expected<std::string, SnapshotError> write() const;

 private:
  void lose();
  // Too long to keep: swallow it when the parser's state allows, else lose it.
  void overflow(const Parser& parser);
  void store_from(const Parser& parser, std::span<const std::uint8_t> bytes);

  std::uint64_t limit_ = 0;
  std::string bytes_;
  bool unavailable_ = false;
  // bytes_ hold a swallowing stand-in, not the sequence's own bytes.
  bool swallowing_ = false;
};

}  // namespace tarv::vt
