#include "byte_streams.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "tarv/text/utf8.hpp"

namespace tarv::vt::bench {

std::uint64_t Rng::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint32_t Rng::between(std::uint32_t lo, std::uint32_t hi) {
  return lo + static_cast<std::uint32_t>(next() % (std::uint64_t{hi} - lo + 1));
}

namespace {

constexpr std::array<std::string_view, 16> kWords = {
    "the", "terminal", "session", "agent", "build", "error:", "warning", "src/main.cpp",
    "42",  "return",   "value",   "{",     "}",     "(done)", "--flag",  "0x7ffd"};

void append_number(std::string& out, unsigned n) { out += std::to_string(n); }

}  // namespace

std::string plain_ascii_lines(std::size_t lines, std::uint64_t seed) {
  Rng rng(seed);
  std::string out;
  out.reserve(lines * 70);
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t width = rng.between(10, kCols - 1);
    std::size_t start = out.size();
    while (out.size() - start < width) {
      out += kWords[rng.next() % kWords.size()];
      out += ' ';
    }
    out.resize(start + width);
    out += "\r\n";
  }
  return out;
}

std::string dense_truecolor_sgr(std::size_t lines, std::uint64_t seed) {
  Rng rng(seed);
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    int col = 0;
    const int width = static_cast<int>(rng.between(40, kCols - 1));
    while (col < width) {
      const bool colon = rng.next() % 4 == 0;
      out += colon ? "\x1b[38:2::" : "\x1b[38;2;";
      const char sep = colon ? ':' : ';';
      append_number(out, rng.between(0, 255));
      out += sep;
      append_number(out, rng.between(0, 255));
      out += sep;
      append_number(out, rng.between(0, 255));
      if (rng.next() % 2 == 0) {
        out += ";48;2;";
        append_number(out, rng.between(0, 255));
        out += ';';
        append_number(out, rng.between(0, 255));
        out += ';';
        append_number(out, rng.between(0, 255));
      }
      if (rng.next() % 8 == 0) out += ";1";
      out += 'm';
      const int run = static_cast<int>(rng.between(1, 4));
      for (int k = 0; k < run && col < width; ++k, ++col) {
        out += static_cast<char>(rng.between('!', '~'));
      }
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

std::string alt_screen_cursor_writes(std::size_t writes, std::uint64_t seed) {
  Rng rng(seed);
  std::string out = "\x1b[?1049h\x1b[H\x1b[2J";
  for (std::size_t i = 0; i < writes; ++i) {
    out += "\x1b[";
    append_number(out, rng.between(1, kRows));
    out += ';';
    append_number(out, rng.between(1, kCols));
    out += 'H';
    if (rng.next() % 2 == 0) {
      out += "\x1b[";
      append_number(out, rng.between(30, 37));
      out += ';';
      append_number(out, rng.between(40, 47));
      out += 'm';
    } else if (rng.next() % 2 == 0) {
      out += "\x1b[38;5;";
      append_number(out, rng.between(0, 255));
      out += 'm';
    }
    const int run = static_cast<int>(rng.between(1, 12));
    for (int k = 0; k < run; ++k) out += static_cast<char>(rng.between('A', 'z'));
    if (rng.next() % 16 == 0) out += "\x1b[K";
    if (rng.next() % 4 == 0) out += "\x1b[m";
  }
  out += "\x1b[?1049l";
  return out;
}

std::string cjk_and_emoji_lines(std::size_t lines, std::uint64_t seed) {
  Rng rng(seed);
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    int col = 0;
    const int width = static_cast<int>(rng.between(20, kCols - 2));
    while (col < width) {
      const std::uint64_t kind = rng.next() % 10;
      if (kind < 6) {
        text::append_utf8(out, rng.between(0x4E00, 0x9FFF));  // CJK unified ideographs
        col += 2;
      } else if (kind < 8) {
        text::append_utf8(out, rng.between(0x1F600, 0x1F64F));  // emoticons
        col += 2;
      } else if (kind < 9) {
        text::append_utf8(out, rng.between(0xAC00, 0xD7A3));  // Hangul syllables
        col += 2;
      } else {
        out += ' ';
        col += 1;
      }
    }
    out += "\r\n";
  }
  return out;
}

std::string full_width_lines(std::size_t lines, std::uint64_t seed) {
  Rng rng(seed);
  std::string out;
  out.reserve(lines * (kCols + 2));
  for (std::size_t i = 0; i < lines; ++i) {
    for (int c = 0; c < kCols; ++c) out += static_cast<char>(rng.between('!', '~'));
    // The cursor waits at the right edge; CR LF moves on without an extra wrap.
    out += "\r\n";
  }
  return out;
}

// The service's terminal models join grapheme clusters (mode 2027), so
// these streams turn that on first.
constexpr std::string_view kClustering = "\x1b[?2027h";

std::string cat_sgr_lines(std::size_t lines) {
  std::string out(kClustering);
  char cell[32];
  for (std::size_t n = 0; n < lines; ++n) {
    for (std::size_t i = 0; i < 8; ++i) {
      std::snprintf(cell, sizeof cell, "\x1b[%zu;%zu;1mab\x1b[0m", 31 + (n + i) % 7,
                    41 + (n + 3 * i) % 7);
      out += cell;
    }
    out += "\r\n";
  }
  return out;
}

std::string cat_cjk_lines(std::size_t lines) {
  constexpr std::string_view kLine =
      "\u7a97\u53e3\u7ec8\u7aef\u4f1a\u8bdd\u9879\u76ee\u6587\u4ef6\u4ee3\u7801\u63d0"
      "\u4ea4\u6d4b\u8bd5\u8fd0\u884c\u65e5\u5fd7\u8f93\u51fa\u7ed3\u679c\u663e\u793a"
      "\u4e2d\u6587\u5b57\u7b26\u5bbd\u5ea6\u6362\u884c\u6eda\u52a8\r\n";
  std::string out(kClustering);
  out.reserve(out.size() + lines * kLine.size());
  for (std::size_t n = 0; n < lines; ++n) out += kLine;
  return out;
}

void feed_in_chunks(std::span<const char> bytes,
                    const std::function<void(const char*, std::size_t)>& write) {
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    write(bytes.data() + at, std::min(kChunk, bytes.size() - at));
  }
}

}  // namespace tarv::vt::bench
