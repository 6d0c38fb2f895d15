// The window's operations against a real service, offscreen, where they
// used to go wrong: quitting with an unsaved draft waits for the user;
// several picked rows archive together from their own menu; the service's
// Alt key setting reaches the terminals; the files panel's preference
// changes go through the window's one preference queue and a refused one
// is said; removing the selected archived record keeps the archived page;
// a paste into a run without a terminal says why nothing happened.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "files/files_event.hpp"
#include "navigation/selection.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "shell/platform.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DesktopPipeline : public e2e::DesktopTest {
 protected:
  DesktopPipeline() : DesktopTest("pipeline-e2e") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
  }
  void TearDown() override {
    shown_.reset();
    DesktopTest::TearDown();
  }

  void open_window() { shown_.emplace(data_dir_, project_, core_, ui::Size{1300, 760}); }
  const Desktop& d() { return shown_->d(); }
  bool until(const std::function<bool()>& f) { return shown_->until(f); }
  void command(commands::Command c) { shown_->command(c); }
  ui::testing::TestWindow& window() { return *shown_->w; }
  ui::ScriptedDialogs& dialogs() { return *shown_->t->scripted_dialogs(); }
  const protocol::Session* listed(const std::string& launch) {
    return selection::find_launch(d().data().sessions, launch);
  }
  // Chooses the open menu's entry with this text.
  bool choose(const std::string& label) {
    shown_->t.run_until_idle();
    for (int i = 0; i < 40; ++i)
      if (auto entry = window().find(ui::ElementId("menu", i)); entry && entry->text == label) {
        window().click(entry->id);
        return true;
      }
    auto menu = window().find("context-menu");
    ADD_FAILURE() << "no menu entry " << label << " in " << (menu ? menu->text : "(no menu)");
    return false;
  }
  // Archives an ended session through the service's own request.
  bool archive(const std::string& session_id, const std::string& launch, int n) {
    json::Object params;
    params.set("session_id", session_id);
    params.set("expected_launch_id", launch);
    params.set("caller_id", "pipeline-e2e");
    params.set("request_id", fmt::format("00000000-0000-4000-8000-{:012d}", n));
    auto out = e2e::program_output({core_, "rpc", "session.archive",
                                    json::write(json::Value(std::move(params))), "--data-dir",
                                    data_dir_.string()});
    return out.find("\"archived\"") != std::string::npos;
  }

  std::optional<e2e::ShownDesktop> shown_;
};

TEST_F(DesktopPipeline, QuitAllWithAnUnsavedDraftAsksTheUserToSaveFirst) {
  std::ofstream(project_ / "notes.txt") << "first line\n";
  ASSERT_FALSE(open_shell().empty());
  open_window();
  ASSERT_TRUE(until([&] { return d().synced() && d().selected_launch(); })) << d().status();
  auto panel = d().right_panel();
  panel.update([&](files::RightPanelView& r, auto& cx) {
    r.open_path((fs::canonical(project_) / "notes.txt").string(), 1, false, cx);
  });
  ASSERT_TRUE(until([&] { return shown_->shown("file-editor-input"); }));
  window().click("file-editor-input");
  window().press("ctrl-end");
  window().type("draft");
  ASSERT_TRUE(until([&] { return shown_->text_of("file-save") == "保存 •"; }));

  command(commands::QuitAll{});
  EXPECT_EQ(d().status(), "还有未保存的文件，请先保存或关闭未保存文档后再完全退出。");
  EXPECT_TRUE(dialogs().prompts().empty());
  EXPECT_FALSE(shown_->t->windows().empty());
  EXPECT_EQ(shown_->text_of("file-save"), "保存 •");
}

TEST_F(DesktopPipeline, PickedRowsArchiveTogetherFromTheirMenu) {
  std::vector<std::string> ended;
  for (int i = 0; i < 2; ++i) ended.push_back(open_in(project_, {"/bin/sh", "-c", "exit 0"}));
  const auto live = open_shell();
  open_window();
  ASSERT_TRUE(until([&] {
    if (!d().synced() || !listed(live)) return false;
    for (const auto& l : ended)
      if (!listed(l) || listed(l)->phase != domain::LaunchPhase::Exited) return false;
    return true;
  })) << d().status();
  ASSERT_TRUE(until([&] {
    return window().find(sidebar::row_id(ended[0])) && window().find(sidebar::row_id(ended[1]));
  }));
  // The first selected, the second picked beside it.
  ui::Modifiers toggle;
  toggle.control = true;
  window().click(sidebar::row_id(ended[0]));
  window().click(sidebar::row_id(ended[1]), ui::MouseButton::Left, toggle);
  ASSERT_EQ(d().batches().picks().launches.size(), 2u);

  // The menu of the picks offers all three of its entries.
  window().click(sidebar::row_id(ended[0]), ui::MouseButton::Right);
  shown_->t.run_until_idle();
  const auto menu = window().get("context-menu").text;
  EXPECT_NE(menu.find("暂时隐藏 2 个（后台继续）"), std::string::npos) << menu;
  EXPECT_NE(menu.find("取消选择"), std::string::npos) << menu;
  ASSERT_TRUE(choose("归档 2 个会话（保留记录）"));
  // Ended runs are archived without a question; the undo is offered.
  ASSERT_TRUE(until([&] { return window().find("notice-undo").has_value(); })) << d().status();
  EXPECT_EQ(d().status(), "已归档 2 个会话");
  EXPECT_TRUE(dialogs().prompts().empty());
  EXPECT_TRUE(d().batches().picks().launches.empty());
  ASSERT_TRUE(until([&] {
    return std::ranges::none_of(
        ended, [&](const auto& l) { return listed(l) && !listed(l)->details.archived; });
  }));
  EXPECT_EQ(listed(live)->phase, domain::LaunchPhase::Running);
}

TEST_F(DesktopPipeline, ClearingThePicksFromTheirMenu) {
  std::vector<std::string> launches;
  for (int i = 0; i < 2; ++i) launches.push_back(open_shell());
  open_window();
  ASSERT_TRUE(until([&] {
    return d().synced() && window().find(sidebar::row_id(launches[0])) &&
           window().find(sidebar::row_id(launches[1]));
  })) << d().status();
  ui::Modifiers toggle;
  toggle.control = true;
  window().click(sidebar::row_id(launches[0]));
  window().click(sidebar::row_id(launches[1]), ui::MouseButton::Left, toggle);
  ASSERT_EQ(d().batches().picks().launches.size(), 2u);
  window().click(sidebar::row_id(launches[1]), ui::MouseButton::Right);
  ASSERT_TRUE(choose("取消选择"));
  EXPECT_TRUE(d().batches().picks().launches.empty());
  EXPECT_FALSE(d().batches().picks().anchor);
}

TEST_F(DesktopPipeline, TheAltKeySettingReachesTheTerminals) {
  ASSERT_FALSE(open_shell().empty());
  json::Object patch;
  patch.set("option_as_alt", "off");
  json::Object params;
  params.set("patch", json::Value(std::move(patch)));
  ASSERT_TRUE(rpc("settings.update", std::move(params)));
  open_window();
  ASSERT_TRUE(until([&] { return d().synced() && d().settings_scene().record() != nullptr; }))
      << d().status();
  ASSERT_TRUE(until([&] { return !platform::option_is_alt(shown_->t.app(), ui::AltSide::Left); }));
  EXPECT_FALSE(platform::option_is_alt(shown_->t.app(), ui::AltSide::Right));
}

TEST_F(DesktopPipeline, ARefusedFilesPanelPreferenceIsSaid) {
  ASSERT_FALSE(open_shell().empty());
  open_window();
  ASSERT_TRUE(until([&] { return d().synced() && d().selected_launch(); })) << d().status();
  command(commands::ToggleFiles{});
  ASSERT_TRUE(until([&] { return static_cast<bool>(d().right_panel().read().to_window); }));
  json::Object patch;
  patch.set("files_tree_width", json::Value(9999.0));
  d().right_panel().read().to_window(project_.string(),
                                     files::PreferencesChanged{json::Value(std::move(patch))});
  ASSERT_TRUE(until([&] { return d().status().starts_with("设置保存未确认，未自动重发："); }))
      << d().status();
}

TEST_F(DesktopPipeline, RemovingTheSelectedArchivedRecordKeepsTheArchivedPage) {
  std::string session;
  const auto launch = open_in(project_, {"/bin/sh", "-c", "exit 0"}, &session);
  ASSERT_FALSE(launch.empty());
  bool archived = false;
  for (int attempt = 0; attempt < 200 && !archived; ++attempt) {
    archived = archive(session, launch, attempt);
    if (!archived) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(archived);
  open_window();
  ASSERT_TRUE(until([&] { return d().synced(); })) << d().status();
  command(commands::ToggleArchived{});
  ASSERT_TRUE(until([&] { return d().archived_sessions().page().rows.size() == 1; }))
      << d().status();
  // Its run shown, then the page again: the archived run stays selected.
  window().click("archived-view-" + launch);
  ASSERT_TRUE(
      until([&] { return !d().archived_sessions().shown() && d().selected_launch() == launch; }));
  command(commands::ToggleArchived{});
  // The page read again on opening has landed: a page that lands empties
  // the picks made before it.
  ASSERT_TRUE(until([&] {
    return d().archived_sessions().shown() && d().archived_sessions().page().rows.size() == 1 &&
           d().status() != archived::loading_text;
  }));
  ASSERT_EQ(d().selected_launch(), launch);

  // A click reaches what the window has drawn: the row's box and then the
  // remove button, each once on the screen.
  ASSERT_TRUE(until([&] { return shown_->shown("archive-select-" + session); }));
  window().click("archive-select-" + session);
  ASSERT_TRUE(until([&] { return shown_->shown("archives-remove"); }));
  window().click("archives-remove");
  ASSERT_TRUE(until([&] { return !dialogs().prompts().empty(); }));
  dialogs().answer_open(1);
  ASSERT_TRUE(until([&] { return d().archived_sessions().page().rows.empty() && !d().busy(); }))
      << d().status();
  EXPECT_FALSE(d().selected_launch());
  EXPECT_TRUE(d().archived_sessions().shown());
}

TEST_F(DesktopPipeline, APasteOrFindWithoutALiveTerminalSaysSo) {
  const auto shown = open_shell();
  const auto other = open_shell();
  open_window();
  ASSERT_TRUE(until([&] { return d().synced() && listed(other); })) << d().status();
  command(commands::SelectSession{shown});
  ASSERT_TRUE(until([&] { return shown_->prompt(shown); }));
  // The terminal menu's entries are the same commands: the paste lands.
  shown_->t.app().write_to_clipboard("echo pasted-by-menu");
  const auto body = window().get("pane-body-" + shown).bounds;
  window().click(ui::Point{body.x + 60, body.y + 60}, ui::MouseButton::Right);
  ASSERT_TRUE(choose("粘贴"));
  ASSERT_TRUE(until([&] {
    return shown_->screen(shown).find("pasted-by-menu") != std::string::npos;
  })) << shown_->screen(shown);

  // A run that was never shown has no terminal yet: both say so.
  ASSERT_FALSE(d().terminals().view(other));
  command(commands::PasteIntoTerminal{other});
  EXPECT_EQ(d().status(), "目标终端尚未就绪，请稍后再试。");
  command(commands::RefreshSessions{});
  ASSERT_TRUE(until([&] { return d().synced() && d().status().empty(); })) << d().status();
  command(commands::FindInTerminal{other});
  EXPECT_EQ(d().status(), "目标终端尚未就绪，请稍后再试。");
}

}  // namespace
}  // namespace tarv::app
