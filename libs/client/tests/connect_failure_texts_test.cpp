// The window's words for a connection that could not be made: the reason
// the bridge gave, in Chinese, with what to do and the button to press.

#include <gtest/gtest.h>

#include "tarv/client/connect_failure_texts.hpp"
#include "tarv/client/core_client.hpp"

namespace tarv::client {
namespace {

// Puts the reason beneath the text that marks a bridge which ended, as the outer context. The
// wrapper decides the wording: "Permission denied" wrapped here is told as a data directory that
// can't be read or written, while the same words under "start core connection bridge" are only
// quoted as a failed connection.
Error bridge_said(std::string reason) {
  return Error(std::move(reason)).context(std::string(bridge_ended_text));
}

// Compares whole sentences, so a changed space or punctuation mark fails a row. No connection is
// made: each error is built by hand and turned into text together with the data directory.
TEST(ConnectFailureTexts, EachReasonSaysWhatToDoAndNamesTheReconnectButton) {
  struct Case {
    Error error;
    // Appears in two forms in the permission text: as it stands in the sentence, and quoted for
    // the shell in the chmod command. A quote inside it must close, escape and reopen the quoting,
    // so /tmp/it's here becomes '/tmp/it'\''s here'.
    std::string dir;
    std::string text;
  };
  // Reasons are recognised inside longer text: a leading "start: " changes nothing, and a full
  // disk gives one sentence whether the system's words or the database's follow the exit status. A
  // reason with no wording of its own, such as "core did not start", is shown untranslated, with
  // advice to read the log.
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
      // The service it started ended: the reason it wrote to its log.
      {bridge_said("core exited during startup (exit status: 1): open store: "
                   "database_from_newer_version; see /d/core.log"),
       "/d",
       "后台服务无法启动：数据目录 /d 中的数据库由更新版本的 TARV-vezu "
       "写入，这个版本不能读取它。请安装最新版本，然后点击“重新连接”。"},
      {bridge_said("core exited during startup (exit status: 1): database_damaged: /d/core.db: "
                   "file is not a database; see /d/core.log"),
       "/d",
       "后台服务无法启动：数据目录 /d 中的数据库已损坏。详情见 "
       "/d/core.log；请从备份恢复数据库，或把它移到别处让后台新建一个，然后点击“重新连接”。"},
      {bridge_said("core exited during startup (exit status: 1): No space left on device; see "
                   "/d/core.log"),
       "/d", "后台服务无法启动：数据目录 /d 所在的磁盘已满。请清理出空间，然后点击“重新连接”。"},
      {bridge_said("core exited during startup (exit status: 1): database or disk is full; see "
                   "/d/core.log"),
       "/d", "后台服务无法启动：数据目录 /d 所在的磁盘已满。请清理出空间，然后点击“重新连接”。"},
      {bridge_said("/d/core.log: Permission denied"), "/d",
       "后台服务无法启动：没有权限读写数据目录 /d "
       "或其中的文件。请确认它们属于你并且可写，然后点击“重新连接”。"},
      {bridge_said("/d/core.log: Read-only file system"), "/d",
       "后台服务无法启动：数据目录 /d "
       "所在的文件系统是只读的。请改用可写的目录，然后点击“重新连接”。"},
      {bridge_said("endpoint is not an owned socket"), "/d",
       "后台服务无法启动：数据目录 /d 中的 core.sock "
       "不是你的后台服务留下的套接字（它可能是普通文件或链接）。请删除它，然后点击“重新连接”。"},
      {bridge_said("connect to core: endpoint is still live; refusing replacement"), "/d",
       "后台服务无法启动：另一个程序正在数据目录 /d 的 core.sock "
       "上应答，却不是可用的后台服务。请结束那个程序，然后点击“重新连接”。"},
      {bridge_said("core startup timed out; see /d/core.log"), "/d",
       "后台服务没有按时启动（机器可能过于繁忙）。详情见 /d/core.log；稍后可点击“重新连接”重试。"},
      // Refusals of the running service.
      {Error("core handshake rejected")
           .context("connection_limit: the service already holds 64 connections; close one and "
                    "try again"),
       "/d",
       "后台服务已达到连接数上限，拒绝了这个窗口。请关闭其他窗口或连接，然后点击“重新连接”。"},
      {Error("unsupported core protocol 2"), "/d",
       "后台服务与这个窗口的版本不一致，无法通信。请安装同一版本的 "
       "TARV-vezu，然后点击“重新连接”。"},
      // A permission failure that is not the service's says only what it is.
      {Error("Permission denied").context("start core connection bridge"), "/d",
       "无法连接后台：start core connection bridge: Permission denied。可点击“重新连接”重试。"},
      {Error("core connection closed; operation result may be unknown"), "/d",
       "无法连接后台：core connection closed; operation result may be "
       "unknown。可点击“重新连接”重试。"},
  };
  // An expectation rather than an assertion, so one wrong row doesn't hide the rows after it; the
  // rendered error tells which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(connect_failure_text(c.error, c.dir), c.text) << c.error.render();
}

}  // namespace
}  // namespace tarv::client
