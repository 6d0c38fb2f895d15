// Link candidates under a cell of a real emulator screen: hyperlinks
// written with OSC 8 and plain text, through the engine's grid references.

#include "terminal/link_targets.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal::links {
namespace {

struct Screen {
  std::unique_ptr<vt::Vt> vt;
  vt::Frame frame;
  LinkScreen screen;

  Screen(std::uint16_t cols, std::uint16_t rows, std::string_view output)
      : vt(std::move(vt::Vt::create(cols, rows).value())) {
    vt->write({reinterpret_cast<const std::uint8_t*>(output.data()), output.size()});
    frame = vt->frame();
    screen = link_screen(*vt, frame);
  }
  std::vector<Hit> at(std::uint16_t col, std::uint16_t row, bool with_text) const {
    return targets_at(screen, col, row, with_text);
  }
};

std::string osc8(std::string_view uri, std::string_view label) {
  return "\x1b]8;;" + std::string(uri) + "\x1b\\" + std::string(label) + "\x1b]8;;\x1b\\";
}

std::string describe(const Hit& h) {
  if (const auto* p = std::get_if<PathTarget>(&h.target)) {
    return "path " + p->path + (p->line ? ":" + std::to_string(*p->line) : "");
  }
  return "url " + std::get<UrlTarget>(h.target).url;
}

TEST(LinkTargets, PlainTextAroundTheCell) {
  Screen s(40, 4, "see src/main.rs:12 now");
  EXPECT_TRUE(s.at(9, 0, false).empty());  // no hyperlink and no text detection
  const auto hits = s.at(9, 0, true);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(describe(hits[0]), "path src/main.rs:12");
  EXPECT_EQ(hits[0].spans, (std::vector<Span>{{0, 4, 18}}));
  EXPECT_FALSE(hits[0].is_explicit);
  EXPECT_TRUE(s.at(3, 0, true).empty());  // a blank cell
}

TEST(LinkTargets, UrlHyperlinkIsTheOnlyCandidate) {
  Screen s(40, 4, "go " + osc8("https://example.com/x", "docs/a.rs") + " end");
  for (const bool with_text : {false, true}) {
    const auto hits = s.at(5, 0, with_text);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(describe(hits[0]), "url https://example.com/x");
    EXPECT_TRUE(hits[0].is_explicit);
    EXPECT_EQ(hits[0].spans, (std::vector<Span>{{0, 3, 12}}));
  }
}

TEST(LinkTargets, UnsafeSchemeGivesNoUrl) {
  Screen s(40, 4, osc8("javascript:alert(1)", "click"));
  EXPECT_TRUE(s.at(1, 0, false).empty());
  for (const Hit& h : s.at(1, 0, true)) EXPECT_FALSE(std::holds_alternative<UrlTarget>(h.target));
}

TEST(LinkTargets, WideCharacterFoundThroughItsLeftHalf) {
  Screen s(40, 4, osc8("https://x.org/中", "中文"));
  const auto hits = s.at(1, 0, false);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(describe(hits[0]), "url https://x.org/中");
  EXPECT_EQ(hits[0].spans, (std::vector<Span>{{0, 0, 4}}));
}

TEST(LinkTargets, HyperlinkWrappedOverThreeRows) {
  const std::string label(45, 'x');
  Screen s(20, 5, osc8("https://example.com/long", label));
  const auto hits = s.at(3, 1, false);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].spans, (std::vector<Span>{{0, 0, 20}, {1, 0, 20}, {2, 0, 5}}));
}

TEST(LinkTargets, FileHyperlinkOffersItsPathThenTheLabel) {
  Screen s(60, 4, osc8("file:///nonexistent/dir/a.rs#L7", "a.rs"));
  const auto hits = s.at(1, 0, false);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(describe(hits[0]), "path /nonexistent/dir/a.rs:7");
  EXPECT_TRUE(hits[0].is_explicit);
  EXPECT_TRUE(hits[0].show_missing);
  // The label joined with the link's folder (no line), then as written.
  EXPECT_EQ(describe(hits[1]), "path /nonexistent/dir/a.rs");
  EXPECT_EQ(describe(hits[2]), "path a.rs");
}

TEST(LinkTargets, RemoteFileHyperlinkOffersOnlyItsText) {
  Screen s(60, 4, osc8("file://elsewhere.example/srv/a.rs", "a.rs"));
  const auto hits = s.at(1, 0, false);
  ASSERT_FALSE(hits.empty());
  for (const Hit& h : hits) EXPECT_EQ(describe(h), "path a.rs");
}

TEST(LinkTargets, SoftWrappedPathJoinsOnlyNearTheRightEdge) {
  {
    // 80 columns: the path fills the row to its last column and goes on.
    const std::string path = "/srv/" + std::string(70, 'a') + "/dir/file.rs";
    Screen s(80, 4, "     " + path);
    const auto hits = s.at(10, 0, true);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(describe(hits[0]), "path " + path);  // the longer reading sorts first
    EXPECT_EQ(hits[0].spans.size(), 2u);
  }
  {
    // Ends at column 70: 70 + 4 < 80, the next row is separate.
    Screen s(80, 4, std::string(60, ' ') + "/srv/a/b.rs\r\nc.rs");
    const auto hits = s.at(62, 0, true);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(describe(hits[0]), "path /srv/a/b.rs");
    for (const Hit& h : hits) EXPECT_EQ(h.spans.size(), 1u);
  }
}

// A URI cut inside a character (the byte 0x9C ended the OSC early): the
// link keeps "file:///docs/" and the lead byte of 本, the rest of the URI
// shows as plain text (the head) before the underlined label. The engine
// used here keeps such URIs whole, so the screen is built by hand.
TEST(LinkTargets, CutUriIsRepairedFromTheLabel) {
  std::vector<vt::Cell> cells;
  const auto put = [&](std::string_view text, std::uint8_t underline) {
    for (const char32_t c : text::decode_utf8(text)) {
      vt::Cell cell;
      cell.text = text::encode_utf8(std::u32string(1, c));
      cell.underline = underline;
      cell.fg = {200, 200, 200};
      cell.wide = c >= 0x2E80 && c < 0xFF00;
      cells.push_back(cell);
      if (cell.wide) cells.push_back(vt::Cell{});
    }
  };
  put("\xEF\xBF\xBD/a.md", 5);
  put("docs/本/a.md", 0);
  const std::size_t link_end = cells.size();
  put("  ", 5);
  const std::vector<vt::Row> rows{std::make_shared<const std::vector<vt::Cell>>(cells)};
  LinkScreen screen{&rows, std::uint16_t(cells.size()),
                    [&](std::uint16_t col, std::uint16_t row) -> std::optional<std::string> {
                      if (row != 0 || col >= link_end) return std::nullopt;
                      return std::string("file:///docs/\xE6");
                    }};
  const auto hits = targets_at(screen, 8, 0, false);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(describe(hits[0]), "path /docs/本/a.md");
  EXPECT_TRUE(hits[0].is_explicit);
  EXPECT_TRUE(hits[0].show_missing);
  EXPECT_EQ(hits[0].spans, (std::vector<Span>{{0, 6, 18}}));
  // The pointer on the head: nothing without text detection.
  EXPECT_TRUE(targets_at(screen, 1, 0, false).empty());
}

}  // namespace
}  // namespace tarv::app::terminal::links
