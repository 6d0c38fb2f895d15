/*
 * Checks how folder listings become the flat rows of the files tree. Listings are keyed by folder
 * path, with "" for the root, and collect_rows walks them from there, going into expanded folders,
 * leaving out hidden entries unless asked, and sorting each folder by name or time. Its result is
 * true when a row or depth limit cut the tree short. The name rules it builds on, is_hidden_entry
 * and natural_order, have tests of their own.
 */
#include "files/tree_entries.hpp"

#include <gtest/gtest.h>

namespace tarv::app::files {
namespace {

FileEntry entry(std::string name, bool dir, std::uint64_t modified = 0, std::string parent = "") {
  FileEntry e;
  // The path is built first, since the next line moves `name` away.
  e.path = parent.empty() ? name : parent + "/" + name;
  e.name = std::move(name);
  e.is_dir = dir;
  e.modified = modified;
  return e;
}

std::vector<std::string> names(const std::vector<TreeRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.entry.name);
  return out;
}

TEST(HiddenEntries, NamesAndKinds) {
  struct Case {
    std::string_view name;
    bool dir;
    bool hidden;
  };
  // "target" and "node_modules" are hidden only as folders, while dot names and "Desktop.ini" are
  // hidden as either. The match is case-sensitive, and an empty name is not hidden.
  const Case cases[] = {
      {".git", true, true},        {".", false, true},           {".env", false, true},
      {"Thumbs.db", false, true},  {"Desktop.ini", true, true},  {"target", true, true},
      {"target", false, false},    {"node_modules", true, true}, {"node_modules", false, false},
      {"__pycache__", true, true}, {"thumbs.db", false, false},  {"src", true, false},
      {"", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_hidden_entry(c.name, c.dir), c.hidden) << c.name << " dir=" << c.dir;
}

TEST(NaturalOrder, DigitsByValueAndCaseFolded) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering want;
  };
  // Runs of digits compare by value, so "x9y" and "x09z" tie on the number and are decided by y
  // before z. Equal does not mean the same name: "a01" equals "a1", and a sort needs a further
  // tie-break.
  const Case cases[] = {
      {"file2", "file10", std::strong_ordering::less},
      {"a01", "a1", std::strong_ordering::equal},
      {"Readme", "README", std::strong_ordering::equal},
      {"b", "a", std::strong_ordering::greater},
      {"abc", "ab", std::strong_ordering::greater},
      {"x9y", "x09z", std::strong_ordering::less},
      {"Ärger", "ärger", std::strong_ordering::equal},
      {"007", "7", std::strong_ordering::equal},
  };
  for (const auto& c : cases) EXPECT_EQ(natural_order(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(CollectRows, OrderWithAndWithoutHidden) {
  Listings l;
  // Folder "a" comes before file "A" because folders lead. With hidden entries shown, ".git" still
  // follows "a", although a dot is the lower byte.
  l[""] = {entry("b", false),           entry("a", true),
           entry("A", false),           entry(".git", true),
           entry("node_modules", true), entry("Thumbs.db", false)};
  std::vector<TreeRow> rows;
  EXPECT_FALSE(collect_rows(l, {}, false, false, "", 0, rows));
  EXPECT_EQ(names(rows), (std::vector<std::string>{"a", "A", "b"}));
  rows.clear();
  collect_rows(l, {}, false, true, "", 0, rows);
  EXPECT_EQ(names(rows),
            (std::vector<std::string>{"a", ".git", "node_modules", "A", "b", "Thumbs.db"}));
}

TEST(CollectRows, NaturalTiesBrokenByBytes) {
  Listings l;
  // "A" ties with "a", and "file02" with "file2"; the lower byte then goes first, whatever the
  // order in the listing.
  l[""] = {entry("file10", false), entry("file2", false), entry("file02", false), entry("a", false),
           entry("A", false)};
  std::vector<TreeRow> rows;
  collect_rows(l, {}, false, false, "", 0, rows);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"A", "a", "file02", "file2", "file10"}));
}

TEST(CollectRows, TimeOrderOnlyForFiles) {
  Listings l;
  // Newer files come first, so "b" precedes "a"; folders stay in name order though "d2" is newer.
  l[""] = {entry("a", false, 100), entry("b", false, 200), entry("d1", true, 100),
           entry("d2", true, 200)};
  std::vector<TreeRow> rows;
  collect_rows(l, {}, true, false, "", 0, rows);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"d1", "d2", "b", "a"}));
}

TEST(CollectRows, ExpandedDirectoriesDepthFirst) {
  Listings l;
  l[""] = {entry("src", true), entry("z.txt", false), entry("docs", true)};
  l["src"] = {entry("main.cpp", false, 0, "src"), entry("lib", true, 0, "src")};
  std::vector<TreeRow> rows;
  // "src/lib" is expanded but not listed yet: its own row only.
  collect_rows(l, {"src", "src/lib"}, false, false, "", 0, rows);
  ASSERT_EQ(names(rows), (std::vector<std::string>{"docs", "src", "lib", "main.cpp", "z.txt"}));
  // "lib" sits one level inside "src"; "z.txt" below is back at the root's depth after the walk
  // returns.
  EXPECT_EQ(rows[2].depth, 1u);
  EXPECT_EQ(rows[4].depth, 0u);
}

TEST(CollectRows, RowLimit) {
  Listings l;
  // Names carry no zero padding: natural order puts f4095 at the 4096th place, where byte order
  // would not.
  for (int i = 0; i < 5000; ++i) l[""].push_back(entry("f" + std::to_string(i), false));
  std::vector<TreeRow> rows;
  EXPECT_TRUE(collect_rows(l, {}, false, false, "", 0, rows));
  EXPECT_EQ(rows.size(), max_tree_rows);
  EXPECT_EQ(rows.back().entry.name, "f4095");
}

TEST(CollectRows, DepthLimit) {
  Listings l;
  std::set<std::string> expanded;
  std::string dir;
  // Builds a chain of 40 nested folders, each listed and expanded. `child` must equal the path
  // entry() makes, or the walk would stop early.
  for (int level = 0; level < 40; ++level) {
    const std::string child = dir.empty() ? "d" : dir + "/d";
    l[dir] = {entry("d", true, 0, dir)};
    expanded.insert(child);
    dir = child;
  }
  std::vector<TreeRow> rows;
  EXPECT_TRUE(collect_rows(l, expanded, false, false, "", 0, rows));
  // Depth starts at 0, so the deepest allowed level gives one row more than its number.
  EXPECT_EQ(rows.size(), max_tree_depth + 1);
  EXPECT_EQ(rows.back().depth, max_tree_depth);
}

}  // namespace
}  // namespace tarv::app::files
