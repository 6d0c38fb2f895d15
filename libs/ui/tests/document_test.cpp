// Long documents: blocks of estimated then measured height, built only
// near the viewport, the first visible block kept in place when blocks
// above change height, the scroll handle's items meaning blocks, and text
// hit testing over laid-out runs.

#include <gtest/gtest.h>

#include <unordered_map>

#include "tarv/ui/document.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

struct Reader {
  DocumentState doc;
  std::unordered_map<std::uint64_t, float> heights;  // what each block's content needs
  int built = 0;
  int skipped = 0;
  // The content: 20 to 140 px, far from the 60 px first guess.
  float height(std::uint64_t id) const {
    auto it = heights.find(id);
    return it != heights.end() ? it->second : 20.f + float(id * 37 % 7) * 20.f;
  }
  Element render(Window&, Context<Reader>&) {
    built = skipped = 0;
    ListOptions options;
    options.inset_top = 22;
    options.inset_bottom = 40;
    options.skipped = [this](std::size_t) { ++skipped; };
    return div().size_full().flex_col().child(document(
                                                  "doc", doc,
                                                  [this](std::size_t i) {
                                                    ++built;
                                                    auto id = doc.list().id_at(i);
                                                    return div()
                                                        .id(ElementId("block", std::int64_t(id)))
                                                        .h(px(height(id)))
                                                        .child(text("block " + std::to_string(id)));
                                                  },
                                                  std::move(options))
                                                  .flex_1()
                                                  .min_h(px(0)));
  }
};

template <class F>
void change(const Entity<Reader>& reader, F f) {
  reader.update([&](Reader& v, Context<Reader>& cx) {
    f(v);
    cx.notify();
  });
}

constexpr std::size_t kBlocks = 100000;

Entity<Reader> open_reader(testing::TestApp& t) {
  return t->new_entity<Reader>([](Context<Reader>&) {
    Reader r;
    r.doc.reset_count(kBlocks, [](std::size_t) { return 60.f; });
    return r;
  });
}

TEST(Document, KeepsTheFirstVisibleBlockInPlaceWhenBlocksAboveChangeHeight) {
  testing::TestApp t;
  auto reader = open_reader(t);
  auto w = t.open({400, 300}, reader);
  change(reader, [](Reader& r) { r.doc.scroll_to(50000, 5); });
  w.get("doc");
  change(reader, [](Reader&) {});  // a frame to measure what was shown
  EXPECT_EQ(w.get(ElementId("block", 50000)).bounds.y, -5);
  // Only blocks near the viewport are built; every other block is still
  // numbered, in order, for owners that count across the document.
  EXPECT_LT(reader.read().built, 60);
  EXPECT_EQ(std::size_t(reader.read().built + reader.read().skipped), kBlocks);
  EXPECT_EQ(reader.read().doc.first_visible(), 50000u);

  struct Case {
    const char* what;
    std::function<void(Reader&)> act;
  };
  std::vector<Case> cases = {
      {"built blocks just above grow",
       [](Reader& r) {
         for (std::uint64_t id = 49995; id < 50000; ++id) r.heights[id] = 300;
       }},
      {"hidden blocks above get other estimates",
       [](Reader& r) {
         r.doc.forget_heights([](std::size_t i) { return i < 50000 ? 15.f : 60.f; });
       }},
      {"blocks inserted and removed above, kept by id",
       [](Reader& r) {
         std::vector<std::uint64_t> ids;
         for (std::uint64_t id = 500000; id < 500700; ++id) ids.push_back(id);
         for (std::uint64_t id = 2000; id < kBlocks; ++id) ids.push_back(id);
         r.doc.reset(std::move(ids), [](std::size_t) { return 90.f; });
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    change(reader, c.act);
    EXPECT_EQ(w.get(ElementId("block", 50000)).bounds.y, -5);
    change(reader, [](Reader&) {});  // measurements of the last frame land
    EXPECT_EQ(w.get(ElementId("block", 50000)).bounds.y, -5);
    auto first = reader.read().doc.first_visible();
    ASSERT_TRUE(first);
    EXPECT_EQ(reader.read().doc.list().id_at(*first), 50000u);
    EXPECT_LT(reader.read().built, 60);
  }
}

TEST(Document, TheScrollHandlesItemsAreTheBlocks) {
  testing::TestApp t;
  auto reader = open_reader(t);
  auto w = t.open({400, 300}, reader);
  change(reader, [](Reader& r) { r.doc.scroll_to(1000); });
  w.get("doc");
  change(reader, [](Reader&) {});
  const ScrollHandle& scroll = reader.read().doc.scroll();
  ASSERT_EQ(scroll.state().children.size(), kBlocks);
  // A built block is where it was laid out; the next unbuilt one follows
  // at its estimated height.
  auto shown = scroll.bounds_for_item(1000);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->y, w.get(ElementId("block", 1000)).bounds.y);
  EXPECT_EQ(shown->height, reader.read().height(1000));
  auto far = scroll.bounds_for_item(90000);
  ASSERT_TRUE(far);
  EXPECT_GT(far->y, 300);
  EXPECT_EQ(far->height, 60);

  // Asking for an unbuilt block by index brings it into view whole.
  scroll.scroll_to_item(90000);
  w.get("doc");
  change(reader, [](Reader&) {});
  w.get("doc");
  change(reader, [](Reader&) {});
  auto block = w.get(ElementId("block", 90000));
  EXPECT_GE(block.bounds.y, 0);
  EXPECT_LE(block.bounds.bottom(), 300);

  // The insets: the top one above the first block, the bottom one below
  // the last, also when the blocks there were only estimated when the
  // handle was sent to the end.
  change(reader, [](Reader& r) { r.doc.scroll_to(0, -22); });
  w.get("doc");
  change(reader, [](Reader&) {});
  EXPECT_EQ(w.get(ElementId("block", 0)).bounds.y, 22);
  scroll.scroll_to_bottom();
  for (int i = 0; i < 3; ++i) {
    change(reader, [](Reader&) {});
    w.get("doc");
  }
  EXPECT_EQ(w.get(ElementId("block", std::int64_t(kBlocks - 1))).bounds.bottom(), 300 - 40);
}

TEST(Document, TextHitTestingFindsTheNearestRunAndCaret) {
  testing::TestApp t;
  ResolvedText style;
  style.size = 14;
  style.line_height = 20;
  style.family = "Menlo";
  ShapedText one = t->text_system().shape_line("abcdef", style);
  ShapedText two = t->text_system().shape_line("中文字", style);
  float cell = one.x_for_index(1);
  std::vector<TextBox> runs = {
      {{10, 10, one.width(), 20}, &one, 6},
      {{10, 40, 0, 0}, nullptr, 0},  // never laid out
      {{10, 70, two.width(), 20}, &two, 9},
  };
  auto box = [&](std::size_t i) -> std::optional<TextBox> {
    if (!runs[i].layout) return std::nullopt;
    return runs[i];
  };
  struct Case {
    const char* what;
    Point p;
    std::size_t run, index;
  };
  const Case cases[] = {
      {"inside the first run", {10 + 2.6f * cell, 15}, 0, 3},
      {"left of the first run", {0, 15}, 0, 0},
      {"right of the first run", {500, 12}, 0, 6},
      {"between the runs, nearer the second", {10 + 15, 60}, 2, 3},
      {"below everything", {10 + 100, 400}, 2, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto hit = hit_text(runs.size(), box, c.p);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->run, c.run);
    EXPECT_EQ(hit->index, c.index);
  }
  EXPECT_FALSE(hit_text(0, box, {0, 0}));
}

}  // namespace
}  // namespace tarv::ui
