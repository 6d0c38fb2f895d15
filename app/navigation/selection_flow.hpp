#pragma once
// How the window changes its selected run (`SelectionFlow`, made for one
// update of the window entity `W`). Every change goes through `record`,
// which keeps what follows in step: the counter replies compare against,
// the visits, the current folder and each project's last session, the
// pages a selection closes, the sidebar's project in view, the marks
// opening a session takes back, and the saved view. A run is found by its
// launch in the synced list, the archived page, the palette's search
// results or the kept record; making a project current selects the run it
// last showed; a folder that goes away moves the current folder off it.
// The window lends a `Host`: where the selection and the current folder
// live, the lists it finds runs in, and what a selection closes and takes
// back in the other areas.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "navigation/selected_run.hpp"
#include "navigation/selection.hpp"
#include "operations/leave_folder.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::navigation {

// Where a selection comes from: one located from a notification leaves the
// settings page open.
enum class SelectFrom : std::uint8_t { User, Notification };

inline constexpr std::string_view run_gone_text = "该运行已不在同步列表中，未导航到其他运行。";

// The folders of the projects, in their order.
inline std::vector<std::string> project_folders(std::span<const protocol::Workspace> projects) {
  std::vector<std::string> out;
  for (const auto& w : projects) out.push_back(w.path);
  return out;
}

template <class W>
class SelectionFlow {
 public:
  struct Host {
    std::function<selection::SelectedRun&(W&)> selection;
    std::function<std::filesystem::path&(W&)> cwd;
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<selection::Places(const W&)> places;
    std::function<const std::vector<protocol::Workspace>&(const W&)> projects;
    std::function<const protocol::Session*(const W&)> selected;
    // The archived page's rows and the palette's search results.
    std::function<const std::vector<protocol::Session>&(const W&)> archived_rows;
    std::function<const std::vector<protocol::Session>&(const W&)> found;
    // A run found by the search joins the synced list with the turns read
    // here marked; the marked record back.
    std::function<protocol::Session(W&, protocol::Session)> join;
    // The focused pane of a project's board.
    std::function<std::optional<std::string>(const W&, const std::string&)> board_focus;
    // The pages over the panes close (the settings page unless a
    // notification located the run) and the sidebar shows the selected
    // run's project.
    std::function<void(W&, SelectFrom)> show_run;
    // The selection moved to another run (or none): what was asked for the
    // old one is dropped, and opening `record` takes its marks back.
    std::function<void(W&, const protocol::Session*, ui::Context<W>&)> moved;
    // A project that went: the right panel forgets it.
    std::function<void(W&, const std::string&, ui::Context<W>&)> forget_project;
    // Making a project current closes the multi-project wall (and drops
    // where leaving it would return to).
    std::function<void(W&, ui::Context<W>&)> leave_wall;
    std::function<void(W&, std::string)> say;
    std::function<void(W&)> save_view;
  };

  SelectionFlow(const Host& host, W& w, ui::Context<W>& cx) : host_(host), w_(w), cx_(cx) {}

  // The one change of the selected run (or none).
  void record(const protocol::Session* record, SelectFrom from = SelectFrom::User);
  // The run of `launch` wherever the window knows it; said when nowhere.
  void launch(const std::string& launch, SelectFrom from = SelectFrom::User);
  // Makes a project current and selects the session it last showed.
  void workspace(const std::string& folder);
  // Moves the current folder off a folder that goes away.
  void leave_folder(const std::string& folder);
  // A project that went: its right panels are forgotten and, when it was
  // the current one, the selection (when `may_clear`) and the folder go.
  void project_gone(const std::string& folder, bool may_clear);
  // The projects of `before` no longer listed are gone.
  void forget_gone_projects(const std::vector<std::string>& before);

 private:
  const Host& host_;
  W& w_;
  ui::Context<W>& cx_;
};

template <class W>
void SelectionFlow<W>::record(const protocol::Session* record, SelectFrom from) {
  auto& selection = host_.selection(w_);
  const auto before = selection.launch();
  selection.select(record, host_.places(w_));
  // What a notification located belongs to the run it showed.
  selection.acknowledged();
  if (record) host_.cwd(w_) = record->cwd;
  host_.show_run(w_, from);
  if (before != selection.launch()) host_.moved(w_, record, cx_);
  host_.save_view(w_);
  cx_.notify();
}

template <class W>
void SelectionFlow<W>::launch(const std::string& launch, SelectFrom from) {
  const auto& sessions = host_.sessions(w_);
  if (const auto* s = selection::find_launch(sessions, launch)) {
    auto copy = *s;
    return record(&copy, from);
  }
  if (const auto* s = selection::find_launch(host_.archived_rows(w_), launch)) {
    auto copy = *s;
    return record(&copy, from);
  }
  // A run the palette found among sessions the window has not loaded joins
  // the list before it is selected.
  if (const auto* f = selection::find_launch(host_.found(w_), launch); f && !f->details.archived) {
    auto copy = *f;
    if (std::ranges::find(sessions, f->session_id, &protocol::Session::session_id) ==
        sessions.end())
      copy = host_.join(w_, std::move(copy));
    return record(&copy, from);
  }
  if (const auto& kept = host_.selection(w_).record(); kept && kept->launch_id == launch) {
    auto copy = *kept;
    return record(&copy, from);
  }
  host_.say(w_, std::string(run_gone_text));
  cx_.notify();
}

template <class W>
void SelectionFlow<W>::workspace(const std::string& folder) {
  // Whichever run it then shows, even one on the wall or none at all.
  if (host_.leave_wall) host_.leave_wall(w_, cx_);
  auto last = host_.selection(w_).last_in(folder);
  auto focus = host_.board_focus(w_, folder);
  host_.cwd(w_) = folder;
  if (auto target =
          selection::workspace_target(host_.sessions(w_), host_.places(w_), folder, last, focus))
    launch(*target);
  else
    record(nullptr);
}

template <class W>
void SelectionFlow<W>::leave_folder(const std::string& folder) {
  auto& cwd = host_.cwd(w_);
  auto target = operations::folder_after_leaving(folder, cwd.string(), host_.selected(w_),
                                                 host_.projects(w_), host_.sessions(w_));
  if (!target) return;
  cwd = *target;
  host_.save_view(w_);
  cx_.notify();
}

template <class W>
void SelectionFlow<W>::project_gone(const std::string& folder, bool may_clear) {
  host_.forget_project(w_, folder, cx_);
  if (folder != host_.cwd(w_).string()) return;
  // The window stood in the project: nothing of it stays selected, and the
  // current folder moves to what is left.
  if (may_clear) record(nullptr);
  leave_folder(folder);
}

template <class W>
void SelectionFlow<W>::forget_gone_projects(const std::vector<std::string>& before) {
  // Nearly every delta leaves the projects as they were, in their order;
  // otherwise a few hundred are looked up, not searched.
  const auto& projects = host_.projects(w_);
  if (std::ranges::equal(before, projects, {}, {}, &protocol::Workspace::path)) return;
  std::unordered_set<std::string_view> now;
  for (const auto& w : projects) now.insert(w.path);
  std::vector<std::string> gone;
  for (const auto& folder : before)
    if (!now.contains(folder)) gone.push_back(folder);
  for (const auto& folder : gone) project_gone(folder, true);
}

}  // namespace tarv::app::navigation
