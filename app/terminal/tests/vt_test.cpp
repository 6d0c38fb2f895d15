/*
 * The tests feed a Vt the bytes a program would print and check what comes back: frames of cells,
 * key and mouse sequences, the title and clipboard text. Modes set by earlier output change later
 * answers, so within a test the order of writes and calls matters. Successive frames share the
 * rows that did not change, and a synchronized update keeps the old picture until it ends or its
 * time runs out. The clipboard filter and the error texts are also called directly, without a
 * terminal.
 */
#include "terminal/vt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace tarv::app::vt {
namespace {

void write(Vt& vt, std::string_view text) {
  vt.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Empty cells become spaces so that columns keep their distance, and the blank rest of the row is
// cut off. The second cell of a wide character is empty too, so it also reads as a space.
std::string row_text(const Row& row) {
  std::string out;
  for (const auto& c : *row) out += c.text.empty() ? " " : c.text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A size of 0 is raised to 1 in both directions instead of making create fail.
TEST(Vt, ZeroSizeIsOneByOne) {
  auto vt = Vt::create(0, 0);
  ASSERT_TRUE(vt) << vt.error();
  EXPECT_EQ((*vt)->cols(), 1);
  EXPECT_EQ((*vt)->rows(), 1);
}

// A code of 0 means success and gives no message; for -1 the text carries both the step and the
// code.
TEST(Vt, CheckedNamesTheStep) {
  EXPECT_EQ(checked(0, "terminal_new"), std::nullopt);
  EXPECT_EQ(checked(-1, "terminal_new"),
            std::optional<std::string>("Virarez terminal_new failed (-1)"));
}

TEST(Vt, AFailedSearchIsWrittenWithTheEnginesCode) {
  for (const int code : {-1, -3}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(search_failure_line(code),
              "terminal search: virarez_search_new failed: " + std::to_string(code) + "\n");
  }
}

TEST(Vt, FramesShowTextColoursAndKeepUnchangedRows) {
  auto vt = std::move(Vt::create(20, 4).value());
  write(*vt, "hello\r\n\x1b[31;44mred\x1b[0m \x1b[7minv\x1b[0m\r\n\x1b[4:3mcurly\x1b[0m");
  Frame f = vt->frame();
  ASSERT_EQ(f.rows.size(), 4u);
  EXPECT_EQ(row_text(f.rows[0]), "hello");
  EXPECT_EQ(row_text(f.rows[1]), "red inv");
  EXPECT_EQ(f.background, scheme_background(Scheme::Dark));
  const Cell& r = (*f.rows[1])[0];
  EXPECT_NE(r.fg, f.foreground);
  EXPECT_NE(r.bg, f.background);
  // "red" and the space after it fill cells 0 to 3, so the inverse text starts at 4.
  const Cell& inv = (*f.rows[1])[4];
  EXPECT_EQ(inv.fg, f.background);  // inverse swaps the default colours
  EXPECT_EQ(inv.bg, f.foreground);
  EXPECT_EQ((*f.rows[2])[0].underline, 2);  // curly
  EXPECT_EQ((*f.rows[0])[0].underline, 5);  // none
  ASSERT_TRUE(f.cursor);
  EXPECT_EQ(f.cursor->row, 2);
  EXPECT_EQ(f.cursor->col, 5);

  // Taking the frame has used up the change, so nothing is left to show until the next write.
  EXPECT_FALSE(vt->shows_change());
  write(*vt, "!");
  EXPECT_TRUE(vt->shows_change());
  Frame g = vt->frame();
  // f still holds its rows here, so an equal address means a shared row and not memory that was
  // freed and used again.
  EXPECT_EQ(g.rows[0].get(), f.rows[0].get());  // the same shared row
  EXPECT_EQ(g.rows[1].get(), f.rows[1].get());
  EXPECT_EQ(row_text(g.rows[2]), "curly!");

  // A theme change rebuilds every row.
  vt->set_scheme(Scheme::Light);
  Frame h = vt->frame();
  EXPECT_NE(h.rows[0].get(), g.rows[0].get());
  EXPECT_EQ(h.background, scheme_background(Scheme::Light));
}

// 中 takes cells 0 and 1, the second one without text. The e and its combining accent share cell 2,
// and so the placeholder lands in cell 3.
TEST(Vt, WideGraphemesAndPlaceholders) {
  auto vt = std::move(Vt::create(20, 2).value());
  write(*vt, "中e\xCC\x81");
  // An image placeholder with a diacritic, underlined: no text, no line.
  write(*vt, "\x1b[4;38;5;1m\xF4\x8E\xBB\xAE\xCC\x85\x1b[0m");
  Frame f = vt->frame();
  const auto& row = *f.rows[0];
  EXPECT_EQ(row[0].text, "中");
  EXPECT_TRUE(row[0].wide);
  EXPECT_EQ(row[1].text, "");
  EXPECT_EQ(row[2].text, "e\xCC\x81");
  EXPECT_EQ(row[3].text, "");
  EXPECT_EQ(row[3].underline, 5);
}

// A grapheme over the limit leaves its cell empty; it is not cut down to the part that would fit.
TEST(Vt, LongGraphemesAreDropped) {
  for (int marks : {255, 256}) {
    auto vt = std::move(Vt::create(10, 2).value());
    std::string text = "a";
    for (int i = 0; i < marks; ++i) text += "\xCC\x81";
    write(*vt, text);
    Frame f = vt->frame();
    SCOPED_TRACE(marks);
    // 1 + 255 code points are kept, 1 + 256 are not.
    EXPECT_EQ((*f.rows[0])[0].text.empty(), marks == 256);
  }
}

TEST(Vt, KeysEncodeThroughTheEngine) {
  auto vt = std::move(Vt::create(10, 2).value());
  EXPECT_EQ(vt->key(58, 0, 0, std::nullopt, std::nullopt), "\r");
  // A control character as text is never passed on as text.
  EXPECT_EQ(vt->key(58, 0, 0, std::string_view("\r"), std::nullopt), "\r");
  // The character arrives apart from the text, so a key with Ctrl can be encoded when there is no
  // text: 'a' is 0x61, and its low five bits are 0x01.
  EXPECT_EQ(vt->key(20, 2, 0, std::nullopt, U'a'), "\x01");  // Ctrl-A
  EXPECT_EQ(vt->key(78, 0, 0, std::nullopt, std::nullopt), "\x1b[A");
  write(*vt, "\x1b[?1h");  // cursor keys in application mode
  // The same key now gives another sequence, because the encoding follows the mode the program has
  // set.
  EXPECT_EQ(vt->key(78, 0, 0, std::nullopt, std::nullopt), "\x1bOA");
}

TEST(Vt, QueriesTitleAndBracketedPaste) {
  auto vt = std::move(Vt::create(10, 2).value());
  EXPECT_FALSE(vt->bracketed_paste());
  write(*vt, "\x1b]2;build log\x07\x1b[?2004h");
  EXPECT_EQ(vt->title(), "build log");
  EXPECT_TRUE(vt->bracketed_paste());
}

TEST(Vt, ClipboardWritesOnlyWhenAllowed) {
  auto vt = std::move(Vt::create(10, 2).value());
  const std::string_view osc52 = "\x1b]52;c;aGVsbG8=\x07";  // "hello"
  vt->set_clipboard_allowed(false);
  write(*vt, osc52);
  EXPECT_EQ(vt->take_clipboard_text(), std::nullopt);
  vt->set_clipboard_allowed(true);
  write(*vt, osc52);
  EXPECT_EQ(vt->take_clipboard_text(), std::optional<std::string>("hello"));
  // Taking the text also clears it, so one write is handed over once.
  EXPECT_EQ(vt->take_clipboard_text(), std::nullopt);
}

// The check is on the decoded bytes, not on the base64 around them. A refused write leaves nothing
// behind and does not stop the next one.
TEST(Vt, AProgramsClipboardWriteOfBytesThatAreNoTextIsDropped) {
  auto vt = std::move(Vt::create(10, 2).value());
  vt->set_clipboard_allowed(true);
  write(*vt, "\x1b]52;c;/v5oaQ==\x07");  // ff fe 68 69: not UTF-8
  EXPECT_EQ(vt->take_clipboard_text(), std::nullopt);
  write(*vt, "\x1b]52;c;5L2g5aW9\x07");  // 你好
  EXPECT_EQ(vt->take_clipboard_text(), std::optional<std::string>("你好"));
}

// Empty text is a valid write, so "" and no value have to stay distinct. The limit is inclusive:
// 1048576 bytes pass and one more is refused, not cut. The type has to be exactly text/plain, so
// even a charset parameter rules an item out, and a second item rules out the whole request.
TEST(Vt, OnlyOnePlainTextItemWithinItsBoundsIsAClipboardWrite) {
  struct Case {
    const char* name;
    std::size_t size = 72;
    std::uint32_t kind = 0;
    std::vector<std::pair<std::string, std::string>> items;
    std::optional<std::string> text;
  };
  const std::string mib(1u << 20, 'a');
  const std::vector<Case> cases = {
      {"plain text", 72, 0, {{"text/plain", "hi"}}, "hi"},
      {"empty text", 72, 0, {{"text/plain", ""}}, ""},
      {"exactly 1 MiB", 72, 0, {{"text/plain", mib}}, mib},
      {"1 MiB and a byte", 72, 0, {{"text/plain", mib + "a"}}, std::nullopt},
      {"charset parameter", 72, 0, {{"text/plain;charset=utf-8", "hi"}}, std::nullopt},
      {"other type", 72, 0, {{"text/html", "hi"}}, std::nullopt},
      {"long type", 72, 0, {{"text/plain" + std::string(200, ' '), "hi"}}, std::nullopt},
      {"two items", 72, 0, {{"text/plain", "hi"}, {"text/html", "<b>"}}, std::nullopt},
      {"no items", 72, 0, {}, std::nullopt},
      {"primary selection", 72, 1, {{"text/plain", "hi"}}, std::nullopt},
      {"short request", 40, 0, {{"text/plain", "hi"}}, std::nullopt},
      {"not UTF-8", 72, 0, {{"text/plain", "\xff\xfe"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<VirarezClipboardItem> items;
    // The items keep bare pointers into these strings, so the strings are bound by reference;
    // pointers into a copy would dangle after each round.
    for (const auto& [mime, data] : c.items)
      items.push_back({reinterpret_cast<const std::uint8_t*>(mime.data()), mime.size(),
                       reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    // The braces zero the fields that are not set below.
    VirarezClipboardRequest request{};
    request.size = c.size;
    request.kind = c.kind;
    request.items = items.data();
    request.item_count = items.size();
    EXPECT_EQ(tarv::app::vt::clipboard_request_text(&request), c.text) << c.name;
  }
  EXPECT_EQ(tarv::app::vt::clipboard_request_text(nullptr), std::nullopt);
}

TEST(Vt, AnyMotionTrackingHearsEachCellOnceNotEachPixel) {
  auto vt = std::move(Vt::create(20, 5).value());
  write(*vt, "\x1b[?1003h\x1b[?1006h");  // every motion, SGR form
  using A = Vt::MouseAction;
  const auto motion = [&](float x, float y) {
    return vt->mouse_report(A::Motion, 0, 0, x, y, 10, 20, false);
  };
  // Cells are 10 by 20 pixels and reports count from 1: x 12 lies in column 12 / 10 = 1, sent as
  // 2. The 35 is 32 for motion plus 3 for no button.
  const std::string first = motion(12, 5);
  EXPECT_EQ(first, "\x1b[<35;2;1M");
  // Pixels further inside the same cell tell the program nothing new.
  EXPECT_EQ(motion(13, 5), "");
  EXPECT_EQ(motion(19, 19), "");
  EXPECT_EQ(motion(22, 5), "\x1b[<35;3;1M");
  // A press is always sent; a motion that only repeats where it was is not.
  EXPECT_EQ(vt->mouse_report(A::Press, 1, 0, 25, 5, 10, 20, true), "\x1b[<0;3;1M");
  EXPECT_EQ(vt->mouse_report(A::Motion, 1, 0, 26, 6, 10, 20, true), "");
  // x 36 is in the fourth column. With the left button held the code is 32 + 0.
  EXPECT_EQ(vt->mouse_report(A::Motion, 1, 0, 36, 6, 10, 20, true), "\x1b[<32;4;1M");
  // In the SGR form a release keeps the button's number and ends in a small m, where a press ends
  // in a capital M.
  EXPECT_EQ(vt->mouse_report(A::Release, 1, 0, 36, 6, 10, 20, false), "\x1b[<0;4;1m");
  // x 37 is still in the cell of the release, so nothing is sent, although the button is now up.
  EXPECT_EQ(motion(37, 6), "");
  EXPECT_EQ(motion(47, 6), "\x1b[<35;5;1M");
}

TEST(Vt, ASynchronizedUpdateHoldsTheScreenForASecondAtMost) {
  using namespace std::chrono_literals;
  auto vt = std::move(Vt::create(10, 2).value());
  std::chrono::steady_clock::time_point now{};
  // The lambda reads now by reference, so adding to now moves the terminal's time without any
  // waiting.
  vt->set_clock([&] { return now; });
  write(*vt, "old");
  (void)vt->frame();
  // The carriage return puts "new" over "old" in the same three cells, so the row's text tells
  // which state a frame shows.
  write(*vt, "\x1b[?2026h\rnew");
  EXPECT_TRUE(vt->holding());
  EXPECT_EQ(vt->hold_deadline(), now + 1s);
  EXPECT_EQ(row_text(vt->frame().rows[0]), "old");
  now += 999ms;
  // A millisecond before the deadline the held write is still not reported as a change.
  EXPECT_FALSE(vt->shows_change());
  EXPECT_EQ(row_text(vt->frame().rows[0]), "old");
  now += 1ms;
  // The hold ends at exactly one second, even though the program has not closed its update.
  EXPECT_EQ(row_text(vt->frame().rows[0]), "new");
  EXPECT_FALSE(vt->holding());
  EXPECT_EQ(vt->hold_deadline(), std::nullopt);
  // An update the program ends in time shows at once.
  write(*vt, "\x1b[?2026h\rend\x1b[?2026l");
  EXPECT_FALSE(vt->holding());
  EXPECT_EQ(row_text(vt->frame().rows[0]), "end");
}

}  // namespace
}  // namespace tarv::app::vt
