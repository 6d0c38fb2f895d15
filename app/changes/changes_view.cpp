/*
 * Keeps a change list and one file's diff in step with the chosen folder and scope. refresh
 * fetches the list on a background thread and apply_list lands it; open does both for a diff.
 * loading_ and diff_loading_ keep a list load and a diff load apart: the later request is parked
 * in reload_pending_ or open_pending_ until the running one ends. Changing folder or scope goes
 * through drop_loads before anything new starts. Polls and nudges also end in refresh, as watch_
 * allows. Notes are stored by folder, apart from the loaded data, so they outlive reloads.
 */
#include "changes/changes_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shell/background.hpp"
#include "shell/platform.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/client/settings_texts.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::changes {

namespace {

constexpr auto nudge_delay = ui::Millis(400);

// The panel's own words for what "changes.list" and "changes.diff" refuse:
// each says what it means for the list of changes. Other codes use the
// shared texts, so the permission text keeps the system's own wording.
constexpr std::pair<std::string_view, std::string_view> change_refusals[] = {
    {"workspace_must_be_absolute", "项目路径不完整。"},
    {"workspace_not_a_directory", "项目路径不是文件夹。"},
    {"path_outside_workspace", "这个路径不在项目文件夹里，没有打开。"},
    {"snapshot_project_too_large",
     "这个文件夹太大（超过 300 MB 或 2 万个文件，大于 2 MB 的文件不算），不记录每一轮的改动；有 "
     ".gitignore 的 Git 项目通常不会这样。"},
    {"snapshot_store_full",
     "这个项目的快照已经超过 2 GB，不再记录每一轮的改动；“未提交”的改动照常可以看。"},
    {"changed_file_gone", "这个文件刚刚又变了（可能被删除），列表会重新读取。"},
    {"git_failed", "git 没能读出这个项目的改动。"},
    {"git_timed_out", "git 太久没有回应（仓库可能很大，或被别的 git 占着），稍后再试。"},
    {"search_busy", "上一次搜索还在进行，请稍后再试。"},
};

}  // namespace

std::string failure(const client::Error& error) {
  if (auto refusal = api::refusal(error)) {
    for (const auto& [code, text] : change_refusals)
      if (refusal->code() == code) return std::string(text);
    return std::string(refusals::message(*refusal));
  }
  return "读取改动失败：" + error.render();
}

// Adds only the parts that are known: no branch in turn scope, no count at zero. A truncated list
// of 200 files reads "200+".
std::string tool_title(const std::optional<ChangeSummary>& summary) {
  std::string out = "查看文件改动";
  if (!summary) return out;
  if (summary->branch && !summary->branch->empty()) out += " · " + *summary->branch;
  if (summary->count > 0)
    out += fmt::format(" · {}{} 个文件", summary->count, summary->truncated ? "+" : "");
  return out;
}

ChangesView::ChangesView(std::shared_ptr<client::CoreClient> client, std::string folder)
    : client_(std::move(client)), cwd_(std::move(folder)) {}

ui::Entity<ChangesView> ChangesView::create(ui::App& app,
                                            std::shared_ptr<client::CoreClient> client,
                                            std::string folder) {
  return app.new_entity<ChangesView>([&](Cx& cx) {
    ChangesView v(std::move(client), std::move(folder));
    v.note_input_ = app.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
      input::TextInput t("", "写下意见，回车添加", false, app);
      t.id = "note-input";
      return t;
    });
    // The handler uses the view passed to it and captures nothing: the local v is returned by
    // value, so a captured reference to it would dangle.
    v.note_subscription_ = cx.subscribe<input::InputEvent>(
        *v.note_input_,
        [](ChangesView& v, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
          if (e.kind == input::InputEvent::Kind::Submit) v.add_note(e.text, cx);
        });
    return v;
  });
}

const protocol::ChangeList* ChangesView::ready_list() const {
  if (!list_) return nullptr;
  const auto* l = std::get_if<protocol::ChangeList>(&*list_);
  return l && l->state == protocol::ChangesState::Ready ? l : nullptr;
}

const protocol::FileDiff* ChangesView::loaded_diff() const {
  return diff_ ? std::get_if<protocol::FileDiff>(&*diff_) : nullptr;
}

std::optional<ChangeSummary> ChangesView::summary() const {
  const auto* l = ready_list();
  if (!l) return std::nullopt;
  return ChangeSummary{scope_ == Scope::Turn ? std::nullopt : l->branch, l->files.size(),
                       l->truncated};
}

// Callers take before ahead of their change. A reload that yields the same branch, count and
// truncation sends no event.
void ChangesView::summary_changed(const std::optional<ChangeSummary>& before, Cx& cx) {
  if (before != summary()) cx.emit(ChangesEvent(SummaryChanged{}));
}

// ---- loading ---------------------------------------------------------------

void ChangesView::refresh(Cx& cx) {
  // Without a turn there is nothing to ask for, so the old list is dropped. Past this check, turn
  // scope implies that turn_ is set, which the dereference below relies on.
  if (scope_ == Scope::Turn && !turn_) {
    if (list_) {
      const auto before = summary();
      list_.reset();
      summary_changed(before, cx);
    }
    cx.notify();
    return;
  }
  // However many calls arrive during a load, they collapse into one flag and so one further load.
  if (loading_ || diff_loading_) {
    reload_pending_ = true;
    return;
  }
  if (!client_) return;
  loading_ = true;
  const auto generation = ++list_generation_;
  const auto started = std::chrono::steady_clock::now();
  protocol::ChangesParams params{cwd_, std::nullopt, std::nullopt};
  if (scope_ == Scope::Turn) params.turn = turn_->turn;
  if (scope_ == Scope::Base && base_) params.against = *base_;
  auto rx = runtime::background(cx.executor(), [client = client_, params = std::move(params)] {
    return client->call<client::ChangesList>(params);
  });
  // If the worker could not be started, the error takes the same path as a result. Its generation
  // is still current, so loading_ is cleared and the text shown.
  if (!rx) {
    apply_list(generation, started, client::Result<protocol::ChangeList>(client::fail(rx.error())),
               cx);
    return;
  }
  list_task_ = cx.spawn([rx = std::move(*rx), generation,
                         started](ui::WeakEntity<ChangesView> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update(
        [&](ChangesView& v, Cx& cx) { v.apply_list(generation, started, std::move(result), cx); });
  });
}

void ChangesView::apply_list(std::uint64_t generation,
                             std::chrono::steady_clock::time_point started,
                             std::optional<client::Result<protocol::ChangeList>> result, Cx& cx) {
  // A stale result must leave loading_ alone, since the flag now describes a newer load or none.
  if (generation != list_generation_) return;
  // Cleared before the open calls below, which would otherwise park the file in open_pending_
  // again.
  loading_ = false;
  last_load_ = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  const auto before = summary();
  if (!result) result = client::Result<protocol::ChangeList>(client::fail("读取改动的任务已结束"));
  if (*result)
    list_ = std::move(**result);
  else
    list_ = failure(result->error());
  const auto* l = std::get_if<protocol::ChangeList>(&*list_);
  // A folder that is no repository falls back to the turn's changes unless a scope was picked by
  // hand. list_ is already replaced here, so reset would see no summary before or after; the event
  // is therefore sent from the older before.
  if (l && l->state == protocol::ChangesState::NotRepository && !scope_chosen_ && turn_) {
    scope_ = Scope::Turn;
    if (before) cx.emit(ChangesEvent(SummaryChanged{}));
    reset(cx);
    return;
  }
  if (visible_) follow_selection(cx);
  if (open_pending_) {
    auto file = std::move(*open_pending_);
    open_pending_.reset();
    open(file, cx);
  }
  // If a diff was just started above, the reload stays parked and the diff's completion starts it.
  if (reload_pending_ && !diff_loading_) {
    reload_pending_ = false;
    refresh(cx);
  }
  summary_changed(before, cx);
  cx.notify();
}

void ChangesView::open(const protocol::ChangedFile& file, Cx& cx) {
  // Reloading the same path keeps the old diff, chosen lines and scroll position, so a periodic
  // refresh does not disturb someone reading.
  if (!selected_ || selected_->path != file.path) {
    diff_.reset();
    range_.reset();
    diff_scroll_ = ui::ScrollHandle();
  }
  // Raised even if the request is then parked, so a diff under way for an earlier file cannot land
  // over the new selection.
  const auto generation = ++diff_generation_;
  protocol::ChangeDiffParams params{cwd_, file.path, file.old_path, std::nullopt, std::nullopt};
  if (scope_ == Scope::Turn && turn_) params.turn = turn_->turn;
  if (scope_ == Scope::Base && base_) params.against = *base_;
  selected_ = file;
  if (!client_) return;
  if (loading_) {
    open_pending_ = file;
    cx.notify();
    return;
  }
  diff_loading_ = true;
  auto rx = runtime::background(cx.executor(), [client = client_, params = std::move(params)] {
    return client->call<client::ChangesDiff>(params);
  });
  if (!rx) {
    diff_loading_ = false;
    diff_ = failure(client::Error(rx.error()));
    cx.notify();
    return;
  }
  diff_task_ = cx.spawn(
      [rx = std::move(*rx), generation](ui::WeakEntity<ChangesView> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](ChangesView& v, Cx& cx) {
          v.diff_loading_ = false;
          // Done before the generation check, so even an outdated diff releases the parked reload.
          if (v.reload_pending_ && !v.loading_) {
            v.reload_pending_ = false;
            v.refresh(cx);
          }
          if (generation != v.diff_generation_) return;
          if (!result)
            result = client::Result<protocol::FileDiff>(client::fail("读取对比的任务已结束"));
          if (*result)
            v.diff_ = std::move(**result);
          else
            v.diff_ = failure(result->error());
          cx.notify();
        });
      });
  cx.notify();
}

void ChangesView::reset(Cx& cx) {
  const auto before = summary();
  drop_loads();
  // When hidden and unwatched, nothing is loaded; the empty list_ makes set_state load once the
  // panel is shown.
  if (visible_ || watch_ != WatchMode::Off) refresh(cx);
  summary_changed(before, cx);
  cx.notify();
}

// Forgets the list, the diff and the chosen lines, and every load in flight
// (their results carry an older generation and never land).
void ChangesView::drop_loads() {
  list_.reset();
  selected_.reset();
  diff_.reset();
  range_.reset();
  ++list_generation_;
  ++diff_generation_;
  list_task_.reset();
  diff_task_.reset();
  // Dropped loads never land to clear these flags. Left true, loading_ would make every later
  // refresh park itself.
  loading_ = false;
  reload_pending_ = false;
  diff_loading_ = false;
  open_pending_.reset();
}

// Matches by path and opens the fresh entry, so a changed old_path reaches the diff request. If
// the file has left the list, the first one is opened instead.
void ChangesView::follow_selection(Cx& cx) {
  const auto* l = list_ ? std::get_if<protocol::ChangeList>(&*list_) : nullptr;
  if (l && !l->files.empty()) {
    if (selected_)
      for (const auto& f : l->files)
        if (f.path == selected_->path) return open(f, cx);
    return open(l->files.front(), cx);
  }
  selected_.reset();
  diff_.reset();
}

void ChangesView::set_cwd(const std::string& folder, Cx& cx) {
  if (folder == cwd_) return;
  const auto before = summary();
  cwd_ = folder;
  scope_ = Scope::Uncommitted;
  // Lets apply_list fall back to turn scope again; a choice made for one folder does not bind the
  // next.
  scope_chosen_ = false;
  drop_loads();
  nudge_task_.reset();
  if (visible_ || (watch_ != WatchMode::Off && !platform::skip_passive_git_probe(cwd_)))
    refresh(cx);
  summary_changed(before, cx);
  cx.notify();
}

void ChangesView::set_turn(std::optional<TurnRef> turn, Cx& cx) {
  // Only the turn's id counts: a new title is stored without reloading.
  const bool same = (!turn && !turn_) || (turn && turn_ && turn->turn == turn_->turn);
  turn_ = std::move(turn);
  if (!same && scope_ == Scope::Turn) reset(cx);
}

void ChangesView::set_base(std::optional<std::string> base, Cx& cx) {
  if (base == base_) return;
  base_ = std::move(base);
  cx.notify();  // the header offers "和起点比" only with a base
  if (scope_ != Scope::Base) return;
  // Base scope cannot outlive its base, so losing it returns to the uncommitted changes.
  if (!base_) scope_ = Scope::Uncommitted;
  reset(cx);
}

void ChangesView::choose_scope(Scope scope, Cx& cx) {
  // Set even when the scope stays the same: picking the current one still stops the automatic
  // switch in apply_list.
  scope_chosen_ = true;
  if (scope == scope_) return;
  scope_ = scope;
  reset(cx);
}

void ChangesView::set_state(bool visible, bool active, Cx& cx) {
  const bool was_visible = visible_;
  const WatchMode old = watch_;
  visible_ = visible;
  WatchMode target = WatchMode::Off;
  if (active)
    target = visible
                 ? WatchMode::Active
                 : (platform::skip_passive_git_probe(cwd_) ? WatchMode::Off : WatchMode::Passive);
  const auto apply = [&] {
    watch_ = target;
    if (target == WatchMode::Off) {
      poll_task_.reset();
      nudge_task_.reset();
      return;
    }
    // Going from Active to Passive skips the extra load and only restarts the poll at the slower
    // pace.
    if (old != WatchMode::Active) refresh(cx);
    start_poll(cx);
  };
  if (!visible) {
    if (target != old) apply();
    return;
  }
  // The first load is started here, so the watch mode is set by hand: apply could call refresh
  // again, which would park a needless second load.
  if (!list_ && !loading_) {
    refresh(cx);
    if (target == old) return;
    watch_ = target;
    if (target == WatchMode::Active) {
      start_poll(cx);
    } else {
      poll_task_.reset();
      nudge_task_.reset();
    }
    return;
  }
  // With the first load still running, apply_list will pick the file itself, as visible_ is
  // already true.
  if (was_visible || (!list_ && loading_)) {
    if (target != old) apply();
    return;
  }
  // A list loaded while hidden opened no file, so one is opened now. A refresh from apply then
  // waits behind that diff.
  follow_selection(cx);
  if (target != old) apply();
}

// Waits ten times the last load, within bounds, so slow repositories are polled less. A load of
// 0.8 s gives 8 s when active and 15 s when passive; 40 s gives 400 s, cut to 300 s.
std::chrono::milliseconds ChangesView::poll_delay() const {
  auto delay = last_load_ * 10;
  delay = std::max(delay, watch_ == WatchMode::Passive ? std::chrono::milliseconds(15'000)
                                                       : std::chrono::milliseconds(5'000));
  return std::min(delay, std::chrono::milliseconds(300'000));
}

// The delay is worked out anew each round, so it follows the latest load time. The loop ends when
// watching is off or the view is gone.
void ChangesView::start_poll(Cx& cx) {
  poll_task_ = cx.spawn([](ui::WeakEntity<ChangesView> self) -> ui::Task<> {
    for (;;) {
      std::optional<std::chrono::milliseconds> delay;
      ui::Executor* executor = nullptr;
      if (!self.update([&](ChangesView& v, Cx& cx) {
            executor = &cx.executor();
            if (v.watch_ != WatchMode::Off) delay = v.poll_delay();
          }) ||
          !delay)
        co_return;
      co_await executor->sleep(*delay);
      // A turn's list compares a snapshot with the folder as it is now,
      // which the service must record anew: it follows session updates
      // (nudges) instead of the clock.
      if (!self.update([](ChangesView& v, Cx& cx) {
            if (v.watch_ != WatchMode::Off && v.scope_ != Scope::Turn) v.refresh(cx);
          }))
        co_return;
    }
  });
}

void ChangesView::nudge(Cx& cx) {
  // A waiting nudge absorbs later ones: a burst gives one refresh, 400 ms after its first call.
  if (watch_ == WatchMode::Off || nudge_task_) return;
  nudge_task_ = cx.spawn([](ui::WeakEntity<ChangesView> self) -> ui::Task<> {
    ui::Executor* executor = nullptr;
    if (!self.update([&](ChangesView&, Cx& cx) { executor = &cx.executor(); })) co_return;
    co_await executor->sleep(nudge_delay);
    self.update([](ChangesView& v, Cx& cx) {
      // Clearing the slot would drop this very task: hand it to the loop.
      auto task = std::move(v.nudge_task_);
      v.nudge_task_.reset();
      if (v.watch_ != WatchMode::Off) v.refresh(cx);
      if (task) task->detach();
    });
  });
}

std::map<std::string, protocol::ChangeKind> ChangesView::file_statuses() const {
  std::map<std::string, protocol::ChangeKind> out;
  // The other scopes compare against something else, so their kinds would not describe uncommitted
  // work.
  if (scope_ != Scope::Uncommitted) return out;
  if (const auto* l = ready_list())
    for (const auto& f : l->files) out.emplace(f.path, f.kind);
  return out;
}

// ---- lines and notes ---------------------------------------------------------

void ChangesView::choose_line(std::size_t index, bool extend, ui::Window& w, Cx& cx) {
  const auto* d = loaded_diff();
  if (!d || index >= d->lines.size()) return;
  // The first index is the anchor and may be the larger: choosing 7 and extending to 3 stores {7,
  // 3}, which add_note sorts.
  range_ = extend && range_ ? std::pair{range_->first, index} : std::pair{index, index};
  if (note_input_)
    note_input_->update([&](input::TextInput& t, input::TextInput::Cx&) { t.focus(w); });
  cx.notify();
}

void ChangesView::add_note(std::string_view raw, Cx& cx) {
  const auto text = text::trim_white_space(raw);
  const auto* d = loaded_diff();
  if (!range_ || !selected_ || text.empty() || !d || d->lines.empty()) return;
  const std::size_t lo = std::min(range_->first, range_->second);
  std::size_t hi = std::max(range_->first, range_->second);
  if (lo >= d->lines.size()) return;
  hi = std::min(hi, d->lines.size() - 1);
  const std::vector<DiffLine> chosen(d->lines.begin() + static_cast<std::ptrdiff_t>(lo),
                                     d->lines.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
  notes_[cwd_].push_back(
      Note{selected_->path, lines_label(chosen), excerpt_of(chosen), std::string(text)});
  range_.reset();
  if (note_input_)
    note_input_->update(
        [](input::TextInput& t, input::TextInput::Cx& tcx) { t.set_text("", tcx); });
  cx.notify();
}

const std::vector<Note>& ChangesView::folder_notes() const {
  // Gives callers a lasting empty list to refer to, without adding an entry for the folder.
  static const std::vector<Note> none;
  auto it = notes_.find(cwd_);
  return it == notes_.end() ? none : it->second;
}

void ChangesView::remove_note(std::size_t position, Cx& cx) {
  auto it = notes_.find(cwd_);
  if (it == notes_.end() || position >= it->second.size()) return;
  it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(position));
  if (it->second.empty()) notes_.erase(it);
  cx.notify();
}

void ChangesView::clear_notes(Cx& cx) {
  notes_.erase(cwd_);
  cx.notify();
}

void ChangesView::delivered(const std::string& material, Cx& cx) {
  // Notes are cleared only if they still produce the delivered text, so one added or removed in
  // the meantime keeps the whole set.
  if (material == notes_material(folder_notes())) notes_.erase(cwd_);
  cx.notify();
}

}  // namespace tarv::app::changes
