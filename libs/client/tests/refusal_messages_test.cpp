// Every refusal code reads as a sentence of its own; only the groups whose
// users can do the same thing about them share one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarv/client/refusal_messages.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv {
namespace {

using protocol::Refusal;

std::map<std::string, std::set<std::string>> codes_by_text() {
  std::map<std::string, std::set<std::string>> by_text;
  for (std::size_t i = 0; i < Refusal::count; ++i) {
    Refusal r(static_cast<Refusal::Value>(i));
    by_text[std::string(refusals::message(r))].insert(std::string(r.code()));
  }
  return by_text;
}

TEST(RefusalMessages, OnlyTheSharedGroupsShareASentence) {
  const std::set<std::set<std::string>> shared = {
      {"close_requires_verified_official_identity", "official_recovery_identity_not_verified"},
      {"physical_execution_already_ended", "launch_exited"},
      {"invalid_title", "unsafe_session_title", "invalid_workspace_title"},
      {"stale_session_launch", "stale_archive_launch", "stale_recovery_launch", "stale_launch"},
      {"launch_not_attached", "launch_not_attached_after_exact_recovery", "terminal_rebuilding"},
      {"remote_image_unknown", "remote_image_out_of_order"},
      {"handoff_target_mismatch", "handoff_target_disconnected", "handoff_viewer_unavailable"},
  };
  std::set<std::set<std::string>> seen_shared;
  for (const auto& [text, codes] : codes_by_text()) {
    if (codes.size() > 1) seen_shared.insert(codes);
  }
  EXPECT_EQ(seen_shared, shared);
}

TEST(RefusalMessages, SentencesNeverShowACodeOrAnEmptyText) {
  for (std::size_t i = 0; i < Refusal::count; ++i) {
    Refusal r(static_cast<Refusal::Value>(i));
    const std::string_view text = refusals::message(r);
    EXPECT_FALSE(text.empty()) << r.code();
    EXPECT_EQ(text.find(r.code()), std::string_view::npos) << r.code();
    EXPECT_EQ(text.find('_'), std::string_view::npos) << r.code();
  }
}

TEST(RefusalMessages, AnErrorNamingACodeShowsItsSentenceWithoutTheDetail) {
  struct Case {
    std::string message;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"workspace_permission_denied: /home/u/secret",
       refusals::message(Refusal::WorkspacePermissionDenied)},
      {"title_required: missing", "请求内容不完整或格式不对，本次未执行。"},
      {"stale_archive_launch: moved",
       "目标会话的运行已经变化，本次操作未执行。请同步后重新选择当前运行。"},
  };
  for (const auto& c : cases) {
    auto r = Refusal::of(c.message);
    ASSERT_TRUE(r) << c.message;
    EXPECT_EQ(refusals::message(*r), c.expected) << c.message;
    EXPECT_EQ(refusals::message(*r).find("/home/u"), std::string_view::npos);
  }
}

// Refusals the service sends from its connection, its viewers and its
// preferences reach the user as sentences, not as the service's English.
TEST(RefusalMessages, WhatTheServiceSendsBesideTheSessionsReadsAsASentence) {
  for (std::string_view message :
       {"connection_limit: the service already holds 256 connections", "settings_unavailable",
        "invalid_terminal_size", "connection_channel_limit", "invalid_credit", "stale_viewer",
        "invalid_channel_frame"}) {
    client::Error refused(protocol::RpcError{-32000, std::string(message), std::nullopt});
    const std::string text = refusals::failure_text(refused, "失败：");
    EXPECT_FALSE(text.starts_with("失败：")) << message;
    EXPECT_EQ(text.find('_'), std::string::npos) << message;
  }
}

TEST(RefusalMessages, OpeningAnExternalProgramFailsWithTheRefusalOrTheErrorText) {
  client::Error refused(protocol::RpcError{-32000, "not_a_regular_file: /tmp/x", std::nullopt});
  EXPECT_EQ(refusals::open_external_failure(refused), "这不是普通文件，本次未打开。");
  client::Error local("xdg-open exited with status 4");
  EXPECT_EQ(refusals::open_external_failure(local),
            "无法打开外部应用：xdg-open exited with status 4");
}

}  // namespace
}  // namespace tarv
