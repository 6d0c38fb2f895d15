// Continuations: what tracking keeps after each chunk, what the scanner
// leaves out, and which byte strings validate.

#include "continuation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tarv/vt/virarez.h"

namespace tarv::vt {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Tracked {
  VirarezTerminal* t = nullptr;
  explicit Tracked(std::uint64_t limit) {
    EXPECT_EQ(virarez_terminal_new(nullptr, &t, 20, 5), 0);
    EXPECT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_CONTINUATION_LIMIT, &limit), 0);
  }
  ~Tracked() { virarez_terminal_free(t); }
  void write(std::string_view s) { virarez_terminal_vt_write(t, bytes_of(s).data(), s.size()); }
  // The continuation, or "<rc>" when the entry refused.
  std::string continuation() {
    uint8_t* p = nullptr;
    size_t n = 0;
    const int rc = virarez_terminal_continuation_alloc(t, nullptr, &p, &n);
    if (rc != 0) return "<" + std::to_string(rc) + ">";
    std::string s(reinterpret_cast<const char*>(p), n);
    virarez_free(nullptr, p, n);
    return s;
  }
};

TEST(Continuation, TrackingFollowsTheChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string continuation;
  };
  const std::vector<Case> cases = {
      {"a cut CSI", {"\x1b[3"}, "\x1b[3"},
      {"completed and idle again", {"\x1b[3", "1mplain text"}, ""},
      {"half a character", {"ab\xe4\xb8"}, "\xe4\xb8"},
      {"control inside a sequence left out", {"\x1b[1\n;2"}, "\x1b[1;2"},
      {"the last ESC starts the pending sequence", {"\x1b[1mx\x1b]0;ti", "tle"}, "\x1b]0;title"},
      {"a DCS string", {"\x1bP1$qm"}, "\x1bP1$qm"},
      {"an OSC over the limit is swallowed", {"\x1b]0;", "0123456789abcdefghij"}, "\x1b];"},
      {"still swallowed as it grows", {"\x1b]0;", "0123456789abcdefghij", "klm"}, "\x1b];"},
      {"over the limit in one chunk", {"x\x1b]52;c;0123456789abcdefghij"}, "\x1b];"},
      {"a DCS over the limit", {"\x1bPq", "0123456789abcdefghij"}, "\x1bP!0"},
      {"a CSI over the limit", {"\x1b[", "1;1;1;1;1;1;1;1;1;1;1;1"}, "\x1b[!0"},
      {"an APC over the limit", {"\x1b_G", "0123456789abcdefghij"}, "\x1b^"},
      {"available again at the next boundary",
       {"\x1b]0;", "0123456789abcdefghij", "\x07\x1b[4"},
       "\x1b[4"},
      {"a string ended by ESC starts afresh",
       {"\x1b]0;", "0123456789abcdefghij", "\x1b\\\x1b[4"},
       "\x1b[4"},
  };
  for (const auto& c : cases) {
    Tracked t(16);
    for (const auto& chunk : c.chunks) t.write(chunk);
    EXPECT_EQ(t.continuation(), c.continuation) << c.name;
  }
}

TEST(Continuation, SwitchedOnMidSequenceIsUnavailableUntilABoundary) {
  VirarezTerminal* t = nullptr;
  ASSERT_EQ(virarez_terminal_new(nullptr, &t, 20, 5), 0);
  virarez_terminal_vt_write(t, bytes_of("\x1b[1").data(), 3);
  const std::uint64_t limit = 64;
  ASSERT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_CONTINUATION_LIMIT, &limit), 0);
  uint8_t* p = nullptr;
  size_t n = 0;
  EXPECT_EQ(virarez_terminal_continuation_alloc(t, nullptr, &p, &n), VIRAREZ_INVALID_VALUE);
  virarez_terminal_vt_write(t, bytes_of("mx").data(), 2);
  EXPECT_EQ(virarez_terminal_continuation_alloc(t, nullptr, &p, &n), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(n, 0u);
  virarez_terminal_free(t);
}

TEST(Continuation, Validation) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<SnapshotError> error;
  };
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt},
      {"pending CSI", "\x1b[1;2", std::nullopt},
      {"pending OSC", "\x1b]2;abc", std::nullopt},
      {"pending DCS with data", "\x1bP1$qm", std::nullopt},
      {"lone ESC", "\x1b", std::nullopt},
      {"half a character", "\xe4\xb8", std::nullopt},
      {"complete sequence", "\x1b[1m", SnapshotError::NoPendingState},
      {"plain text", "abc", SnapshotError::NoPendingState},
      {"text before the sequence", "x\x1b[", SnapshotError::NonCanonicalContinuation},
      {"two sequences", "\x1b[1m\x1b[2", SnapshotError::NonCanonicalContinuation},
      {"text before half a character", "a\xe4\xb8", SnapshotError::NonCanonicalContinuation},
      {"control inside", "\x1b[1\n", SnapshotError::ReplayWouldCommit},
  };
  for (const auto& c : cases) {
    const auto r = validate_continuation(bytes_of(c.bytes));
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name << ": " << to_string(r.error());
    } else {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << to_string(r.error());
    }
  }
}

TEST(Continuation, ReplayStartIsTheLastEscape) {
  EXPECT_EQ(find_vt_replay_start(bytes_of("")), std::nullopt);
  EXPECT_EQ(find_vt_replay_start(bytes_of("abc")), std::nullopt);
  std::string long_text(200, 'x');
  long_text[3] = '\x1b';
  long_text[150] = '\x1b';
  EXPECT_EQ(find_vt_replay_start(bytes_of(long_text)), 150u);
}

TEST(Continuation, ScannerClassesBytes) {
  BoundaryScanner s;
  const std::string bytes = "a\x1b[1\n;2m";
  std::string classes;
  for (char c : bytes)
    classes += static_cast<char>('0' + static_cast<int>(s.next(static_cast<std::uint8_t>(c))));
  EXPECT_EQ(classes, "10002001");
}

}  // namespace
}  // namespace tarv::vt
