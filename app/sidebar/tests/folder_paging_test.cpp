// Paging a folder's older sessions and counting the ones not loaded.
#include "sidebar/folder_paging.hpp"

#include <gtest/gtest.h>

namespace tarv::app::folders {
namespace {

protocol::Session record(std::string id, std::string cwd, bool archived = false) {
  protocol::Session s;
  s.session_id = std::move(id);
  s.cwd = std::move(cwd);
  s.details.archived = archived;
  return s;
}

TEST(FolderPaging, RequestsMergesAndCursors) {
  std::vector<protocol::Session> list = {record("a", "/p"), record("b", "/q"),
                                         record("c", "/p", true), record("d", "/p")};
  auto first = page_request("/p", std::nullopt, list);
  // Only this folder's unarchived sessions are excluded: b lies in /q and c is archived.
  EXPECT_EQ(first.exclude_session_ids, (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE(first.before_activity_ms);
  EXPECT_EQ(first.limit, 25u);
  auto later = page_request("/p", Cursor{77, "x"}, list);
  EXPECT_EQ(later.before_activity_ms, 77);
  EXPECT_EQ(later.before_session_id, "x");

  protocol::FolderSessionsPage page;
  // Of the three, only f is added: a is in the list already and e is archived.
  page.sessions = {record("a", "/p"), record("e", "/p", true), record("f", "/p")};
  page.has_more = true;
  page.vezu_before_activity_ms = 5;
  page.vezu_before_session_id = "f";
  EXPECT_EQ(merge_page(list, page), 1u);
  EXPECT_EQ(list.back().session_id, "f");
  EXPECT_EQ(merge_page(list, page), 0u);  // all present: nothing added
  ASSERT_TRUE(next_cursor(page));
  EXPECT_EQ(next_cursor(page)->before_session_id, "f");
  // The cursor fields are still set here, so has_more alone ends the paging.
  page.has_more = false;
  EXPECT_FALSE(next_cursor(page));
}

TEST(FolderPaging, UnloadedCounts) {
  std::vector<protocol::Session> list;
  for (int i = 0; i < 12; ++i) list.push_back(record(std::to_string(i), "/p"));
  list.push_back(record("x", "/p", true));
  protocol::FolderSessionCounts totals;
  totals.set("/p", 30);
  totals.set("/small", 0);
  // 30 in total less the 12 loaded leaves 18; the archived x is not subtracted.
  EXPECT_EQ(unloaded_count(totals, list, "/p"), 18u);
  // A folder with no known total reports 0.
  EXPECT_EQ(unloaded_count(totals, list, "/elsewhere"), 0u);
  // One session is now loaded against a total of 0. The count must stop at 0, as an unsigned
  // subtraction would wrap to a huge number.
  list.push_back(record("y", "/small"));
  EXPECT_EQ(unloaded_count(totals, list, "/small"), 0u);
}

}  // namespace
}  // namespace tarv::app::folders
