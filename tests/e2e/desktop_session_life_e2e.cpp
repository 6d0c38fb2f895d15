// A session's life driven from the window against a real service,
// offscreen: an ended agent (a stand-in program where the service looks
// for the agent) comes back through its recovery plan only after its
// confirmation; text selected in a terminal goes to a live agent through
// the selection menu, previewed by the service and pasted without Enter;
// a command snippet runs in a new shell and a text snippet is pasted into
// the current terminal. After a reconnect, each operation's receipt says
// it was done, and it was done once. The archived page, the restore
// question and the undo bar look as recorded, light and dark.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "keymap/key_map.hpp"
#include "navigation/selection.hpp"
#include "operations/handoff.hpp"
#include "operations/receipt_check.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "service_test.hpp"
#include "shell/theme.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/triage.hpp"
#include "snippets/snippet_store.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in agent: answers the service's version probe; otherwise
// shows its arguments, and either ends at once or, when asked to open its
// history picker ("--resume") or to wait, turns on bracketed paste and
// echoes what it is given.
constexpr const char* stand_in_agent =
    "#!/bin/sh\n"
    "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n"
    "echo \"agent $*\"\n"
    "case \"$1\" in --resume|--wait) printf '\\033[?2004h'; exec cat;; esac\n"
    "exit 0\n";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SessionLife : public e2e::DesktopTest {
 protected:
  SessionLife() : DesktopTest("session-life") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv("SHELL", "/bin/sh", 1);
    const fs::path bin = fs::path(std::getenv("HOME")) / ".local" / "bin";
    fs::create_directories(bin);
    agent_ = bin / "claude";
    std::ofstream(agent_) << stand_in_agent;
    fs::permissions(agent_, fs::perms::owner_all);
  }

  // The window closes before the service and its folder go.
  void TearDown() override {
    shown_.reset();
    DesktopTest::TearDown();
  }

  std::optional<json::Value> rpc(const std::string& method, json::Object params) {
    auto out =
        e2e::program_output({core_, "rpc", method, json::write(json::Value(std::move(params))),
                             "--data-dir", data_dir_.string()});
    auto value = json::parse(out);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
  }

  static std::string text_at(const json::Value& v, std::initializer_list<const char*> path) {
    const json::Value* at = &v;
    for (const char* key : path) {
      at = at->is_object() ? at->find(key) : nullptr;
      if (!at) return {};
    }
    return at->is_string() ? at->as_string() : std::string();
  }

  // The stand-in agent opened as the service's agent launcher opens it:
  // its launch id.
  std::string open_agent(const std::vector<std::string>& args, const std::string& title = {}) {
    std::string revision;
    if (auto listed = rpc("launcher.list", {}))
      if (const auto* all = listed->find("launchers"); all && all->is_array())
        for (const auto& l : all->as_array())
          if (text_at(l, {"id"}) == "claude-code") revision = text_at(l, {"integration_revision"});
    json::Array argv;
    for (const auto& a : args) argv.emplace_back(a);
    json::Object params;
    params.set("caller_id", "session-life-e2e");
    params.set("request_id", fmt::format("00000000-0000-4000-8000-{:012d}", ++opened_));
    params.set("cwd", project_.string());
    params.set("executable", agent_.string());
    params.set("args", json::Value(std::move(argv)));
    params.set("launcher_id", "claude-code");
    params.set("provider_id", "claude-code");
    params.set("integration_revision", revision);
    if (!title.empty()) params.set("title", title);
    auto reply = rpc("session.open", std::move(params));
    return reply ? text_at(*reply, {"session", "launch_id"}) : std::string();
  }

  void open_window() { shown_.emplace(data_dir_, project_, core_, ui::Size{1200, 720}); }

  const Desktop& d() { return shown_->d(); }
  bool until(const std::function<bool()>& f) { return shown_->until(f); }
  void command(commands::Command c) { shown_->command(c); }
  const protocol::Session* listed(const std::string& launch) {
    return selection::find_launch(d().data().sessions, launch);
  }
  // The runs of a session the window lists now.
  std::vector<std::string> runs_of(const std::string& session_id) {
    std::vector<std::string> out;
    for (const auto& s : d().data().sessions)
      if (s.session_id == session_id) out.push_back(s.launch_id);
    return out;
  }
  std::string screen(const std::string& launch) {
    auto view = d().terminals().view(launch);
    return view && view->read().grid()->vt ? view->read().grid()->vt->screen_text() : std::string();
  }
  ui::ScriptedDialogs& dialogs() { return *shown_->t->scripted_dialogs(); }
  // The next prompt the window asks, once it is asked.
  std::optional<ui::Prompt> next_prompt() {
    const auto before = asked_;
    if (!until([&] { return dialogs().prompts().size() > before; })) return std::nullopt;
    asked_ = dialogs().prompts().size();
    return dialogs().prompts().back();
  }
  // Chooses the open context menu's entry led by this label (its status
  // word follows).
  bool choose(const std::string& label) {
    for (int i = 0; i < 40; ++i)
      if (auto entry = window().find(ui::ElementId("menu", i));
          entry && entry->text.starts_with(label)) {
        window().click(entry->id);
        return true;
      }
    return false;
  }
  // A new connection, synced; then the receipt of the last operation.
  void reconnect_and_check_receipt() {
    const auto before = d().client() ? d().client()->generation() : 0;
    command(commands::Reconnect{});
    ASSERT_TRUE(until([&] {
      return d().client() && d().client()->generation() != before && d().synced() && !d().busy();
    })) << d().status();
    desktop().update([](Desktop& d, ui::Context<Desktop>& cx) {
      operations::ReceiptCheck::check(Desktop::receipt_host(), d, cx);
    });
  }

  void looks(const std::string& name) { shown_->looks(name); }
  // An ended command of the project, archived by the service itself.
  void archived_command(int n) {
    std::string session_id;
    std::vector<std::string> argv{
        core_,     "open", "--data-dir", data_dir_.string(), "--cwd", project_.string(), "--",
        "/bin/sh", "-c",   "exit 0"};
    auto value = json::parse(e2e::program_output(argv));
    ASSERT_TRUE(value);
    const auto id = text_at(*value, {"session", "session_id"});
    const auto launch = text_at(*value, {"session", "launch_id"});
    // Archived once the service has seen the command end.
    for (int attempt = 0; attempt < 200; ++attempt) {
      json::Object params;
      params.set("session_id", id);
      params.set("expected_launch_id", launch);
      params.set("caller_id", "session-life-e2e");
      params.set("request_id", fmt::format("00000000-0000-4000-9000-{:012d}", n * 1000 + attempt));
      auto reply = rpc("session.archive", std::move(params));
      if (reply && reply->find("session")) return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "not archived";
  }

  fs::path agent_;
  int opened_ = 0;
  std::size_t asked_ = 0;
  ui::testing::TestWindow& window() { return *shown_->w; }
  ui::Entity<Desktop>& desktop() { return shown_->desktop; }

  std::optional<e2e::ShownDesktop> shown_;
};

TEST_F(SessionLife, AnEndedAgentComesBackThroughItsPlanOnlyAfterItsConfirmation) {
  ASSERT_FALSE(open_in(project_, {"/bin/sh"}).empty());
  const auto ended = open_agent({});
  ASSERT_FALSE(ended.empty());
  open_window();
  ASSERT_TRUE(until([&] {
    const auto* s = listed(ended);
    return d().synced() && s && s->phase == domain::LaunchPhase::Exited;
  })) << d().status();
  const auto session_id = listed(ended)->session_id;
  command(commands::SelectSession{ended});
  // Ended: its header and its row say so in the words for an ended run,
  // not in a running agent's.
  ASSERT_TRUE(until([&] {
    const auto status = window().find("session-status");
    return status && status->text.starts_with("进程已退出");
  })) << (window().find("session-status") ? window().find("session-status")->text : "");
  EXPECT_NE(window().get(sidebar::row_id(ended)).label.find("，进程已退出，进程已退出"),
            std::string::npos)
      << window().get(sidebar::row_id(ended)).label;

  // Its agent never said who it is, so the plan offers the agent's own
  // history picker; cancelling sends nothing.
  command(commands::RestoreSession{ended});
  auto asked = next_prompt();
  ASSERT_TRUE(asked) << d().status();
  EXPECT_EQ(asked->message, "打开 Agent 的历史会话选择器？");
  EXPECT_EQ(asked->detail,
            "尚未核实原对话身份。请选择 Agent 自己保存的历史会话；TARV-vezu "
            "不会猜测或自动选中其他对话。");
  EXPECT_EQ(asked->answers, (std::vector<std::string>{"取消", "选择历史会话"}));
  dialogs().answer_open(0);
  ASSERT_TRUE(until([&] { return !d().busy(); }));
  EXPECT_EQ(d().status(), "");
  EXPECT_EQ(runs_of(session_id), (std::vector<std::string>{ended}));

  // Confirmed, the same session runs again with the picker open and the
  // new run takes the selection.
  command(commands::RestoreSession{ended});
  asked = next_prompt();
  ASSERT_TRUE(asked) << d().status();
  EXPECT_EQ(asked->message, "打开 Agent 的历史会话选择器？");
  dialogs().answer_open(1);
  std::string rerun;
  ASSERT_TRUE(until([&] {
    const auto* s = d().selected_session();
    if (!s || s->session_id != session_id || s->launch_id == ended) return false;
    rerun = s->launch_id;
    return d().status() == "打开会话已完成。";
  })) << d().status();
  ASSERT_TRUE(until([&] { return screen(rerun).find("agent --resume") != std::string::npos; }))
      << screen(rerun);

  // A receipt read that ends without an answer (its thread never ran)
  // tells nothing: the status and the offer of the check stay.
  struct NeverRuns : runtime::ThreadSpawner {
    void spawn(std::move_only_function<void()>) override {}
  } never_runs;
  const auto offered = d().pipeline().receipt_offered();
  desktop().update([&](Desktop& d, ui::Context<Desktop>& cx) {
    operations::ReceiptCheck::check(Desktop::receipt_host(), d, cx, never_runs);
  });
  shown_->t.run_until_idle();
  EXPECT_EQ(d().status(), "打开会话已完成。");
  EXPECT_EQ(d().pipeline().receipt_offered(), offered);

  // A new connection: the receipt says the restore was done, and it was
  // done once (one run of the session, the new one, still running).
  reconnect_and_check_receipt();
  ASSERT_TRUE(until([&] { return d().status() == "上次打开会话已完成。"; })) << d().status();
  EXPECT_EQ(runs_of(session_id), (std::vector<std::string>{rerun}));
  EXPECT_EQ(listed(rerun)->phase, domain::LaunchPhase::Running);
  EXPECT_EQ(dialogs().prompts().size(), 2u);
}

TEST_F(SessionLife, ATerminalSelectionIsPastedIntoAnotherAgentWithoutEnter) {
  const auto source = open_in(project_, {"/bin/sh", "-c", "printf 'hand-me-over'; exec cat"});
  const auto target = open_agent({"--wait"});
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(target.empty());
  open_window();
  ASSERT_TRUE(until([&] {
    const auto* s = listed(target);
    return d().synced() && listed(source) && s && s->phase == domain::LaunchPhase::Running;
  })) << d().status();

  // The two side by side, both terminals attached; the source's text is
  // selected in its terminal and its menu opened.
  command(commands::SelectSession{source});
  command(commands::SplitWith{target, false});
  const std::string terminal = "terminal-" + source;
  ASSERT_TRUE(until([&] {
    return window().find(terminal) && screen(source).find("hand-me-over") != std::string::npos &&
           screen(target).find("agent --wait") != std::string::npos;
  })) << screen(source)
      << " / " << screen(target);
  const auto at = window().get(terminal).bounds.center();
  window().click(at);
  window().press("cmd-a");
  window().mouse_down(at, ui::MouseButton::Right);
  window().mouse_up(at, ui::MouseButton::Right);
  ASSERT_TRUE(until([&] { return window().find("context-menu").has_value(); }));
  const auto menu = window().get("context-menu").text;
  EXPECT_NE(menu.find("拷贝"), std::string::npos) << menu;

  // The agent is offered by its name; chosen, it is selected, the service
  // previews the text and pastes it into its input without Enter.
  const auto* agent = listed(target);
  const auto name = operations::short_title(activity::session_title(*agent, d().data().launchers));
  ASSERT_TRUE(choose("发给 " + name)) << menu;
  ASSERT_TRUE(until([&] {
    return d().status() ==
           fmt::format("「{}」：已送到输入框，没有自动按回车；核对后自己发送。",
                       activity::session_title(*listed(target), d().data().launchers));
  })) << d().status();
  EXPECT_EQ(d().selected_launch(), target);
  ASSERT_TRUE(until([&] { return screen(target).find("hand-me-over") != std::string::npos; }))
      << screen(target);

  // A new connection: the receipt says it arrived; it arrived once and
  // nothing pressed Enter (the agent would have echoed it a second time).
  reconnect_and_check_receipt();
  ASSERT_TRUE(until([&] {
    return d().status() == "已送到输入框，没有自动按回车；核对后自己发送。";
  })) << d().status();
  ASSERT_TRUE(until([&] { return screen(target).find("hand-me-over") != std::string::npos; }))
      << screen(target);
  EXPECT_EQ(occurrences(screen(target), "hand-me-over"), 1u) << screen(target);
}

// Review notes of the changes panel leave through the same hand-off: the
// menu offers the followed agent, the service previews and pastes the
// notes without Enter, and only its confirmation clears them; a menu
// closed without a choice keeps them.
TEST_F(SessionLife, ReviewNotesAreClearedOnlyOnceTheServiceConfirmedThePaste) {
  const auto git = [&](std::vector<std::string> args) {
    std::vector<std::string> argv{
        "/usr/bin/git", "-C",         project_.string(), "-c", "user.email=t@example.com",
        "-c",           "user.name=t"};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::program_output(argv);
  };
  std::ofstream(project_ / "main.c") << "int main() {\n  return 0;\n}\n";
  git({"init", "-q"});
  git({"add", "-A"});
  git({"commit", "-qm", "start"});
  // A quoted escape in the diff: the service pastes no control character,
  // so the notes arrive only cleaned of it.
  std::ofstream(project_ / "main.c") << "int main() {\n  return 1; /* \x1b[31m */\n}\n";
  const auto target = open_agent({"--wait"});
  ASSERT_FALSE(target.empty());
  open_window();
  ASSERT_TRUE(until([&] {
    const auto* s = listed(target);
    return d().synced() && s && s->phase == domain::LaunchPhase::Running;
  })) << d().status();
  command(commands::SelectSession{target});
  ASSERT_TRUE(until([&] { return screen(target).find("agent --wait") != std::string::npos; }))
      << screen(target);

  // A note on the added line.
  window().press("cmd-shift-c");
  std::optional<std::int64_t> added;
  ASSERT_TRUE(until([&] {
    for (std::int64_t i = 0; i < 12 && !added; ++i)
      if (auto cell = window().find(ui::ElementId("diff-line", i * 3));
          cell && cell->text.find("return 1;") != std::string::npos)
        added = i * 3;
    return added.has_value();
  }));
  window().click(ui::ElementId("diff-line", *added));
  ASSERT_TRUE(until([&] { return window().find("note-composer").has_value(); }));
  window().click("note-input");
  window().type("改回 0");
  window().press("enter");
  ASSERT_TRUE(until([&] { return window().find("notes-bar").has_value(); }));

  // The button opens the hand-off menu; the notes stay while it is open
  // and after it closed without a choice.
  window().click("notes-send");
  ASSERT_TRUE(until([&] { return window().find("context-menu").has_value(); }));
  const auto menu = window().get("context-menu").text;
  EXPECT_NE(menu.find("拷贝"), std::string::npos) << menu;
  EXPECT_TRUE(window().find("notes-bar").has_value());
  window().press("escape");
  ASSERT_TRUE(until([&] { return !window().find("context-menu").has_value(); }));
  EXPECT_TRUE(window().find("notes-bar").has_value());
  EXPECT_EQ(screen(target).find("意见：改回 0"), std::string::npos) << screen(target);

  // Chosen, the followed agent gets the notes as the service pasted them;
  // the notes go once it confirmed.
  window().click("notes-send");
  ASSERT_TRUE(until([&] { return window().find("context-menu").has_value(); }));
  const auto title = activity::session_title(*listed(target), d().data().launchers);
  ASSERT_TRUE(choose(std::string(operations::to_current_session)))
      << window().get("context-menu").text;
  ASSERT_TRUE(until([&] {
    return d().status() ==
           fmt::format("「{}」：已送到输入框，没有自动按回车；核对后自己发送。", title);
  })) << d().status();
  ASSERT_TRUE(until([&] { return !window().find("notes-bar").has_value(); }));
  ASSERT_TRUE(until([&] { return screen(target).find("意见：改回 0") != std::string::npos; }))
      << screen(target);
  EXPECT_NE(screen(target).find("return 1;"), std::string::npos) << screen(target);
}

TEST_F(SessionLife, ACommandSnippetRunsInANewShellAndATextSnippetIsPastedWithoutEnter) {
  const auto live = open_in(project_, {"/bin/sh"});
  ASSERT_FALSE(live.empty());
  open_window();
  auto& saved = snippets::store(shown_->t.app());
  const snippets::Snippet run{"run-1", project_.string(), snippets::Kind::Command, "算一算",
                              "echo snippet-ran-$((6*7)); exec cat"};
  const snippets::Snippet text{"text-1", project_.string(), snippets::Kind::Text, "问候",
                               "echo pasted-$((5*5))"};
  ASSERT_TRUE(saved.save(run).has_value());
  ASSERT_TRUE(saved.save(text).has_value());
  ASSERT_TRUE(until([&] { return d().synced() && listed(live); })) << d().status();

  // The text goes into the selected terminal's input and waits there.
  command(commands::SelectSession{live});
  ASSERT_TRUE(until([&] { return window().find("terminal-" + live).has_value(); }));
  window().click(window().get("terminal-" + live).bounds.center());
  ASSERT_TRUE(until([&] { return !screen(live).empty(); })) << screen(live);
  command(commands::PasteSnippet{text.id});
  EXPECT_TRUE(d().status() == "已粘贴“问候”，按回车发送。" ||
              d().status() == "“问候”会在终端拿到输入焦点后粘贴。")
      << d().status();
  ASSERT_TRUE(until([&] { return screen(live).find("echo pasted-$((5*5))") != std::string::npos; }))
      << screen(live);
  EXPECT_EQ(screen(live).find("pasted-25"), std::string::npos) << screen(live);

  // The command starts a shell session of its own in the project, titled
  // as the snippet, which runs it.
  command(commands::RunSnippet{run.id});
  std::string ran;
  ASSERT_TRUE(until([&] {
    const auto* s = d().selected_session();
    if (!s || s->launch_id == live) return false;
    ran = s->launch_id;
    return screen(ran).find("snippet-ran-42") != std::string::npos;
  })) << d().status()
      << " / " << (ran.empty() ? "" : screen(ran));
  EXPECT_EQ(listed(ran)->cwd, project_.string());
  EXPECT_EQ(listed(ran)->title, "算一算");

  // A new connection: the start's receipt says it was done, once.
  reconnect_and_check_receipt();
  ASSERT_TRUE(until([&] { return d().status() == "上次启动会话已完成。"; })) << d().status();
  std::vector<std::string> titled;
  for (const auto& s : d().data().sessions)
    if (s.title == "算一算") titled.push_back(s.launch_id);
  EXPECT_EQ(titled, (std::vector<std::string>{ran}));
  EXPECT_EQ(screen(live).find("pasted-25"), std::string::npos) << screen(live);
}

// The archived page, the question before an ended command runs again and
// the bar that offers to undo an archive, as the user sees them.
TEST_F(SessionLife, TheArchivedPageTheRestoreQuestionAndTheUndoBarLookAsRecorded) {
  archived_command(1);
  archived_command(2);
  const auto ended = open_in(project_, {"/bin/sh", "-c", "exit 0"});
  ASSERT_FALSE(ended.empty());
  open_window();
  ASSERT_TRUE(until([&] {
    const auto* s = listed(ended);
    return d().synced() && s && s->phase == domain::LaunchPhase::Exited;
  })) << d().status();

  // Archiving the ended sessions offers its undo in the notice bar.
  command(commands::ArchiveEnded{});
  ASSERT_TRUE(until([&] { return window().find("notice-undo").has_value(); })) << d().status();
  looks("archive_undo");
  window().click("notice-dismiss");
  ASSERT_TRUE(until([&] { return !window().find("window-notice-bar"); }));

  command(commands::ToggleArchived{});
  ASSERT_TRUE(until([&] { return d().archived_sessions().page().rows.size() == 3; }))
      << d().status();
  looks("archived_page");

  // Its restore asks first; the question shows over the window.
  const auto row = d().archived_sessions().page().rows.back();
  window().click("restore-" + row.session_id);
  auto asked = next_prompt();
  ASSERT_TRUE(asked) << d().status();
  EXPECT_EQ(asked->message, "在原项目重新运行此命令？");
  window().window().prompt(*asked, [](std::optional<std::size_t>) {});
  ASSERT_TRUE(until([&] { return window().open_prompt().has_value(); }));
  looks("restore_question");
  window().answer_prompt(0);
  dialogs().answer_open(0);
  ASSERT_TRUE(until([&] { return !d().busy(); }));
  EXPECT_EQ(d().archived_sessions().page().rows.size(), 3u);
}

// Ended runs read as ended wherever the window shows them: the row, the
// header's status and the page of a run without a terminal; a long title
// leaves room for the status and the reminders link.
TEST_F(SessionLife, EndedRunsLookEndedBesideRunningOnes) {
  // Progress reminders are off: the agents' runs offer to turn them on.
  std::string revision;
  if (auto listed = rpc("launcher.list", {}))
    if (const auto* all = listed->find("launchers"); all && all->is_array())
      for (const auto& l : all->as_array())
        if (text_at(l, {"id"}) == "claude-code") revision = text_at(l, {"integration_revision"});
  json::Object off;
  off.set("caller_id", "session-life-e2e");
  off.set("request_id", "00000000-0000-4000-a000-000000000001");
  off.set("provider_id", "claude-code");
  off.set("revision", revision);
  off.set("enabled", false);
  ASSERT_TRUE(rpc("integration.enable", std::move(off)));
  const auto shell = open_in(project_, {"/bin/sh"});
  const auto live = open_agent({"--wait"});
  const auto stopped = open_agent({"--wait"});
  const auto ended =
      open_agent({}, "整理仓库里所有的说明文档，补上缺失的安装步骤、配置示例和常见问题的解答");
  for (const auto& l : {shell, live, stopped, ended}) ASSERT_FALSE(l.empty());
  open_window();
  auto phase_is = [&](const std::string& launch, domain::LaunchPhase phase) {
    const auto* s = listed(launch);
    return s && s->phase == phase;
  };
  ASSERT_TRUE(until([&] {
    return d().synced() && phase_is(ended, domain::LaunchPhase::Exited) &&
           phase_is(live, domain::LaunchPhase::Running) &&
           phase_is(stopped, domain::LaunchPhase::Running) &&
           phase_is(shell, domain::LaunchPhase::Running);
  })) << d().status();
  e2e::program_output({core_, "stop", stopped, "--data-dir", data_dir_.string()});
  ASSERT_TRUE(until([&] { return phase_is(stopped, domain::LaunchPhase::Stopped); }));
  command(commands::SelectSession{ended});
  ASSERT_TRUE(until([&] {
    const auto status = window().find("session-status");
    return status && status->text.starts_with("进程已退出");
  }));
  shown_->t.run_until_idle();
  auto tip_of = [&](const std::string& id) {
    window().hover(id);
    shown_->t.advance(ui::Millis(500));
    auto tip = window().find("tooltip");
    return tip ? tip->text : std::string();
  };
  // The header explains the ended run without saying that its agent runs.
  const auto guidance = tip_of("session-status");
  EXPECT_TRUE(guidance.starts_with("AI 助手已不在运行")) << guidance;
  EXPECT_EQ(guidance.find("正在运行"), std::string::npos) << guidance;
  // Ended rows tell their end on hover; live ones do not.
  EXPECT_EQ(tip_of(sidebar::row_id(ended)), "进程已退出");
  EXPECT_EQ(tip_of(sidebar::row_id(stopped)), "已停止");
  EXPECT_EQ(tip_of(sidebar::row_id(live)), "");
  EXPECT_EQ(window().get("session-dot-" + stopped).label, "已停止");
  EXPECT_EQ(window().get("session-dot-" + live).label, "官方状态未启用");
  window().hover("pane-body-" + ended);
  shown_->t.run_until_idle();
  looks("ended_runs");

  // Narrow, the long title gives way: the status and the reminders link
  // keep their places side by side.
  window().resize({900, 600});
  shown_->t.run_until_idle();
  const auto status = window().get("session-status").bounds;
  const auto link = window().get("status-settings").bounds;
  EXPECT_LE(status.x + status.width, link.x);
  EXPECT_GE(status.width, 60.0f);
  looks("ended_runs_narrow");
}

}  // namespace
}  // namespace tarv::app
