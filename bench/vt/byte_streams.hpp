#pragma once
// Deterministic terminal byte streams for comparing engines on the same
// input. Every stream comes from a fixed seed, so a run today and a run
// next month feed identical bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tarv::vt::bench {

// Every engine in the comparison gets a terminal of this size.
inline constexpr int kCols = 120;
inline constexpr int kRows = 40;
inline constexpr int kScrollbackLines = 10'000;
// Writes arrive from the pty reader in chunks of this size.
inline constexpr std::size_t kChunk = 8 * 1024;

// Small generator with a fixed algorithm (splitmix64): std distributions
// differ between standard libraries, these numbers never do.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform enough in [lo, hi] for test data.
  std::uint32_t between(std::uint32_t lo, std::uint32_t hi);

 private:
  std::uint64_t state_;
};

// Printable ASCII lines of varying length ending in CR LF; `lines` of them
// scroll far past the screen, through the whole scrollback.
std::string plain_ascii_lines(std::size_t lines, std::uint64_t seed = 1);

// Text where nearly every character carries its own truecolour foreground
// (and often background) SGR, in both the ';' and ':' forms.
std::string dense_truecolor_sgr(std::size_t lines, std::uint64_t seed = 2);

// Enters the alternate screen, then writes short runs at random
// cursor-addressed positions with palette colours.
std::string alt_screen_cursor_writes(std::size_t writes, std::uint64_t seed = 3);

// Lines of CJK ideographs and emoji (two columns each) with some ASCII.
std::string cjk_and_emoji_lines(std::size_t lines, std::uint64_t seed = 4);

// Full 120-column lines, enough to fill a 10,000-line scrollback and the screen.
std::string full_width_lines(std::size_t lines, std::uint64_t seed = 5);

// What the service's throughput bench `cat`s, line for line: eight cells
// of two letters, each with its own colour pair, bold and a reset ("sgr"),
// and a line of 37 ideographs ("cjk"), with grapheme clustering on as the
// service runs its terminals.
std::string cat_sgr_lines(std::size_t lines);
std::string cat_cjk_lines(std::size_t lines);

// Calls `write` with consecutive slices of at most kChunk bytes.
void feed_in_chunks(std::span<const char> bytes,
                    const std::function<void(const char*, std::size_t)>& write);

}  // namespace tarv::vt::bench
