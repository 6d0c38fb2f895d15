#include "tarv/vt/page.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <memory>
#include <vector>

#include "grapheme_store.hpp"

namespace tarv::vt {
namespace {

Style fg(std::uint8_t index) {
  Style s;
  s.fg = Color::palette(index);
  return s;
}

TEST(Cell, BitLayoutIsTheStoredOne) {
  Cell c = Cell::from_codepoint(U'A', 3);
  c.set_wide(Wide::Wide);
  c.set_protected(true);
  c.set_semantic(SemanticContent::Prompt);
  c.set_hyperlink(7);
  EXPECT_EQ(c.raw & 3u, 0u);
  EXPECT_EQ((c.raw >> 2) & 0x1FFFFF, std::uint64_t{'A'});
  EXPECT_EQ((c.raw >> 26) & 0xFFFF, 3u);
  EXPECT_EQ((c.raw >> 42) & 3u, 1u);
  EXPECT_EQ((c.raw >> 44) & 1u, 1u);
  EXPECT_EQ((c.raw >> 45) & 1u, 1u);
  EXPECT_EQ((c.raw >> 46) & 3u, 2u);
  EXPECT_EQ(c.raw >> 48, 7u);
  c.set_hyperlink(0);
  EXPECT_EQ((c.raw >> 45) & 1u, 0u);

  Cell bg;
  bg.set_bg_rgb(1, 2, 3);
  EXPECT_EQ(bg.kind(), ContentKind::BgRgb);
  EXPECT_EQ(bg.bg_color(), Color::rgb(1, 2, 3));
  EXPECT_EQ(bg.codepoint(), 0u);
}

TEST(StyleSet, DeduplicatesAndCountsReferences) {
  StyleSet set(4);
  const auto a = set.add(fg(1));
  const auto b = set.add(fg(1));
  const auto c = set.add(fg(2));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.ref_count(*a), 2u);
  set.release(*a);
  EXPECT_EQ(set.ref_count(*a), 1u);
  set.release(*a);
  EXPECT_EQ(set.size(), 1u);
  EXPECT_FALSE(set.find(fg(1)).has_value());
  // The freed id is reused by the next new style.
  EXPECT_EQ(set.add(fg(3)), a);
}

TEST(StyleSet, DefaultStyleIsIdZeroAndNeverCounted) {
  StyleSet set;
  EXPECT_EQ(set.add(Style{}), StyleId{0});
  EXPECT_EQ(set.size(), 0u);
  EXPECT_TRUE(set.get(0).is_default());
}

TEST(StyleSet, GrowsItsCapacityUntilTheIdSpaceIsUsed) {
  StyleSet set(2);
  for (int i = 0; i < 300; ++i) {
    Style s;
    s.fg = Color::rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0);
    ASSERT_TRUE(set.add(s).has_value());
  }
  EXPECT_EQ(set.size(), 300u);
  EXPECT_GE(set.capacity(), 300);
}

TEST(HyperlinkSet, DeduplicatesByIdAndUri) {
  HyperlinkSet set;
  const Hyperlink a{.explicit_id = true, .id = "x", .uri = "https://a"};
  const Hyperlink a_other_id{.explicit_id = true, .id = "y", .uri = "https://a"};
  const auto i1 = set.add(a), i2 = set.add(a), i3 = set.add(a_other_id);
  EXPECT_EQ(i1, i2);
  EXPECT_NE(i1, i3);
  EXPECT_EQ(set.ref_count(*i1), 2u);
  EXPECT_EQ(set.string_bytes(), 2 * (9u + 1u));
  set.release(*i3);
  EXPECT_EQ(set.get(*i3), nullptr);
  EXPECT_EQ(set.string_bytes(), 10u);
}

class PageTest : public ::testing::Test {
 protected:
  PageTest() : page_(PageCapacity{.cols = 8, .rows = 4}, 1) {
    for (int i = 0; i < 4; ++i) page_.append_row();
  }
  Cell styled(char32_t cp, const Style& s) {
    return Cell::from_codepoint(cp, *page_.styles().add(s));
  }
  Page page_;
};

TEST_F(PageTest, OverwritingACellReleasesItsStyle) {
  page_.set_cell(0, 0, styled('a', fg(1)));
  page_.set_cell(0, 1, styled('b', fg(1)));
  const StyleId id = page_.cells(0)[0].style();
  EXPECT_EQ(page_.styles().ref_count(id), 2u);
  page_.set_cell(0, 0, Cell::from_codepoint('c'));
  EXPECT_EQ(page_.styles().ref_count(id), 1u);
  page_.clear_cells(0, 0, 8);
  EXPECT_EQ(page_.styles().size(), 0u);
}

TEST_F(PageTest, GraphemesFollowMovedCells) {
  page_.set_cell(1, 2, Cell::from_codepoint('e'));
  ASSERT_TRUE(page_.append_grapheme(1, 2, 0x301));
  page_.move_cells(1, 0, 2, 3);
  EXPECT_EQ(page_.cells(1)[0].codepoint(), U'e');
  ASSERT_EQ(page_.grapheme(1, 0).size(), 1u);
  EXPECT_EQ(page_.grapheme(1, 0)[0], U'\u0301');
  EXPECT_TRUE(page_.cells(1)[2].is_empty());
  page_.clear_cells(1, 0, 8);
  EXPECT_EQ(page_.graphemes().size(), 0u);
}

TEST_F(PageTest, SwappingRowsMovesOnlyTheirCellBlocks) {
  page_.set_cell(0, 0, Cell::from_codepoint('a'));
  page_.set_cell(3, 0, Cell::from_codepoint('d'));
  const auto offset0 = page_.row(0).cell_offset;
  page_.swap_rows(0, 3);
  EXPECT_EQ(page_.cells(0)[0].codepoint(), U'd');
  EXPECT_EQ(page_.cells(3)[0].codepoint(), U'a');
  EXPECT_EQ(page_.row(3).cell_offset, offset0);
}

TEST_F(PageTest, CopyingToAnotherPageRemapsStylesLinksAndGraphemes) {
  Page other(PageCapacity{.cols = 8, .rows = 2}, 2);
  other.append_row();
  other.styles().add(fg(9));  // occupies id 1 there, so the ids differ
  Cell c = styled('x', fg(5));
  c.set_hyperlink(*page_.hyperlinks().add(Hyperlink{.explicit_id = true, .id = "i", .uri = "u"}));
  page_.set_cell(2, 3, c);
  page_.append_grapheme(2, 3, 0x308);
  ASSERT_TRUE(other.copy_cell_from(page_, 2, 3, 0, 1));
  const Cell copy = other.cells(0)[1];
  EXPECT_EQ(copy.codepoint(), U'x');
  EXPECT_EQ(other.styles().get(copy.style()), fg(5));
  EXPECT_NE(copy.style(), page_.cells(2)[3].style());
  ASSERT_NE(other.hyperlinks().get(copy.hyperlink()), nullptr);
  EXPECT_EQ(other.hyperlinks().get(copy.hyperlink())->uri, "u");
  ASSERT_EQ(other.grapheme(0, 1).size(), 1u);
  EXPECT_EQ(other.styles().ref_count(copy.style()), 1u);
  EXPECT_EQ(page_.styles().ref_count(page_.cells(2)[3].style()), 1u);
}

TEST_F(PageTest, CopyingWithinThePageAddsReferences) {
  page_.set_cell(0, 0, styled('x', fg(5)));
  page_.copy_cell_from(page_, 0, 0, 1, 0);
  EXPECT_EQ(page_.styles().ref_count(page_.cells(0)[0].style()), 2u);
}

TEST_F(PageTest, ResetEmptiesThePage) {
  page_.set_cell(0, 0, styled('x', fg(5)));
  page_.reset(9);
  EXPECT_EQ(page_.size(), 0);
  EXPECT_EQ(page_.serial(), 9u);
  EXPECT_EQ(page_.styles().size(), 0u);
  page_.append_row();
  EXPECT_TRUE(page_.cells(0)[0].is_empty());
}

TEST(Page, StandardPagesStayNearTheirBudget) {
  for (std::uint16_t cols : {1, 80, 120, 500, 65535}) {
    Page p(PageCapacity{.cols = cols, .rows = Page::standard_rows(cols)}, 1);
    const std::size_t budget = std::max<std::size_t>(Page::kStandardBytes, std::size_t(cols) * 8);
    EXPECT_LE(p.memory_bytes(), budget + budget / (cols < 80 ? 1 : 20)) << cols;
  }
}

TEST(Page, CellBlocksAreReusedAcrossWidths) {
  Page wide(PageCapacity{.cols = 200, .rows = Page::standard_rows(200)}, 1);
  Page::CellBlock block = wide.take_cells();
  const Cell* memory = block.cells.get();
  Page narrow(PageCapacity{.cols = 80, .rows = Page::standard_rows(80)}, 2, std::move(block));
  narrow.append_row();
  EXPECT_EQ(narrow.cells(0).data(), memory);
}

// Rows the block has never handed out are not cleared when taken (they
// came zeroed); every other row is. Each case dirties a page its own way,
// then every row it takes must read blank.
TEST(Page, TakenRowsAreBlankWhateverTheBlockHeld) {
  constexpr std::uint16_t cols = 120;
  const PageCapacity capacity{.cols = cols, .rows = Page::standard_rows(cols)};
  const auto fill = [](Page& p, std::uint16_t rows) {
    for (std::uint16_t i = 0; i < rows; ++i) {
      const std::uint16_t y = p.append_row();
      for (std::uint16_t x = 0; x < p.cols(); ++x) p.set_cell(y, x, Cell::from_codepoint('#'));
    }
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Page>()> make;
  };
  const std::vector<Case> cases = {
      {"truncated rows taken again",
       [&] {
         auto p = std::make_unique<Page>(capacity, 1);
         fill(*p, 6);
         p->truncate(2);
         return p;
       }},
      {"rows swapped, then truncated",
       [&] {
         auto p = std::make_unique<Page>(capacity, 1);
         fill(*p, 6);
         p->swap_rows(1, 5);
         p->swap_rows(0, 4);
         p->truncate(3);
         return p;
       }},
      {"a written block reused by a narrower page",
       [&] {
         Page wide(PageCapacity{.cols = 200, .rows = Page::standard_rows(200)}, 1);
         fill(wide, 40);
         return std::make_unique<Page>(PageCapacity{.cols = 80, .rows = Page::standard_rows(80)}, 2,
                                       wide.take_cells());
       }},
      {"reset after writing",
       [&] {
         auto p = std::make_unique<Page>(capacity, 1);
         fill(*p, 8);
         p->swap_rows(2, 7);
         p->reset(3);
         return p;
       }},
      {"a written block given back, then reused",
       [&] {
         Page used(capacity, 1);
         fill(used, 40);
         Page::CellBlock block = used.take_cells();
         Page::give_back(block);
         return std::make_unique<Page>(capacity, 2, std::move(block));
       }},
      {"a given-back block written by its next page, then reused as it is",
       [&] {
         Page used(capacity, 1);
         Page::CellBlock block = used.take_cells();
         Page::give_back(block);
         Page next(capacity, 2, std::move(block));
         fill(next, 40);
         return std::make_unique<Page>(capacity, 3, next.take_cells());
       }},
      {"packed, then written again",
       [&] {
         auto p = std::make_unique<Page>(capacity, 1);
         fill(*p, 6);
         p->swap_rows(0, 5);
         PackScratch pending, scratch;
         (void)p->pack(pending, scratch);
         p->truncate(2);
         return p;
       }},
  };
  for (const auto& c : cases) {
    auto page = c.make();
    const std::uint16_t kept = page->size();
    while (page->size() < kept + 12) {
      const std::uint16_t y = page->append_row();
      for (const Cell& cell : page->cells(y))
        ASSERT_TRUE(cell.is_empty()) << c.name << " row " << y;
    }
  }
}

TEST(Page, AGivenBackBlockHoldsNoMemoryTillWritten) {
  constexpr std::uint16_t cols = 80;
  const PageCapacity capacity{.cols = cols, .rows = Page::standard_rows(cols)};
  Page page(capacity, 1);
  while (!page.full()) {
    const std::uint16_t y = page.append_row();
    for (std::uint16_t x = 0; x < cols; ++x) page.set_cell(y, x, Cell::from_codepoint('#'));
  }
  Page::CellBlock block = page.take_cells();
  const auto resident = [&] {
    const std::size_t bytes = block.size * sizeof(Cell);
    const std::size_t pages = (bytes + 4095) / 4096;
    std::vector<unsigned char> in(pages);
    EXPECT_EQ(::mincore(block.cells.get(), bytes, in.data()), 0);
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  };
  EXPECT_GT(resident(), 90u);  // the whole page was written
  Page::give_back(block);
  EXPECT_EQ(resident(), 0u);
  EXPECT_TRUE(block.blank);
}

}  // namespace
}  // namespace tarv::vt
