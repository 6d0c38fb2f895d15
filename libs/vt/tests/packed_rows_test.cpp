// Scrollback pages are kept packed; nothing that reads a terminal may tell
// a packed page from an unpacked one: cells bit for bit, snapshots byte for
// byte, text, search and reflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "packed_rows.hpp"
#include "snapshot.hpp"
#include "tarv/vt/formatter.hpp"
#include "tarv/vt/terminal.hpp"
#include "terminal_search.hpp"

namespace tarv::vt {
namespace {

Cell text(char32_t cp, StyleId style = 0) { return Cell::from_codepoint(cp, style); }
Cell wide(char32_t cp, StyleId style = 0) {
  Cell c = text(cp, style);
  c.set_wide(Wide::Wide);
  return c;
}
Cell tail(StyleId style = 0) {
  Cell c = text(0, style);
  c.set_wide(Wide::SpacerTail);
  return c;
}
Cell bg_palette(std::uint8_t i) {
  Cell c;
  c.set_bg_palette(i);
  return c;
}
Cell bg_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Cell c;
  c.set_bg_rgb(r, g, b);
  return c;
}
Cell linked(char32_t cp, HyperlinkId id) {
  Cell c = text(cp);
  c.set_hyperlink(id);
  return c;
}

struct RowCase {
  const char* name;
  std::vector<Cell> cells;  // the rest of the row is empty
};

std::vector<RowCase> row_cases() {
  std::vector<RowCase> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"ascii", {text('l'), text('s'), text(' '), text('-'), text('l')}});
  cases.push_back({"latin1", {text(0xE9), text(0xFF), text(0xA0)}});
  cases.push_back({"gap inside", {text('a'), Cell{}, Cell{}, text('b')}});
  cases.push_back({"wide", {wide(0x4E2D), tail(), wide(0x6587), tail(), text('x')}});
  cases.push_back({"astral", {text(0x1F600), text(0x10FFFF), text(0x10EEEE)}});
  {
    Cell cluster = text('e');
    cluster.set_kind(ContentKind::Grapheme);
    cases.push_back({"cluster", {text('a'), cluster, text('z')}});
  }
  {
    Cell head;
    head.set_wide(Wide::SpacerHead);
    cases.push_back({"spacer head", {text('a'), head}});
  }
  // Erased with a coloured pen: no text, yet not blank.
  cases.push_back({"background tail",
                   {text('a'), bg_palette(4), bg_palette(4), bg_rgb(1, 2, 3), bg_rgb(255, 0, 9)}});
  cases.push_back({"style runs",
                   {text('a', 1), text('b', 1), text('c', 2), text(' ', 2), text('d', 0),
                    text('e', 65535), tail(7)}});
  cases.push_back({"links", {linked('h', 1), linked('t', 1), text(' '), linked('x', 65535)}});
  {
    Cell p = text('p', 3);
    p.set_protected(true);
    p.set_semantic(SemanticContent::Prompt);
    Cell in = text('i');
    in.set_semantic(SemanticContent::Input);
    cases.push_back({"protected and marked", {p, p, in, in}});
  }
  {
    // Every bit the cell has, in one cell.
    Cell all{~std::uint64_t{0}};
    Cell odd{0x3FFFFFFull | (std::uint64_t{3} << Cell::kWideShift)};
    cases.push_back({"all bits", {all, odd, text('q'), all}});
  }
  return cases;
}

std::vector<Cell> padded(const std::vector<Cell>& cells, std::size_t width) {
  std::vector<Cell> row(width);
  for (std::size_t x = 0; x < cells.size() && x < width; ++x) row[x] = cells[x];
  return row;
}

TEST(PackedRows, RowsUnpackBitForBit) {
  const auto cases = row_cases();
  // Widths around the eight- and four-cell steps of the packing loops.
  for (std::size_t width : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 120u, 4096u}) {
    PackScratch scratch;
    std::vector<std::vector<Cell>> rows;
    for (const RowCase& c : cases) rows.push_back(padded(c.cells, width));
    // The same cases again at the end of the row, where the trim stops.
    for (const RowCase& c : cases) {
      std::vector<Cell> row(width);
      for (std::size_t i = 0; i < c.cells.size() && i < width; ++i)
        row[width - std::min(width, c.cells.size()) + i] = c.cells[i];
      rows.push_back(row);
    }
    for (const auto& row : rows) PackedRows::add(scratch, row);
    const auto packed = PackedRows::finish(scratch);
    ASSERT_EQ(packed->row_count(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<Cell> out(width, Cell{0xDEADBEEFull});
      packed->unpack(i, out);
      const char* name = cases[i % cases.size()].name;
      for (std::size_t x = 0; x < width; ++x)
        ASSERT_EQ(out[x].raw, rows[i][x].raw)
            << name << " width " << width << " row " << i << " column " << x;
    }
  }
}

// Rows of random cells, each drawn from one mix of kinds: plain text,
// Latin-1, wide text, styled runs, and every bit at once, with blanks.
std::vector<Cell> random_row(std::mt19937& rng, std::size_t width) {
  std::vector<Cell> row(width);
  const std::size_t used = width == 0 ? 0 : rng() % (width + 1);
  const unsigned mix = rng() % 5;
  for (std::size_t x = 0; x < used; ++x) {
    const unsigned pick = rng() % 16;
    Cell c;
    if (pick == 0) {
      c = Cell{};  // a gap
    } else if (mix == 0 || pick < 8) {
      c = text(' ' + rng() % 95);
    } else if (mix == 1) {
      c = text(0xA0 + rng() % 96);
    } else if (mix == 2) {
      c = pick < 12 ? wide(0x4E00 + rng() % 0x5000) : tail();
    } else if (mix == 3) {
      c = text('a' + rng() % 26, static_cast<StyleId>(rng() % 4));
      if (pick == 15) c.set_hyperlink(static_cast<HyperlinkId>(1 + rng() % 3));
    } else {
      c = Cell{(std::uint64_t(rng()) << 32) | rng()};
    }
    row[x] = c;
  }
  return row;
}

TEST(PackedRows, VectorAndPortablePassesStoreTheSameBytes) {
  std::mt19937 rng(59);
  for (std::size_t width : {1u,  2u,  3u,  4u,  5u,  7u,   8u,   9u,   15u,  16u,  17u,
                            31u, 63u, 64u, 65u, 80u, 119u, 120u, 121u, 128u, 200u, 1000u}) {
    PackScratch fast, portable;
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(random_row(rng, width));
    for (const auto& row : rows) {
      PackedRows::add(fast, row);
      PackedRows::add_portable(portable, row);
    }
    ASSERT_EQ(fast.used, portable.used) << "width " << width;
    ASSERT_EQ(fast.offsets, portable.offsets) << "width " << width;
    ASSERT_TRUE(
        std::equal(fast.bytes.begin(), fast.bytes.begin() + fast.used, portable.bytes.begin()))
        << "width " << width;
    const auto packed = PackedRows::finish(fast);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<Cell> out(width, Cell{0xDEADBEEFull});
      packed->unpack(i, out);
      for (std::size_t x = 0; x < width; ++x)
        ASSERT_EQ(out[x].raw, rows[i][x].raw)
            << "width " << width << " row " << i << " column " << x;
    }
  }
}

TEST(PackedRows, PlainTextTakesAByteACellAndBlankTailsNothing) {
  PackScratch scratch;
  std::vector<Cell> row(120);
  for (std::size_t x = 0; x < 60; ++x) row[x] = text('a' + x % 26);
  for (int i = 0; i < 100; ++i) PackedRows::add(scratch, row);
  const auto packed = PackedRows::finish(scratch);
  // 100 rows of 60 characters: about 60 bytes each, not 960.
  EXPECT_LT(packed->memory_bytes(), 100u * 70u);
}

// Output that reaches every kind of cell a row can hold.
std::string varied_output(int lines, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < lines; ++i) {
    switch (rng() % 9) {
      case 0: out += "plain line " + std::to_string(i); break;
      case 1: out += "\x1b[1;31mred\x1b[0m \x1b[38;2;1;2;3mrgb\x1b[m \x1b[4:3munder\x1b[m"; break;
      case 2: out += "中文字符 宽 " + std::to_string(i) + " 😀"; break;
      case 3: out += "e\xcc\x81 cafe\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"; break;
      case 4:
        out += "\x1b]8;;https://example.com/" + std::to_string(i % 3) +
               "\x1b\\link\x1b]8;;\x1b\\ after";
        break;
      case 5: out += "\x1b[44mblue tail\x1b[K\x1b[m"; break;  // coloured blanks to the end
      case 6: out += "\x1b[48;2;9;8;7m\x1b[K\x1b[m"; break;   // a row of background only
      case 7: out += "\x1b]133;A\x07$ \x1b]133;B\x07ls -l\x1b]133;C\x07"; break;
      default:
        out += std::string(static_cast<std::size_t>(rng() % 200), 'w');  // wraps
        break;
    }
    out += "\r\n";
  }
  return out;
}

std::string snapshot_of(const Terminal& t) {
  std::string out;
  EXPECT_TRUE(encode_snapshot(t, {}, out).has_value());
  return out;
}

std::size_t packed_pages(const Terminal& t) {
  std::size_t n = 0;
  const PageList& pages = t.primary().pages();
  for (std::size_t i = 0; i < pages.page_count(); ++i) n += pages.page(i).packed();
  return n;
}

void unpack_all(Terminal& t) {
  PageList& pages = t.primary().pages();
  for (std::size_t i = 0; i < pages.page_count(); ++i) (void)pages.page(i).cells(0);
}

std::unique_ptr<Terminal> varied_terminal(std::uint16_t cols, std::uint64_t lines, int output,
                                          std::uint32_t seed) {
  TerminalOptions options{cols, 30, {}};
  options.scrollback.max_lines = lines;
  auto t = std::make_unique<Terminal>(options);
  t->write(varied_output(output, seed));
  return t;
}

TEST(PackedPages, SnapshotsTextAndSearchAreTheSamePackedOrNot) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    auto t = varied_terminal(100, 5000, 3000, seed);
    ASSERT_GT(packed_pages(*t), 3u) << "the scrollback should be packed";
    const std::string packed = snapshot_of(*t);
    FormatOptions all;
    all.scrollback = true;
    const std::string plain = format_plain(t->primary(), all);
    const std::string vt = format_vt(t->primary(), all);
    TerminalSearch search;
    search.set_needle("cafe");
    search.feed(*t);
    while (search.state() == SearchState::InProgress) search.tick(*t);
    const std::uint64_t found = search.total();
    EXPECT_GT(found, 0u);

    unpack_all(*t);
    EXPECT_EQ(packed_pages(*t), 0u);
    EXPECT_TRUE(snapshot_of(*t) == packed) << "seed " << seed;
    EXPECT_EQ(format_plain(t->primary(), all), plain);
    EXPECT_EQ(format_vt(t->primary(), all), vt);

    t->pack_history();
    EXPECT_GT(packed_pages(*t), 3u);
    EXPECT_TRUE(snapshot_of(*t) == packed) << "seed " << seed;

    // A terminal restored from the snapshot writes it back the same.
    auto restored =
        decode_snapshot({reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()}, {});
    ASSERT_TRUE(restored.has_value());
    EXPECT_GT(packed_pages(*restored->terminal), 3u);
    EXPECT_TRUE(snapshot_of(*restored->terminal) == packed) << "seed " << seed;
    TerminalSearch again;
    again.set_needle("cafe");
    again.feed(*restored->terminal);
    while (again.state() == SearchState::InProgress) again.tick(*restored->terminal);
    EXPECT_EQ(again.total(), found);
  }
}

TEST(PackedPages, SparePagesGivenBackBetweenOutputsChangeNothing) {
  // The same output, one terminal giving its spare pages back after every
  // piece (as the programs do once output goes quiet): the next pages are
  // built in the given-back blocks and must read exactly as the others.
  const std::string output = varied_output(6000, 11);
  TerminalOptions options{100, 30, {}};
  options.scrollback.max_lines = 2000;  // trimmed pages' blocks are kept too
  Terminal kept(options), given(options);
  constexpr std::size_t piece = 40'000;
  for (std::size_t at = 0; at < output.size(); at += piece) {
    const std::string_view part = std::string_view(output).substr(at, piece);
    kept.write(part);
    given.write(part);
    const std::size_t before = given.primary().pages().resident_bytes();
    given.give_back_spare_pages();
    EXPECT_LE(given.primary().pages().resident_bytes(), before);
  }
  EXPECT_GT(packed_pages(given), 3u);
  EXPECT_LT(given.primary().pages().resident_bytes(), kept.primary().pages().resident_bytes());
  FormatOptions all;
  all.scrollback = true;
  EXPECT_EQ(format_plain(given.primary(), all), format_plain(kept.primary(), all));
  EXPECT_TRUE(snapshot_of(given) == snapshot_of(kept));
}

TEST(PackedPages, ReflowGivesTheSameScreenPackedOrNot) {
  for (std::uint16_t cols : {40, 77, 160}) {
    auto packed = varied_terminal(100, 5000, 3000, 7);
    auto unpacked = varied_terminal(100, 5000, 3000, 7);
    unpack_all(*unpacked);
    packed->resize(cols, 30);
    unpacked->resize(cols, 30);
    unpack_all(*packed);
    unpack_all(*unpacked);
    EXPECT_TRUE(snapshot_of(*packed) == snapshot_of(*unpacked)) << cols << " columns";
  }
}

TEST(PackedPages, ARowChangedAfterItLeftTheScreenKeepsTheChange) {
  TerminalOptions options{100, 5, {}};
  options.scrollback.max_lines = 10'000;
  Terminal t(options);
  for (int i = 0; i < 3; ++i) t.write("row " + std::to_string(i) + "\r\n");
  for (int i = 3; i < 12; ++i) t.write("row " + std::to_string(i) + "\r\n");
  // Row 2 has left the active area and was packed ahead with its page;
  // a change to it now must survive the page's packing.
  PageList& pages = t.primary().pages();
  ASSERT_GT(pages.history_rows(), 2u);
  const RowRef r = pages.row(2);
  r.page->set_cell(r.y, 0, Cell::from_codepoint('R'));
  // Enough output to pack the page and more.
  for (int i = 12; i < 2000; ++i) t.write("row " + std::to_string(i) + "\r\n");
  ASSERT_TRUE(pages.row(2).page->packed());
  FormatOptions all;
  all.scrollback = true;
  const std::string text = format_plain(t.primary(), all);
  EXPECT_EQ(text.substr(0, text.find("row 3")), "row 0\nrow 1\nRow 2\n");
}

// Rows changed after they were printed, in the ways a row can be, before
// they scroll off: packing only the written part of a row must still see
// every change. The same output on a screen tall enough to keep every
// line (nothing packed) gives each row's true cells.
TEST(PackedPages, RowsEditedAfterPrintingPackTheSameAsTheirCells) {
  const std::vector<std::string> edits = {
      "\x1b[1G\x1b[2@",                           // insert blanks: the text moves right
      "\x1b[1G\x1b[3P",                           // delete characters: it moves left
      "\x1b[44m\x1b[K\x1b[m",                     // erase to the end with a coloured pen
      "\x1b[30Gfar",                              // print past the text
      "\x1b[1G\x1b[4X",                           // erase characters
      "\x1b[1G\x1b[2K",                           // the whole row erased
      "\x1b[1G\x1b[4h\xc3\xa9\x1b[4l",            // insert mode
      "\x1b[58G\xe4\xb8\xad\xe6\x96\x87",         // wide text wrapping at the edge
      "\x1b[3G\xe4\xb8\xad\x1b[40G\xe6\x96\x87",  // wide text over and past the text
      "\x1b[1G\xe4\xb8\xad\x1b[2Gx",              // a narrow character over a wide one's tail
  };
  constexpr int kLines = 3000;
  for (std::size_t e = 0; e < edits.size(); ++e) {
    std::string out;
    for (int i = 0; i < kLines; ++i) {
      out += "line " + std::to_string(i) + " some text";
      if (i % 3 == 0) out += edits[e];
      out += "\r\n";
    }
    TerminalOptions options{60, 8, {}};
    options.scrollback.max_lines = 10'000;
    Terminal t(options);
    t.write(out);
    ASSERT_GT(packed_pages(t), 1u) << e;
    Terminal tall(TerminalOptions{60, kLines * 2, {}});
    tall.write(out);
    ASSERT_EQ(packed_pages(tall), 0u);
    const PageList& rows = t.primary().pages();
    const PageList& truth = tall.primary().pages();
    std::vector<Cell> a, b;
    for (std::uint64_t i = 0; i < rows.total_rows() - 8; ++i) {
      const RowRef r = rows.row(i), s = truth.row(i);
      const auto got = r.page->read_cells(r.y, a), want = s.page->read_cells(s.y, b);
      for (std::size_t x = 0; x < want.size(); ++x)
        ASSERT_EQ(got[x].raw, want[x].raw) << "edit " << e << " row " << i << " column " << x;
    }
  }
}

TEST(PackedPages, RowsPulledBackIntoViewCanBeWrittenAgain) {
  TerminalOptions options{30, 10, {}};
  options.scrollback.max_lines = 10'000;
  Terminal t(options);
  for (int i = 0; i < 1000; ++i) t.write("line " + std::to_string(i) + "\r\n");
  // Growing the screen pulls packed scrollback back into the active area.
  t.resize(30, 600);
  t.write("\x1b[H\x1b[2Kfirst\x1b[600;1Hlast");
  t.resize(30, 10);
  FormatOptions all;
  all.scrollback = true;
  const std::string text = format_plain(t.primary(), all);
  // The top row pulled back shows the new text in place of its old line.
  EXPECT_NE(text.find("line 400\nfirst\nline 402\n"), std::string::npos);
  EXPECT_NE(text.find("last"), std::string::npos);
  const std::string before = snapshot_of(t);
  unpack_all(t);
  EXPECT_TRUE(snapshot_of(t) == before);
}

TEST(PackedPages, FullScrollbackHoldsAFractionOfItsCells) {
  TerminalOptions options{120, 40, {}};
  options.scrollback.max_lines = 10'000;
  Terminal t(options);
  std::string line(120, 'x');
  for (int i = 0; i < 10'040; ++i) t.write(line);
  const PageList& pages = t.primary().pages();
  ASSERT_EQ(pages.history_rows(), 10'000u);
  // Byte limits still count whole pages: the same rows are kept as before.
  EXPECT_GT(pages.memory_bytes(), 9'000'000u);
  // 10,000 rows of 120 characters: about 1.2 MB packed, plus the pages of
  // the active area and their spare.
  EXPECT_LT(pages.resident_bytes(), 2'600'000u);
}

TEST(PackedPages, ByteLimitTrimsTheSameRowsAsBefore) {
  TerminalOptions options{80, 24, {}};
  options.scrollback.max_bytes = 2'000'000;
  Terminal t(options);
  for (int i = 0; i < 20'000; ++i) t.write("line " + std::to_string(i) + "\r\n");
  const PageList& pages = t.primary().pages();
  // Whole pages of a standard cell block plus their row tables.
  const std::size_t page_bytes =
      Page::kStandardBytes + std::size_t{Page::standard_rows(80)} * sizeof(Row);
  EXPECT_EQ(pages.memory_bytes() % page_bytes, 0u);
  EXPECT_LE(pages.memory_bytes(), 2'000'000u);
  EXPECT_GT(pages.memory_bytes(), 2'000'000u - page_bytes);
}

}  // namespace
}  // namespace tarv::vt
