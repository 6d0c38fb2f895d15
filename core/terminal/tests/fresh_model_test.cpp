// A new launch's first model is made fresh instead of decoded from the
// holder's envelope: it must be the decoded model in every respect, for
// every size and set of facts, and refused for any envelope that is not a
// fresh terminal's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/terminal/terminal.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::terminal {
namespace {

struct Size {
  std::uint16_t cols;
  std::uint16_t rows;
};

DisplayFacts facts_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 3> fg,
                      std::array<std::uint8_t, 3> bg, std::optional<float> scale = {}) {
  DisplayFacts f;
  f.cell_width = w;
  f.cell_height = h;
  f.foreground = fg;
  f.background = bg;
  f.scale = scale;
  return f;
}

const std::vector<Size> sizes = {{1, 1}, {2, 1}, {80, 24}, {120, 40}, {300, 80}, {1000, 1000}};

// What a holder is made with (dark and light themes, odd cells, a scale)
// and what the viewer reports on top.
const std::vector<DisplayFacts> made_with = {
    default_display_facts(),
    facts_of(10, 20, {0xE8, 0xEA, 0xED}, {0x17, 0x19, 0x1D}),
    facts_of(7, 15, {0x20, 0x20, 0x20}, {0xFA, 0xFA, 0xF7}, 2.0f),
};
const std::vector<DisplayFacts> viewer = {
    default_display_facts(),
    facts_of(9, 18, {0x10, 0x10, 0x10}, {0xFF, 0xFF, 0xFF}, 1.5f),
};

// Output that reads the state back: text, wide and joined characters,
// pens, the modes, colour and size queries, device attributes, the
// scroll region, a title; with the replies each gives.
const std::vector<std::string> probes = {
    "plain text\r\nsecond line",
    "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb e\xcc\x81",
    "\x1b[1;31;44mpen\x1b[0m \x1b[38;2;1;2;3mrgb",
    "\x1b[?2027$p\x1b[?2031$p\x1b[?25$p\x1b[?1049$p\x1b[4$p",
    "\x1b]10;?\x07\x1b]11;?\x07\x1b]12;?\x07\x1b]4;1;?\x07",
    "\x1b[c\x1b[>c\x1b[5n\x1b[6n\x1b[14t\x1b[16t\x1b[18t",
    "\x1b[2;5r\x1b[10;10H\x1b[6n\x1b]2;title\x07",
};

struct Outcome {
  std::string replies;
  std::string screen;
};

Outcome fed(Terminal& t, const std::string& output) {
  auto replies = t.write(output);
  EXPECT_TRUE(replies) << (replies ? "" : replies.error().message);
  auto screen = t.format(VIRAREZ_FORMAT_EXTRAS, true);
  EXPECT_TRUE(screen);
  return {replies ? *replies : "", screen ? *screen : ""};
}

TEST(FreshModel, IsTheDecodedModelForEverySizeAndFacts) {
  for (const auto& size : sizes)
    for (const auto& made : made_with)
      for (const auto& seen : viewer) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows) + " cell " +
                     std::to_string(made.cell_width) + " viewer " +
                     std::to_string(seen.cell_width));
        auto holder = Terminal::new_with_facts(size.cols, size.rows, made);
        ASSERT_TRUE(holder);
        const auto envelope = holder->snapshot();
        ASSERT_TRUE(envelope);
        auto fresh = Terminal::fresh_for_controller(*envelope, size.cols, size.rows, made, seen);
        ASSERT_TRUE(fresh);
        auto decoded = Terminal::restore_for_controller(*envelope, seen);
        ASSERT_TRUE(decoded) << decoded.error().message;
        // Made ahead, while the holder starts: the same model.
        auto ahead = Terminal::new_with_facts(size.cols, size.rows, made);
        ASSERT_TRUE(ahead);
        auto made_ahead = Terminal::restore_onto(*envelope, std::move(*ahead), seen);
        ASSERT_TRUE(made_ahead);
        EXPECT_EQ(*made_ahead->terminal.snapshot(), *decoded->terminal.snapshot());
        EXPECT_EQ(made_ahead->terminal.facts(), decoded->terminal.facts());
        EXPECT_EQ(*made_ahead->terminal.format(VIRAREZ_FORMAT_EXTRAS, true),
                  *decoded->terminal.format(VIRAREZ_FORMAT_EXTRAS, true));

        EXPECT_EQ(fresh->title, decoded->title);
        Terminal& a = fresh->terminal;
        Terminal& b = decoded->terminal;
        EXPECT_EQ(a.cols(), b.cols());
        EXPECT_EQ(a.rows(), b.rows());
        EXPECT_EQ(a.facts(), b.facts());
        EXPECT_EQ(a.baseline_facts(), b.baseline_facts());
        EXPECT_EQ(a.baseline(), b.baseline());
        EXPECT_EQ(*a.snapshot(), *b.snapshot());
        EXPECT_EQ(*a.format(VIRAREZ_FORMAT_EXTRAS, true), *b.format(VIRAREZ_FORMAT_EXTRAS, true));
        for (const auto& output : probes) {
          const Outcome x = fed(a, output), y = fed(b, output);
          EXPECT_EQ(x.replies, y.replies) << output;
          EXPECT_EQ(x.screen, y.screen) << output;
        }
        EXPECT_EQ(a.read_title(), b.read_title());
        EXPECT_EQ(*a.snapshot(), *b.snapshot());
        const DisplayFacts later = facts_of(12, 24, {1, 2, 3}, {250, 250, 250});
        EXPECT_EQ(*a.configure_display(later), *b.configure_display(later));
        EXPECT_EQ(*a.resize(33, 11), *b.resize(33, 11));
        EXPECT_EQ(*a.snapshot(), *b.snapshot());
      }
}

TEST(FreshModel, AnyOtherEnvelopeIsDecoded) {
  const DisplayFacts made = default_display_facts();
  struct Case {
    const char* name;
    void (*change)(Terminal&);
    std::uint16_t cols = 80, rows = 24;
    DisplayFacts asked = default_display_facts();
    // Whether the envelope's baseline is a new terminal's of the size and
    // facts asked (its journal is all that changed).
    bool own_baseline = true;
  };
  const DisplayFacts other_facts = facts_of(11, 22, {1, 1, 1}, {2, 2, 2});
  const std::vector<Case> cases = {
      {"output", [](Terminal& t) { ASSERT_TRUE(t.write("x")); }},
      {"a resize", [](Terminal& t) { ASSERT_TRUE(t.resize(81, 24)); }},
      {"a resize back",
       [](Terminal& t) {
         ASSERT_TRUE(t.resize(81, 24));
         ASSERT_TRUE(t.resize(80, 24));
       }},
      {"new facts",
       [](Terminal& t) {
         ASSERT_TRUE(t.configure_display(facts_of(11, 22, {1, 1, 1}, {2, 2, 2})));
       }},
      {"a title", [](Terminal& t) { ASSERT_TRUE(t.write("\x1b]0;the title\x07\x1b[31mred\r\n")); }},
      {"a journal started again",
       [](Terminal& t) {
         const std::string line(99, 'y');
         for (int i = 0; i < 90'000; ++i) ASSERT_TRUE(t.write(line + "\r\n"));
       },
       80, 24, default_display_facts(), false},
      {"another size asked", [](Terminal&) {}, 81, 24, default_display_facts(), false},
      {"other rows asked", [](Terminal&) {}, 80, 25, default_display_facts(), false},
      {"other facts asked", [](Terminal&) {}, 80, 24, other_facts, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = Terminal::new_with_facts(80, 24, made);
    ASSERT_TRUE(holder);
    c.change(*holder);
    const auto envelope = holder->snapshot();
    ASSERT_TRUE(envelope);
    auto fresh = Terminal::fresh_for_controller(*envelope, c.cols, c.rows, c.asked, made);
    EXPECT_FALSE(fresh);
    // Made ahead, the terminal takes the journal of an envelope whose
    // baseline is its own, and the model is the decoded one.
    auto ahead = Terminal::new_with_facts(c.cols, c.rows, c.asked);
    ASSERT_TRUE(ahead);
    auto onto = Terminal::restore_onto(*envelope, std::move(*ahead), made);
    EXPECT_EQ(onto.has_value(), c.own_baseline);
    if (onto) {
      auto decoded = Terminal::restore_for_controller(*envelope, made);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(*onto->terminal.snapshot(), *decoded->terminal.snapshot());
      EXPECT_EQ(*onto->terminal.format(VIRAREZ_FORMAT_EXTRAS, true),
                *decoded->terminal.format(VIRAREZ_FORMAT_EXTRAS, true));
      EXPECT_EQ(onto->title, decoded->title);
      EXPECT_EQ(onto->terminal.journal().size(), decoded->terminal.journal().size());
    }
    // The usual restore still takes it.
    EXPECT_TRUE(Terminal::restore_for_controller(*envelope, made));
  }
  for (const std::string& damaged : {std::string(), std::string("TARVVTS3"), std::string(40, 'x')})
    EXPECT_FALSE(Terminal::fresh_for_controller(damaged, 80, 24, made, made));
}

}  // namespace
}  // namespace tarv::terminal
