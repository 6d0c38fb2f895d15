// The window's operations on sessions against a real service, offscreen:
// an ended command is run again from its pane bar after the confirmation
// its recovery plan asks for, taking its old pane's place; the palette
// archives the running session, which leaves the panes while the next
// session of its project is selected; archiving an archived or unknown
// session sends nothing; a holder killed from outside leaves its run ended,
// and the plan the pane bar offers runs it again after its confirmation;
// three picked sessions archive together and the undo button brings them back.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "navigation/selection.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SessionOperations : public e2e::DesktopTest {
 protected:
  SessionOperations() : DesktopTest("operations-e2e") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
  }

  // The window closes before the service and its folder go.
  void TearDown() override {
    shown_.reset();
    DesktopTest::TearDown();
  }

  // A command opened from the service's command line in the project: its
  // launch id (and its session id in `session_id`).
  std::string open(const std::vector<std::string>& command, std::string* session_id = nullptr) {
    return open_in(project_, command, session_id);
  }

  // Archives an ended session through the service's own request.
  bool archive(const std::string& session_id, const std::string& launch, int n) {
    json::Object params;
    params.set("session_id", session_id);
    params.set("expected_launch_id", launch);
    params.set("caller_id", "operations-e2e");
    params.set("request_id", fmt::format("00000000-0000-4000-8000-{:012d}", n));
    auto out = e2e::program_output({core_, "rpc", "session.archive",
                                    json::write(json::Value(std::move(params))), "--data-dir",
                                    data_dir_.string()});
    return out.find("\"archived\"") != std::string::npos;
  }

  void open_window() { shown_.emplace(data_dir_, project_, core_, ui::Size{1100, 700}); }

  const Desktop& d() { return shown_->d(); }
  bool until(const std::function<bool()>& f) { return shown_->until(f); }
  void command(commands::Command c) { shown_->command(c); }
  const protocol::Session* listed(const std::string& launch) {
    return selection::find_launch(d().data().sessions, launch);
  }
  // The window's prompts go to the test's scripted dialogs.
  ui::ScriptedDialogs& dialogs() { return *shown_->t->scripted_dialogs(); }
  bool prompt_says(const std::string& message) {
    return until([&] {
      return !dialogs().prompts().empty() && dialogs().prompts().back().message == message;
    });
  }
  // Runs the current-session row of the palette with this title.
  bool run_palette_row(const std::string& title) {
    for (auto& row : palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), d())) {
      if (row.title != title) continue;
      command(row.command);
      return true;
    }
    return false;
  }

  ui::testing::TestWindow& window() { return *shown_->w; }
  ui::Entity<Desktop>& desktop() { return shown_->desktop; }

  std::optional<e2e::ShownDesktop> shown_;
};

TEST_F(SessionOperations, AnEndedCommandRunsAgainFromItsPaneBarAndThePaletteArchivesIt) {
  const auto live = open({"/bin/sh"});
  const auto ended = open({"/bin/sh", "-c", "exit 0"});
  ASSERT_FALSE(live.empty());
  ASSERT_FALSE(ended.empty());
  open_window();
  ASSERT_TRUE(until([&] {
    const auto* s = listed(ended);
    return d().synced() && listed(live) && s && s->phase == domain::LaunchPhase::Exited;
  })) << d().status();
  const auto session_id = listed(ended)->session_id;

  // The two side by side; the ended one's bar offers to run it again.
  command(commands::SelectSession{live});
  command(commands::SplitWith{ended, false});
  ASSERT_TRUE(until([&] { return window().find("pane-restore-" + ended).has_value(); }));
  EXPECT_EQ(window().get("pane-restore-" + ended).text, "重新运行");
  window().click(window().get("pane-restore-" + ended).bounds.center());
  ASSERT_TRUE(prompt_says("在原项目重新运行此命令？")) << d().status();
  EXPECT_EQ(dialogs().prompts().back().answers, (std::vector<std::string>{"取消", "重新运行"}));
  dialogs().answer_open(1);

  // The new run of the same session is selected and has the old pane.
  std::string rerun;
  ASSERT_TRUE(until([&] {
    const auto* s = d().selected_session();
    if (!s || s->session_id != session_id || s->launch_id == ended) return false;
    rerun = s->launch_id;
    return d().status() == "打开会话已完成。";
  })) << d().status();
  const auto* board = d().pane_state().boards.board(project_.string());
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->collect(), (std::vector<std::string>{live, rerun}));

  // The palette archives it; a running program is stopped only on consent.
  ASSERT_TRUE(until([&] { return listed(rerun) != nullptr; }));
  ASSERT_TRUE(run_palette_row("归档会话"));
  ASSERT_TRUE(prompt_says("停止并归档此会话？")) << d().status();
  dialogs().answer_open(1);
  // Done: the undo of that one archive is offered.
  ASSERT_TRUE(until([&] { return d().batches().undo_offer().has_value(); })) << d().status();
  EXPECT_TRUE(d().status().starts_with("已归档“")) << d().status();
  EXPECT_EQ(d().pane_state().boards.board(project_.string()), nullptr);
  EXPECT_EQ(d().selected_launch(), live);
  ASSERT_TRUE(until([&] { return listed(rerun) == nullptr || listed(rerun)->details.archived; }));
}

TEST_F(SessionOperations, AHolderKilledFromOutsideLeavesItsRunEndedAndItsPlanRunsItAgain) {
  std::string session_id;
  const auto other = open({"/bin/sh"});
  const auto victim = open({"/bin/sh"}, &session_id);
  ASSERT_FALSE(other.empty());
  ASSERT_FALSE(victim.empty());
  open_window();
  ASSERT_TRUE(until([&] { return d().synced() && listed(other) && listed(victim); }))
      << d().status();
  // The two side by side, each with its pane bar.
  command(commands::SelectSession{other});
  command(commands::SplitWith{victim, false});

  // The holder's command line names its launch by the first twelve hex
  // digits of the launch id.
  std::string key;
  for (char c : victim)
    if (c != '-' && key.size() < 12) key += c;
  pid_t holder = 0;
  for (pid_t pid : e2e::processes_in("holder", data_dir_))
    if (e2e::command_line_of(fs::path("/proc") / std::to_string(pid)).find("h-" + key) !=
        std::string::npos)
      holder = pid;
  ASSERT_GT(holder, 0);
  ASSERT_EQ(::kill(holder, SIGKILL), 0);

  // The service settles the run as ended; the pane bar offers the plan's
  // way back, and the chosen one runs after its confirmation.
  ASSERT_TRUE(until([&] {
    const auto* s = listed(victim);
    return s && s->phase == domain::LaunchPhase::Exited &&
           window().find("pane-restore-" + victim).has_value();
  })) << d().status()
      << " phase " << static_cast<int>(listed(victim)->phase) << " button "
      << window().find("pane-restore-" + victim).has_value();
  EXPECT_EQ(listed(other)->phase, domain::LaunchPhase::Running);
  window().click(window().get("pane-restore-" + victim).bounds.center());
  ASSERT_TRUE(prompt_says("在原项目重新运行此命令？")) << d().status();
  dialogs().answer_open(1);
  ASSERT_TRUE(until([&] {
    const auto* s = d().selected_session();
    return s && s->session_id == session_id && s->launch_id != victim &&
           d().status() == "打开会话已完成。";
  })) << d().status();
  const auto rerun = *d().selected_launch();
  ASSERT_TRUE(until([&] {
    const auto* s = listed(rerun);
    return s && s->phase == domain::LaunchPhase::Running;
  })) << d().status();
  // One confirmation, one new run.
  EXPECT_EQ(dialogs().prompts().size(), 1u);
}

TEST_F(SessionOperations, ThreePickedSessionsArchiveTogetherAndTheUndoButtonBringsThemBack) {
  std::vector<std::string> launches;
  for (int i = 0; i < 3; ++i) launches.push_back(open({"/bin/sh", "-c", "exit 0"}));
  const auto live = open({"/bin/sh"});
  open_window();
  ASSERT_TRUE(until([&] {
    if (!d().synced() || !listed(live)) return false;
    for (const auto& l : launches)
      if (!listed(l) || listed(l)->phase != domain::LaunchPhase::Exited) return false;
    return true;
  })) << d().status();
  desktop().update([&](Desktop& d, ui::Context<Desktop>& cx) {
    for (const auto& l : launches)
      d.batches().pick(launches, d.selected_launch(), l, operations::pick_toggle, cx);
    d.run_command(commands::ArchiveMany{launches}, cx);
  });
  // Ended runs are archived without a question; the undo is offered.
  ASSERT_TRUE(until([&] { return window().find("notice-undo").has_value(); })) << d().status();
  EXPECT_EQ(d().status(), "已归档 3 个会话");
  EXPECT_TRUE(dialogs().prompts().empty());
  ASSERT_TRUE(until([&] {
    return std::ranges::none_of(
        launches, [&](const auto& l) { return listed(l) && !listed(l)->details.archived; });
  }));
  window().click("notice-undo");
  ASSERT_TRUE(until([&] { return d().status() == "已撤销，3 个会话回到列表"; })) << d().status();
  ASSERT_TRUE(until([&] {
    return std::ranges::all_of(
        launches, [&](const auto& l) { return listed(l) && !listed(l)->details.archived; });
  }));
  EXPECT_FALSE(window().find("notice-undo"));
  EXPECT_EQ(listed(live)->phase, domain::LaunchPhase::Running);
}

TEST_F(SessionOperations, CancellingTheConfirmationSendsNothingAndRestoringALiveRunIsRefused) {
  const auto live = open({"/bin/sh"});
  ASSERT_FALSE(live.empty());
  open_window();
  ASSERT_TRUE(until([&] { return d().synced() && listed(live); })) << d().status();
  command(commands::SelectSession{live});
  ASSERT_TRUE(run_palette_row("归档会话"));
  ASSERT_TRUE(prompt_says("停止并归档此会话？")) << d().status();
  dialogs().answer_open(0);
  ASSERT_TRUE(until([&] { return !d().busy(); }));
  EXPECT_EQ(d().status(), "");
  EXPECT_EQ(dialogs().prompts().size(), 1u);
  EXPECT_FALSE(listed(live)->details.archived);
  EXPECT_EQ(listed(live)->phase, domain::LaunchPhase::Running);

  // A live run has nothing to bring back: refused, nothing asked.
  command(commands::RestoreSession{live});
  ASSERT_TRUE(until([&] { return !d().busy(); })) << d().status();
  EXPECT_TRUE(d().status() == "该会话仍在运行，请选择现有会话继续使用；没有新建运行。" ||
              d().status() == "原运行仍在进行，本次未启动新的运行。请先停止原运行后再试。")
      << d().status();
  EXPECT_EQ(dialogs().prompts().size(), 1u);
}

TEST_F(SessionOperations, TheArchivedPageListsPagesBy32OpensAndRemovesForGood) {
  // 33 ended commands, archived by the service: one page of 32 and one of 1.
  std::vector<std::pair<std::string, std::string>> archived;  // session, launch
  for (int i = 0; i < 33; ++i) {
    std::string id;
    const auto launch = open({"/bin/sh", "-c", "exit 0"}, &id);
    ASSERT_FALSE(launch.empty());
    archived.emplace_back(id, launch);
  }
  // Each is archived once the service has seen its command end.
  for (int i = 0; i < 33; ++i) {
    bool done = false;
    for (int attempt = 0; attempt < 200 && !done; ++attempt) {
      done = archive(archived[i].first, archived[i].second, i * 1000 + attempt);
      if (!done) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(done) << i;
  }
  open_window();
  ASSERT_TRUE(until([&] { return d().synced(); })) << d().status();

  ASSERT_TRUE(run_palette_row("已归档会话"));
  ASSERT_TRUE(until([&] { return d().archived_sessions().page().rows.size() == 32; }))
      << d().status();
  EXPECT_TRUE(d().archived_sessions().shown());
  EXPECT_EQ(d().archived_sessions().page().total, 33u);
  EXPECT_EQ(d().status(), "");
  EXPECT_EQ(window().get("archived-range").text, "1–32 / 33");
  EXPECT_FALSE(window().find("archives-prev"));
  desktop().update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.archived_sessions().load(32, d, Desktop::archived_host(), cx);
  });
  ASSERT_TRUE(until([&] { return d().archived_sessions().page().offset == 32; })) << d().status();
  EXPECT_EQ(d().archived_sessions().page().rows.size(), 1u);
  EXPECT_EQ(window().get("archived-range").text, "33–33 / 33");

  // The last page's only record removed for good: the page steps back.
  const auto gone = d().archived_sessions().page().rows.front();
  window().click("archive-select-" + gone.session_id);
  window().click("archives-remove");
  ASSERT_TRUE(prompt_says("移除选中的 1 条 TARV-vezu 归档记录？")) << d().status();
  EXPECT_EQ(dialogs().prompts().back().answers, (std::vector<std::string>{"取消", "移除记录"}));
  dialogs().answer_open(1);
  ASSERT_TRUE(until([&] {
    return d().archived_sessions().page().total == 32 &&
           d().archived_sessions().page().offset == 0 &&
           d().archived_sessions().page().rows.size() == 32;
  })) << d().status();
  EXPECT_EQ(d().archived_sessions().page().total, 32u);
  EXPECT_FALSE(window().find("archived-range"));
  for (const auto& row : d().archived_sessions().page().rows)
    EXPECT_NE(row.session_id, gone.session_id);

  // A row opens its run's terminal history in place of the page.
  const auto shown = d().archived_sessions().page().rows.front();
  window().click("archived-view-" + shown.launch_id);
  ASSERT_TRUE(until([&] { return !d().archived_sessions().shown(); }));
  EXPECT_EQ(d().selected_launch(), shown.launch_id);
}

}  // namespace
}  // namespace tarv::app
