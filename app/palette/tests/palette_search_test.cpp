/*
 * Checks the search side of the palette without a running service: replies and errors are built by
 * hand and passed to functions that turn them into rows and texts. A `Found` holds the state of
 * one search. apply_reply changes it and reports whether the reply was used, dropped or should be
 * asked for again; empty_text and footer_text then read it. The tests set the generation and the
 * searching flag themselves, as a started search would have left them.
 */
#include "palette/palette_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv::app::palette {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

// The service counts characters and the drawn title needs bytes of UTF-8. In "键盘ab" the first two
// characters take 3 bytes each, so characters 1 to 3 become bytes 3 to 3 + 3 + 1 = 7. A position
// beyond the text gives no range rather than a shortened one.
TEST(PaletteSearch, ByteRangesOfCharacters) {
  struct Case {
    std::string text;
    std::uint64_t start, end;
    std::optional<Range> range;
  };
  const Case cases[] = {
      {"keymap", 1, 3, Range{1, 3}},
      {"键盘ab", 1, 3, Range{3, 7}},
      {"键盘", 0, 2, Range{0, 6}},  // the end just past the last character
      {"键盘", 2, 2, Range{6, 6}},
      {"abc", 2, 1, Range{2, 2}},  // end not after start: empty at start
      {"abc", 4, 5, std::nullopt},
      {"abc", 1, 4, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(byte_range(c.text, c.start, c.end), c.range) << c.text << c.start << c.end;
}

TEST(PaletteSearch, FileAndHitRows) {
  struct Case {
    protocol::FoundFile file;
    std::string title, detail;
    std::vector<Range> ranges;
  };
  // Positions count characters of the whole path and are shifted to the file name. In "src/键盘.rs"
  // the name starts at 4, so 4 and 5 become {0, 3} and {3, 6}, and 8, the "s", becomes {8, 9}.
  // Position 12 lies past the end and is dropped, and neighbouring matches are not joined.
  const Case cases[] = {
      // Matched positions inside the directory are not drawn in the name.
      {{"src/app/keymap.rs", {0, 1, 4}}, "keymap.rs", "src/app", {}},
      {{"src/键盘.rs", {4, 5, 8, 12}}, "键盘.rs", "src", {{0, 3}, {3, 6}, {8, 9}}},
      {{"README", {0, 9}}, "README", "", {{0, 1}}},
  };
  for (const auto& c : cases) {
    auto row = file_row(c.file);
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.detail, c.detail);
    EXPECT_EQ(row.ranges, c.ranges) << c.file.path;
    EXPECT_EQ(row.section, "文件");
    // A file found by name opens without a line; a hit in the text, further down, carries its line
    // number.
    EXPECT_EQ(row.command, commands::Command(commands::OpenProjectFile{c.file.path, std::nullopt}));
  }
  // Characters 4 to 7 are three characters of 3 bytes each, hence bytes 4 to 13.
  auto hit = hit_row({"src/main.cpp", 12, "int 主函数() {", 4, 7});
  EXPECT_EQ(hit.title, "int 主函数() {");
  EXPECT_EQ(hit.detail, "src/main.cpp:12");
  EXPECT_EQ(hit.ranges, (std::vector<Range>{{4, 13}}));
  EXPECT_EQ(hit.section, "内容");
  EXPECT_EQ(hit.command, commands::Command(commands::OpenProjectFile{"src/main.cpp", 12}));
  // An end beyond the text costs the row its highlight, but the row itself is still made.
  EXPECT_TRUE(hit_row({"a", 1, "ab", 1, 9}).ranges.empty());
}

TEST(PaletteSearch, WhenAQueryIsWorthARequest) {
  struct Case {
    PaletteMode mode;
    std::string q;
    bool incomplete, connected, search;
  };
  // A file name needs one character and a text search two, counted as characters, so "键" is too
  // short despite its three bytes. The general mode asks only while sessions are incomplete, the
  // agents mode not even then, and without a connection nothing is asked.
  const Case cases[] = {
      {PaletteMode::FileName, "k", false, true, true},
      {PaletteMode::FileName, "", false, true, false},
      {PaletteMode::FileName, "k", false, false, false},
      {PaletteMode::FileText, "a", false, true, false},
      {PaletteMode::FileText, "键", false, true, false},  // one character, three bytes
      {PaletteMode::FileText, "ab", false, true, true},
      {PaletteMode::General, "ab", false, true, false},
      {PaletteMode::General, "ab", true, true, true},
      {PaletteMode::Agents, "ab", true, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wants_search(c.mode, c.q, c.incomplete, c.connected), c.search)
        << static_cast<int>(c.mode) << " " << c.q;
  EXPECT_EQ(search_delay_ms(PaletteMode::General), 120u);
  EXPECT_EQ(search_delay_ms(PaletteMode::FileName), 40u);
  EXPECT_EQ(search_delay_ms(PaletteMode::FileText), 180u);
}

// Makes an error that carries a code from the service, unlike the plain messages used for other
// failures. The code is what marks a reply as busy and worth another try.
client::Error refused(std::string code) {
  return client::Error(protocol::RpcError{protocol::rpc_error_code, std::move(code), std::nullopt});
}

TEST(PaletteSearch, RepliesBecomeRowsAndRemarks) {
  protocol::FindResult many;
  many.matches = {{"a/b.txt", {2}}, {"c.txt", {0}}};
  many.truncated = true;
  protocol::GrepResult both;
  both.matches = {{"a", 1, "xy", 0, 1}};
  both.truncated = true;
  both.timed_out = true;
  protocol::GrepResult cut = both;
  cut.timed_out = false;
  struct Case {
    std::string name;
    PaletteMode mode;
    std::expected<Reply, client::Error> reply;
    std::size_t rows;
    std::string notice;
    std::string empty;  // what an empty list would say
  };
  // When a reply is both timed out and truncated, the remark about time wins. The number in "只列出前
  // 1 条" is the count of hits received. A failed file search names its error in the notice, while
  // a failed general search adds no notice.
  const std::vector<Case> cases = {
      {"truncated find", PaletteMode::FileName, Reply(many), 2, "项目文件太多，只查了前 5 万个",
       "没有找到"},
      {"timed out and truncated", PaletteMode::FileText, Reply(both), 1,
       "超过 2 秒已停止，结果不完整", "没有找到"},
      {"truncated hits", PaletteMode::FileText, Reply(cut), 1, "只列出前 1 条", "没有找到"},
      {"nothing found", PaletteMode::FileName, Reply(protocol::FindResult{}), 0, "",
       "没有匹配的文件"},
      {"failed", PaletteMode::FileText, std::unexpected(client::Error("连接已断开")), 0,
       "搜索失败：连接已断开", "没有找到"},
      {"failed sessions", PaletteMode::General, std::unexpected(client::Error("连接已断开")), 0, "",
       "没有匹配的会话、项目或命令"},
  };
  for (const auto& c : cases) {
    Found found;
    found.generation = 4;
    found.searching = true;
    // The file modes' rows of an earlier query; the general mode has none.
    if (c.mode != PaletteMode::General) found.items = {file_row({"old.txt", {}})};
    EXPECT_EQ(apply_reply(found, 4, c.mode, "ab", 0, c.reply), Applied::Done) << c.name;
    EXPECT_FALSE(found.searching);
    EXPECT_EQ(found.query, "ab");
    EXPECT_EQ(found.items.size(), c.rows) << c.name;
    EXPECT_EQ(found.notice, c.notice) << c.name;
    // Cleared because empty_text is meant for a list without rows, and some cases have just
    // received some.
    found.items.clear();
    EXPECT_EQ(empty_text(c.mode, "ab", found), c.empty) << c.name;
  }
}

// A reply to an older search is dropped; a busy service is asked again a
// bounded number of times and then said to be busy, never "no match".
TEST(PaletteSearch, StaleRepliesAndABusyService) {
  Found found;
  found.generation = 2;
  found.searching = true;
  // Generation 1 against the current 2: the reply is dropped and `found` still waits for the newer
  // one.
  EXPECT_EQ(apply_reply(found, 1, PaletteMode::FileName, "k", 0, Reply(protocol::FindResult{})),
            Applied::Dropped);
  EXPECT_TRUE(found.searching);
  EXPECT_EQ(empty_text(PaletteMode::FileName, "k", found), "正在搜索…");

  // Attempts count from 0, so each one below `busy_retries` asks for a retry and leaves the search
  // marked as running. The attempt equal to the limit is the one that gives up.
  for (unsigned attempt = 0; attempt < busy_retries; ++attempt)
    EXPECT_EQ(apply_reply(found, 2, PaletteMode::FileName, "k", attempt,
                          std::unexpected(refused("search_busy"))),
              Applied::Retry);
  EXPECT_TRUE(found.searching);
  EXPECT_EQ(apply_reply(found, 2, PaletteMode::FileName, "k", busy_retries,
                        std::unexpected(refused("search_busy"))),
            Applied::Done);
  EXPECT_FALSE(found.searching);
  EXPECT_TRUE(found.busy);
  const std::string busy = "搜索正忙，本次未执行。请稍后再试。";
  EXPECT_EQ(empty_text(PaletteMode::FileName, "k", found), busy);
  EXPECT_EQ(footer_text(PaletteMode::FileName, "proj", found, std::nullopt), "proj · " + busy);

  // The general mode keeps its catalogue rows and says so when it has none.
  Found general;
  // A new `Found` accepts generation 0, so this reply counts as current.
  EXPECT_EQ(apply_reply(general, 0, PaletteMode::General, "k", busy_retries,
                        std::unexpected(refused("search_busy"))),
            Applied::Done);
  EXPECT_EQ(empty_text(PaletteMode::General, "k", general), busy);

  // A decision not to search clears everything at once.
  settle_without_search(found, "");
  // The busy mark must go as well, or the hint for an empty query would be hidden behind it.
  EXPECT_FALSE(found.busy);
  EXPECT_EQ(empty_text(PaletteMode::FileName, "", found),
            "输入文件名的一部分，可以跳着输入，例如 kmap 找到 keymap.rs");
}

TEST(PaletteSearch, EmptyListsAndFooters) {
  Found settled;
  settled.query = "ab";
  Found searching = settled;
  searching.searching = true;
  // Holds the answer to "a" and is not marked as searching. Asked about "ab", it must still say
  // that a search is under way, since "no match" would speak for a query that was never answered.
  Found older;
  older.query = "a";
  struct Case {
    PaletteMode mode;
    std::string q;
    const Found* found;
    std::string text;
  };
  // The order of the reasons shows here: a query too short for its mode gets the hint even when
  // the state is settled, then comes a pending search, and only then the mode's own "nothing
  // found".
  const Case cases[] = {
      {PaletteMode::General, "ab", &settled, "没有匹配的会话、项目或命令"},
      {PaletteMode::Agents, "ab", &settled, "没有匹配的 Agent 或启动项"},
      {PaletteMode::FileName, "", &settled,
       "输入文件名的一部分，可以跳着输入，例如 kmap 找到 keymap.rs"},
      {PaletteMode::FileText, "a", &settled,
       "输入至少 2 个字；含大写字母时区分大小写，跳过 .gitignore 里的文件"},
      {PaletteMode::FileText, "ab", &searching, "正在搜索…"},
      {PaletteMode::FileName, "ab", &older, "正在搜索…"},
      {PaletteMode::FileName, "ab", &settled, "没有匹配的文件"},
      {PaletteMode::FileText, "ab", &settled, "没有找到这段文字"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(empty_text(c.mode, c.q, *c.found), c.text) << static_cast<int>(c.mode) << c.q;

  Found noted;
  noted.notice = "只列出前 3 条";
  // The general mode has no project to name, so its line is empty. Elsewhere a remark replaces the
  // "项目：" prefix and follows the project's name.
  EXPECT_EQ(footer_text(PaletteMode::General, "p", settled, std::nullopt), "");
  EXPECT_EQ(footer_text(PaletteMode::FileName, "p", settled, std::nullopt), "项目：p");
  EXPECT_EQ(footer_text(PaletteMode::FileText, "p", noted, std::nullopt), "p · 只列出前 3 条");
  EXPECT_EQ(footer_text(PaletteMode::Agents, "p", settled, std::nullopt), "项目：p");
  // The last argument is a pending split: true opens below, false to the right, and no value means
  // there is none.
  EXPECT_EQ(footer_text(PaletteMode::Agents, "p", settled, true), "p · 在下方分屏打开");
  EXPECT_EQ(footer_text(PaletteMode::Agents, "p", settled, false), "p · 在右侧分屏打开");
}

}  // namespace
}  // namespace tarv::app::palette
