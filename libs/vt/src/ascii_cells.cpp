#include "ascii_cells.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarv::vt {
namespace {

std::uint64_t ascii_cell(std::uint64_t attrs, char ch) {
  return attrs | (std::uint64_t(static_cast<unsigned char>(ch)) << Cell::kContentShift);
}

#if defined(__x86_64__)
// Four bytes (the low ones of `bytes`) widened to four cells.
__attribute__((target("avx2"))) inline __m256i ascii_four(__m256i base, __m128i bytes) {
  return _mm256_or_si256(base, _mm256_slli_epi64(_mm256_cvtepu8_epi64(bytes), Cell::kContentShift));
}

__attribute__((target("avx2"))) void write_ascii_cells_avx2(Cell* out, const char* text,
                                                            std::size_t n, std::uint64_t attrs) {
  const __m256i base = _mm256_set1_epi64x(static_cast<long long>(attrs));
  auto* dst = reinterpret_cast<__m256i*>(out);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16, dst += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    _mm256_storeu_si256(dst, ascii_four(base, bytes));
    _mm256_storeu_si256(dst + 1, ascii_four(base, _mm_srli_si128(bytes, 4)));
    _mm256_storeu_si256(dst + 2, ascii_four(base, _mm_srli_si128(bytes, 8)));
    _mm256_storeu_si256(dst + 3, ascii_four(base, _mm_srli_si128(bytes, 12)));
  }
  for (; i + 4 <= n; i += 4, ++dst) {
    std::int32_t word;
    std::memcpy(&word, text + i, 4);
    _mm256_storeu_si256(dst, ascii_four(base, _mm_cvtsi32_si128(word)));
  }
  for (; i < n; ++i) out[i].raw = ascii_cell(attrs, text[i]);
}
#endif

}  // namespace

void write_ascii_cells_portable(Cell* out, const char* text, std::size_t n, std::uint64_t attrs) {
  for (std::size_t i = 0; i < n; ++i) out[i].raw = ascii_cell(attrs, text[i]);
}

void write_ascii_cells(Cell* out, const char* text, std::size_t n, std::uint64_t attrs) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return write_ascii_cells_avx2(out, text, n, attrs);
#endif
  write_ascii_cells_portable(out, text, n, attrs);
}

}  // namespace tarv::vt
