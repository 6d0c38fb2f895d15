#include <gtest/gtest.h>

#include "changes/changes_view.hpp"
#include "tarv/client/refusal_messages.hpp"

namespace tarv::app::changes {
namespace {

client::Error refused(std::string message) {
  protocol::RpcError rpc;
  rpc.message = std::move(message);
  return client::Error(std::move(rpc));
}

// What the panel shows for each refusal of a change list or diff, and for
// failures that are no refusal.
TEST(Failure, TheTextOfEachRefusal) {
  const std::pair<std::string, std::string> cases[] = {
      {"workspace_must_be_absolute", "项目路径不完整。"},
      {"workspace_not_a_directory: /p", "项目路径不是文件夹。"},
      {"path_outside_workspace", "这个路径不在项目文件夹里，没有打开。"},
      {"snapshot_project_too_large",
       "这个文件夹太大（超过 300 MB 或 2 万个文件，大于 2 MB 的文件不算），不记录每一轮的改动；有 "
       ".gitignore 的 Git 项目通常不会这样。"},
      {"snapshot_store_full",
       "这个项目的快照已经超过 2 GB，不再记录每一轮的改动；“未提交”的改动照常可以看。"},
      {"changed_file_gone", "这个文件刚刚又变了（可能被删除），列表会重新读取。"},
      {"git_failed: fatal: bad object", "git 没能读出这个项目的改动。"},
      {"git_timed_out", "git 太久没有回应（仓库可能很大，或被别的 git 占着），稍后再试。"},
      {"search_busy", "上一次搜索还在进行，请稍后再试。"},
      {"cwd_required", "请求内容不完整或格式不对，本次未执行。"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(failure(refused(message)), text) << message;
  // The permission text is the system's own, worded for this platform.
  EXPECT_EQ(failure(refused("workspace_permission_denied: Permission denied")),
            refusals::message(protocol::Refusal::WorkspacePermissionDenied));
  EXPECT_EQ(failure(refused("no_such_code: at all")), "读取改动失败：no_such_code: at all");
  EXPECT_EQ(failure(client::Error("读取对比的任务已结束")), "读取改动失败：读取对比的任务已结束");
}

}  // namespace
}  // namespace tarv::app::changes
