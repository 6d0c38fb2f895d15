// The snapshot byte format: record order and framing, row width classes,
// and how the decoder treats damaged, hostile or odd input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "crc32c.hpp"
#include "snapshot.hpp"
#include "snapshot_record.hpp"
#include "tarv/vt/page.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::vt {
namespace {

namespace num = snapshot_numbering;
using Bytes = std::vector<std::uint8_t>;

Bytes snapshot_of(const Terminal& t) {
  std::string out;
  EXPECT_TRUE(encode_snapshot(t, {}, out).has_value());
  return Bytes(out.begin(), out.end());
}

struct RecordAt {
  num::RecordKind kind;
  std::size_t offset;  // of the header
  std::size_t length;  // of the payload
};

std::vector<RecordAt> records_of(const Bytes& bytes) {
  std::vector<RecordAt> out;
  ByteReader in({bytes.data() + 10, bytes.size() - 10});
  while (!in.empty()) {
    const std::size_t offset = static_cast<std::size_t>(in.position() - bytes.data());
    auto r = read_record(in);
    EXPECT_TRUE(r.has_value());
    if (!r) break;
    out.push_back({r->kind, offset, r->payload.left()});
  }
  return out;
}

std::vector<int> kinds_of(const Bytes& bytes) {
  std::vector<int> kinds;
  for (const auto& r : records_of(bytes)) kinds.push_back(static_cast<int>(r.kind));
  return kinds;
}

// Replaces a record's payload (its checksum made right again).
Bytes with_payload(const Bytes& bytes, const RecordAt& r, const Bytes& payload) {
  Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r.offset));
  std::string framed;
  RecordWriter w(framed);
  w.begin(r.kind).bytes(payload.data(), payload.size());
  EXPECT_TRUE(w.finish().has_value());
  out.insert(out.end(), framed.begin(), framed.end());
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + 10 + r.length),
             bytes.end());
  return out;
}

Bytes payload_of(const Bytes& bytes, const RecordAt& r) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + 10),
               bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + 10 + r.length));
}

int decode_rc(const Bytes& bytes, std::uint64_t continuation_limit = 68'157'440) {
  VirarezSnapshotDecoder* d = nullptr;
  EXPECT_EQ(virarez_snapshot_decoder_new_buf(nullptr, &d, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(
      virarez_snapshot_decoder_set(d, VIRAREZ_SNAPSHOT_CONTINUATION_LIMIT, &continuation_limit), 0);
  VirarezTerminal* t = nullptr;
  const int rc = virarez_snapshot_decoder_decode(d, &t);
  EXPECT_EQ(rc == 0, t != nullptr);
  virarez_terminal_free(t);
  virarez_snapshot_decoder_free(d);
  return rc;
}

// The number in "line N" at the start of a page's first row (class 0).
int first_line_number(const Bytes& page) {
  const std::size_t n = page[21] | page[22] << 8;
  const std::string text(page.begin() + 23, page.begin() + 23 + static_cast<std::ptrdiff_t>(n));
  return std::stoi(text.substr(5));
}

TEST(SnapshotFormat, RecordOrderWithoutAlternateScreen) {
  Terminal t(10, 3);
  t.write("hello");
  const Bytes bytes = snapshot_of(t);
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VIRAZORI");
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 1);
  EXPECT_EQ(kinds_of(bytes), (std::vector<int>{1, 2, 3, 7, 5, 4, 6}));
  const auto recs = records_of(bytes);
  EXPECT_EQ(recs[3].length, 0u);  // an idle parser: empty continuation
}

TEST(SnapshotFormat, AlternateScreenAndScrollbackPagesNewestFirst) {
  TerminalOptions o;
  o.cols = 200;
  o.rows = 5;
  Terminal t(o);
  // About 3,000 lines, as many as put the screen's five rows (and the
  // cursor's empty one last) at the top of a page: the active area is one
  // page whatever rows a page holds.
  const int per_page = Page::standard_rows(200);
  const int lines = (3000 / per_page) * per_page + 4;
  for (int i = 0; i < lines; ++i) t.write("line " + std::to_string(i) + "\r\n");
  t.write("\x1b[?1049h");
  const Bytes bytes = snapshot_of(t);
  const auto kinds = kinds_of(bytes);
  // terminal, primary + page, alternate + page, continuation, start, history...
  ASSERT_GE(kinds.size(), 10u);
  EXPECT_EQ((std::vector<int>(kinds.begin(), kinds.begin() + 8)),
            (std::vector<int>{1, 2, 3, 2, 3, 7, 5, 4}));
  EXPECT_EQ(kinds.back(), 6);
  EXPECT_EQ(kinds[kinds.size() - 2], 4);  // the alternate screen's empty history
  // Newest scrollback page first: each page starts with an earlier line
  // than the one before it.
  const auto recs = records_of(bytes);
  std::vector<int> firsts;
  for (std::size_t i = 8; i < recs.size() && recs[i].kind == num::RecordKind::Page; ++i)
    firsts.push_back(first_line_number(payload_of(bytes, recs[i])));
  ASSERT_GE(firsts.size(), 2u);
  EXPECT_TRUE(std::is_sorted(firsts.rbegin(), firsts.rend()));
  EXPECT_EQ(firsts.back(), 0);
}

TEST(SnapshotFormat, RowWidthClasses) {
  struct Case {
    const char* name;
    std::string input;
    std::uint8_t flags;  // of the first row
    std::size_t bytes_per_cell;
  };
  const std::vector<Case> cases = {
      {"blank row", "", 0x00, 0},
      {"ASCII, default style", "abc", 0x00, 1},
      {"wide character", "\xe4\xb8\xad", 0x30, 8},  // width bits are above bit 32
      {"one styled cell", "a\x1b[1mb", 0x20, 4},
      {"hyperlink", "\x1b]8;;https://x.y\x1b\\a", 0x30, 8},
      {"above U+00FF", "\xce\xb1", 0x10, 2},
  };
  for (const auto& c : cases) {
    Terminal t(10, 2);
    t.write(c.input);
    const Bytes bytes = snapshot_of(t);
    const auto recs = records_of(bytes);
    const Bytes page = payload_of(bytes, recs[2]);
    std::size_t at = 20;
    const std::uint16_t styles = page[4] | page[5] << 8, links = page[6] | page[7] << 8;
    for (std::uint16_t i = 0; i < styles; ++i) at += 18;
    for (std::uint16_t i = 0; i < links; ++i) {
      const std::uint8_t tag = page[at + 2];
      at += 3;  // id and tag
      std::uint32_t n = 0;
      if (tag == 2) std::memcpy(&n, &page[at], 4);
      at += 4 + n;  // the implicit number, or the explicit id
      std::memcpy(&n, &page[at], 4);
      at += 4 + n;  // the URI
    }
    EXPECT_EQ(page[at], c.flags) << c.name;
    const std::size_t n = page[at + 1] | page[at + 2] << 8;
    const std::size_t next = at + 3 + n * c.bytes_per_cell;
    ASSERT_LT(next, page.size()) << c.name;
    EXPECT_EQ(page[next] & 0x30, 0) << c.name;  // the next row is blank, class 0
    if (c.flags == 0x30 && links == 1) {
      std::uint64_t word;
      std::memcpy(&word, &page[at + 3], 8);
      EXPECT_EQ(word >> 45 & 1, 1u) << c.name;
      EXPECT_EQ(word >> 48, 1u) << c.name;
    }
  }
}

TEST(SnapshotFormat, DamagedInputIsRefused) {
  Terminal t(10, 3);
  t.write("\x1b[31mhello\x1b]8;;https://x.y\x1b\\link");
  const Bytes good = snapshot_of(t);
  ASSERT_EQ(decode_rc(good), 0);

  Bytes magic = good;
  magic[0] = 'X';
  EXPECT_EQ(decode_rc(magic), VIRAREZ_INVALID_VALUE);
  Bytes version = good;
  version[8] = 2;
  EXPECT_EQ(decode_rc(version), VIRAREZ_INVALID_VALUE);
  Bytes checksum = good;
  checksum[40] ^= 1;
  EXPECT_EQ(decode_rc(checksum), VIRAREZ_INVALID_VALUE);
  for (std::size_t len :
       {std::size_t{0}, std::size_t{9}, std::size_t{30}, good.size() / 2, good.size() - 1}) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_EQ(decode_rc(cut), VIRAREZ_END_OF_STREAM) << len;
  }
}

TEST(SnapshotFormat, DecoderSanitisesTerminalValues) {
  Terminal t(10, 3);
  t.write("x");
  const Bytes bytes = snapshot_of(t);
  const auto recs = records_of(bytes);
  Bytes terminal = payload_of(bytes, recs[0]);
  terminal[21] = 1;  // the alternate screen active, with one screen
  terminal[14] = 3;  // region bottom = rows
  const Bytes changed = with_payload(bytes, recs[0], terminal);
  auto decoded = decode_snapshot(changed, {});
  ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
  EXPECT_EQ(decoded->terminal->active_screen(), ScreenKey::Primary);
  EXPECT_EQ(decoded->terminal->scrolling_region(), Region::full(10, 3));
}

TEST(SnapshotFormat, CursorPastTheLastColumnIsClamped) {
  Terminal t(10, 3);
  t.write("0123456789");  // pending wrap in the last column
  const Bytes bytes = snapshot_of(t);
  const auto recs = records_of(bytes);
  Bytes screen = payload_of(bytes, recs[1]);
  screen[12] = 50;  // cursor column
  auto decoded = decode_snapshot(with_payload(bytes, recs[1], screen), {});
  ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
  EXPECT_EQ(decoded->terminal->screen().cursor().x, 9);
  EXPECT_TRUE(decoded->terminal->screen().cursor().pending_wrap);
  screen[12] = 3;
  decoded = decode_snapshot(with_payload(bytes, recs[1], screen), {});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->terminal->screen().cursor().pending_wrap);
}

TEST(SnapshotFormat, StructuralFaults) {
  Terminal t(10, 3);
  t.write("x");
  const Bytes bytes = snapshot_of(t);
  const auto recs = records_of(bytes);
  // A continuation over the limit.
  const Bytes long_continuation = with_payload(bytes, recs[3], Bytes(65537, '1'));
  EXPECT_EQ(decode_rc(long_continuation, 65536), VIRAREZ_OVERFLOW);
  // A continuation that would commit.
  EXPECT_EQ(decode_rc(with_payload(bytes, recs[3], Bytes{'a', 'b'})), VIRAREZ_INVALID_VALUE);
  // A second primary screen record where the alternate would be.
  Terminal two(10, 3);
  two.write("\x1b[?1049h");
  const Bytes with_alt = snapshot_of(two);
  const auto alt_recs = records_of(with_alt);
  Bytes alt_screen = payload_of(with_alt, alt_recs[3]);
  alt_screen[0] = 0;
  EXPECT_EQ(decode_snapshot(with_payload(with_alt, alt_recs[3], alt_screen), {}).error(),
            SnapshotError::DuplicateScreen);
  // No active pages.
  Bytes screen = payload_of(bytes, recs[1]);
  screen[2] = 0;
  EXPECT_EQ(decode_snapshot(with_payload(bytes, recs[1], screen), {}).error(),
            SnapshotError::InvalidPageCount);
  // Huge counts never allocate: a page claiming 65535 rows in a tiny record.
  Bytes page = payload_of(bytes, recs[2]);
  page[2] = 0xFF;
  page[3] = 0xFF;
  EXPECT_EQ(decode_snapshot(with_payload(bytes, recs[2], page), {}).error(),
            SnapshotError::PageTooLarge);
}

TEST(SnapshotFormat, DecoderObject) {
  VirarezSnapshotDecoder* d = nullptr;
  EXPECT_EQ(virarez_snapshot_decoder_new_buf(nullptr, nullptr, nullptr, 0), VIRAREZ_INVALID_VALUE);
  EXPECT_EQ(virarez_snapshot_decoder_new_buf(nullptr, &d, nullptr, 5), VIRAREZ_INVALID_VALUE);
  ASSERT_EQ(virarez_snapshot_decoder_new_buf(nullptr, &d, nullptr, 0), 0);
  VirarezTerminal* t = reinterpret_cast<VirarezTerminal*>(&d);
  EXPECT_EQ(virarez_snapshot_decoder_decode(d, &t), VIRAREZ_END_OF_STREAM);
  EXPECT_EQ(t, nullptr);
  const std::uint8_t on = 1;
  EXPECT_EQ(virarez_snapshot_decoder_set(d, VIRAREZ_SNAPSHOT_TRACK_CONTINUATION, &on),
            VIRAREZ_INVALID_VALUE);
  EXPECT_EQ(virarez_snapshot_decoder_decode(d, &t), VIRAREZ_INVALID_VALUE);
  virarez_snapshot_decoder_free(d);
  virarez_snapshot_decoder_free(nullptr);
}

TEST(SnapshotFormat, EncoderRefusals) {
  VirarezTerminal* t = nullptr;
  ASSERT_EQ(virarez_terminal_new(nullptr, &t, 10, 3), 0);
  uint8_t* out = reinterpret_cast<uint8_t*>(&t);
  size_t len = 7;
  EXPECT_EQ(virarez_snapshot_encode_alloc(t, nullptr, nullptr, &len), VIRAREZ_INVALID_VALUE);
  EXPECT_EQ(virarez_snapshot_encode_alloc(nullptr, nullptr, &out, &len), VIRAREZ_INVALID_VALUE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, 0u);
  // Mid-sequence without tracking: the pending bytes cannot be captured.
  virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>("\x1b[3"), 3);
  EXPECT_EQ(virarez_snapshot_encode_alloc(t, nullptr, &out, &len), VIRAREZ_INVALID_VALUE);
  virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>("m"), 1);
  ASSERT_EQ(virarez_snapshot_encode_alloc(t, nullptr, &out, &len), 0);
  virarez_free(nullptr, out, len);
  virarez_terminal_free(t);

  // A wide character in the last column breaks the row layout.
  Terminal wide(4, 2);
  Page& page = *wide.screen().active_row(0).page;
  Cell c = Cell::from_codepoint(0x4E2D);
  c.set_wide(Wide::Wide);
  page.set_cell(wide.screen().active_row(0).y, 3, c);
  std::string bytes;
  EXPECT_EQ(encode_snapshot(wide, {}, bytes).error(), SnapshotError::InvalidWideCell);
  EXPECT_TRUE(bytes.empty());
}

TEST(SnapshotFormat, AStraySpacerIsSavedBlank) {
  // Spacers left without their character by editing: a head in a row no
  // longer wrapped, a head before the last column, a tail after a narrow
  // cell. Each holds nothing and is saved as the blank cell it shows.
  struct Case {
    const char* name;
    std::uint16_t x;
    Wide wide;
  };
  for (const Case c : {Case{"head, row not wrapped", 3, Wide::SpacerHead},
                       Case{"head before the last column", 1, Wide::SpacerHead},
                       Case{"tail after a narrow cell", 2, Wide::SpacerTail}}) {
    SCOPED_TRACE(c.name);
    Terminal t(4, 2);
    Page& page = *t.screen().active_row(0).page;
    const auto y = t.screen().active_row(0).y;
    page.set_cell(y, 0, Cell::from_codepoint('a'));
    Cell spacer{};
    spacer.set_wide(c.wide);
    page.set_cell(y, c.x, spacer);
    std::string bytes;
    ASSERT_TRUE(encode_snapshot(t, {}, bytes));
    VirarezSnapshotDecoder* decoder = nullptr;
    ASSERT_EQ(virarez_snapshot_decoder_new_buf(
                  nullptr, &decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              0);
    VirarezTerminal* back = nullptr;
    ASSERT_EQ(virarez_snapshot_decoder_decode(decoder, &back), 0);
    virarez_snapshot_decoder_free(decoder);
    uint8_t* text = nullptr;
    size_t len = 0;
    ASSERT_EQ(virarez_terminal_format_alloc(back, nullptr, 0, false, &text, &len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), len).substr(0, 1), "a");
    virarez_free(nullptr, text, len);
    virarez_terminal_free(back);
  }
}

}  // namespace
}  // namespace tarv::vt
