// What the window's activation reads again against a scripted service: a
// files panel that met the folder-permission refusal lists its folder
// again; once the service reports the folder readable, the status asking
// for access goes and the files panel lists its folder again.
#include <gtest/gtest.h>

#include "files/files_view.hpp"
#include "root/tests/scripted_desktop.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app {
namespace {

const std::string_view folder_denied =
    refusals::message(protocol::Refusal::WorkspacePermissionDenied);

struct ActivationService : app::testing::ScriptedDesktop {
  ActivationService() : ScriptedDesktop({}) {
    // The folder is a project: its files panel has a folder to list.
    answers["session.watch"] = [](const json::Value&) {
      protocol::Snapshot snap;
      snap.revision = 1;
      protocol::Workspace w;
      w.id = w.path = w.title = "/p";
      snap.workspaces = {w};
      return json::to_value(snap);
    };
    answers["system.permissions"] = [](const json::Value&) {
      protocol::SystemPermissionsResult r;
      r.full_disk_access = "granted";
      r.cwd_access = "granted";
      return json::to_value(r);
    };
  }
  // The files panel of the project, its first listing left unanswered.
  void show_files() {
    run(commands::ToggleFiles{});
    ASSERT_TRUE(serve_until([&] { return !pending["files.list"].empty(); }));
  }
  void answer_listings(bool refuse) {
    for (const auto& [id, params] : pending["files.list"]) {
      if (refuse)
        link->reply_error(id, "workspace_permission_denied", std::nullopt);
      else
        link->reply(id, json::to_value(protocol::FileList{}));
    }
    pending["files.list"].clear();
  }
  std::string files_notice() {
    auto view = d().right_panel().read().files_view("/p");
    return view ? view->read().notice() : "(no files view)";
  }
  void activate() {
    act([](Desktop& d, ui::Context<Desktop>& cx) { d.on_window_activated(cx); });
  }
};

TEST(WindowActivation, AFilesPanelRefusedTheFolderListsItAgain) {
  ui::testing::ensure_qt();
  ActivationService s;
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.show_files();
  s.answer_listings(true);
  ASSERT_TRUE(s.serve_until([&] { return s.files_notice() == folder_denied; })) << s.files_notice();
  const auto listed = s.count("files.list");
  s.activate();
  EXPECT_TRUE(s.serve_until([&] { return s.count("files.list") > listed; }));
}

TEST(WindowActivation, GrantedAccessClearsTheStatusAndListsTheFolderAgain) {
  ui::testing::ensure_qt();
  ActivationService s;
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.show_files();
  s.answer_listings(false);
  ASSERT_TRUE(s.serve_until([&] { return s.files_notice().empty(); })) << s.files_notice();
  s.act([](Desktop& d, ui::Context<Desktop>&) {
    d.set_notice(status::NoticeTone::Warning, std::string(folder_denied));
  });
  const auto listed = s.count("files.list");
  s.activate();
  ASSERT_TRUE(s.serve_until([&] { return s.d().status().empty(); })) << s.d().status();
  EXPECT_EQ(s.count("system.permissions"), 1u);
  EXPECT_TRUE(s.serve_until([&] { return s.count("files.list") > listed; }));
}

}  // namespace
}  // namespace tarv::app
