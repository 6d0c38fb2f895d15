// The window's session operations against a scripted service (the client
// library's fake service behind its relay bridge): the recovery plan
// decides whether the window asks first; an archive leaves the panes,
// moves the selection and offers an undo for ten seconds of the window's
// clock; a stale plan sends nothing; a restore is confirmed and rebinds the
// selection to the new run; the archived page pages by 32; several picked
// sessions are archived in one go and brought back by one undo.
#include <gtest/gtest.h>

#include <map>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/tests/sessions.hpp"
#include "snippets/snippet_store.hpp"
#include "tarv/protocol/paths.hpp"

namespace tarv::app {
namespace {

protocol::Session ended(std::string id) {
  auto s = app::testing::session(std::move(id), "/p");
  s.phase = domain::LaunchPhase::Exited;
  s.details.can_resume = true;
  return s;
}

// The scripted service with the given first list, in a window large
// enough for the archived page's header and first rows.
struct Scripted : app::testing::ScriptedDesktop {
  explicit Scripted(std::vector<protocol::Session> sessions)
      : ScriptedDesktop(std::move(sessions), {900, 600}) {}
};

std::string text_at(const json::Value& v, const char* key) {
  const auto* f = v.find(key);
  return f && f->is_string() ? f->as_string() : std::string();
}

// The plan of the session named by the request, as the listed record.
std::function<json::Value(const json::Value&)> plan_from(std::vector<protocol::Session> sessions,
                                                         std::optional<bool> can_archive) {
  return [sessions, can_archive](const json::Value& p) {
    protocol::RecoveryPlan plan;
    for (const auto& s : sessions)
      if (s.session_id == text_at(p, "session_id")) plan.session = s;
    plan.can_resume = plan.session.details.can_resume;
    plan.can_archive = can_archive;
    plan.can_remove = true;
    plan.open_params.emplace();
    return json::to_value(plan);
  };
}

std::function<json::Value(const json::Value&)> archived_reply(
    std::vector<protocol::Session> sessions) {
  return [sessions](const json::Value& p) {
    protocol::SessionUpdated u;
    for (const auto& s : sessions)
      if (s.session_id == text_at(p, "session_id")) u.session = s;
    u.session.details.archived = true;
    u.operation_state = protocol::OperationState::Succeeded;
    return json::to_value(u);
  };
}

// Session "a" comes back as its new run "l-a2".
json::Value restored_as_a2(const json::Value& p) {
  protocol::Launched l;
  l.session = app::testing::session("a", "/p");
  l.session.launch_id = "l-a2";
  l.operation_state = protocol::OperationState::Succeeded;
  l.request_id = text_at(p, "request_id");
  return json::to_value(l);
}

TEST(SessionOperations, AnEndedSessionArchivesWithoutAskingAndItsUndoExpiresAfterTenSeconds) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a"), app::testing::session("b", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, true);
  s.answers["session.archive"] = archived_reply(all);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ArchiveSession{"l-a"});
  ASSERT_TRUE(s.serve_until([&] { return s.d().batches().undo_offer().has_value(); }))
      << s.d().status();
  EXPECT_EQ(s.prompts_shown(), 0u);
  ASSERT_EQ(s.count("session.archive"), 1u);
  const auto& sent = s.calls["session.archive"][0];
  EXPECT_EQ(text_at(sent, "expected_launch_id"), "l-a");
  EXPECT_EQ(text_at(s.calls["session.recovery.plan"][0], "purpose"), "close");
  EXPECT_EQ(s.d().status(), "已归档“title a”");
  EXPECT_EQ(s.d().selected_launch(), "l-b");  // the next session of the project
  EXPECT_TRUE(s.w->find("notice-undo"));
  // Another message on the status line hides the button; the offer stays
  // until its ten seconds are over.
  s.act([](Desktop& d, auto& cx) {
    d.session_actions().restore("unknown", d, Desktop::session_actions_host(), cx);
  });
  EXPECT_FALSE(s.w->find("notice-undo"));

  s.t.advance(ui::Millis(9'000));
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().batches().undo_offer());
  s.t.advance(ui::Millis(1'100));
  ASSERT_TRUE(s.serve_until([&] { return !s.d().batches().undo_offer(); }));
  // The offer's words leave with it (the test clock's jump may have made
  // the window's health probe look late meanwhile, which says so instead).
  EXPECT_NE(s.d().status(), "已归档“title a”");
  // The undo pressed now finds nothing to undo.
  s.act([](Desktop& d, auto& cx) { d.batches().undo(d, Desktop::batches_host(), cx); });
  EXPECT_EQ(s.count("session.unarchive"), 0u);
}

// The offer names one archive: a session of it that came back to the list
// (restored elsewhere) ends the offer, and archiving it again later does
// not renew it, so the undo never brings back another archive's session.
TEST(SessionOperations, AnUndoEndsOnceASessionOfItsArchiveComesBack) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a"), app::testing::session("b", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, true);
  s.answers["session.archive"] = archived_reply(all);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ArchiveSession{"l-a"});
  ASSERT_TRUE(s.serve_until([&] { return s.d().batches().undo_offer().has_value(); }))
      << s.d().status();
  std::uint64_t revision = s.d().data().revision.value_or(0);
  const auto change = [&](std::vector<protocol::Session> upsert, std::vector<std::string> remove) {
    protocol::SessionDelta delta;
    delta.base_revision = revision;
    delta.revision = ++revision;
    delta.upsert = std::move(upsert);
    delta.remove = std::move(remove);
    s.notify_update(json::to_value(protocol::SessionUpdate(delta)));
    return s.serve_until([&] { return s.d().data().revision == std::optional(revision); });
  };
  // The service's list leaves the archived session out: the offer holds.
  ASSERT_TRUE(change({}, {"a"}));
  EXPECT_TRUE(s.d().batches().undo_offer());
  // Restored from elsewhere: the offer is over.
  ASSERT_TRUE(change({ended("a")}, {}));
  EXPECT_FALSE(s.d().batches().undo_offer());
  EXPECT_FALSE(s.w->find("notice-undo"));
  // Archived again by another archive: still nothing to undo here.
  ASSERT_TRUE(change({}, {"a"}));
  EXPECT_FALSE(s.d().batches().undo_offer());
  s.act([](Desktop& d, auto& cx) { d.batches().undo(d, Desktop::batches_host(), cx); });
  EXPECT_EQ(s.count("session.unarchive"), 0u);
}

TEST(SessionOperations, APlanAnsweredAfterAnotherSelectionSendsNothing) {
  ui::testing::ensure_qt();
  auto running = app::testing::session("a", "/p");
  const std::vector<protocol::Session> all{running, app::testing::session("b", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ArchiveSession{"l-a"});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.recovery.plan") == 1; }));
  // Another guarded action waits for the plan.
  s.run(commands::RestoreSession{"l-a"});
  EXPECT_EQ(s.d().status(), "正在处理上一个操作，请稍候。");
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-b"); });
  // The request went out unanswered: its answer comes late.
  s.answers["session.recovery.plan"] = plan_from(all, true);
  s.reply_pending("session.recovery.plan");
  ASSERT_TRUE(s.serve_until([&] { return !s.d().busy(); }));
  EXPECT_EQ(s.d().status(), "会话选择或连接已变化，本次没有归档或恢复；请重新核对当前运行。");
  EXPECT_EQ(s.prompts_shown(), 0u);
  EXPECT_EQ(s.count("session.archive"), 0u);
}

TEST(SessionOperations, ARestoreIsConfirmedAndTheNewRunTakesTheSelection) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, false);
  s.answers["session.restore"] = restored_as_a2;
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::RestoreSession{"l-a"});
  ASSERT_TRUE(s.prompt_says("恢复原 Agent 会话？")) << s.d().status();
  EXPECT_EQ(s.last_prompt().answers, (std::vector<std::string>{"取消", "恢复会话"}));
  EXPECT_EQ(text_at(s.calls["session.recovery.plan"][0], "purpose"), "resume");
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-a2"; })) << s.d().status();
  ASSERT_EQ(s.count("session.restore"), 1u);
  EXPECT_EQ(text_at(s.calls["session.restore"][0], "purpose"), "resume");
  EXPECT_EQ(text_at(s.calls["session.restore"][0], "caller_id"), "tarv-desktop");
  EXPECT_EQ(s.d().status(), "打开会话已完成。");
}

TEST(SessionOperations, TheArchivedPagePagesBy32AndRemovesOnlyConfirmedRecords) {
  ui::testing::ensure_qt();
  Scripted s({app::testing::session("live", "/p")});
  ASSERT_TRUE(s.link);
  std::vector<protocol::Session> archived;
  for (int i = 0; i < 33; ++i) {
    auto r = ended("x" + std::to_string(i));
    r.details.archived = true;
    archived.push_back(r);
  }
  s.answers["session.archived.list"] = [&](const json::Value& p) {
    auto read = json::from_value<protocol::ArchivedListParams>(p);
    const std::size_t offset = read && read->offset ? std::size_t(*read->offset) : 0;
    protocol::ArchivedSessions page;
    page.total = archived.size();
    page.offset = offset;
    page.limit = 32;
    for (std::size_t i = offset; i < archived.size() && i < offset + 32; ++i)
      page.sessions.push_back(archived[i]);
    return json::to_value(page);
  };
  s.answers["session.recovery.plan"] = plan_from(archived, {});
  s.answers["session.remove"] = [&](const json::Value&) {
    protocol::Removed r;
    r.removed = {"x32"};
    r.removed_launches = {"l-x32"};
    archived.pop_back();
    return json::to_value(r);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ToggleArchived{});
  ASSERT_TRUE(s.serve_until([&] { return s.d().archived_sessions().page().rows.size() == 32; }));
  EXPECT_EQ(s.w->get("archived-range").text, "1–32 / 33");
  // The footer's next-page button, below the 32 rows.
  s.act([](Desktop& d, auto& cx) {
    d.archived_sessions().load(32, d, Desktop::archived_host(), cx);
  });
  ASSERT_TRUE(s.serve_until([&] { return s.d().archived_sessions().page().offset == 32; }));
  EXPECT_EQ(s.w->get("archived-range").text, "33–33 / 33");
  s.w->click("archive-select-x32");
  s.w->click("archives-remove");
  ASSERT_TRUE(s.prompt_says("移除选中的 1 条 TARV-vezu 归档记录？")) << s.d().status();
  s.answer_prompt(1);
  // The emptied last page steps back to the first.
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().archived_sessions().page().offset == 0 &&
           s.d().archived_sessions().page().total == 32;
  })) << s.d().status();
  ASSERT_EQ(s.count("session.remove"), 1u);
  EXPECT_EQ(s.d().archived_sessions().page().rows.size(), 32u);
}

TEST(SessionOperations, ThreePickedSessionsArchiveTogetherAndOneUndoBringsThemBack) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a"), ended("b"), ended("c"),
                                           app::testing::session("d", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, true);
  s.answers["session.archive"] = archived_reply(all);
  s.answers["session.unarchive"] = archived_reply(all);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  const std::vector<std::string> rows{"l-a", "l-b", "l-c", "l-d"};
  s.act([&](Desktop& d, auto& cx) {
    d.batches().pick(rows, d.selected_launch(), "l-a", 0, cx);
    d.batches().pick(rows, d.selected_launch(), "l-c", operations::pick_range, cx);
  });
  EXPECT_EQ(s.d().batches().picks().launches, (std::vector<std::string>{"l-a", "l-b", "l-c"}));
  s.run(commands::ArchiveMany{s.d().batches().picks().launches});
  ASSERT_TRUE(s.serve_until([&] { return s.d().batches().undo_offer().has_value(); }))
      << s.d().status();
  EXPECT_EQ(s.prompts_shown(), 0u);  // nothing running is stopped
  EXPECT_EQ(s.count("session.archive"), 3u);
  EXPECT_EQ(s.d().status(), "已归档 3 个会话");
  EXPECT_TRUE(s.d().batches().picks().launches.empty());

  // The service's list follows: the three left it.
  protocol::SessionDelta gone;
  gone.revision = 2;
  gone.base_revision = 1;
  gone.remove = {"a", "b", "c"};
  s.link->notify("session.changed", json::to_value(protocol::SessionUpdate(gone)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().sessions.size() == 1; }));

  s.t.advance(ui::Millis(5'000));
  s.act([](Desktop& d, auto& cx) { d.batches().undo(d, Desktop::batches_host(), cx); });
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.unarchive") == 3 && !s.d().busy(); }))
      << s.d().status();
  EXPECT_EQ(s.d().status(), "已撤销，3 个会话回到列表");
  EXPECT_FALSE(s.d().batches().undo_offer());
}

TEST(SessionOperations, TheUndoButtonShowsWithItsOfferAndUndoesExactlyThatArchive) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a"), ended("b"),
                                           app::testing::session("c", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, true);
  s.answers["session.archive"] = archived_reply(all);
  s.answers["session.unarchive"] = archived_reply(all);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  EXPECT_FALSE(s.w->find("notice-undo"));
  s.act([&](Desktop& d, auto& cx) {
    d.batches().pick({"l-a", "l-b", "l-c"}, d.selected_launch(), "l-a", 0, cx);
    d.batches().pick({"l-a", "l-b", "l-c"}, d.selected_launch(), "l-b", operations::pick_range, cx);
    d.run_command(commands::ArchiveMany{d.batches().picks().launches}, cx);
  });
  ASSERT_TRUE(s.serve_until([&] { return s.d().batches().undo_offer().has_value(); }))
      << s.d().status();
  ASSERT_TRUE(s.w->find("notice-undo"));
  EXPECT_EQ(s.w->get("notice-undo").text, "撤销");
  // The unconfirmed-outcome check is not offered beside the undo.
  EXPECT_FALSE(s.w->find("receipt"));

  // The service's list follows: the two left it.
  protocol::SessionDelta gone;
  gone.revision = 2;
  gone.base_revision = 1;
  gone.remove = {"a", "b"};
  s.link->notify("session.changed", json::to_value(protocol::SessionUpdate(gone)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().sessions.size() == 1; }));

  s.w->click("notice-undo");
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.unarchive") == 2 && !s.d().busy(); }))
      << s.d().status();
  EXPECT_EQ(text_at(s.calls["session.unarchive"][0], "session_id"), "a");
  EXPECT_EQ(text_at(s.calls["session.unarchive"][1], "session_id"), "b");
  EXPECT_FALSE(s.w->find("notice-undo"));
  // Used up: a second press sends nothing.
  s.act([](Desktop& d, auto& cx) { d.batches().undo(d, Desktop::batches_host(), cx); });
  EXPECT_EQ(s.count("session.unarchive"), 2u);
}

TEST(SessionOperations, AProjectIsRenamedInItsRowAndAClickOutsideKeepsTheName) {
  ui::testing::ensure_qt();
  Scripted s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.link);
  s.answers["workspace.upsert"] = [](const json::Value& p) {
    protocol::WorkspaceSaved saved;
    saved.workspace.id = saved.workspace.path = text_at(p, "cwd");
    saved.workspace.title = text_at(p, "title");
    return json::to_value(saved);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  // A session rename open: the project rename takes the same input over.
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-a"); });
  s.act([](Desktop& d, auto& cx) { d.rename_editor().start(Desktop::rename_host(), d, cx); });
  EXPECT_EQ(s.d().rename_editor().session(), "a");
  s.act([](Desktop& d, auto& cx) {
    d.rename_editor().start_project("/p", "p", Desktop::rename_host(), d, cx);
  });
  EXPECT_FALSE(s.d().rename_editor().session());
  EXPECT_EQ(s.d().rename_editor().project(), "/p");
  ASSERT_TRUE(s.w->find("rename-field"));
  // Unchanged text closes the input and sends nothing.
  s.w->press("enter");
  EXPECT_FALSE(s.d().rename_editor().project());
  EXPECT_FALSE(s.w->find("rename-field"));

  s.act([](Desktop& d, auto& cx) {
    d.rename_editor().start_project("/p", "p", Desktop::rename_host(), d, cx);
  });
  s.w->press("backspace");
  s.w->type("前端");
  // A press anywhere outside the input keeps the new name.
  s.w->click(s.w->get("version").bounds.center());
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.upsert") == 1 && !s.d().busy(); }))
      << s.d().status();
  EXPECT_EQ(text_at(s.calls["workspace.upsert"][0], "cwd"), "/p");
  EXPECT_EQ(text_at(s.calls["workspace.upsert"][0], "title"), "前端");
  EXPECT_FALSE(text_at(s.calls["workspace.upsert"][0], "request_id").empty());
  EXPECT_FALSE(s.d().rename_editor().project());
  EXPECT_EQ(s.d().status(), "保存项目已完成。");
}

TEST(SessionOperations, RenamingWithoutASelectionOrWhileBusyChangesNothing) {
  ui::testing::ensure_qt();
  Scripted s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-a"); });
  s.run(commands::ArchiveSession{"l-a"});  // its plan stays unanswered
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.recovery.plan") == 1; }));
  s.act([](Desktop& d, auto& cx) { d.rename_editor().start(Desktop::rename_host(), d, cx); });
  EXPECT_EQ(s.d().status(), "正在处理上一个操作，请稍候。");
  s.act([](Desktop& d, auto& cx) {
    d.rename_editor().start_project("/p", "p", Desktop::rename_host(), d, cx);
  });
  EXPECT_FALSE(s.d().rename_editor().session());
  EXPECT_FALSE(s.d().rename_editor().project());
}

TEST(SessionOperations, AHandOffIsRefusedBeforeAnythingIsSentWhenItCannotLand) {
  ui::testing::ensure_qt();
  auto waiting = app::testing::session("w", "/p");
  waiting.agent_state = domain::AgentState::Waiting;
  const std::vector<protocol::Session> all{app::testing::session("a", "/p"), waiting};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  const auto send = [&](std::string launch, std::string text) {
    s.act([&](Desktop& d, auto& cx) {
      handoff::HandOff::send(launch, text, {}, Desktop::handoff_host(), d, cx);
    });
  };
  send("l-a", std::string(61'441, 'x'));
  EXPECT_EQ(s.d().status(), "选中的内容太多，一次放不下（上限约 60 KB），请少选一些再发。");
  send("l-gone", "ls");
  EXPECT_EQ(s.d().status(), "目标会话已经不在列表里，没有粘贴。");
  send("l-w", "ls");
  EXPECT_EQ(s.d().status(), "目标 Agent 正在等你确认或选权限，先在它的终端里处理，没有粘贴。");
  EXPECT_FALSE(s.d().busy());

  // A terminal that never attaches: given up after 5 s, nothing sent.
  send("l-a", std::string(61'440, 'x'));
  EXPECT_EQ(s.d().status(), "正在发给「title a」…");
  EXPECT_EQ(s.d().selected_launch(), "l-a");
  EXPECT_TRUE(s.d().busy());
  for (int i = 0; i < 60 && s.d().busy(); ++i) {
    s.t.advance(ui::Millis(100));
    s.serve_until([] { return false; }, 1);
  }
  EXPECT_FALSE(s.d().busy());
  EXPECT_EQ(s.d().status(), "「title a」的终端还没连上，没有粘贴；等它显示出来再发。");
  EXPECT_EQ(s.count("handoff.prepare"), 0u);
}

TEST(SessionOperations, ATerminalSelectionIsOfferedToTheProjectsAgentsAndSentByItsCommand) {
  ui::testing::ensure_qt();
  auto waiting = app::testing::session("w", "/p");
  waiting.agent_state = domain::AgentState::Waiting;
  auto shell = app::testing::session("sh", "/p");
  shell.details.provider_id.reset();
  const std::vector<protocol::Session> all{app::testing::session("a", "/p"), waiting, shell,
                                           app::testing::session("q", "/q")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-sh"); });

  // Text selected in the shell's terminal: the agents of its project are
  // offered, the one waiting for a permission only as a hint.
  const auto menu =
      handoff::HandOff::selection("l-sh", "make test\r\n", Desktop::handoff_host(), s.d());
  EXPECT_EQ(menu.material, "make test");
  ASSERT_EQ(menu.entries.size(), 2u);
  EXPECT_EQ(menu.entries[0].label, "发给 title a");
  EXPECT_EQ(menu.entries[0].launch, "l-a");
  EXPECT_FALSE(menu.entries[0].hint);
  EXPECT_EQ(menu.entries[1].label, "发给 title w");
  EXPECT_EQ(menu.entries[1].hint, "等你确认中");
  // From an agent's own terminal, that agent comes first as "this session".
  const auto own = handoff::HandOff::selection("l-w", "x", Desktop::handoff_host(), s.d());
  EXPECT_EQ(own.entries[0].label, "发给本会话 · title w");
  EXPECT_EQ(
      handoff::HandOff::selection("l-q", "x", Desktop::handoff_host(), s.d()).entries[0].label,
      "发给本会话 · title q");

  // The chosen entry's command starts the hand-off: the target is selected
  // and its terminal waited for.
  s.run(commands::SendMaterial{*menu.entries[0].launch, menu.material});
  EXPECT_EQ(s.d().status(), "正在发给「title a」…");
  EXPECT_EQ(s.d().selected_launch(), "l-a");
  EXPECT_TRUE(s.d().busy());
}

protocol::Session ended_from_outside(std::string id) {
  auto s = ended(std::move(id));
  s.details.physical_end =
      domain::PhysicalEnd{s.launch_id, domain::PhysicalEndReason::ProcessesAbsent, 1};
  return s;
}

TEST(SessionOperations, AnAgentEndedFromOutsideResumesByItselfOnceWhenShown) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended_from_outside("a"), ended_from_outside("b")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, false);
  s.answers["session.restore"] = restored_as_a2;
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  // Shown at start (or selected, when the window chose none), the
  // window's drawing finds it and resumes it without a prompt.
  s.act([](Desktop& d, auto& cx) {
    if (d.selected_launch() != "l-a") d.selecting(cx).launch("l-a");
  });
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.restore") == 1 && !s.d().busy(); }))
      << s.d().status();
  EXPECT_EQ(s.prompts_shown(), 0u);
  EXPECT_EQ(text_at(s.calls["session.recovery.plan"][0], "purpose"), "resume");
  EXPECT_EQ(text_at(s.calls["session.restore"][0], "purpose"), "resume");
  EXPECT_EQ(s.d().status(),
            "上次运行被意外结束（例如 App "
            "被强制退出或电脑重启），已用官方恢复接上原对话，不会重发旧输入。");

  // A plan offering only the history picker is not taken by itself, and
  // says nothing; drawn again, the window does not ask twice.
  s.answers["session.recovery.plan"] = [all](const json::Value& p) {
    protocol::RecoveryPlan plan;
    plan.session = all[1];
    plan.can_picker = true;
    (void)p;
    return json::to_value(plan);
  };
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-b"); });
  ASSERT_TRUE(
      s.serve_until([&] { return s.count("session.recovery.plan") == 2 && !s.d().busy(); }));
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-b"); });
  s.serve_until([] { return false; }, 20);
  EXPECT_EQ(s.count("session.recovery.plan"), 2u);
  EXPECT_EQ(s.count("session.restore"), 1u);
  EXPECT_EQ(s.prompts_shown(), 0u);
  EXPECT_EQ(s.d().status(), "");
}

TEST(SessionOperations, ProjectsMoveByOnePlaceAndAreRemovedOnlyAsCountedWhenAsked) {
  ui::testing::ensure_qt();
  const auto project = [](std::string path, std::uint64_t count) {
    protocol::Workspace w;
    w.id = w.path = w.title = path;
    w.session_count = count;
    return w;
  };
  const std::vector<protocol::Workspace> projects{project("/p", 1), project("/e", 0)};
  Scripted s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.link);
  s.answers["session.watch"] = [&](const json::Value&) {
    protocol::Snapshot snap;
    snap.revision = 1;
    snap.sessions = {app::testing::session("a", "/p")};
    snap.workspaces = projects;
    return json::to_value(snap);
  };
  s.answers["workspace.reorder"] = [](const json::Value&) {
    return json::to_value(protocol::Applied{true, 2, {}, {}, {}});
  };
  s.answers["workspace.remove"] = [](const json::Value&) {
    return json::to_value(protocol::Applied{true, 3, {}, {}, {}});
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced() && s.d().data().workspaces.size() == 2; }))
      << s.d().status();

  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::move("/p", -1, Desktop::project_changes_host(), d, cx);
  });
  EXPECT_EQ(s.d().status(), "该项目已在最上方。");
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::move("/e", 1, Desktop::project_changes_host(), d, cx);
  });
  EXPECT_EQ(s.d().status(), "该项目已在最下方。");
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::move("/p", 1, Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.reorder") == 1 && !s.d().busy(); }));
  EXPECT_EQ(json::write(*s.calls["workspace.reorder"][0].find("ids")), R"(["/e","/p"])");

  // An empty project: a warning, and only the entry goes.
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::remove("/e", Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.prompt_says("从 TARV 移除这个空项目？"));
  EXPECT_EQ(s.last_prompt().level, ui::PromptLevel::Warning);
  EXPECT_EQ(s.last_prompt().answers, (std::vector<std::string>{"取消", "移除项目"}));
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.remove") == 1 && !s.d().busy(); }));
  const auto* with_sessions = s.calls["workspace.remove"][0].find("with_sessions");
  EXPECT_TRUE(!with_sessions || !with_sessions->as_bool());

  // A project with a running session: critical, and a session started
  // while the question is open stops the removal.
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::remove("/p", Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.prompt_says("从 TARV 移除项目「p」？"))
      << s.last_prompt().message << s.d().status();
  EXPECT_EQ(s.last_prompt().level, ui::PromptLevel::Critical);
  EXPECT_EQ(s.last_prompt().detail,
            "会停止其中 1 个正在运行的会话，并删除它的全部 1 条会话记录（含已归档）。AI "
            "助手自己的历史和磁盘上的项目文件不会删除。此操作不能撤销。");
  protocol::SessionDelta more;
  more.revision = 2;
  more.base_revision = 1;
  more.upsert = {app::testing::session("b", "/p")};
  s.link->notify("session.changed", json::to_value(protocol::SessionUpdate(more)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().sessions.size() == 2; }));
  s.answer_prompt(1);
  EXPECT_EQ(s.d().status(), "项目里有了新的会话，本次未移除；请重新确认。");
  EXPECT_EQ(s.count("workspace.remove"), 1u);

  // Asked again with both counted, it goes with its records.
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::remove("/p", Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.prompt_says("从 TARV 移除项目「p」？"))
      << s.last_prompt().message << s.d().status();
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.remove") == 2 && !s.d().busy(); }));
  with_sessions = s.calls["workspace.remove"][1].find("with_sessions");
  ASSERT_TRUE(with_sessions);
  EXPECT_TRUE(with_sessions->as_bool());
  EXPECT_EQ(s.d().status(), "项目已移除，它的会话记录一并删除；项目文件没有删除。");
}

// A project drag the service refuses says why, and the reason stays: the
// window reads the catalogue again for the service's order, not the
// session list (whose resync would put its own progress text there).
TEST(SessionOperations, ARefusedProjectDragSaysWhyAndReadsTheCatalogueAgain) {
  ui::testing::ensure_qt();
  protocol::Workspace p;
  p.id = p.path = p.title = "/p";
  protocol::Workspace e = p;
  e.id = e.path = e.title = "/e";
  e.position = 1;
  app::testing::ScriptedDesktop s({app::testing::session("a", "/p")}, {1100, 700});
  ASSERT_TRUE(s.link);
  s.answers["session.watch"] = [&](const json::Value&) {
    protocol::Snapshot snap;
    snap.revision = 1;
    snap.sessions = {app::testing::session("a", "/p")};
    snap.workspaces = {p, e};
    return json::to_value(snap);
  };
  // The service's order, which the refused drop must not change.
  s.answers["workspace.list"] = [&](const json::Value&) {
    protocol::WorkspaceListResult listed;
    listed.workspaces = {p, e};
    return json::to_value(listed);
  };
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().synced() && s.w->find(sidebar::project_row_id("/e")) &&
           s.w->find(sidebar::project_row_id("/p"));
  })) << s.d().status();
  const auto order = [&] {
    std::vector<std::string> ids;
    for (const auto& w : s.d().data().workspaces) ids.push_back(w.id);
    return ids;
  };
  const auto lists = s.count("workspace.list");
  const auto watches = s.count("session.watch");
  const auto from = s.w->get(sidebar::project_row_id("/e")).bounds;
  const auto to = s.w->get(sidebar::project_row_id("/p")).bounds;
  s.w->drag({from.x + from.width / 2, from.y + from.height / 2},
            {to.x + to.width / 2, to.y + to.height * 0.25f}, 12);
  ASSERT_TRUE(s.serve_until([&] { return !s.pending["workspace.reorder"].empty(); }))
      << s.d().status();
  EXPECT_EQ(json::write(*s.pending["workspace.reorder"][0].second.find("ids")), R"(["/e","/p"])");
  EXPECT_EQ(order(), (std::vector<std::string>{"/e", "/p"}));
  s.link->reply_error(s.pending["workspace.reorder"][0].first,
                      "workspace_reorder_requires_exact_inventory",
                      *json::parse(R"({"operation_state":"rejected"})"));
  s.pending["workspace.reorder"].clear();
  const std::string refused = "项目列表刚刚有变化，本次未调整顺序。请同步后重新拖动。";
  // Other catalogue reads (the agents' readiness starts one) may come
  // first: the refusal's own read is the one after the reason was said.
  ASSERT_TRUE(s.serve_until([&] { return s.d().status() == refused; })) << s.d().status();
  const auto settings_reads = s.count("settings.get");
  ASSERT_TRUE(
      s.serve_until([&] { return s.count("settings.get") > settings_reads && !s.d().busy(); }));
  EXPECT_GT(s.count("workspace.list"), lists);
  EXPECT_EQ(s.d().status(), refused);
  EXPECT_EQ(s.count("session.watch"), watches);
  // The service's order is back on screen, whichever catalogue read lands
  // last.
  EXPECT_TRUE(s.serve_until([&] { return order() == std::vector<std::string>{"/p", "/e"}; }));
  EXPECT_TRUE(s.serve_until([&] {
    return s.w->get(sidebar::project_row_id("/p")).bounds.y <
           s.w->get(sidebar::project_row_id("/e")).bounds.y;
  }));
}

// Every project change reads the catalogue again, and a removal also the
// archived page (its records may have gone with the project).
TEST(SessionOperations, AProjectChangeReadsTheCatalogueAgain) {
  ui::testing::ensure_qt();
  protocol::Workspace p;
  p.id = p.path = p.title = "/p";
  protocol::Workspace e = p;
  e.id = e.path = e.title = "/e";
  e.position = 1;
  e.session_count = 0;
  Scripted s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.link);
  s.answers["session.watch"] = [&](const json::Value&) {
    protocol::Snapshot snap;
    snap.revision = 1;
    snap.sessions = {app::testing::session("a", "/p")};
    snap.workspaces = {p, e};
    return json::to_value(snap);
  };
  s.answers["workspace.reorder"] = [](const json::Value&) {
    return json::to_value(protocol::Applied{true, 2, {}, {}, {}});
  };
  s.answers["workspace.remove"] = [](const json::Value&) {
    return json::to_value(protocol::Applied{true, 3, {}, {}, {}});
  };
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().synced() && s.count("workspace.list") == 1 && s.count("settings.get") == 1;
  })) << s.d().status();
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::move("/p", 1, Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.reorder") == 1 && !s.d().busy(); }));
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.list") == 2; }));
  const auto archived_reads = s.count("session.archived.list");
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::remove("/e", Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.prompt_says("从 TARV 移除这个空项目？"));
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.remove") == 1 && !s.d().busy(); }));
  ASSERT_TRUE(s.serve_until([&] {
    return s.count("workspace.list") == 3 && s.count("session.archived.list") > archived_reads;
  }));
}

// A catalogue that cannot be read says so on the status line.
TEST(SessionOperations, AFailedCatalogueReadIsSaid) {
  ui::testing::ensure_qt();
  Scripted s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.link);
  // A reply the window cannot read fails the load like an error would.
  s.answers["workspace.list"] = [](const json::Value&) {
    json::Object r;
    r.set("workspaces", "unreadable");
    return json::Value(std::move(r));
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().status().starts_with("项目与设置同步失败："); }))
      << s.d().status();
  EXPECT_EQ(s.count("settings.get"), 0u);
}

TEST(SessionOperations, ArchivingEndedSessionsCountsThemOrSaysThereWereNone) {
  ui::testing::ensure_qt();
  Scripted s({ended("a"), ended("b")});
  ASSERT_TRUE(s.link);
  std::vector<std::string> ids;
  s.answers["session.archive.ended"] = [&](const json::Value&) {
    protocol::ArchiveEndedResult r;
    r.archived_session_ids = ids;
    return json::to_value(r);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ArchiveEnded{});
  ASSERT_TRUE(s.serve_until([&] { return !s.d().busy(); }));
  EXPECT_EQ(s.d().status(), "没有需要归档的已结束会话。");
  EXPECT_FALSE(s.d().batches().undo_offer());
  const auto* every = s.calls["session.archive.ended"][0].find("cwd");
  EXPECT_TRUE(!every || every->is_null());

  ids = {"a", "b"};
  s.run(commands::ArchiveEnded{std::string("/p")});
  ASSERT_TRUE(s.serve_until([&] { return s.d().batches().undo_offer().has_value(); }));
  EXPECT_EQ(s.d().status(), "已归档 2 个已结束会话");
  EXPECT_EQ(text_at(s.calls["session.archive.ended"][1], "cwd"), "/p");
  EXPECT_EQ(s.d().batches().undo_offer()->entries.size(), 2u);
}

TEST(SessionOperations, SnippetsRunInANewShellOrPasteOnlyIntoARunningSession) {
  ui::testing::ensure_qt();
  Scripted s({ended("a")});
  ASSERT_TRUE(s.link);
  auto& store = snippets::store(s.t.app());
  store.install(s.service.dir);
  ASSERT_TRUE(store.save({"c1", "/p", snippets::Kind::Command, "测试", "make test"}));
  ASSERT_TRUE(store.save({"t1", "/p", snippets::Kind::Text, "问候", "你好"}));
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();

  s.run(commands::RunSnippet{"t1"});
  EXPECT_EQ(s.d().status(), "这条常用命令已经不在了。");
  s.run(commands::PasteSnippet{"c1"});
  EXPECT_EQ(s.d().status(), "这条常用文字已经不在了。");
  s.act([](Desktop& d, auto& cx) { d.selecting(cx).launch("l-a"); });
  s.run(commands::PasteSnippet{"t1"});
  EXPECT_EQ(s.d().status(), "请先打开一个正在运行的会话，再粘贴常用文字。");

  s.run(commands::RunSnippet{"c1"});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.open") == 1; })) << s.d().status();
  const auto& open = s.calls["session.open"][0];
  EXPECT_EQ(text_at(open, "cwd"), "/p");
  EXPECT_EQ(text_at(open, "title"), "测试");
  EXPECT_NE(json::write(open).find("make test"), std::string::npos) << json::write(open);
}

// A batch whose archives all ended without a known outcome says to check
// the receipt and offers that check, which asks about such a request.
TEST(SessionOperations, ABatchWithUnknownOutcomesOffersTheCheckOfItsRequest) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a"), ended("b"),
                                           app::testing::session("c", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, true);
  std::vector<std::string> requests;
  s.answers["session.archive"] = [&](const json::Value& p) {
    requests.push_back(text_at(p, "request_id"));
    protocol::SessionUpdated u;
    u.session = text_at(p, "session_id") == "a" ? all[0] : all[1];
    u.operation_state = protocol::OperationState::Unknown;
    return json::to_value(u);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ArchiveMany{{"l-a", "l-b"}});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.archive") == 2 && !s.d().busy(); }))
      << s.d().status();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0], requests[1]);
  EXPECT_EQ(s.d().status(), "归档没有完成，请核对上次操作回执和当前记录。");
  ASSERT_TRUE(s.serve_until([&] { return s.w->find("receipt").has_value(); })) << s.d().status();
  s.w->click("receipt");
  ASSERT_TRUE(s.serve_until([&] { return s.count("operation.get") == 1; }));
  EXPECT_EQ(text_at(s.calls["operation.get"][0], "request_id"), requests[0]);
}

// The undo counts only the sessions the service says are back, and an undo
// pressed while another operation runs is refused but stays offered.
TEST(SessionOperations, TheUndoCountsOnlyRestoredRunsAndWaitsOutABusyWindow) {
  ui::testing::ensure_qt();
  const std::vector<protocol::Session> all{ended("a"), ended("b"),
                                           app::testing::session("c", "/p")};
  Scripted s(all);
  ASSERT_TRUE(s.link);
  s.answers["session.recovery.plan"] = plan_from(all, true);
  s.answers["session.archive"] = archived_reply(all);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ArchiveMany{{"l-a", "l-b"}});
  ASSERT_TRUE(s.serve_until([&] { return s.d().batches().undo_offer().has_value(); }))
      << s.d().status();
  protocol::SessionDelta gone;
  gone.revision = 2;
  gone.base_revision = 1;
  gone.remove = {"a", "b"};
  s.link->notify("session.changed", json::to_value(protocol::SessionUpdate(gone)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().sessions.size() == 1; }));

  // Busy with a stop whose answer has not come: the undo waits.
  s.run(commands::StopSession{"l-c"});
  ASSERT_TRUE(s.prompt_says("停止所选的 CLI 运行？"));
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.d().busy(); })) << s.d().status();
  s.act([](Desktop& d, auto& cx) { d.batches().undo(d, Desktop::batches_host(), cx); });
  EXPECT_EQ(s.d().status(), "正在处理上一个操作，请稍候。");
  EXPECT_TRUE(s.d().batches().undo_offer());
  EXPECT_EQ(s.count("session.unarchive"), 0u);
  s.answers["session.stop"] = [&](const json::Value&) {
    protocol::SessionUpdated u;
    u.session = all[2];
    u.operation_state = protocol::OperationState::Succeeded;
    return json::to_value(u);
  };
  s.reply_pending("session.stop");
  ASSERT_TRUE(s.serve_until([&] { return !s.d().busy(); })) << s.d().status();

  // One comes back; the other's un-archive is only accepted so far.
  s.answers["session.unarchive"] = [&](const json::Value& p) {
    protocol::SessionUpdated u;
    u.session = text_at(p, "session_id") == "a" ? all[0] : all[1];
    u.operation_state = text_at(p, "session_id") == "a" ? protocol::OperationState::Succeeded
                                                        : protocol::OperationState::Accepted;
    return json::to_value(u);
  };
  ASSERT_TRUE(s.d().batches().undo_offer());
  s.act([](Desktop& d, auto& cx) { d.batches().undo(d, Desktop::batches_host(), cx); });
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.unarchive") == 2 && !s.d().busy(); }))
      << s.d().status();
  EXPECT_EQ(s.d().status(), "已撤销，1 个会话回到列表；1 个没有撤销成功，仍在“已归档”里");
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

// Two reads of the archived page: the older one's answer, arriving last,
// does not replace the newer page.
TEST(SessionOperations, AnOlderArchivedPageNeverLandsAfterANewerOne) {
  ui::testing::ensure_qt();
  Scripted s({app::testing::session("a", "/p")});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.act(
      [](Desktop& d, auto& cx) { d.archived_sessions().load(0, d, Desktop::archived_host(), cx); });
  s.act([](Desktop& d, auto& cx) {
    d.archived_sessions().load(32, d, Desktop::archived_host(), cx);
  });
  ASSERT_TRUE(s.serve_until([&] { return s.pending["session.archived.list"].size() == 2; }));
  const auto page = [](std::string id, std::uint64_t offset) {
    protocol::ArchivedSessions p;
    auto record = app::testing::session(std::move(id), "/p");
    record.details.archived = true;
    p.sessions = {record};
    p.total = 40;
    p.offset = offset;
    p.limit = 32;
    return json::to_value(p);
  };
  // The two reads leave from background calls: they may reach the service
  // in either order, so each is known by the offset it asks for.
  auto reads = s.pending["session.archived.list"];
  const auto asks_for = [](const auto& read, std::uint64_t offset) {
    const auto* o = read.second.find("offset");
    return o && json::write(*o) == std::to_string(offset);
  };
  if (asks_for(reads[0], 32)) std::swap(reads[0], reads[1]);
  ASSERT_TRUE(asks_for(reads[1], 32));
  s.link->reply(reads[1].first, page("newer", 32));
  ASSERT_TRUE(s.serve_until([&] { return s.d().archived_sessions().page().offset == 32; }));
  s.link->reply(reads[0].first, page("older", 0));
  s.serve_until([] { return false; }, 20);
  EXPECT_EQ(s.d().archived_sessions().page().offset, 32u);
  ASSERT_EQ(s.d().archived_sessions().page().rows.size(), 1u);
  EXPECT_EQ(s.d().archived_sessions().page().rows[0].session_id, "newer");
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

// An install command goes into a shell of the first project when the
// current folder is none, through the catalogue's "terminal" launcher.
TEST(SessionOperations, AnInstallShellOpensInAProjectThroughTheTerminalLauncher) {
  ui::testing::ensure_qt();
  Scripted s({app::testing::session("a", "/w")});
  ASSERT_TRUE(s.link);
  s.answers["session.watch"] = [&](const json::Value&) {
    protocol::Snapshot snap;
    snap.revision = 1;
    snap.sessions = {app::testing::session("a", "/w")};
    protocol::Workspace w;
    w.id = w.path = w.title = "/w";
    snap.workspaces = {w};
    protocol::LauncherDefinition terminal;
    terminal.id = "terminal";
    terminal.title = "Shell";
    terminal.command = "/bin/sh";
    snap.launchers = {terminal};
    return json::to_value(snap);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::TypeInShell{"安装", "npm i -g agent"});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.open") == 1; })) << s.d().status();
  const auto& open = s.calls["session.open"][0];
  EXPECT_EQ(text_at(open, "cwd"), "/w");
  EXPECT_EQ(text_at(open, "launcher_id"), "terminal");
  EXPECT_EQ(text_at(open, "title"), "安装");
}

// Without a project the shell opens in the home folder, with the user's
// shell when the catalogue has no "terminal" launcher.
TEST(SessionOperations, AnInstallShellWithoutAProjectOpensAtHome) {
  ui::testing::ensure_qt();
  Scripted s({});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::TypeInShell{"安装", "npm i -g agent"});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.open") == 1; })) << s.d().status();
  const auto& open = s.calls["session.open"][0];
  const auto home = protocol::home();
  EXPECT_EQ(text_at(open, "cwd"), home ? home->string() : std::string("/p"));
  const auto* launcher = open.find("launcher_id");
  EXPECT_TRUE(!launcher || launcher->is_null()) << json::write(open);
}

}  // namespace
}  // namespace tarv::app
