#include "tarv/terminal/journal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tarv/protocol/frame.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::terminal {
namespace {

using Event = std::pair<std::uint8_t, std::string>;

std::vector<Event> read_back(const Journal& j) {
  std::vector<Event> out;
  EXPECT_TRUE(j.for_each([&](std::uint8_t kind, std::string_view payload) {
    out.emplace_back(kind, std::string(payload));
    return true;
  }));
  return out;
}

std::string text_lines(int first, std::size_t size) {
  std::string s;
  for (int n = first; s.size() < size; ++n)
    s += "line " + std::to_string(n) + " the quick brown fox jumps over the lazy dog\r\n";
  s.resize(size);
  return s;
}

std::string random_bytes(std::mt19937& rng, std::size_t size) {
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Journal, EventsReadBackByteForByteInOrder) {
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  std::vector<Case> cases;
  {
    Case c{"printed text over many blocks", {}};
    for (int i = 0; i < 2000; ++i) c.events.emplace_back(0, text_lines(i * 20, 1000 + i % 400));
    cases.push_back(std::move(c));
  }
  {
    Case c{"bytes that do not compress", {}};
    for (int i = 0; i < 300; ++i) c.events.emplace_back(0, random_bytes(rng, 700 + i));
    cases.push_back(std::move(c));
  }
  {
    Case c{"compressible and packed blocks in turn", {}};
    for (int i = 0; i < 400; ++i)
      c.events.emplace_back(0, i / 60 % 2 ? random_bytes(rng, 1200) : text_lines(i, 1200));
    cases.push_back(std::move(c));
  }
  {
    Case c{"sizes, facts and empty output between", {}};
    for (int i = 0; i < 500; ++i) {
      c.events.emplace_back(0, text_lines(i, 300));
      c.events.emplace_back(3, std::string("\x50\x00\x18\x00", 4));
      c.events.emplace_back(0, "");
      c.events.emplace_back(5, "{\"cell_width\":10}");
    }
    cases.push_back(std::move(c));
  }
  {
    Case c{"events larger than a block", {}};
    c.events.emplace_back(0, text_lines(0, 3 * Journal::block_bytes + 17));
    c.events.emplace_back(0, random_bytes(rng, 2 * Journal::block_bytes));
    c.events.emplace_back(0, "x");
    cases.push_back(std::move(c));
  }
  cases.push_back(Case{"no events", {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    for (const auto& [kind, payload] : c.events) j.push(kind, payload);
    EXPECT_EQ(j.size(), c.events.size());
    EXPECT_EQ(read_back(j), c.events);
    j.clear();
    EXPECT_TRUE(j.empty());
    EXPECT_TRUE(read_back(j).empty());
  }
}

TEST(Journal, OnlyTheLastPushIsTakenBackEvenRightAfterABlockIsSealed) {
  Journal j;
  std::vector<Event> kept;
  // Each push of the loop fills a block, so every later push seals the one before.
  for (int i = 0; i < 4; ++i) {
    Event e{0, text_lines(i * 1000, Journal::block_bytes)};
    j.push(e.first, e.second);
    kept.push_back(e);
  }
  const std::string size("\x64\x00\x1e\x00", 4);
  j.push(3, size);
  EXPECT_TRUE(j.last_is(3, size));
  EXPECT_FALSE(j.last_is(3, std::string("\x64\x00\x1f\x00", 4)));
  EXPECT_FALSE(j.last_is(0, size));
  EXPECT_TRUE(j.pop_last());
  EXPECT_FALSE(j.last_is(3, size));
  EXPECT_FALSE(j.pop_last());  // the event before is not taken back
  EXPECT_EQ(j.size(), kept.size());
  EXPECT_EQ(read_back(j), kept);
  j.push(0, "after");
  kept.emplace_back(0, "after");
  EXPECT_EQ(read_back(j), kept);
}

TEST(Journal, AVisitThatStopsEndsTheWalk) {
  Journal j;
  for (int i = 0; i < 200; ++i) j.push(0, text_lines(i, 1000));
  int seen = 0;
  EXPECT_FALSE(j.for_each([&](std::uint8_t, std::string_view) { return ++seen < 150; }));
  EXPECT_EQ(seen, 150);
}

TEST(Journal, PrintedTextIsKeptInAFractionOfItsSize) {
  Journal j;
  std::size_t raw = 0;
  for (int i = 0; raw < 8u << 20; ++i) {
    const std::string chunk = text_lines(i * 15, 1300);
    j.push(0, chunk);
    raw += chunk.size();
  }
  EXPECT_LT(j.kept_bytes(), raw / 4);
  // Packed output costs little more than its own size.
  std::mt19937 rng(3);
  Journal packed;
  std::size_t packed_raw = 0;
  while (packed_raw < 1u << 20) {
    const std::string chunk = random_bytes(rng, 1300);
    packed.push(0, chunk);
    packed_raw += chunk.size();
  }
  EXPECT_LT(packed.kept_bytes(), packed_raw + packed_raw / 50 + 2 * Journal::block_bytes);
}

// The envelope of a terminal whose journal spans many blocks carries the
// very output it was given, after its baseline.
TEST(Journal, AnEnvelopeCarriesEveryWriteAfterItsBaseline) {
  auto t = Terminal::new_with_facts(80, 24, default_display_facts());
  ASSERT_TRUE(t);
  std::string written;
  for (int i = 0; i < 600; ++i) {
    const std::string chunk = text_lines(i * 14, 1100 + i % 300);
    ASSERT_TRUE(t->write(chunk));
    written += chunk;
  }
  ASSERT_GT(written.size(), 8 * Journal::block_bytes);
  auto envelope = t->snapshot();
  ASSERT_TRUE(envelope) << envelope.error().message;
  std::string_view rest(*envelope);
  const auto u32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(rest.data() + at);
    return static_cast<std::size_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
  };
  rest.remove_prefix(16 + u32(8) + u32(12));
  std::string replayed;
  while (!rest.empty()) {
    ASSERT_GE(rest.size(), protocol::frame_header_size);
    std::array<std::uint8_t, protocol::frame_header_size> header{};
    std::memcpy(header.data(), rest.data(), header.size());
    auto decoded = protocol::decode_header(header);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->kind, 0);
    replayed.append(rest.substr(header.size(), decoded->length));
    rest.remove_prefix(header.size() + decoded->length);
  }
  EXPECT_EQ(replayed, written);
  auto back = Terminal::restore(*envelope);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back->text(), *t->text());
}

}  // namespace
}  // namespace tarv::terminal
