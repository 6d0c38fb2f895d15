/*
 * Stands in for a window while pane operations are tested. A test fills the public fields, passes
 * the object to an operation as a PaneWindow, then reads the fields and counters back. Selection,
 * notice and page flags are live state: the setters change what the queries return next, so calls
 * made in sequence see one another's effects. Saving, repainting and timers are only noted, never
 * carried out.
 */
#pragma once
// A window for the pane operations: holds a selection, a session list and
// the flags they read, and records what they ask of it.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "panes/pane_window.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::panes::testing {

class FakeWindow final : public PaneWindow {
 public:
  std::optional<std::string> selected;
  SessionList list;
  bool settings = false;
  bool archived_list = false;
  AreaBounds area{0, 0, 1200, 800};
  std::string notice_text;
  std::string shortcut_hint = "（Ctrl+Shift+W）";
  std::int64_t clock = 0;
  bool focus_request = false;
  std::optional<std::string> current_project;

  int saves = 0;
  int repaints = 0;
  int pages_closed = 0;
  int overlay_closed = 0;
  int wide_toggles = 0;
  int focus_restores = 0;
  std::vector<std::string> palettes;
  std::vector<std::string> dropped_views;
  std::vector<std::string> perf;
  std::vector<std::int64_t> flash_timers;

  std::optional<std::string> selection() const override { return selected; }
  const SessionFacts* selected_session() const override {
    return selected ? find_session(list, *selected) : nullptr;
  }
  const SessionList& sessions() const override { return list; }
  bool settings_shown() const override { return settings; }
  bool archived_shown() const override { return archived_list; }
  AreaBounds pane_area() const override { return area; }
  std::string notice() const override { return notice_text; }
  // Ignores the second argument: the label "Close" comes back with shortcut_hint appended,
  // whatever shortcut was asked for.
  std::string titled(std::string_view label, std::string_view) const override {
    return std::string(label) + shortcut_hint;
  }
  // Compares cwd exactly, keeps list order and includes archived sessions, so a caller that wants
  // only open ones has to filter.
  std::vector<std::string> group_sessions(std::string_view cwd) const override {
    std::vector<std::string> out;
    for (const SessionFacts& s : list)
      if (s.cwd == cwd) out.push_back(s.launch_id);
    return out;
  }
  std::int64_t now_ms() const override { return clock; }

  // The selection changes even for an id that is not in list, but current_project then keeps its
  // earlier value.
  void select_launch(const std::string& launch) override {
    selected = launch;
    if (const SessionFacts* s = find_session(list, launch)) current_project = s->cwd;
  }
  void clear_selection_in(const std::string& cwd) override {
    selected.reset();
    current_project = cwd;
  }
  void set_notice(std::string text) override { notice_text = std::move(text); }
  // Counts the call even when neither page was open, so pages_closed tells how often it was asked,
  // not how often something closed.
  void close_pages() override {
    settings = false;
    archived_list = false;
    ++pages_closed;
  }
  void close_sidebar_overlay() override { ++overlay_closed; }
  void set_focus_request(bool on) override { focus_request = on; }
  void restore_focus() override { ++focus_restores; }
  void toggle_terminal_wide() override { ++wide_toggles; }
  void open_agent_palette(const std::string& folder) override { palettes.push_back(folder); }
  void drop_view(const std::string& launch) override { dropped_views.push_back(launch); }
  bool prune_right_panels() override { return false; }
  void save_view() override { ++saves; }
  void repaint() override { ++repaints; }
  void perf_log(std::string_view event, const json::Value& fields) override {
    perf.push_back(std::string(event) + " " + json::to_text(fields));
  }
  // Stores the due time rather than the length: with clock at 1000, a 300 ms timer is logged as
  // 1300. Nothing fires; a test moves clock itself.
  void start_flash_timer(std::int64_t ms) override { flash_timers.push_back(clock + ms); }

  void add(std::string id, std::string cwd, bool archived = false) {
    list.push_back({std::move(id), std::move(cwd), archived, ""});
  }
  // An unknown id changes nothing, and archiving the selected session leaves the selection in
  // place.
  void archive(const std::string& id) {
    for (SessionFacts& s : list)
      if (s.launch_id == id) s.archived = true;
  }
};

}  // namespace tarv::app::panes::testing
