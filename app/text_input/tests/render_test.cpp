/*
 * Checks what the input draws and how it scrolls, by comparing pictures and by reading the
 * viewport, scroll offsets and recorded lines that a frame leaves in the buffer. Layout scrolls a
 * caret into view only after an edit or a move has asked for it, so each scrolling case changes
 * the caret or the wrap mode first and then looks the element up before reading offsets. Expected
 * positions are built from the row height and the insets used by the drawing code.
 */
#include <gtest/gtest.h>

#include "input_fixture.hpp"
#include "text_input/input_method.hpp"
#include "widgets/palette.hpp"

namespace tarv::input {
namespace {

using testing::InputFixture;

// Joins the file name to the test data directory, which the TARV_TEST_DATA_DIR macro must supply
// as a string literal.
std::string golden(const std::string& name) {
  return std::string(TARV_TEST_DATA_DIR) + "/golden/" + name;
}

TEST_F(InputFixture, FieldsMatchTheirReferencePicture) {
  app->set_global(theme::Active{0, false});
  auto make = [&](std::string text, std::string placeholder, bool multi) {
    return app->new_entity<TextInput>([&](TextInput::Cx& cx) {
      return TextInput(std::move(text), std::move(placeholder), multi, cx.app());
    });
  };
  auto empty = make("", "搜索会话、项目和命令…", false);
  auto filled = make("选中 selected 文字", "", false);
  auto editor = make("第一行 first line\n\n第三行：中文与 Latin 混排\nlast", "", true);
  empty.update([](TextInput& t, TextInput::Cx&) { t.id = "empty"; });
  filled.update([](TextInput& t, TextInput::Cx&) {
    t.id = "filled";
    // 选中 and the space take 7 bytes and "selected" takes 8, so 7 to 15 marks exactly that word.
    // The selection is drawn although this field has no focus.
    t.buffer->anchor = 7;
    t.buffer->cursor = 15;
  });
  editor.update([](TextInput& t, TextInput::Cx&) { t.id = "editor"; });
  auto w = app.open({420, 260}, [=](ui::Window& win) {
    return ui::div()
        .size_full()
        .flex_col()
        .gap(ui::px(8))
        .p(ui::px(10))
        .bg(ui::rgb(theme::LIGHT.panel_fill))
        .child(ui::view(empty, win))
        .child(ui::view(filled, win))
        .child(ui::div().h(ui::px(150)).child(ui::view(editor, win)));
  });
  editor.update([&](TextInput& t, TextInput::Cx&) {
    // Focus goes to the editor alone, so it is the one field in the picture with a caret and an
    // accent-coloured state to show.
    t.focus(w.window());
    // The first line is 9 + 1 + 10 = 20 bytes, two line feeds bring it to 22, and the three
    // characters of "第三行" add 9.
    t.buffer->anchor = t.buffer->cursor = 31;  // after "第三行"
  });
  auto result = ui::testing::compare_golden(w.window(), golden("text-input-light.png"));
  EXPECT_TRUE(result.ok) << result.message;
}

TEST_F(InputFixture, WrappedSelectionMatchesItsReferencePicture) {
  // Dark scheme; a selection from inside a wrapped line, across an empty
  // line, into the next line: rows that continue get 4 px more, the empty
  // line a 4 px block.
  app->set_global(theme::Active{1, false});
  open("中文输入法在编辑器里组字并提交候选词，长行在窄处换行 wrap here\n\nnext line", true,
       {260, 160});
  with([](TextInput& t, TextInput::Cx&) {
    // Byte 6 lies after the first two characters, at three bytes each, so the selection begins
    // inside the first row.
    t.buffer->anchor = 6;
    t.buffer->cursor =
        std::string("中文输入法在编辑器里组字并提交候选词，长行在窄处换行 wrap here\n\nnext")
            .size();
  });
  // Makes sure the first line really took more than one row, since without a wrap the picture
  // would not cover the continued rows.
  EXPECT_GT(buffer().metrics.front().height, kRowHeight);
  auto result =
      ui::testing::compare_golden(window->window(), golden("text-input-wrapped-dark.png"));
  EXPECT_TRUE(result.ok) << result.message;
}

TEST_F(InputFixture, SingleLineScrollsToKeepTheCaretInside) {
  open("", false, {200, 60});
  window->type(std::string(80, 'w'));
  const Buffer& b = buffer();
  // The test means nothing unless the 80 letters are wider than the field, so a zero offset stops
  // it here.
  ASSERT_GT(b.scroll_x, 0);
  auto handler = input_method(input.downgrade());
  auto caret = handler->bounds_for_range({80, 80});
  ASSERT_TRUE(caret);
  auto box = window->get("native-input").bounds;
  // The caret sits 10 px inside the viewport's right edge (18 with the inset).
  EXPECT_NEAR(caret->x, box.x + 1 + b.viewport.width - 10, 1.0);
  // The 80 letters are one word, so one word step reaches byte 0 and the field scrolls all the way
  // back.
  window->press("ctrl-left");
  EXPECT_FLOAT_EQ(buffer().scroll_x, 0);
}

TEST_F(InputFixture, GoToLineShowsTheLineAThirdDown) {
  std::string doc;
  for (int i = 1; i <= 1000; ++i) doc += "line " + std::to_string(i) + "\n";
  open(doc, true, {400, 300});
  with([](TextInput& t, TextInput::Cx& cx) { t.go_to_line(500, cx); });
  window->find("native-input");
  const Buffer& b = buffer();
  float top = 499 * kRowHeight + 4;
  EXPECT_NEAR(input.read().scroll.offset().y, -(top - b.viewport.height / 3), 0.5);
  ASSERT_TRUE(input.read().selection());
  // The line feed is not part of the selection, which ends where the line's own text ends.
  EXPECT_EQ(input.read().selection()->text, "line 500");
  // Only the lines in view were shaped and recorded.
  EXPECT_LT(b.lines.size(), 20u);
  // With the target a third of the way down, the first recorded line must begin at or above it.
  EXPECT_EQ(b.lines.front().start <= doc.find("line 500"), true);
}

TEST_F(InputFixture, TypingPastTheBottomGrowsTheContentAndFollowsTheCaret) {
  open("", true, {300, 140});
  for (int i = 0; i < 20; ++i) window->press("enter");
  window->type("end");
  auto box = window->get("native-input").bounds;
  // Twenty line feeds make 21 rows, and the content adds 16 px to them, so 22 px rows give 21 * 22
  // + 16 = 478, far more than the window's 140.
  EXPECT_FLOAT_EQ(buffer().content_size.height, 21 * kRowHeight + 16);
  EXPECT_LT(input.read().scroll.offset().y, 0);
  auto caret = painted_caret_bounds(buffer(), buffer().cursor);
  ASSERT_TRUE(caret);
  EXPECT_GE(caret->y, box.y);
  // The half pixel allows for rounding in the scroll offset.
  EXPECT_LE(caret->bottom(), box.bottom() + 0.5f);
}

TEST_F(InputFixture, WrapOnResetsTheHorizontalOffset) {
  open(std::string(300, 'x') + "\nshort", true, {300, 200});
  with([](TextInput& t, TextInput::Cx& cx) { t.set_wrap(false, cx); });
  // The caret goes to the end of "short", up to column 5 of the long line, and then to that line's
  // end, far enough right to force a horizontal offset.
  window->press("ctrl-end");
  window->press("up");
  window->press("end");
  window->find("native-input");
  EXPECT_LT(input.read().scroll.offset().x, 0);
  with([](TextInput& t, TextInput::Cx& cx) { t.set_wrap(true, cx); });
  window->find("native-input");
  // Wrapped rows fit the viewport, so an offset left over from the unwrapped mode would show them
  // shifted sideways.
  EXPECT_FLOAT_EQ(input.read().scroll.offset().x, 0);
}

TEST_F(InputFixture, AnUnfocusedInputTakesNoInputMethodText) {
  open("abc", false);
  // Layout registers the input method's handler only while the field is focused, so a frame drawn
  // after the blur leaves the commit with no field to write to.
  window->window().blur();
  window->find("native-input");
  window->commit("中");
  EXPECT_EQ(text(), "abc");
}

}  // namespace
}  // namespace tarv::input
