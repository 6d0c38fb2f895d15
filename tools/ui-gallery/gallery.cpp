/*
 * Builds a one-page showcase of the UI layer: layout, painting, text, interaction, list and canvas
 * samples, plus the actions, keys and menus that go with them. Gallery::render picks a Palette
 * from the current theme and passes it to one builder function per section, each of which returns
 * a finished Element. The elements are built anew on each render, so what must last between
 * renders (clicks, ticks, the answer to the prompt, opened blocks, list and scroll state, focus
 * handles) lives in the Gallery entity. Event callbacks reach that entity again through a weak
 * handle, change a field and call notify, and the next render reads the new value. The key caps in
 * the interaction section look up bindings that install makes, so the action names in both places
 * must agree.
 */
#include "gallery.hpp"

#include <cmath>
#include <string>

#include "tarv/ui/paint.hpp"
#include "tarv/ui/theme.hpp"

using namespace tarv::ui;

namespace gallery {

namespace {

// The attributes use single quotes so that the markup needs no escapes inside C++ strings.
// Adjacent literals are joined with nothing between them, so a piece that ends between two
// attributes must carry its own trailing space.
constexpr const char* kCopyIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><rect x='5' y='5' width='9' "
    "height='9' rx='2' "
    "fill='none' stroke='black' stroke-width='1.5'/><path d='M3 11V3a1 1 0 0 1 1-1h7' fill='none' "
    "stroke='black' "
    "stroke-width='1.5'/></svg>";
constexpr const char* kFolderIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M1.5 3.5h5l1.5 "
    "2h6.5v8h-13z' "
    "fill='black'/></svg>";

// The page's neutral colours: the light ones it was drawn with, the
// theme's in the dark.
struct Palette {
  // palette() fills these by position, and they share one type, so the compiler cannot notice two
  // swapped colours. Adding or moving a member means changing both of its initialiser lists as
  // well.
  Rgba page, card, block, text, title, muted, border, faint;
};

Palette palette(const Theme& th) {
  // The light border and faint are black with a low alpha in the last byte: 0x1A is 26 of 255,
  // about 10 %, and 0x0A is 10 of 255, about 4 %. They therefore tint whatever lies beneath them
  // instead of covering it.
  if (!th.dark)
    return {rgb(0xF3F4F6), white(),       rgb(0xF5F5F7),    rgb(0x1D1D1F),
            rgb(0x52525B), rgb(0x71717A), rgba(0x0000001A), rgba(0x0000000A)};
  // Title and muted both take the theme's text_muted here, so a sample that tells the two apart
  // does so only in the light palette.
  return {th.window,     th.raised,     th.surface, th.text,
          th.text_muted, th.text_muted, th.border,  th.hover};
}

// Frames a sample as a titled card. The body is taken by value and moved into the card, so a
// caller can pass a freshly built element straight in.
Element section(const Palette& pal, const char* title, Element body) {
  return div()
      .flex_col()
      .gap(px(8))
      .p(px(12))
      .bg(pal.card)
      .rounded(8)
      .border(1)
      .border_color(pal.border)
      .child(div().text_size(px(13)).font_weight(600).text_color(pal.title).child(text(title)))
      .child(std::move(body));
}

Element swatch(const Palette& pal, Rgba c, const char* label) {
  return div()
      .flex_col()
      .items_center()
      .gap(px(4))
      .child(div().size(px(36)).bg(c).rounded(6).border(1).border_color(pal.border))
      .child(div().text_size(px(11)).text_color(pal.muted).child(text(label)));
}

Element layout_section(const Palette& pal) {
  auto box = [](const char* t, Rgba c) {
    return div().p_x(px(8)).p_y(px(4)).bg(c).rounded(4).text_color(white()).text_size(px(12)).child(
        text(t));
  };
  // In the first row the flex_1 block takes up the space left over, which pushes "end" to the
  // right edge; the second row gets its spread from justify_between instead. The red badge sits at
  // -6 px from the top and right, so it sticks out of its parent's corner, and the parent is
  // marked relative so that the absolute children are placed against it.
  return section(pal, "布局 Layout",
                 div()
                     .flex_col()
                     .gap(px(8))
                     .child(div()
                                .flex_row()
                                .gap(px(6))
                                .child(box("row", rgb(0x2563EB)))
                                .child(box("gap 6", rgb(0x2563EB)))
                                .child(div().flex_1().h(px(22)).bg(rgba(0x2563EB33)).rounded(4))
                                .child(box("end", rgb(0x2563EB))))
                     .child(div()
                                .flex_row()
                                .justify_between()
                                .child(box("between", rgb(0x15803D)))
                                .child(box("中", rgb(0x15803D)))
                                .child(box("end", rgb(0x15803D))))
                     .child(div().flex_row().flex_wrap().gap(px(4)).w(px(260)).children([&] {
                       // children() wants a finished vector, so a lambda that is called on the
                       // spot builds one in the middle of the chain.
                       std::vector<Element> v;
                       // Nine chips with 4 px gaps need more than the 260 px given to the row,
                       // which is what makes the wrapping visible. Fewer chips or a wider row
                       // could leave them on one line.
                       for (int i = 0; i < 9; ++i)
                         v.push_back(box(("wrap " + std::to_string(i)).c_str(), rgb(0xC27803)));
                       return v;
                     }()))
                     .child(div()
                                .relative()
                                .h(px(40))
                                .bg(pal.block)
                                .rounded(4)
                                .child(div()
                                           .absolute()
                                           .top(px(-6))
                                           .right(px(-6))
                                           .size(px(16))
                                           .rounded(9999)
                                           .bg(rgb(0xDC2626))
                                           .text_color(white())
                                           .text_size(px(10))
                                           .flex_row()
                                           .items_center()
                                           .justify_center()
                                           .child(text("3")))
                                .child(div()
                                           .absolute()
                                           .left(percent(25))
                                           .top(px(8))
                                           .w(percent(50))
                                           .h(px(24))
                                           .bg(rgba(0x7C3AED55))
                                           .rounded(4))));
}

Element paint_section(const Palette& pal) {
  // The second row varies one property at a time on squares of 48 px: three shadows, a full border
  // turned into a ring by the very large radius, borders on a single edge, and last a translucent
  // square with two of its four corners rounded by 12.
  return section(
      pal, "绘制 Paint",
      div()
          .flex_col()
          .gap(px(10))
          .child(div()
                     .flex_row()
                     .gap(px(10))
                     .child(swatch(pal, rgb(0x2563EB), "rgb"))
                     .child(swatch(pal, rgba(0x2563EB80), "rgba"))
                     .child(swatch(pal, hsla(0.33f, 0.6f, 0.45f, 1), "hsla"))
                     .child(swatch(pal, rgb(0xFFB900), "attention"))
                     .child(swatch(pal, rgb(0x10B981), "done")))
          .child(
              div()
                  .flex_row()
                  .gap(px(14))
                  .items_center()
                  .child(div().size(px(48)).bg(pal.card).rounded(12).shadow(shadow_small()))
                  .child(div().size(px(48)).bg(pal.card).rounded(8).shadow(shadow_popover()))
                  .child(div().size(px(48)).bg(pal.card).rounded(8).shadow(shadow_large()))
                  .child(div().size(px(48)).border(2.5f).border_color(rgb(0x2563EB)).rounded(9999))
                  .child(
                      div().size(px(48)).border_b(2).border_color(rgb(0xDC2626)).bg(rgb(0xFEF2F2)))
                  .child(
                      div().size(px(48)).border_l(2).border_color(rgb(0x15803D)).bg(rgb(0xF0FDF4)))
                  .child(div().size(px(48)).bg(pal.text).opacity(0.35f).rounded_corners(
                      {12, 0, 12, 0}))));
}

Element text_section(const Palette& pal) {
  // The run lengths below are counted against this exact string, so changing its wording means
  // counting them again.
  std::string mixed = "Mixed 混合 text: 会话 session 终端 terminal";
  std::vector<TextRun> runs;
  TextRun r1;
  r1.len = 6;
  r1.style.color = rgb(0x2563EB);
  r1.style.weight = 700;
  TextRun r2;
  // Lengths are in UTF-8 bytes, not characters: each of the two Chinese characters takes 3 bytes
  // and the space 1, which makes 7. A length that ended inside a character would split it between
  // two styles.
  r2.len = 7;
  r2.style.color = rgb(0xDC2626);
  r2.style.strikethrough = true;
  TextRun r3;
  r3.len = 6;
  r3.style.underline = Underline{rgb(0x15803D), 1, false};
  // The runs cover 6 + 7 + 6 = 19 bytes, up to and including the space after "text:". The rest of
  // the string has no run of its own.
  runs = {r1, r2, r3};
  // The narrow fixed widths matter in the last samples: the path has to be longer than 220 px to
  // show the ellipsis, and the note has to need more than two lines at 260 px to show the clamp.
  return section(
      pal, "文字 Text",
      div()
          .flex_col()
          .gap(px(6))
          .text_size(px(14))
          .text_color(pal.text)
          .child(text("The quick brown fox jumps over the lazy dog. 敏捷的棕色狐狸跳过了懒狗。"))
          .child(styled_text(mixed, runs))
          .child(div().text_size(px(18)).font_weight(700).child(text("18 px 粗体 bold")))
          .child(div().text_size(px(9.5f)).text_color(pal.muted).child(text("9.5 px 说明 caption")))
          .child(div().italic().child(text("italic 斜体")))
          .child(div().font_family("Menlo").child(text("Menlo → monospace: 0123456789 中文对齐")))
          .child(div().w(px(220)).text_ellipsis().bg(pal.block).child(
              text("一个很长很长的项目路径 /home/user/projects/very/long/path")))
          .child(div().w(px(260)).line_clamp(2).bg(pal.block).child(
              text("两行截断：这是一段较长的说明文字，用来展示最多两行的显示效果，多"
                   "余的部分以省略号结束。")))
          .child(div().w(px(260)).line_height(px(18)).child(
              text("Wrapped text keeps \"\\n\"\n第二行 second line"))));
}

// The button shows an icon and no words, so the tip serves both as tooltip and as accessible
// label. The id number tells apart buttons that share the same id name. The hover callback copies
// the faint colour because the returned element keeps it, while pal is a local of Gallery::render
// and is gone once that returns.
Element icon_button(const Palette& pal, Gallery&, Element icon, const char* tip, int id) {
  return div()
      .id(ElementId("icon-button", id))
      .group("icon-button")
      .size(px(28))
      .rounded(6)
      .flex_row()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .text_color(pal.muted)
      .hover([faint = pal.faint](Style& s) { s.background = faint; })
      .group_hover("icon-button", [](Style& s) { s.text.color = rgb(0x2563EB); })
      .tooltip(tip)
      .role(Role::Button)
      .aria_label(tip)
      .on_click([](const ClickEvent&, Window&) {})
      .child(std::move(icon).size(px(16)));
}

Element interaction_section(const Palette& pal, Gallery& g, Window& w, Context<Gallery>& cx) {
  // The click callbacks outlive this call, so they carry a copy of this weak handle rather than
  // the reference g. Being weak, it does not keep the gallery alive through its own elements.
  auto weak = cx.weak_entity();
  // Capturing by reference is fine for this helper, as it is called only while the section is
  // being built. The callbacks it attaches are kept for longer, and the one that needs outside
  // state captures weak by value.
  auto button = [&](const char* label, const FocusHandle& fh, int id) {
    return div()
        .id(ElementId("button", id))
        .track_focus(fh)
        .tab_stop()
        .p_x(px(12))
        .h(px(28))
        .flex_row()
        .items_center()
        .rounded(6)
        .bg(rgb(0x2563EB))
        .text_color(white())
        .text_size(px(13))
        .cursor_pointer()
        .role(Role::Button)
        .aria_label(label)
        .hover([](Style& s) { s.background = rgb(0x1D4ED8); })
        .active([](Style& s) { s.background = rgb(0x1E40AF); })
        .focus_visible([](Style& s) {
          // Sets the width on the four sides together with the colour, since the button has no
          // border in its normal style for the colour to show on.
          s.border_widths = {2, 2, 2, 2};
          s.border_color = rgb(0x93C5FD);
        })
        .on_click([weak](const ClickEvent&, Window&) {
          weak.update([](Gallery& me, Context<Gallery>& c) {
            // The count on screen is a string made from clicks during render, so raising the
            // number alone changes nothing visible; notify has to follow it.
            ++me.clicks;
            c.notify();
          });
        })
        .child(text(label));
  };
  // The close label of the "labeled" row is built on each render but starts invisible. Its
  // group_hover names the group set on the row, so hovering any part of the row reveals it, and
  // renaming the group means changing both strings.
  return section(
      pal, "交互 Interaction",
      div()
          .flex_col()
          .gap(px(10))
          .child(div()
                     .flex_row()
                     .gap(px(8))
                     .items_center()
                     .child(button("主要按钮", g.first, 0))
                     .child(button("Secondary", g.second, 1))
                     .child(button("第三", g.third, 2))
                     .child(div()
                                .id("click-count")
                                .text_size(px(12))
                                .text_color(pal.title)
                                .child(text("点击 " + std::to_string(g.clicks) + " 次"))))
          .child(div()
                     .flex_row()
                     .gap(px(4))
                     .child(icon_button(pal, g, svg(kCopyIcon), "复制路径", 0))
                     .child(icon_button(pal, g, svg(kFolderIcon), "在文件夹中显示", 1)))
          .child(div()
                     .id("labeled")
                     .group("labeled")
                     .flex_row()
                     .items_center()
                     .gap(px(8))
                     .p(px(6))
                     .rounded(6)
                     .hover([faint = pal.faint](Style& s) { s.background = faint; })
                     .child(text("悬停此行显示关闭按钮 Hover the row"))
                     .child(div()
                                .id("labeled-close")
                                .ml_auto()
                                .p_x(px(6))
                                .rounded(4)
                                .bg(rgb(0xFEE2E2))
                                .text_color(rgb(0xDC2626))
                                .text_size(px(12))
                                .invisible()
                                .group_hover("labeled",
                                             [](Style& s) { s.visibility = Visibility::Visible; })
                                .child(text("关闭"))))
          .child(
              div()
                  .flex_row()
                  .gap(px(6))
                  .text_size(px(12))
                  .text_color(pal.title)
                  .child(div().p_x(px(6)).cursor(Cursor::IBeam).bg(pal.block).child(text("I-beam")))
                  .child(div()
                             .p_x(px(6))
                             .cursor(Cursor::ResizeLeftRight)
                             .bg(pal.block)
                             .child(text("↔ resize")))
                  .child(div()
                             .p_x(px(6))
                             .cursor(Cursor::ResizeUpDown)
                             .bg(pal.block)
                             .child(text("↕ resize"))))
          .child(div()
                     .flex_row()
                     .gap(px(6))
                     .items_center()
                     .text_size(px(12))
                     .text_color(pal.title)
                     .child(text("键位:"))
                     .children([&] {
                       std::vector<Element> caps;
                       for (const char* a :
                            {"gallery::NewSession", "gallery::ToggleSidebar", "gallery::Quit"}) {
                         // Asks the keymap for the binding instead of repeating the key here, so
                         // the cap follows what install bound.
                         auto ks = w.app().keymap().keystroke_for(a);
                         // An action without a key yields no keystroke, and the test keeps the
                         // empty optional from being dereferenced. The cap is then still drawn,
                         // with no text in it.
                         std::string label = ks ? chord_label(chord_for(*ks)) : "";
                         caps.push_back(div()
                                            .p_x(px(5))
                                            .rounded(4)
                                            .border(1)
                                            .border_color(pal.border)
                                            .bg(pal.block)
                                            .font_family("Menlo")
                                            .child(text(label)));
                       }
                       return caps;
                     }())));
}

Element canvas_section(const Palette& pal) {
  // The paint callback copies the whole palette, because it runs after this function and
  // Gallery::render's local palette are done. Positions in it are worked out from b, the bounds
  // handed to it, so the drawing moves with the canvas.
  return section(
      pal, "画布 Canvas",
      canvas([](Bounds, Window&) {},
             [pal](Bounds b, PaintContext& cx, Window& w) {
               cx.quad({b.x, b.y, b.width, b.height}, rgb(0xF8FAFC), {6, 6, 6, 6});
               // Terminal-style cells: one glyph per cell, no ligatures.
               ResolvedText mono;
               mono.family = "Menlo";
               mono.size = 13;
               // The width of one "M" serves as the cell width, as is usual for a monospace grid.
               // Family and size must match those set in mono, or glyphs and cells drift apart.
               float cell = w.app().text_system().advance("Menlo", 13, U'M');
               std::vector<float> xs;
               // One x position for each of the 14 characters of the string drawn below, so a
               // change to its length needs a matching change here.
               for (int i = 0; i < 14; ++i) xs.push_back(b.x + 230 + float(i) * cell);
               // The wide character is number 12 and fills two cells, so the "x" after it moves
               // from 13 to 14 cells past the start. Without this it would be drawn over the right
               // half of the wide one.
               xs[13] = xs[12] + 2 * cell;  // after the wide "中"
               cx.cells(w.app().text_system().shape_cells("fi -> != ===中x", xs, mono), b.y + 20,
                        pal.text);
               PathBuilder wave;
               // 61 points make 60 equal steps, from 10 px inside the left edge (i = 0) to 10 px
               // inside the right edge (i = 60).
               for (int i = 0; i <= 60; ++i) {
                 float x = b.x + 10 + float(i) * (b.width - 20) / 60;
                 // The angle runs from 0 to 60 / 6 = 10 radians, a little over one and a half
                 // waves. At a height of 90 the curve swings 30 px either way around the middle at
                 // 45.
                 float y = b.y + b.height / 2 + std::sin(float(i) / 6.f) * (b.height / 3);
                 // The first point starts the path and the others extend it; starting with line_to
                 // would leave the curve without a beginning.
                 i == 0 ? wave.move_to({x, y}) : wave.line_to({x, y});
               }
               cx.path(wave, rgb(0x2563EB), 2);
               PathBuilder tri;
               tri.move_to({b.x + 20, b.bottom() - 10})
                   .line_to({b.x + 40, b.bottom() - 40})
                   .line_to({b.x + 60, b.bottom() - 10})
                   .close();
               cx.path(tri, rgba(0x10B98199));
               cx.wavy_underline({b.x + 80, b.bottom() - 12}, 120, rgb(0xDC2626), 1);
               // Inside this callback the name px now means the pixel buffer and hides the px()
               // length helper, so lengths can no longer be written with px(...) below this line.
               std::vector<std::uint32_t> px(16 * 16);
               // Fills the buffer row by row with squares of 4 by 4 pixels. For x = 5, y = 2 the
               // sum is 1 + 0, odd, so dark; for x = 5, y = 6 it is 1 + 1, even, so light.
               for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x)
                   px[std::size_t(y * 16 + x)] = ((x / 4 + y / 4) % 2) ? 0xFF1D1D1Fu : 0xFFE5E7EBu;
               // The 16 by 16 buffer is drawn into 48 by 48, so each checker square comes out 12
               // px wide. The two sizes after the buffer must multiply to its length.
               cx.image({b.right() - 60, b.y + 10, 48, 48}, px, 16, 16, {8, 8, 8, 8});
             })
          .w_full()
          .h(px(90)));
}

Element scroll_section(const Palette& pal) {
  std::vector<Element> rows;
  // Thirty rows of 20 px ask for 600 px inside a list 100 px high, so there is something to
  // scroll. The ids count from 0 while the labels count from 1.
  for (int i = 0; i < 30; ++i)
    rows.push_back(
        div()
            .id(ElementId("list-row", i))
            .h(px(20))
            .flex_row()
            .items_center()
            .p_x(px(6))
            .text_size(px(12))
            .hover([](Style& s) { s.background = rgba(0x2563EB1A); })
            .on_click([](const ClickEvent&, Window&) {})
            .child(text("第 " + std::to_string(i + 1) + " 行 row " + std::to_string(i + 1))));
  return section(pal, "滚动 Scroll",
                 div()
                     .id("inner-list")
                     .h(px(100))
                     .flex_col()
                     .overflow_y_scroll()
                     .bg(pal.block)
                     .rounded(4)
                     .children(std::move(rows)));
}

}  // namespace

// A tiny QR-like pattern as encoded bytes: images from memory.
constexpr const char* kPatternSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 7 7' shape-rendering='crispEdges'>"
    "<rect width='7' height='7' fill='white'/><path d='M0 0h3v3h-3zM4 0h3v3h-3zM0 4h3v3h-3z"
    "M4 4h1v1h-1zM6 6h1v1h-1zM5 5h1v1h-1z' fill='black'/></svg>";

Element components_section(const Palette& pal, Gallery& g, Window& w, Context<Gallery>& cx) {
  auto self = cx.weak_entity();
  const Theme& th = w.app().theme();
  // Turns a plain change to the gallery into an event callback. The result accepts whatever
  // arguments it is given and ignores them, so the same helper fits mouse enter, mouse leave and
  // click, and notify cannot be forgotten after the change.
  auto update = [self](auto f) {
    // self and f are copied because the callback is kept by the element after this function
    // returns. The inner lambda borrows f by reference, which relies on update running it before
    // it returns.
    return [self, f](auto&&...) {
      self.update([&](Gallery& g, Context<Gallery>& c) {
        f(g);
        c.notify();
      });
    };
  };
  auto button = [&](const char* id, const char* label) {
    return div()
        .id(id)
        .p_x(px(12))
        .h(px(28))
        .flex_row()
        .items_center()
        .rounded(6)
        .bg(th.accent)
        .text_color(th.accent_text)
        .cursor_pointer()
        .tab_stop()
        .child(text(label));
  };
  auto prompt_button =
      button("open-prompt", "提示 Prompt").on_click([self](const ClickEvent&, Window& win) {
        win.prompt({PromptLevel::Warning,
                    "关闭会话？",
                    "进程仍在运行，关闭会结束它。",
                    {"关闭", "取消", "稍后"}},
                   [self](std::optional<std::size_t> a) {
                     self.update([&](Gallery& g, Context<Gallery>& c) {
                       // A value is the number of the chosen answer and is shown as it comes; an
                       // empty optional means the prompt ended without one. Testing a first keeps
                       // the empty case from being dereferenced.
                       g.answer = a ? "回答 " + std::to_string(*a) : "已取消";
                       c.notify();
                     });
                   });
      });
  auto menu_area =
      div()
          .id("context-area")
          .h(px(28))
          .flex_1()
          .flex_row()
          .items_center()
          .p_x(px(8))
          .rounded(6)
          .bg(pal.block)
          .text_color(pal.muted)
          .on_mouse_down(MouseButton::Right,
                         [self](const MouseDownEvent& e, Window& win) {
                           // Makes the action for one menu entry. The text is copied into the
                           // returned callback because the entry is chosen after this mouse
                           // handler has returned and its locals are gone.
                           auto pick = [self](std::string what) {
                             return [self, what] {
                               self.update([&](Gallery& g, Context<Gallery>& c) {
                                 g.chosen = what;
                                 c.notify();
                               });
                             };
                           };
                           auto copy = ContextMenuItem::item("复制路径", pick("复制路径"));
                           // Hint and detail are plain text set by hand; unlike the key caps in
                           // the interaction section, the hint is not looked up in the keymap.
                           copy.hint = "Ctrl+Shift+C";
                           copy.detail = "~/src/项目";
                           auto remove = ContextMenuItem::item("删除会话", pick("删除会话"));
                           remove.destructive = true;
                           auto blocked = ContextMenuItem::item("重命名", pick("重命名"));
                           blocked.enabled = false;
                           win.show_context_menu(
                               e.position,
                               {ContextMenuItem::note("会话 3"), copy, blocked,
                                ContextMenuItem::sub(
                                    "移动到", {ContextMenuItem::item("项目甲", pick("项目甲"))}),
                                ContextMenuItem::separator(), remove});
                         })
          .child(text("右键菜单 Right-click: " + g.chosen));
  // Colour and wording both come from pointer_in at render time, so the two cannot disagree. The
  // enter and leave callbacks only flip that flag.
  auto hover_area = div()
                        .id("enter-leave")
                        .h(px(28))
                        .w(px(150))
                        .flex_row()
                        .items_center()
                        .p_x(px(8))
                        .rounded(6)
                        .bg(g.pointer_in ? rgba(0x10B98133) : pal.block)
                        .on_mouse_enter(update([](Gallery& g) { g.pointer_in = true; }))
                        .on_mouse_leave(update([](Gallery& g) { g.pointer_in = false; }))
                        .child(text(g.pointer_in ? "指针在内 inside" : "指针在外 outside"));
  // A terminal-like canvas that repaints only its changed row.
  int changed = g.ticks % 6;
  // The rectangle is relative to the canvas, starting at 0, whereas the paint callback adds b.x
  // and b.y itself. With ticks = 8 the row is 8 % 6 = 2, so it covers y from 28 to 42. The row
  // height of 14 is repeated in the painting code, and six rows make up the 84 px height set
  // below.
  std::vector<Bounds> dirty{{0, float(changed) * 14, 260, 14}};
  // The key is derived from ticks, so each click gives the canvas a new one. The painter copies
  // ticks as well, which keeps the row it marks in step with the key it was built for.
  auto term = canvas(
                  std::uint64_t(g.ticks + 1), [](Bounds, Window&) {},
                  [ticks = g.ticks](Bounds b, PaintContext& pcx, Window& win) {
                    ResolvedText mono;
                    mono.family = "Menlo";
                    mono.size = 11;
                    Bounds clip = pcx.visible_clip();
                    for (int r = 0; r < 6; ++r) {
                      Bounds row{b.x, b.y + float(r) * 14, b.width, 14};
                      // Rows that lie wholly outside the area being repainted are skipped, which
                      // saves shaping their text.
                      if (!row.intersects(clip)) continue;
                      // The background goes down before the text, and it covers the full row, so a
                      // shorter line leaves nothing of a longer one behind it.
                      pcx.quad(row, rgb(0x1E1E1E));
                      std::string line = "$ row " + std::to_string(r) +
                                         (r == ticks % 6 ? " 更新 " + std::to_string(ticks) : "");
                      pcx.text(win.app().text_system().shape_line(line, mono), {row.x + 4, row.y},
                               rgb(0xD4D4D4));
                    }
                  })
                  .id("keyed-canvas")
                  .w(px(260))
                  .h(px(84))
                  .dirty_rects(std::move(dirty))
                  .on_click(update([](Gallery& g) { ++g.ticks; }));
  auto well = div()
                  .id("inset-well")
                  .w(px(120))
                  .h(px(84))
                  .rounded(8)
                  .bg(pal.block)
                  .shadow({BoxShadow{rgba(0x00000059), {0, 2}, 8, 0, true}})
                  .flex_row()
                  .items_center()
                  .justify_center()
                  .text_color(pal.muted)
                  .child(text("内阴影 inset"));
  auto pattern = img_bytes(kPatternSvg).id("bytes-image").w(px(56)).h(px(56));
  // Fills the list on the first render only. The state belongs to the gallery and not to this
  // function, and resetting it each time would discard what the list has kept since.
  if (g.feed.count() == 0) g.feed.reset_count(1000);
  auto feed = variable_list("variable-list", g.feed,
                            [&](std::size_t i) {
                              // 37 leaves a remainder of 1 when divided by 3, so heights repeat as
                              // 20, 32, 44. For i = 5, 185 % 3 = 2 gives 20 + 24 = 44 px. The
                              // height depends on the index alone, so a row that is built again
                              // comes out the same.
                              float h = 20.f + float(i * 37 % 3) * 12.f;
                              return div()
                                  .id(ElementId("feed-row", std::int64_t(i)))
                                  .h(px(h))
                                  .flex_row()
                                  .items_center()
                                  .p_x(px(6))
                                  .text_size(px(12))
                                  .border_b(1)
                                  .border_color(pal.border)
                                  .child(text("可变行高 " + std::to_string(i) + " · " +
                                              std::to_string(int(h)) + " px"));
                            })
                  .h(px(120))
                  .w(px(260))
                  .bg(pal.block)
                  .rounded(4);
  // 10,000 blocks of wrapped text, built only near the viewport; a click
  // doubles a block's text and the block at the top stays where it is.
  ListOptions reading_options;
  reading_options.overscan_above = reading_options.overscan_below = 60;
  reading_options.inset_top = 4;
  // The function gives an estimated height for blocks not yet laid out, by the same rule of i % 5
  // that picks headings below. 2,000 headings at 24 and 8,000 paragraphs at 40 make about 368,000
  // px. As with the feed, this runs only while the list is empty.
  if (g.reading.count() == 0)
    g.reading.reset_count(10000, [](std::size_t i) { return i % 5 == 0 ? 24.f : 40.f; });
  auto reading = document(
                     "long-document", g.reading,
                     [&](std::size_t i) {
                       // Blocks 0, 5, 10 and so on are headings, numbered from 1: block 10 reads
                       // as section 10 / 5 + 1 = 3.
                       bool heading = i % 5 == 0;
                       std::string body =
                           heading ? "第 " + std::to_string(i / 5 + 1) + " 节"
                                   : "段落 " + std::to_string(i) +
                                         "：长文档只排版视口附近的块，其余按估计高度占位。";
                       // The right-hand side is a complete new string before anything is appended,
                       // so the result is the text, a space and the text once more.
                       if (g.opened.contains(i)) body += " " + body;
                       return div()
                           .id(ElementId("document-block", std::int64_t(i)))
                           .p_x(px(8))
                           .p_y(px(3))
                           .text_size(px(heading ? 13 : 12))
                           .font_weight(heading ? 700 : 400)
                           .child(text(std::move(body)))
                           .on_click(update([i](Gallery& me) {
                             // Works as a toggle: erase returns how many entries it removed, so 1
                             // means the block was open and is now closed, and 0 means it was
                             // closed and gets inserted.
                             if (!me.opened.erase(i)) me.opened.insert(i);
                           }));
                     },
                     std::move(reading_options))
                     .h(px(120))
                     .w(px(300))
                     .bg(pal.block)
                     .rounded(4);
  // The pieces built above are moved into place, so each of them can be used once here and is
  // empty of meaning afterwards.
  return section(
      pal, "新组件 Components",
      div()
          .flex_col()
          .text_size(px(13))
          .gap(px(10))
          .child(
              div()
                  .flex_row()
                  .gap(px(8))
                  .items_center()
                  .child(std::move(prompt_button))
                  .child(div().id("prompt-answer-text").text_color(pal.muted).child(text(g.answer)))
                  .child(std::move(hover_area))
                  .child(std::move(menu_area)))
          .child(div()
                     .flex_row()
                     .gap(px(10))
                     .items_start()
                     .child(std::move(term))
                     .child(std::move(well))
                     .child(std::move(pattern)))
          .child(div()
                     .flex_row()
                     .gap(px(10))
                     .items_start()
                     .child(std::move(feed))
                     .child(std::move(reading))));
}

// Ties the action names to keys and menu entries. They are plain strings, so the compiler cannot
// catch a spelling that differs between the lists here or in interaction_section. The About action
// has a menu entry but no key.
void install(App& app) {
  for (const char* a :
       {"gallery::NewSession", "gallery::ToggleSidebar", "gallery::Quit", "gallery::About"})
    app.register_action(a);
  (void)app.bind_keys({{"cmd-n", "gallery::NewSession", ""},
                       {"cmd-shift-b", "gallery::ToggleSidebar", ""},
                       {"cmd-q", "gallery::Quit", ""}});
  app.set_menus({{"文件",
                  {MenuItem::action_item("新建会话", "gallery::NewSession"), MenuItem::separator(),
                   MenuItem::action_item("退出", "gallery::Quit")}},
                 {"显示", {MenuItem::action_item("侧栏", "gallery::ToggleSidebar", true)}},
                 {"帮助", {MenuItem::action_item("关于", "gallery::About")}}});
  // The handler holds app by reference, so the application object must stay alive for as long as
  // it can be called.
  app.on_action("gallery::Quit", [&app](Window*) { app.quit(); });
}

Element Gallery::render(Window& w, Context<Gallery>& cx) {
  // Chosen again on each render, so a switch between light and dark shows up the next time the
  // page is drawn.
  const Palette pal = palette(w.app().theme());
  // The minimum height of 0 lets the page shrink below the height of its content, as in CSS
  // flexbox, so that it scrolls inside the window instead of growing past it. The scroll position
  // is tracked in the gallery's own scroll member because these elements are rebuilt each time.
  return div().id("gallery").size_full().flex_col().bg(pal.page).text_color(pal.text).child(
      div()
          .id("page")
          .flex_1()
          .min_h(px(0))
          .flex_col()
          .overflow_y_scroll()
          .track_scroll(scroll)
          .p(px(16))
          .gap(px(12))
          .child(div().text_size(px(20)).font_weight(700).child(text("界面层示例 UI gallery")))
          .child(layout_section(pal))
          .child(paint_section(pal))
          .child(text_section(pal))
          .child(interaction_section(pal, *this, w, cx))
          .child(components_section(pal, *this, w, cx))
          .child(canvas_section(pal))
          .child(scroll_section(pal)));
}

Entity<Gallery> make(App& app) {
  // The focus handles are created once, with the entity, and the buttons refer to them on each
  // render. Creating them in render would hand every button a new identity each time, and focus
  // could not stay on it.
  return app.new_entity<Gallery>([&](Context<Gallery>&) {
    Gallery g;
    g.first = app.focus_handle();
    g.second = app.focus_handle();
    g.third = app.focus_handle();
    return g;
  });
}

}  // namespace gallery
