// The preview drawn offscreen: a document of every block kind against
// reference pictures in both appearances, and its interactions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "markdown/find.hpp"
#include "markdown/image_offload.hpp"
#include "markdown/parse.hpp"
#include "markdown/preview.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::markdown {
namespace {

namespace uit = ui::testing;
namespace fs = std::filesystem;

const char* kDocument = R"md(---
title: 预览测试
tags: markdown
---

# Heading one

A paragraph with **bold**, *italic*, ~~strike~~, `code`, <mark>mark</mark>, a [link](#heading-one) and 中文混排的文字，
接着下一行。

## Lists

- bullet
  - nested bullet
- [x] done task
- [ ] open task

3. three
4. four

> A plain quote.

> [!WARNING]
> Be careful with this.

---

![A picture](pic.png "图片标题")

![remote](https://example.com/x.png)

<details open>
<summary>More details</summary>

Inside the details.

</details>

| Name | Value |
|:-----|------:|
| alpha | 1 |
| beta |  |

```rust
fn main() { println!("hi"); } // a comment that is rather long so the block scrolls sideways a bit
```

<table><tr><td>raw html</td></tr></table>
)md";

struct Host {
  std::shared_ptr<const Document> doc;
  PreviewState state;
  std::string query;
  std::optional<std::size_t> current;
  std::vector<std::string> clicked;
  ui::FocusHandle focus;
  std::shared_ptr<ImageChecks> checks;
  ui::Element render(ui::Window& w, ui::Context<Host>& cx) {
    PreviewInput in;
    if (checks) in.image_checks = checks;
    in.blocks = doc;
    in.state = state;
    in.query = query;
    in.current_hit = current;
    in.font_size = 14;
    in.width = w.size().width;
    in.doc_path = "doc.md";
    in.project = TARV_TEST_DATA_DIR "/assets";
    in.focus = focus;
    auto [narrow, wide] = measure_mono_advances(w.app().text_system(), 12.5f);
    in.mono_narrow = narrow;
    in.mono_wide = wide;
    auto weak = cx.weak_entity();
    in.notify = [weak] { weak.update([](Host&, ui::Context<Host>& c) { c.notify(); }); };
    in.link_handler = [weak](const std::string& dest, ui::Window&) {
      weak.update([&](Host& h, ui::Context<Host>&) { h.clicked.push_back(dest); });
    };
    return view(in, w);
  }
};

// Ids count afresh in every top-level block: md-{prefix}-{block × 100000 + k}.
std::optional<ui::ElementId> first_id(uit::TestWindow& w, const std::string& prefix) {
  for (std::int64_t block = 0; block < 40; ++block)
    for (std::int64_t k = 1; k < 30; ++k) {
      ui::ElementId id("md-" + prefix + "-" + std::to_string(block * 100000 + k));
      if (w.find(id)) return id;
    }
  return std::nullopt;
}

struct PreviewFixture : ::testing::Test {
  uit::TestApp t;
  ui::Entity<Host> host = t->new_entity<Host>([&](ui::Context<Host>&) {
    Host h;
    h.doc = std::make_shared<const Document>(parse(kDocument));
    h.focus = t->focus_handle();
    return h;
  });
};

TEST_F(PreviewFixture, EveryBlockKindMatchesTheReferencePictures) {
  for (auto [appearance, name] : {std::pair{ui::Appearance::Light, "preview-light.png"},
                                  std::pair{ui::Appearance::Dark, "preview-dark.png"}}) {
    t->set_appearance(appearance);
    auto w = t.open({860, 1900}, host);
    auto r = uit::compare_golden(w.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(r.ok) << r.message;
    w.window().remove();
  }
}

// A table's rows are as tall as their text: three short columns of
// Chinese take the height of the same rows in plain letters.
TEST_F(PreviewFixture, TableRowsAreAsTallAsTheirText) {
  t->set_appearance(ui::Appearance::Light);
  auto below_table = [&](const char* md) {
    host.update([&](Host& h, ui::Context<Host>&) {
      h.doc = std::make_shared<const Document>(parse(md));
      h.state = PreviewState{};
    });
    auto w = t.open({380, 400}, host);
    auto copy = first_id(w, "table-copy-md");
    float y = copy ? w.get(*copy).bounds.y : -1;
    w.window().remove();
    return y;
  };
  const float cjk =
      below_table("| 名称 | 值 | 说明 |\n|---|---|---|\n| a | 1 | 第一行 |\n| b | 2 | 第二行 |\n");
  const float latin = below_table("| N | V | D |\n|---|---|---|\n| a | 1 | x |\n| b | 2 | y |\n");
  ASSERT_GT(latin, 0);
  EXPECT_NEAR(cjk, latin, 6) << "rows of three CJK characters drawn taller than one line";
}

TEST_F(PreviewFixture, FindHitsAndSelectionAreDrawn) {
  t->set_appearance(ui::Appearance::Light);
  host.update([&](Host& h, ui::Context<Host>&) {
    h.query = "de";
    h.current = 1;
    h.state.selection->anchor = SelectionPoint{4, 2};
    h.state.selection->focus = SelectionPoint{5, 12};
  });
  auto w = t.open({860, 420}, host);
  auto r = uit::compare_golden(w.window(), TARV_TEST_DATA_DIR "/golden/preview-find.png");
  EXPECT_TRUE(r.ok) << r.message;
}

TEST_F(PreviewFixture, ScrollToBlockPutsItAtTheTop) {
  auto w = t.open({860, 600}, host);
  w.window().draw_if_needed();
  const Document& doc = *host.read().doc;
  std::size_t table = 0;
  while (!doc[table].is<Quote>()) ++table;  // the middle of the document
  scroll_to_block(host.read().state, table);
  w.window().refresh();
  w.window().draw_if_needed();
  auto frame = host.read().state.scroll.bounds();
  auto row = host.read().state.scroll.bounds_for_item(table);
  ASSERT_TRUE(row);
  EXPECT_NEAR(row->y, frame.y, 2);
}

// A code block wider than the column: its own thumb is the only one, takes
// the press before the text under it, follows the pointer, and lets go on
// a release anywhere; a touchpad gesture keeps the axis it started with.
TEST(PreviewCodeScroll, TheBlocksOwnThumbAndGesturePhases) {
  uit::TestApp t;
  std::string line = "let x = 1;";
  for (int i = 0; i < 30; ++i) line += " // more words to scroll";
  auto host = t->new_entity<Host>([&](ui::Context<Host>&) {
    Host h;
    h.doc = std::make_shared<const Document>(
        parse("```\n" + line + "\n```\n\n" + std::string(40, '\n') + "end\n"));
    h.focus = t->focus_handle();
    return h;
  });
  auto w = t.open({420, 600}, host);
  w.window().draw_if_needed();
  const auto id = first_id(w, "code-scroll");
  ASSERT_TRUE(id);
  const auto b = w.get(*id).bounds;
  const HScrollSlot slot = host.read().state.h_slot({SlotKind::Code, 0});
  ASSERT_GT(slot.scroll.max_offset().width, 50);

  // Hovered first, as a pointer on its way to the thumb is.
  const ui::Point strip{b.x + 20, b.y + b.height - 4};
  w.mouse_move(strip);
  w.mouse_down(strip);
  EXPECT_TRUE(*slot.dragging);
  w.mouse_move({b.x + b.width / 2, b.y + b.height + 120}, ui::MouseButton::Left);
  EXPECT_LT(slot.scroll.offset().x, -10);
  w.mouse_up({b.x + b.width / 2, b.y + b.height + 120});
  EXPECT_FALSE(*slot.dragging);

  // A gesture that starts sideways stays sideways while it drifts.
  const ui::Point inside{b.x + b.width / 2, b.y + 10};
  w.scroll_phase(inside, {-30, 1}, ui::ScrollPhase::Began);
  EXPECT_EQ(*slot.axis_lock, AxisLock::Horizontal);
  const float before = slot.scroll.offset().x;
  w.scroll_phase(inside, {-4, -12}, ui::ScrollPhase::Changed);
  EXPECT_EQ(*slot.axis_lock, AxisLock::Horizontal);
  EXPECT_NE(slot.scroll.offset().x, before);
  w.scroll_phase(inside, {0, 0}, ui::ScrollPhase::Ended);
  EXPECT_EQ(*slot.axis_lock, AxisLock::Undecided);
  w.window().remove();

  // Scrolled sideways, held on its thumb: one thin thumb along the bottom.
  for (auto [appearance, name] :
       {std::pair{ui::Appearance::Light, "preview-code-scrolled-light.png"},
        std::pair{ui::Appearance::Dark, "preview-code-scrolled-dark.png"}}) {
    t->set_appearance(appearance);
    auto shown = t.open({420, 260}, host);
    shown.window().draw_if_needed();
    const auto area = shown.get(*first_id(shown, "code-scroll")).bounds;
    const ui::Point thumb{area.x + 60, area.y + area.height - 4};
    shown.mouse_move(thumb);
    shown.mouse_down(thumb);
    shown.window().draw_if_needed();
    auto r = uit::compare_golden(shown.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(r.ok) << r.message;
    shown.mouse_up(thumb);
    shown.window().remove();
  }
}

TEST_F(PreviewFixture, FindPillsNumberTheSameHitsAsTheHitList) {
  for (const char* q : {"a", "de", "中文", "fn", "zzz"}) {
    host.update([&](Host& h, ui::Context<Host>& cx) {
      h.query = q;
      h.current = 0;
      cx.notify();
    });
    auto w = t.open({860, 1900}, host);
    w.window().draw_if_needed();
    EXPECT_EQ(*host.read().state.drawn_hits, collect_hits(*host.read().doc, q).size()) << q;
    w.window().remove();
  }
}

TEST_F(PreviewFixture, DetailsToggleCodeWrapAndCopy) {
  auto w = t.open({860, 1900}, host);
  auto toggle = first_id(w, "details-toggle"), wrap = first_id(w, "code-wrap"),
       copy = first_id(w, "code-copy"), table_md = first_id(w, "table-copy-md");
  ASSERT_TRUE(toggle && wrap && copy && table_md);
  EXPECT_NE(w.get(*toggle).text.find("More details"), std::string::npos);
  w.click(*toggle);
  EXPECT_TRUE(host.read().state.details_toggled->contains(0));
  w.click(*wrap);
  EXPECT_TRUE(host.read().state.code_wrapped->contains(0));

  // Ids shift once the code block wraps (no scroll area): find them again.
  copy = first_id(w, "code-copy");
  table_md = first_id(w, "table-copy-md");
  w.click(*copy);
  EXPECT_NE(t->read_from_clipboard().value_or("").find("fn main()"), std::string::npos);
  EXPECT_NE(w.get(*copy).text.find("已复制"), std::string::npos);
  w.click(*table_md);
  EXPECT_EQ(t->read_from_clipboard().value_or(""),
            "| Name | Value |\n| --- | ---: |\n| alpha | 1 |\n| beta |  |");
  t.advance(ui::Millis(1900));
  host.update([](Host&, ui::Context<Host>& cx) { cx.notify(); });
  EXPECT_NE(w.get(*table_md).text.find("复制表格"), std::string::npos);
}

TEST_F(PreviewFixture, SelectionAcrossBlocksAndLinks) {
  auto w = t.open({860, 1900}, host);
  w.window().draw_if_needed();
  const auto& units = host.read().state.selection->units;
  ASSERT_GE(units.size(), 4u);
  // Press in the first heading, drag to the paragraph below it.
  std::size_t heading = 0;
  while (heading < units.size() && *units[heading].text != "Heading one") ++heading;
  ASSERT_LT(heading, units.size());
  ui::Bounds a = units[heading].geometry->bounds, b = units[heading + 1].geometry->bounds;
  ASSERT_TRUE(units[heading].geometry->laid_out);
  w.drag({a.x + 1, a.y + a.height / 2}, {b.x + 40, b.y + 4});
  auto sel = host.read().state.selection->selected();
  ASSERT_TRUE(sel);
  EXPECT_TRUE(sel->text.starts_with("Heading one\nA par")) << sel->text;
  EXPECT_EQ(sel->first_line, 6u);
  EXPECT_EQ(sel->last_line, 9u);
  w.press("escape");
  // Escape needs the preview focused: a click inside focuses it.
  w.click({b.x + 2, b.y + 4});
  w.press("cmd-a");
  EXPECT_FALSE(host.read().state.selection->empty());
  w.press("escape");
  EXPECT_TRUE(host.read().state.selection->empty());
  // Held modifiers do not keep Escape from clearing it.
  for (const char* key : {"shift-escape", "cmd-escape", "alt-escape"}) {
    w.press("cmd-a");
    ASSERT_FALSE(host.read().state.selection->empty()) << key;
    w.press(key);
    EXPECT_TRUE(host.read().state.selection->empty()) << key;
  }

  // The link in the paragraph: the pointing hand over it, not over the
  // words beside it; press and release inside it.
  const auto& geo = *units[heading + 1].geometry;
  std::size_t at = units[heading + 1].text->find("link");
  ui::Point p = geo.layout.position_for_index(at + 1);
  ui::Point q{geo.bounds.x + p.x, geo.bounds.y + p.y + 6};
  ui::Point plain = geo.layout.position_for_index(units[heading + 1].text->find("paragraph"));
  w.mouse_move({geo.bounds.x + plain.x + 4, geo.bounds.y + plain.y + 6});
  EXPECT_EQ(w.window().cursor(), ui::Cursor::IBeam);
  w.mouse_move(q);
  EXPECT_EQ(w.window().cursor(), ui::Cursor::PointingHand);
  w.click(q);
  ASSERT_EQ(host.read().clicked.size(), 1u);
  EXPECT_EQ(host.read().clicked[0], "#heading-one");
}

// The edit menu's select all and copy reach the focused preview.
TEST_F(PreviewFixture, TheEditMenuSelectsAndCopiesInTheFocusedPreview) {
  auto w = t.open({860, 1900}, host);
  w.window().draw_if_needed();
  const auto& units = host.read().state.selection->units;
  ASSERT_GE(units.size(), 4u);
  const ui::Bounds first = units[0].geometry->bounds;
  w.click({first.x + 2, first.y + 4});
  ASSERT_TRUE(host.read().state.selection->empty());
  t->write_to_clipboard("before");
  w.window().dispatch_action("tarv::Copy");
  EXPECT_EQ(t->read_from_clipboard().value_or(""), "before");  // nothing selected
  w.window().dispatch_action("tarv::SelectAll");
  w.window().draw_if_needed();
  auto sel = host.read().state.selection->selected();
  ASSERT_TRUE(sel);
  w.window().dispatch_action("tarv::Copy");
  EXPECT_EQ(t->read_from_clipboard().value_or(""), sel->text);
  EXPECT_NE(sel->text.find("Heading one"), std::string::npos);
}

TEST(PreviewLimit, OnlyTheFirst4000BlocksAreShownWithANotice) {
  uit::TestApp t;
  for (auto [count, notice] : {std::pair{4000, false}, std::pair{4001, true}}) {
    std::string md;
    for (int i = 0; i < count; ++i) md += "p" + std::to_string(i) + "\n\n";
    auto host = t->new_entity<Host>([&](ui::Context<Host>&) {
      Host h;
      h.doc = std::make_shared<const Document>(parse(md));
      return h;
    });
    auto w = t.open({600, 400}, host);
    w.window().draw_if_needed();
    EXPECT_EQ(host.read().doc->size(), std::size_t(count));
    EXPECT_EQ(host.read().state.scroll.state().children.size(), std::size_t(notice ? 4001 : 4000));
    std::string all = w.get("md-preview-root").text;
    EXPECT_EQ(all.find("预览已显示前 4000 段") != std::string::npos, notice) << count;
    // It names the header's own button for the text: "编辑".
    EXPECT_EQ(all.find("切到「编辑」可查看和编辑全文。") != std::string::npos, notice) << count;
    w.window().remove();
  }
}

// A long document: only the blocks near the viewport are laid out, while
// every block's runs stay selectable in order and find numbers every hit;
// the block at the top stays put when blocks above it turn out taller.
TEST(PreviewLongDocument, OnlyBlocksNearTheViewportAreLaidOut) {
  uit::TestApp t;
  std::string md;
  for (int i = 0; i < 3000; ++i)
    md += i % 10 == 0 ? "## Section " + std::to_string(i) + "\n\n"
                      : "p" + std::to_string(i) + " words to wrap and find\n\n";
  auto host = t->new_entity<Host>([&](ui::Context<Host>&) {
    Host h;
    h.doc = std::make_shared<const Document>(parse(md));
    h.query = "find";
    return h;
  });
  auto w = t.open({600, 400}, host);
  w.window().draw_if_needed();
  scroll_to_block(host.read().state, 1501);
  w.window().refresh();
  w.window().draw_if_needed();
  const auto& units = host.read().state.selection->units;
  ASSERT_EQ(units.size(), 3000u);
  std::size_t laid_out = 0;
  for (const auto& u : units) laid_out += u.geometry->laid_out ? 1 : 0;
  EXPECT_LT(laid_out, 120u);
  EXPECT_EQ(*units[1501].text, "p1501 words to wrap and find");
  EXPECT_TRUE(units[1501].geometry->laid_out);
  EXPECT_EQ(*host.read().state.drawn_hits, collect_hits(*host.read().doc, "find").size());

  // The blocks built just above were drawn at guessed heights; the next
  // frame uses their measured ones and block 1501 keeps its place.
  float top = units[1501].geometry->bounds.y;
  w.window().refresh();
  w.window().draw_if_needed();
  EXPECT_EQ(host.read().state.selection->units[1501].geometry->bounds.y, top);
  EXPECT_NEAR(top, 0, 2);
}

// Reading and judging a picture's bytes is no part of a frame: with the
// check held back, the frame is drawn with the picture's card loading, and
// the picture takes its place once the check ran in the background.
TEST(PreviewPictures, AHeldBackCheckDoesNotHoldTheFrame) {
  uit::TestApp t;
  std::vector<ImageCheckWork> held;
  auto checks =
      std::make_shared<ImageChecks>([&](ImageCheckWork work) { held.push_back(std::move(work)); });
  auto host = t->new_entity<Host>([&](ui::Context<Host>&) {
    Host h;
    h.doc = std::make_shared<const Document>(parse("# Pictures\n\n![A picture](pic.png)\n"));
    h.focus = t->focus_handle();
    h.checks = checks;
    return h;
  });
  auto w = t.open({700, 500}, host);
  t.run_until_idle();
  const auto card = first_id(w, "img");
  ASSERT_TRUE(card);
  const ui::ElementId loading(card->text() + "-loading");
  EXPECT_TRUE(w.find(loading));
  ASSERT_EQ(held.size(), 1u);

  background_checks(t->executor())(std::move(held[0]));
  ASSERT_TRUE(t->run_until([&] { return !w.find(loading); }, std::chrono::milliseconds(10000)));
  ASSERT_TRUE(t.wait_for_images());
  EXPECT_TRUE(w.find(*card));
  EXPECT_GT(w.get(*card).bounds.height, 40.f);  // the 60 px picture, not a line
  EXPECT_EQ(held.size(), 1u);
}

TEST(SelectionText, CodeLinesFollowTheSelectedNewlines) {
  Selection s;
  auto geo = std::make_shared<RunGeometry>();
  s.units.push_back(
      {std::make_shared<const std::string>("l10\nl11\nl12\nl13\nl14"), geo, 10, 20, true});
  s.anchor = SelectionPoint{0, 8};
  s.focus = SelectionPoint{0, 16};
  auto t = s.selected();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text, "l12\nl13\n");
  EXPECT_EQ(t->first_line, 12u);
  EXPECT_EQ(t->last_line, 13u);
  s.units[0].text = std::make_shared<const std::string>("   \n  ");
  s.anchor = SelectionPoint{0, 0};
  s.focus = SelectionPoint{0, 6};
  EXPECT_FALSE(s.selected());
}

}  // namespace
}  // namespace tarv::markdown
