#include "tarv/vt/sgr_memo.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarv::vt {
namespace {

// Bit k set: byte k of the sixteen at p is not a parameter byte
// (0x30..0x3B: digits, ':' and ';').
unsigned non_param_bytes(const std::uint8_t* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Unsigned b - 0x30 <= 11, as min(t, 11) == t.
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(0x30));
  const __m128i param = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(11)), t);
  return ~static_cast<unsigned>(_mm_movemask_epi8(param)) & 0xFFFFu;
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < SgrMemo::kMaxLength; ++k)
    bits |= unsigned(static_cast<std::uint8_t>(p[k] - 0x30) > 11) << k;
  return bits;
#endif
}

// The low `n` bytes of `w` (n from 0 to 8), the others zero.
std::uint64_t low_bytes(std::uint64_t w, unsigned n) {
  return n >= 8 ? w : w & ((std::uint64_t{1} << (8 * n)) - 1);
}

}  // namespace

SgrMemo::Key SgrMemo::key_at(const std::uint8_t* p, const std::uint8_t* end) {
  if (end - p < static_cast<std::ptrdiff_t>(kMaxLength) || p[0] != 0x1B || p[1] != '[') return {};
  // The first byte after ESC [ that is not a parameter byte must be the 'm'.
  const unsigned stops = non_param_bytes(p) & ~3u;
  if (stops == 0) return {};
  const auto final_at = static_cast<unsigned>(std::countr_zero(stops));
  if (p[final_at] != 'm') return {};
  const unsigned length = final_at + 1;
  std::uint64_t lo, hi;
  std::memcpy(&lo, p, 8);
  std::memcpy(&hi, p + 8, 8);
  return {low_bytes(lo, length), length > 8 ? low_bytes(hi, length - 8) : 0,
          static_cast<std::uint8_t>(length)};
}

std::size_t SgrMemo::set_of(const Key& key) {
  const std::uint64_t h = key.lo * 0x9E3779B97F4A7C15ull ^ key.hi * 0xC2B2AE3D27D4EB4Full;
  return 2 * static_cast<std::size_t>(h >> 58);  // the first of its set's two entries
}

SgrMemo::Entry* SgrMemo::find(const Key& key, const Screen::Cached& hint) {
  // Entry 0 unused or not, a hint in the wrong entry is only a missed one.
  entries_[last_].hint = hint;
  const std::size_t first = set_of(key);
  // Both ways looked at without a branch between them: which one holds a
  // key changes from sequence to sequence.
  const std::size_t at = first + (holds(entries_[first + 1], key) ? 1 : 0);
  last_ = at;
  return holds(entries_[at], key) ? &entries_[at] : nullptr;
}

void SgrMemo::remember(const Key& key, const Style& pen) {
  const std::size_t first = set_of(key);
  // An empty way first; with both taken, a bit of the key's own picks the
  // one to replace, so two keys of one set settle in its two ways.
  std::size_t at = first;
  if (entries_[first].lo != 0) {
    const bool second = entries_[first + 1].lo == 0 || ((key.lo ^ key.hi) >> 40 & 1) != 0;
    at = first + (second ? 1 : 0);
  }
  entries_[at] = Entry{key.lo, key.hi, pen, {}};
  last_ = at;
}

}  // namespace tarv::vt
