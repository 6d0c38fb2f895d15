/*
 * Lets the pane operations act on the window: their questions are answered from the Desktop's
 * fields, and their changes go back through its methods or through flags that its next render
 * reads. A DesktopPanes is built on the spot around one Desktop and one context, as
 * run_pane_command and the flash timer do. It keeps a copy of the selected session's facts, which
 * the methods changing the selection refresh, while the session list is shared between instances
 * through pane_cache_.
 */
#include "root/desktop_panes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "keymap/key_map.hpp"
#include "shell/perf.hpp"
#include "sidebar/status_vocabulary.hpp"

namespace tarv::app {

// The values are matched by position and three of the four are text, so swapping two would still
// compile and mix up the ids.
panes::SessionFacts session_facts(const protocol::Session& s) {
  return {s.launch_id, s.cwd, s.details.archived, s.session_id};
}

DesktopPanes::DesktopPanes(Desktop& desktop, ui::Context<Desktop>& cx) : d_(desktop), cx_(cx) {
  refresh_selected();
}

// Copied once per change of the session list, not on every frame.
const panes::SessionList& DesktopPanes::sessions() const {
  // The first call pins the list for this object's life, so a reference handed out stays good even
  // when the shared cache is replaced later.
  if (sessions_) return *sessions_;
  const auto& data = d_.connection_.data();
  auto& kept = d_.pane_cache_;
  // With the cache built at change 7, a new object that still finds 7 takes the same list; at 8 it
  // builds another.
  if (!kept.facts || kept.facts_changes != data.changes) {
    auto facts = std::make_shared<panes::SessionList>();
    facts->reserve(data.sessions.size());
    for (const auto& s : data.sessions) facts->push_back(session_facts(s));
    kept.facts = std::move(facts);
    kept.facts_changes = data.changes;
  }
  sessions_ = kept.facts;
  return *sessions_;
}

// Keeps a copy rather than a pointer into the window's records. It must run again after a
// selection change, or selected_session answers with the earlier run.
void DesktopPanes::refresh_selected() {
  const auto* s = d_.selected_session();
  selected_ = s ? std::optional(session_facts(*s)) : std::nullopt;
}

std::optional<std::string> DesktopPanes::selection() const { return d_.selection_.launch(); }

const panes::SessionFacts* DesktopPanes::selected_session() const {
  return selected_ ? &*selected_ : nullptr;
}

panes::AreaBounds DesktopPanes::pane_area() const { return d_.pane_bounds_; }

std::string DesktopPanes::notice() const { return d_.status_; }

std::string DesktopPanes::titled(std::string_view label, std::string_view shortcut) const {
  return keymap::titled(label, keymap::current(d_.app_), shortcut);
}

std::vector<std::string> DesktopPanes::group_sessions(std::string_view cwd) const {
  std::vector<std::string> out;
  for (const auto& s : d_.connection_.data().sessions)
    if (s.cwd == cwd && !s.details.archived) out.push_back(s.launch_id);
  return out;
}

std::int64_t DesktopPanes::now_ms() const {
  return static_cast<std::int64_t>(cx_.app().clock().now_ms());
}

void DesktopPanes::select_launch(const std::string& launch) {
  d_.select_launch(launch, cx_);
  refresh_selected();
}

void DesktopPanes::clear_selection_in(const std::string& cwd) {
  // The folder is set first, so code run by the selection change already reads the new one.
  d_.options_.cwd = cwd;
  d_.select_record(nullptr, cx_);
  refresh_selected();
}

void DesktopPanes::set_notice(std::string text) {
  d_.set_notice(status::notice(text), std::move(text));
  cx_.notify();
}

// Sets the flag without asking for a repaint, unlike restore_focus, so it takes effect at
// whichever render comes next.
void DesktopPanes::set_focus_request(bool on) { d_.focus_terminal_ = on; }

void DesktopPanes::restore_focus() {
  // The next render gives the keyboard to the selected terminal when the
  // pane area shows it, else to the window.
  d_.focus_terminal_ = true;
  cx_.notify();
}

void DesktopPanes::open_agent_palette(const std::string& folder) {
  d_.open_palette(palette::PaletteMode::Agents, folder, cx_);
}

void DesktopPanes::perf_log(std::string_view event, const json::Value& fields) {
  if (perf::enabled()) perf::log(event, fields);
}

void DesktopPanes::save_view() { d_.save_view(); }

void DesktopPanes::repaint() { cx_.notify(); }

void DesktopPanes::start_flash_timer(std::int64_t ms) {
  d_.flash_task_ = cx_.spawn([ms](ui::WeakEntity<Desktop> self) -> ui::Task<> {
    auto entity = self.upgrade();
    if (!entity) co_return;
    auto& executor = entity->update(
        [](Desktop&, ui::Context<Desktop>& cx) -> ui::Executor& { return cx.executor(); });
    // The strong handle is let go before the wait, so a sleeping timer does not keep the window's
    // entity alive.
    entity.reset();
    co_await executor.sleep(ui::Millis(ms));
    self.update([](Desktop& d, ui::Context<Desktop>& cx) {
      // Built anew after the wait, because the object that started the timer was bound to the
      // context of an update that has since ended.
      DesktopPanes w(d, cx);
      d.panes_.expire_flash(w);
    });
  });
}

}  // namespace tarv::app

namespace tarv::app {

void Desktop::run_pane_command(const commands::Command& command, ui::Context<Desktop>& cx) {
  DesktopPanes w(*this, cx);
  // A command of a type not named in the chain below does nothing here.
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        const auto axis = [](bool down) { return down ? panes::Axis::Column : panes::Axis::Row; };
        if constexpr (std::is_same_v<C, commands::SplitNew>) {
          panes_.split_new(w, axis(c.down));
        } else if constexpr (std::is_same_v<C, commands::SplitWith>) {
          panes_.split_with(w, c.launch, axis(c.down));
        } else if constexpr (std::is_same_v<C, commands::ClosePane>) {
          // An empty launch names no pane, so the choice is left to close_action, whose result is
          // dropped.
          if (!c.launch.empty())
            panes_.close_pane(w, c.launch);
          else
            (void)panes_.close_action(w);
        } else if constexpr (std::is_same_v<C, commands::ZoomPane>) {
          panes_.toggle_zoom(w);
        } else if constexpr (std::is_same_v<C, commands::FocusPane>) {
          panes_.move_focus(w, static_cast<panes::Direction>(c.direction));
        } else if constexpr (std::is_same_v<C, commands::ToggleWall>) {
          panes_.toggle_wall(w);
        } else if constexpr (std::is_same_v<C, commands::WallAdd>) {
          panes_.wall_add(w, c.launch);
        } else if constexpr (std::is_same_v<C, commands::WallRemove>) {
          panes_.wall_remove(w, c.launch);
        }
      },
      command);
}

void DesktopPanes::toggle_terminal_wide() { d_.toggle_terminal_wide(cx_); }

}  // namespace tarv::app
