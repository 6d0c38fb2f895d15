#include "packed_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarv::vt {
namespace {

// A cell splits into its text (kind, content, width) and its attributes
// (everything else). Text changes from cell to cell; attributes mostly do
// not, so they are stored as runs.
constexpr std::uint64_t kContentBits = 0x3FFFFFFull;
constexpr std::uint64_t kWideBits = 3ull << Cell::kWideShift;
constexpr std::uint64_t kTextBits = kContentBits | kWideBits;
constexpr std::uint64_t kAttrBits = ~kTextBits;

// Text widths: one byte (Latin-1 code points, narrow), three (any code
// point kind with its width), four (anything, background cells included).
constexpr std::uint8_t kEmpty = 0, kLatin1 = 1, kCodepoint = 3, kAny = 4;
constexpr std::uint8_t kHasAttrs = 0x80;
constexpr std::size_t kHeader = 3;  // width byte, stored length
constexpr std::size_t kRun = 7;     // length, 5-byte attribute word

constexpr std::uint64_t kNotLatin1 = kTextBits & ~(0xFFull << Cell::kContentShift);
// Kind bit 1 marks background-only cells; content bits 23-25 are unused
// by code point cells but kept exactly.
constexpr std::uint64_t kNotCodepoint = 2ull | (7ull << 23);

std::uint64_t pack_attr(std::uint64_t raw) {
  return ((raw >> Cell::kStyleShift) & 0xFFFFull) | ((raw >> Cell::kProtectedShift) << 16);
}
std::uint64_t unpack_attr(std::uint64_t a) {
  return ((a & 0xFFFFull) << Cell::kStyleShift) | ((a >> 16) << Cell::kProtectedShift);
}

void put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
std::uint16_t get16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

struct Scan {
  std::size_t n = 0;      // cells up to the last non-empty one
  std::uint64_t any = 0;  // union of all their bits
};

// One pass over the row finds its stored length and the union of its
// bits, and writes each cell's Latin-1 byte on the way (kept when the row
// turns out to be Latin-1, the common case). Packing reads every cell of
// a page, so this pass is what packing costs.
#if defined(__x86_64__)
// The same eight cells at a time with 256-bit registers.
__attribute__((target("avx2"))) Scan scan_latin1_avx2(const std::uint64_t* raw, std::size_t size,
                                                      std::uint8_t* out) {
  Scan s;
  std::size_t i = 0;
  __m256i acc = _mm256_setzero_si256();
  // Byte 0 of each cell (after the shift) to its place: cells 0-1 and 2-3
  // of the first register, 4-5 and 6-7 of the second, per 128-bit lane.
  const __m256i pick_a =
      _mm256_setr_epi8(0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 8,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i pick_b =
      _mm256_setr_epi8(-1, -1, -1, -1, 0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, 0, 8, -1, -1, -1, -1, -1, -1, -1, -1);
  for (; i + 8 <= size; i += 8) {
    const auto* p = reinterpret_cast<const __m256i*>(raw + i);
    const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    const __m256i block = _mm256_or_si256(a, b);
    acc = _mm256_or_si256(acc, block);
    s.n = _mm256_testz_si256(block, block) ? s.n : i + 8;
    const __m256i bytes =
        _mm256_or_si256(_mm256_shuffle_epi8(_mm256_srli_epi64(a, Cell::kContentShift), pick_a),
                        _mm256_shuffle_epi8(_mm256_srli_epi64(b, Cell::kContentShift), pick_b));
    const __m128i both =
        _mm_or_si128(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), both);
  }
  std::uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
  s.any = lanes[0] | lanes[1] | lanes[2] | lanes[3];
  for (; i < size; ++i) {
    s.any |= raw[i];
    out[i] = static_cast<std::uint8_t>(raw[i] >> Cell::kContentShift);
    if (raw[i] != 0) s.n = i + 1;
  }
  while (s.n > 0 && raw[s.n - 1] == 0) --s.n;
  return s;
}
#endif

Scan scan_latin1_sse2(const std::uint64_t* raw, std::size_t size, std::uint8_t* out) {
  Scan s;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Branch-free: whether a block is blank is as random as line lengths.
  __m128i acc = _mm_setzero_si128();
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= size; i += 8) {
    const auto* p = reinterpret_cast<const __m128i*>(raw + i);
    const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
    const __m128i block = _mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3));
    acc = _mm_or_si128(acc, block);
    const bool blank = _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)) == 0xFFFF;
    s.n = blank ? s.n : i + 8;
    // The low 32 bits of each cell, four cells to a register.
    const __m128i lo0 = _mm_unpacklo_epi64(_mm_shuffle_epi32(v0, _MM_SHUFFLE(3, 1, 2, 0)),
                                           _mm_shuffle_epi32(v1, _MM_SHUFFLE(3, 1, 2, 0)));
    const __m128i lo1 = _mm_unpacklo_epi64(_mm_shuffle_epi32(v2, _MM_SHUFFLE(3, 1, 2, 0)),
                                           _mm_shuffle_epi32(v3, _MM_SHUFFLE(3, 1, 2, 0)));
    const __m128i b0 = _mm_and_si128(_mm_srli_epi32(lo0, Cell::kContentShift), low_byte);
    const __m128i b1 = _mm_and_si128(_mm_srli_epi32(lo1, Cell::kContentShift), low_byte);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(b0, b1), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  std::uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
  s.any = lanes[0] | lanes[1];
#endif
  for (; i < size; ++i) {
    s.any |= raw[i];
    out[i] = static_cast<std::uint8_t>(raw[i] >> Cell::kContentShift);
    if (raw[i] != 0) s.n = i + 1;
  }
  while (s.n > 0 && raw[s.n - 1] == 0) --s.n;
  return s;
}

// Three-byte text: code point, cluster bit and width of each cell.
std::uint32_t codepoint_text(std::uint64_t r) {
  return static_cast<std::uint32_t>(((r >> Cell::kContentShift) & 0x1FFFFFu) | (r & 1u) << 21 |
                                    ((r >> Cell::kWideShift) & 3u) << 22);
}

// Writes the three-byte text of cells [0, n) (and one byte past it).
void put_codepoints_scalar(const std::uint64_t* raw, std::size_t from, std::size_t n,
                           std::uint8_t* text) {
  for (std::size_t x = from; x < n; ++x) {
    // Four bytes stored, three kept: the next cell (or what follows the
    // text) overwrites the fourth, and there is room for it.
    const std::uint32_t v = codepoint_text(raw[x]);
    std::memcpy(text + 3 * x, &v, 4);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void put_codepoints_avx2(const std::uint64_t* raw, std::size_t n,
                                                         std::uint8_t* text) {
  const __m256i cp_mask = _mm256_set1_epi64x(0x1FFFFF);
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i wide_mask = _mm256_set1_epi64x(3ll << 22);
  // Bytes 0-2 of each 64-bit lane, packed to the front of each 128-bit lane.
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        0, 1, 2, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + x));
    const __m256i cp = _mm256_and_si256(_mm256_srli_epi64(r, Cell::kContentShift), cp_mask);
    const __m256i cluster = _mm256_slli_epi64(_mm256_and_si256(r, one), 21);
    const __m256i wide = _mm256_and_si256(_mm256_srli_epi64(r, Cell::kWideShift - 22), wide_mask);
    const __m256i v =
        _mm256_shuffle_epi8(_mm256_or_si256(_mm256_or_si256(cp, cluster), wide), pick);
    // Eight bytes stored, six kept, as in the scalar form.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(text + 3 * x), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(text + 3 * x + 6), _mm256_extracti128_si256(v, 1));
  }
  put_codepoints_scalar(raw, x, n, text);
}
#endif

void put_codepoints(const std::uint64_t* raw, std::size_t n, std::uint8_t* text, bool portable) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !portable) return put_codepoints_avx2(raw, n, text);
#endif
  put_codepoints_scalar(raw, 0, n, text);
}

// Bit i: cell lo + i (lo + i >= 1, below hi, hi - lo <= 64) starts a run.
std::uint64_t attr_changes_scalar(const std::uint64_t* raw, std::size_t lo, std::size_t hi) {
  std::uint64_t m = 0;
  for (std::size_t x = std::max<std::size_t>(lo, 1); x < hi; ++x)
    m |= std::uint64_t(((raw[x] ^ raw[x - 1]) & kAttrBits) != 0) << (x - lo);
  return m;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::uint64_t attr_changes_avx2(const std::uint64_t* raw,
                                                                std::size_t lo, std::size_t hi) {
  const __m256i attr_mask = _mm256_set1_epi64x(static_cast<long long>(kAttrBits));
  const __m256i zero = _mm256_setzero_si256();
  std::uint64_t m = 0;
  std::size_t x = std::max<std::size_t>(lo, 1);
  for (; x + 4 <= hi; x += 4) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + x));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + x - 1));
    const __m256i same =
        _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_xor_si256(here, before), attr_mask), zero);
    const auto bits = ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same))) & 0xFu;
    m |= std::uint64_t(bits) << (x - lo);
  }
  // With every cell done four at a time, x - lo may be 64: no shift by it.
  if (x >= hi) return m;
  return m | attr_changes_scalar(raw, x, hi) << (x - lo);
}
#endif

// Runs start where a cell's attributes differ from the cell before: found
// 64 cells at a time as a bitmap, so the loop over runs has one exit per
// 64 cells instead of a mispredicted one per run (coloured output changes
// style every few cells).
std::uint64_t attr_changes(const std::uint64_t* raw, std::size_t lo, std::size_t hi,
                           bool portable) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !portable) return attr_changes_avx2(raw, lo, hi);
#endif
  (void)portable;
  return attr_changes_scalar(raw, lo, hi);
}

void put_run(std::uint8_t* at, std::size_t length, std::uint64_t attrs) {
  put16(at, static_cast<std::uint16_t>(length));
  const std::uint64_t packed = pack_attr(attrs & kAttrBits);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at + 2, &packed, 8);  // five bytes kept; the room has three to spare
  } else {
    for (int b = 0; b < 5; ++b) at[2 + b] = static_cast<std::uint8_t>(packed >> (8 * b));
  }
}

Scan scan_latin1(const std::uint64_t* raw, std::size_t size, std::uint8_t* out, bool portable) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !portable) return scan_latin1_avx2(raw, size, out);
#endif
  return scan_latin1_sse2(raw, size, out);
}

}  // namespace

namespace {
// Room for the widest form of a row of `size` cells: header, four bytes a
// cell, a run a cell, and what the last run's store writes past its end.
constexpr std::size_t room_for(std::size_t size) { return kHeader + size * (4 + kRun) + 2 + 3; }

std::uint8_t* room(PackedRows::Scratch& s, std::size_t bytes) {
  if (s.bytes.size() < s.used + bytes) s.bytes.resize(std::max(s.bytes.size() * 2, s.used + bytes));
  return s.bytes.data() + s.used;
}
}  // namespace

namespace {
void add_row(PackedRows::Scratch& scratch, std::span<const Cell> cells, bool portable) {
  scratch.offsets.push_back(static_cast<std::uint32_t>(scratch.used));
  const std::size_t size = cells.size();
  std::uint8_t* p = room(scratch, room_for(size));
  const std::uint64_t* raw = &cells.data()->raw;
  const Scan s = scan_latin1(raw, size, p + kHeader, portable);
  const std::size_t n = s.n;
  if (n == 0) {
    p[0] = kEmpty;
    scratch.used += 1;
    return;
  }
  const std::uint64_t any = s.any;
  const std::uint8_t width = (any & kNotLatin1) == 0      ? kLatin1
                             : (any & kNotCodepoint) == 0 ? kCodepoint
                                                          : kAny;
  const bool attrs = (any & kAttrBits) != 0;
  p[0] = static_cast<std::uint8_t>(width | (attrs ? kHasAttrs : 0));
  put16(p + 1, static_cast<std::uint16_t>(n));
  std::uint8_t* text = p + kHeader;
  switch (width) {
    case kLatin1: break;  // written by the scan
    case kCodepoint: put_codepoints(raw, n, text, portable); break;
    default:
      for (std::size_t x = 0; x < n; ++x) {
        const std::uint64_t r = raw[x];
        const auto v =
            static_cast<std::uint32_t>((r & kContentBits) | ((r >> Cell::kWideShift) & 3u) << 26);
        std::memcpy(text + 4 * x, &v, 4);
      }
      break;
  }
  std::size_t end = kHeader + n * width;
  if (attrs) {
    // Runs: a count, then (length, 5-byte attribute word) each.
    std::uint8_t* count_at = p + end;
    end += 2;
    std::uint8_t* run = p + end;
    std::size_t start = 0;
    for (std::size_t lo = 0; lo < n; lo += 64) {
      for (std::uint64_t m = attr_changes(raw, lo, std::min(n, lo + 64), portable); m != 0;
           m &= m - 1) {
        const std::size_t x = lo + static_cast<std::size_t>(std::countr_zero(m));
        put_run(run, x - start, raw[start]);
        run += kRun;
        start = x;
      }
    }
    put_run(run, n - start, raw[start]);
    run += kRun;
    put16(count_at, static_cast<std::uint16_t>(static_cast<std::size_t>(run - p - end) / kRun));
    end = static_cast<std::size_t>(run - p);
  }
  scratch.used += end;
}
}  // namespace

void PackedRows::add(Scratch& scratch, std::span<const Cell> cells) {
  add_row(scratch, cells, false);
}

void PackedRows::add_portable(Scratch& scratch, std::span<const Cell> cells) {
  add_row(scratch, cells, true);
}

std::unique_ptr<PackedRows> PackedRows::finish(const Scratch& scratch) {
  std::unique_ptr<PackedRows> rows(new PackedRows());
  rows->size_ = scratch.used;
  rows->rows_ = scratch.offsets.size();
  // One spare byte: three-byte text is read four bytes at a time.
  rows->bytes_ = std::make_unique<std::uint8_t[]>(rows->size_ + 1);
  std::memcpy(rows->bytes_.get(), scratch.bytes.data(), rows->size_);
  rows->offsets_ =
      std::make_unique_for_overwrite<std::uint32_t[]>(std::max<std::size_t>(rows->rows_, 1));
  std::copy(scratch.offsets.begin(), scratch.offsets.end(), rows->offsets_.get());
  return rows;
}

void PackedRows::unpack(std::size_t i, std::span<Cell> out) const {
  const std::uint8_t* p = bytes_.get() + offsets_[i];
  const std::uint8_t width = p[0] & ~kHasAttrs;
  if (width == kEmpty) {
    std::fill(out.begin(), out.end(), Cell{});
    return;
  }
  const std::size_t stored = get16(p + 1);
  const std::size_t n = std::min(stored, out.size());
  const std::uint8_t* text = p + kHeader;
  switch (width) {
    case kLatin1:
      for (std::size_t x = 0; x < n; ++x)
        out[x].raw = std::uint64_t(text[x]) << Cell::kContentShift;
      break;
    case kCodepoint:
      for (std::size_t x = 0; x < n; ++x) {
        std::uint32_t v;
        std::memcpy(&v, text + 3 * x, 4);  // the buffer has a byte to spare at its end
        v &= 0xFFFFFFu;
        out[x].raw = std::uint64_t(v & 0x1FFFFFu) << Cell::kContentShift | ((v >> 21) & 1u) |
                     std::uint64_t((v >> 22) & 3u) << Cell::kWideShift;
      }
      break;
    default:
      for (std::size_t x = 0; x < n; ++x) {
        std::uint32_t v;
        std::memcpy(&v, text + 4 * x, 4);
        out[x].raw = (v & kContentBits) | std::uint64_t((v >> 26) & 3u) << Cell::kWideShift;
      }
      break;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), Cell{});
  if (!(p[0] & kHasAttrs)) return;
  const std::uint8_t* run = text + stored * width;
  const std::uint16_t runs = get16(run);
  run += 2;
  std::size_t x = 0;
  for (std::uint16_t r = 0; r < runs && x < n; ++r, run += kRun) {
    const std::size_t len = get16(run);
    std::uint64_t packed = 0;
    for (int b = 0; b < 5; ++b) packed |= std::uint64_t(run[2 + b]) << (8 * b);
    const std::uint64_t a = unpack_attr(packed);
    const std::size_t e = std::min(n, x + len);
    if (a != 0)
      for (; x < e; ++x) out[x].raw |= a;
    x = e;
  }
}

}  // namespace tarv::vt
