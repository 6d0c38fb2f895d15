// The window's words for a connection that could not be made: the reason
// the bridge gave, in Chinese, with what to do and the button to press.

#include <gtest/gtest.h>

#include "tarv/client/connect_failure_texts.hpp"
#include "tarv/client/core_client.hpp"

namespace tarv::client {
namespace {

Error bridge_said(std::string reason) {
  return Error(std::move(reason)).context(std::string(bridge_ended_text));
}

TEST(ConnectFailureTexts, EachReasonSaysWhatToDoAndNamesTheReconnectButton) {
  struct Case {
    Error error;
    std::string dir;
    std::string text;
  };
  const Case cases[] = {
      {bridge_said("data directory must be private (mode 0700)"), "/home/a/.tarv",
       "后台服务无法启动：数据目录 /home/a/.tarv 的权限允许其他用户访问，它必须只属于你（权限 "
       "0700）。请在终端运行 chmod 700 '/home/a/.tarv'，然后点击“重新连接”。"},
      {bridge_said("start: data directory must be private (mode 0700)"), "/tmp/it's here",
       "后台服务无法启动：数据目录 /tmp/it's here 的权限允许其他用户访问，它必须只属于你（权限 "
       "0700）。请在终端运行 chmod 700 '/tmp/it'\\''s here'，然后点击“重新连接”。"},
      {bridge_said("data directory must be an owned real directory"), "/d",
       "后台服务无法启动：数据目录 /d "
       "不是你本人拥有的真实目录（它可能是一个链接，或属于其他用户）。"
       "请改用你自己的目录，然后点击“重新连接”。"},
      {bridge_said("core did not start"), "/d",
       "后台服务无法启动：core did not start。详情见数据目录中的 "
       "core.log；排除问题后可点击“重新连接”"
       "重试。"},
      {Error("core connection closed; operation result may be unknown"), "/d",
       "无法连接后台：core connection closed; operation result may be "
       "unknown。可点击“重新连接”重试。"},
  };
  for (const Case& c : cases) EXPECT_EQ(connect_failure_text(c.error, c.dir), c.text);
}

}  // namespace
}  // namespace tarv::client
