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

#include "keymap/key_map.hpp"
#include "private_environment.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "root/selection.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SessionOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* core = std::getenv("TARV_CORE");
    if (!core || !*core) GTEST_SKIP() << "TARV_CORE is not set";
    core_ = core;
    char pattern[] = "/tmp/tarv-operations-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    data_dir_ = root_ / "data";
    project_ = root_ / "project";
    for (const auto& d : {data_dir_, project_}) fs::create_directories(d);
    fs::permissions(data_dir_, fs::perms::owner_all);
    e2e::use_private_environment(root_);
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("TARV_DATA_DIR", data_dir_.c_str(), 1);
  }

  void TearDown() override {
    if (window_) window_->window().remove();
    if (app_) app_->run_until_idle();
    window_.reset();
    desktop_.reset();
    app_.reset();
    if (root_.empty()) return;
    e2e::end_processes_in(data_dir_);
    std::error_code ignored;
    for (int attempt = 0; attempt < 50 && fs::exists(root_); ++attempt) {
      fs::remove_all(root_, ignored);
      if (fs::exists(root_)) std::this_thread::sleep_for(100ms);
    }
  }

  // A command opened from the service's command line in the project: its
  // launch id (and its session id in `session_id`).
  std::string open(const std::vector<std::string>& command, std::string* session_id = nullptr) {
    std::vector<std::string> argv{
        core_, "open", "--data-dir", data_dir_.string(), "--cwd", project_.string(), "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    auto value = json::parse(e2e::program_output(argv));
    if (!value || !value->is_object()) return {};
    const auto* session = value->as_object().find("session");
    if (!session || !session->is_object()) return {};
    const auto* id = session->as_object().find("session_id");
    if (session_id && id && id->is_string()) *session_id = id->as_string();
    const auto* launch = session->as_object().find("launch_id");
    return launch && launch->is_string() ? launch->as_string() : std::string();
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

  void open_window() {
    ui::testing::ensure_qt();
    app_.emplace();
    keymap::install(app_->app(), data_dir_);
    options::Options opts;
    opts.data_dir = data_dir_;
    opts.cwd = project_;
    opts.command = "/bin/sh";
    desktop_.emplace(Desktop::create(app_->app(), opts));
    desktop_->update([&](Desktop& d, ui::Context<Desktop>&) { d.use_core_executable(core_); });
    window_.emplace(app_->open({1100, 700}, *desktop_));
    desktop_->update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(window_->window(), cx); });
  }

  const Desktop& d() { return desktop_->read(); }
  bool until(const std::function<bool()>& f) { return (*app_)->run_until(f, 20000ms); }
  void command(commands::Command c) {
    desktop_->update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
  }
  const protocol::Session* listed(const std::string& launch) {
    return selection::find_launch(d().data().sessions, launch);
  }
  // The window's prompts go to the test's scripted dialogs.
  ui::ScriptedDialogs& dialogs() { return *(*app_)->scripted_dialogs(); }
  bool prompt_says(const std::string& message) {
    return until([&] {
      return !dialogs().prompts().empty() && dialogs().prompts().back().message == message;
    });
  }
  // Runs the current-session row of the palette with this title.
  bool run_palette_row(const std::string& title) {
    for (auto& row : d().palette_items()) {
      if (row.title != title) continue;
      command(row.command);
      return true;
    }
    return false;
  }

  std::string core_;
  fs::path root_, data_dir_, project_;
  std::optional<ui::testing::TestApp> app_;
  std::optional<ui::Entity<Desktop>> desktop_;
  std::optional<ui::testing::TestWindow> window_;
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
  ASSERT_TRUE(until([&] { return window_->find("pane-restore-" + ended).has_value(); }));
  EXPECT_EQ(window_->get("pane-restore-" + ended).text, "重新运行");
  window_->click(window_->get("pane-restore-" + ended).bounds.center());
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
  ASSERT_TRUE(until([&] { return d().undo_offer().has_value(); })) << d().status();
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
           window_->find("pane-restore-" + victim).has_value();
  })) << d().status()
      << " phase " << static_cast<int>(listed(victim)->phase) << " button "
      << window_->find("pane-restore-" + victim).has_value();
  EXPECT_EQ(listed(other)->phase, domain::LaunchPhase::Running);
  window_->click(window_->get("pane-restore-" + victim).bounds.center());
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
  desktop_->update([&](Desktop& d, ui::Context<Desktop>& cx) {
    for (const auto& l : launches) d.pick_row(launches, l, operations::pick_toggle, cx);
    d.archive_many(cx);
  });
  // Ended runs are archived without a question; the undo is offered.
  ASSERT_TRUE(until([&] { return window_->find("notice-undo").has_value(); })) << d().status();
  EXPECT_EQ(d().status(), "已归档 3 个会话");
  EXPECT_TRUE(dialogs().prompts().empty());
  ASSERT_TRUE(until([&] {
    return std::ranges::none_of(
        launches, [&](const auto& l) { return listed(l) && !listed(l)->details.archived; });
  }));
  window_->click("notice-undo");
  ASSERT_TRUE(until([&] { return d().status() == "已撤销，3 个会话回到列表"; })) << d().status();
  ASSERT_TRUE(until([&] {
    return std::ranges::all_of(
        launches, [&](const auto& l) { return listed(l) && !listed(l)->details.archived; });
  }));
  EXPECT_FALSE(window_->find("notice-undo"));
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
  ASSERT_TRUE(until([&] { return d().archived_page().rows.size() == 32; })) << d().status();
  EXPECT_TRUE(d().archived_open());
  EXPECT_EQ(d().archived_page().total, 33u);
  EXPECT_EQ(d().status(), "");
  EXPECT_EQ(window_->get("archived-range").text, "1–32 / 33");
  EXPECT_FALSE(window_->find("archives-prev"));
  desktop_->update([](Desktop& d, ui::Context<Desktop>& cx) { d.load_archived(32, cx); });
  ASSERT_TRUE(until([&] { return d().archived_page().offset == 32; })) << d().status();
  EXPECT_EQ(d().archived_page().rows.size(), 1u);
  EXPECT_EQ(window_->get("archived-range").text, "33–33 / 33");

  // The last page's only record removed for good: the page steps back.
  const auto gone = d().archived_page().rows.front();
  window_->click("archive-select-" + gone.session_id);
  window_->click("archives-remove");
  ASSERT_TRUE(prompt_says("移除选中的 1 条 TARV-vezu 归档记录？")) << d().status();
  EXPECT_EQ(dialogs().prompts().back().answers, (std::vector<std::string>{"取消", "移除记录"}));
  dialogs().answer_open(1);
  ASSERT_TRUE(until([&] {
    return d().archived_page().total == 32 && d().archived_page().offset == 0 &&
           d().archived_page().rows.size() == 32;
  })) << d().status();
  EXPECT_EQ(d().archived_page().total, 32u);
  EXPECT_FALSE(window_->find("archived-range"));
  for (const auto& row : d().archived_page().rows) EXPECT_NE(row.session_id, gone.session_id);

  // A row opens its run's terminal history in place of the page.
  const auto shown = d().archived_page().rows.front();
  window_->click("archived-view-" + shown.launch_id);
  ASSERT_TRUE(until([&] { return !d().archived_open(); }));
  EXPECT_EQ(d().selected_launch(), shown.launch_id);
}

}  // namespace
}  // namespace tarv::app
