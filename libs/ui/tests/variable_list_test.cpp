// Variable-height virtual lists: only rows near the viewport are built,
// heights are measured and kept by id, and the first visible row stays in
// place when rows above it change.

#include <gtest/gtest.h>

#include <unordered_map>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/variable_list.hpp"

namespace tarv::ui {
namespace {

struct Feed {
  ListState list{24};
  std::unordered_map<std::uint64_t, float> heights;  // what each row's content needs
  int built = 0;
  float height(std::uint64_t id) const {
    auto it = heights.find(id);
    return it != heights.end() ? it->second : 16.f + float(id * 37 % 5) * 8.f;
  }
  Element render(Window&, Context<Feed>&) {
    built = 0;
    return div().size_full().flex_col().child(
        variable_list("feed", list,
                      [this](std::size_t i) {
                        ++built;
                        auto id = list.id_at(i);
                        return div()
                            .id(ElementId("row", std::int64_t(id)))
                            .h(px(height(id)))
                            .child(text(std::to_string(id)));
                      })
            .flex_1()
            .min_h(px(0)));
  }
};

template <class F>
void change(const Entity<Feed>& feed, F f) {
  feed.update([&](Feed& v, Context<Feed>& cx) {
    f(v);
    cx.notify();
  });
}

TEST(VariableList, KeepsTheFirstVisibleRowInPlaceWhenRowsAboveChange) {
  testing::TestApp t;
  auto feed = t->new_entity<Feed>([](Context<Feed>&) {
    Feed f;
    f.list.reset_count(100000);
    return f;
  });
  auto w = t.open({400, 300}, feed);
  change(feed, [](Feed& f) { f.list.scroll_to(50000, 5); });
  w.get("feed");
  change(feed, [](Feed&) {});  // a frame to measure what was shown
  auto row = w.get(ElementId("row", 50000));
  EXPECT_EQ(row.bounds.y, -5);
  EXPECT_LT(feed.read().built, 200);  // only rows near the viewport
  EXPECT_EQ(feed.read().list.first_visible(), 50000u);

  struct Case {
    const char* what;
    std::function<void(Feed&)> act;
  };
  std::vector<Case> cases = {
      {"heights set for hidden rows above",
       [](Feed& f) {
         for (std::size_t i = 49000; i < 49900; ++i) f.list.set_height(i, 40);
       }},
      {"shown rows just above grow",
       [](Feed& f) {
         for (std::uint64_t id = 49990; id < 50000; ++id) f.heights[id] = 64;
       }},
      {"rows inserted and removed above, kept by id",
       [](Feed& f) {
         std::vector<std::uint64_t> ids;
         for (std::uint64_t id = 200000; id < 200500; ++id) ids.push_back(id);
         for (std::uint64_t id = 1000; id < 100000; ++id) ids.push_back(id);
         f.list.reset(std::move(ids));
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    change(feed, c.act);
    EXPECT_EQ(w.get(ElementId("row", 50000)).bounds.y, -5);
    change(feed, [](Feed&) {});  // measurements of the last frame land
    EXPECT_EQ(w.get(ElementId("row", 50000)).bounds.y, -5);
    auto first = feed.read().list.first_visible();
    ASSERT_TRUE(first);
    EXPECT_EQ(feed.read().list.id_at(*first), 50000u);
  }

  // The wheel moves the list; the row now at the top becomes the anchor.
  w.scroll({200, 150}, {0, -100});
  float y = w.get(ElementId("row", 50010)).bounds.y;
  change(feed, [](Feed& f) { f.list.set_height(f.list.index_of(2000).value(), 500); });
  EXPECT_EQ(w.get(ElementId("row", 50010)).bounds.y, y);
}

TEST(VariableList, MeasuresRowsAndScrollsToTheEnd) {
  testing::TestApp t;
  auto feed = t->new_entity<Feed>([](Context<Feed>&) {
    Feed f;
    f.list.reset_count(50);
    return f;
  });
  auto w = t.open({400, 300}, feed);
  change(feed, [](Feed&) {});
  w.get("feed");
  float total = 0;
  for (std::uint64_t id = 0; id < 50; ++id) total += feed.read().height(id);
  EXPECT_EQ(feed.read().list.content_height(), total);  // all 50 were shown
  change(feed, [](Feed& f) { f.list.scroll_into_view(49); });
  w.get("feed");
  change(feed, [](Feed&) {});
  auto last = w.get(ElementId("row", 49));
  EXPECT_EQ(last.bounds.bottom(), 300);
}

}  // namespace
}  // namespace tarv::ui
