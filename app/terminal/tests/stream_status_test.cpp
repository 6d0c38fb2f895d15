/*
 * The tests pin how the reason a terminal stream closed with becomes a status line for the user
 * and a decision on rebuilding the view. Reasons reach close_status and close_rebuild either as
 * plain text or inside a JSON object, and both forms of one reason are expected to give the same
 * result. Where observe is true the reason no longer counts: the status is the read-only text and
 * no rebuild is asked for. The backlog text is expected from close_status and ended_status alike,
 * so a change of wording has to be made for both.
 */
#include "terminal/stream_status.hpp"

#include <gtest/gtest.h>

#include "tarv/client/terminal_stream.hpp"

namespace tarv::app::terminal {
namespace {

// An exit code other than 0 is shown as a number, while 0 and null give the bare text. A nested
// reason, an object with no known field and JSON that does not parse all end in the text for an
// empty reason, so raw JSON is not shown. Unknown plain text is shown after a prefix.
TEST(StreamStatus, CloseReasons) {
  struct Case {
    std::string reason;
    bool observe;
    std::string want;
  };
  const Case cases[] = {
      {R"({"exit_code":0})", false, "进程已退出"},
      {R"({"exit_code":2})", false, "进程已退出（退出码 2）"},
      {R"({"exit_code":null})", false, "进程已退出"},
      {"", false, "终端连接已关闭；刷新后可重新连接原运行"},
      {"relay_lost", false, "与终端的连接中断，正在重新接上同一个运行…"},
      {std::string(client::direct_path_closed_reason), false,
       "与终端的连接中断，正在重新接上同一个运行…"},
      {"holder gone", false, "终端连接已关闭：holder gone"},
      {R"({"reason":"resync_required: slow viewer exceeded byte budget"})", false,
       "终端输出积压，正在重建同一个运行的画面…"},
      {"resync_required: slow viewer exceeded byte budget", false,
       "终端输出积压，正在重建同一个运行的画面…"},
      {R"({"reason":"holder gone"})", false, "终端连接已关闭：holder gone"},
      {R"({"reason":{"nested":1}})", false, "终端连接已关闭；刷新后可重新连接原运行"},
      {R"({"unknown":true})", false, "终端连接已关闭；刷新后可重新连接原运行"},
      {R"({"broken":)", false, "终端连接已关闭；刷新后可重新连接原运行"},
      {"anything", true, "进程已结束 · 终端只读"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(close_status(c.reason, c.observe), c.want);
  }
}

// A lost path outranks the resync marker: "resync_required relay_lost" gives Forced, where the
// slow viewer's reason alone gives WhileRunning. A normal exit, an empty reason and an unknown one
// rebuild nothing.
TEST(StreamStatus, AFallenBehindViewerIsRebuiltInAnyPhaseALostRelayOnlyWhileRunning) {
  struct Case {
    std::string reason;
    bool observe;
    CloseRebuild want;
  };
  const Case cases[] = {
      {"resync_required: slow viewer exceeded byte budget", false, CloseRebuild::WhileRunning},
      {R"({"reason":"resync_required: slow viewer exceeded byte budget"})", false,
       CloseRebuild::WhileRunning},
      {"resync_required relay_lost", false, CloseRebuild::Forced},
      {"relay_lost: the run continues; reattach recovers it", false, CloseRebuild::Forced},
      // Its holder is gone as often as not: the new view shows the final
      // screen of an ended run instead of a backlog that never clears.
      {std::string(client::direct_path_closed_reason), false, CloseRebuild::Forced},
      {R"({"reason":"resync_required: the direct path closed"})", false, CloseRebuild::Forced},
      {std::string(client::direct_path_closed_reason), true, CloseRebuild::None},
      {R"({"exit_code":0})", false, CloseRebuild::None},
      {"", false, CloseRebuild::None},
      {"holder gone", false, CloseRebuild::None},
      {"resync_required", true, CloseRebuild::None},
      {"relay_lost", true, CloseRebuild::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(close_rebuild(c.reason, c.observe), c.want);
  }
}

// The missing snapshot alone sets no_final_screen here; the other error keeps its own text behind
// a prefix.
TEST(StreamStatus, AttachFailuresAndEnds) {
  auto gone = attach_failure("no retained terminal snapshot");
  EXPECT_TRUE(gone.no_final_screen);
  EXPECT_EQ(gone.status, "原运行已经结束，没有留下最后的画面。");
  auto other = attach_failure("core connection is not ready");
  EXPECT_FALSE(other.no_final_screen);
  EXPECT_EQ(other.status, "无法附着原运行：core connection is not ready");
  EXPECT_EQ(ended_status(true, false), "终端输出积压，正在重建同一个运行的画面…");
  EXPECT_EQ(ended_status(false, true), "进程已结束 · 终端只读");
  EXPECT_EQ(ended_status(false, false), "终端数据流已中断；请重新连接并重建原终端");
}

}  // namespace
}  // namespace tarv::app::terminal
