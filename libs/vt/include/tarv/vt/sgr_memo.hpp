#pragma once
// The pens that short SGR sequences give a default pen, by the sequence's
// bytes. Coloured output sets the pen from default again and again with a
// handful of sequences (ESC [ 0 m, then ESC [ 1 ; 3 4 m, ...): what such a
// sequence does to a default pen depends on its bytes alone, so once worked
// out it needs neither the parameter scan nor the SGR dispatch again. The
// pen's style id in the page printed to is kept beside it as a hint, since
// looking that up was the other half of the cost.

#include <array>
#include <cstdint>

#include "tarv/vt/screen.hpp"
#include "tarv/vt/style.hpp"

namespace tarv::vt {

class SgrMemo {
 public:
  // Sixteen bytes, the whole sequence and zeros after it; its length is
  // where the final 'm' is.
  struct Key {
    std::uint64_t lo = 0, hi = 0;
    std::uint8_t length = 0;  // 0: not a sequence the memo keeps
  };
  static constexpr std::size_t kMaxLength = 16;

  // The key of the sequence at `p` when it is ESC [, parameter bytes
  // (digits, ';' and ':') and 'm', at most kMaxLength bytes, all of them
  // before `end`; otherwise a key of length 0. Reads kMaxLength bytes, so
  // needs that many before `end`.
  static Key key_at(const std::uint8_t* p, const std::uint8_t* end);

  struct Entry {
    std::uint64_t lo = 0, hi = 0;  // lo is never 0 for a kept sequence (it starts with ESC)
    Style pen;
    Screen::Cached hint;
  };

  // The entry of `key`, or null. The hint of the entry used last is first
  // brought up to date with `hint` (the id that pen got while it was set).
  Entry* find(const Key& key, const Screen::Cached& hint);
  // Keeps the pen `key` gave a default pen, in place of what was there.
  void remember(const Key& key, const Style& pen);

 private:
  // Two ways of 64 sets: a listing colours with dozens of sequences, which
  // a table of one way kept evicting each other from.
  static constexpr std::size_t kSets = 64;
  static constexpr std::size_t kEntries = 2 * kSets;
  static std::size_t set_of(const Key& key);
  static bool holds(const Entry& e, const Key& key) { return e.lo == key.lo && e.hi == key.hi; }

  std::array<Entry, kEntries> entries_{};
  // An index, not a pointer: the memo is copied and moved with its terminal.
  std::size_t last_ = 0;
};

}  // namespace tarv::vt
