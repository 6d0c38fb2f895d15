#pragma once
// The window as the pane operations see it: made for one update of the
// root entity, it reads the root's selection and sessions and turns the
// operations' requests into the root's own state changes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panes/pane_window.hpp"
#include "root/desktop.hpp"
#include "tarv/ui/actions.hpp"

namespace tarv::app {

class DesktopPanes final : public panes::PaneWindow {
 public:
  DesktopPanes(Desktop& desktop, ui::Context<Desktop>& cx);

  [[nodiscard]] std::optional<std::string> selection() const override;
  [[nodiscard]] const panes::SessionFacts* selected_session() const override;
  [[nodiscard]] const panes::SessionList& sessions() const override;
  [[nodiscard]] bool settings_shown() const override { return false; }
  [[nodiscard]] bool archived_shown() const override { return false; }
  [[nodiscard]] panes::AreaBounds pane_area() const override;
  [[nodiscard]] std::string notice() const override;
  [[nodiscard]] std::string titled(std::string_view label,
                                   std::string_view shortcut) const override;
  [[nodiscard]] std::vector<std::string> group_sessions(std::string_view cwd) const override;
  [[nodiscard]] std::int64_t now_ms() const override;

  void select_launch(const std::string& launch) override;
  void clear_selection_in(const std::string& cwd) override;
  void set_notice(std::string text) override;
  void close_pages() override {}
  void close_sidebar_overlay() override {}
  void set_focus_request(bool on) override;
  void restore_focus() override;
  void toggle_terminal_wide() override;
  void open_agent_palette(const std::string& folder) override;
  void drop_view(const std::string&) override {}
  bool prune_right_panels() override { return false; }
  void save_view() override;
  void repaint() override;
  void perf_log(std::string_view event, const json::Value& fields) override;
  void start_flash_timer(std::int64_t ms) override;

 private:
  void refresh_selected();

  Desktop& d_;
  ui::Context<Desktop>& cx_;
  // Taken on first use; kept by this value while the window's copy may
  // move on to a newer list.
  mutable std::shared_ptr<const panes::SessionList> sessions_;
  std::optional<panes::SessionFacts> selected_;
};

// The pane area's facts of a session.
panes::SessionFacts session_facts(const protocol::Session& s);

}  // namespace tarv::app
