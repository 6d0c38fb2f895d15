// The activity board on the window: opening and leaving it, its search
// input, and what its rows and controls do to the selection and the read
// marks. The board's own rules live in the activity folder.
#include <fmt/format.h>

#include "activity/board_panel.hpp"
#include "navigation/selection.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

// Opens and closes the activity board, keeps its search text and draws it in the sidebar's column.
// The query lives twice, in activity_.query and in the input entity: typing flows from the input
// to the query through the subscription, while clearing writes both. Each render projects the
// synced sessions afresh and hands the panel callbacks that come back to this window, several of
// them as commands for run_command. The frozen set ties the parts together: selecting and reading
// add launches to it, the projection reads it, and flush_frozen empties it.
void Desktop::toggle_activity(ui::Context<Desktop>& cx) {
  if (activity::toggle_activity(activity_, sidebar_)) save_view();
  // The input is built at the first opening and reused after that, so opening the board again adds
  // no second subscription.
  if (activity_.open && !activity_search_) {
    activity_search_ = app_.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
      input::TextInput t("", std::string(activity::search_placeholder), false, app_);
      t.id = "activity-search";
      t.plain = true;
      return t;
    });
    activity_search_events_ = cx.subscribe<input::InputEvent>(
        *activity_search_, [](Desktop& d, ui::Entity<input::TextInput>&, const input::InputEvent& e,
                              ui::Context<Desktop>& cx) {
          // Escape empties the search first, and a second one gives the
          // keys back to the selected run.
          if (e.kind == input::InputEvent::Kind::Cancel) {
            if (!d.activity_.query.empty()) return d.clear_activity_search(cx);
            d.focus_terminal_ = true;
            return cx.notify();
          }
          if (e.kind != input::InputEvent::Kind::Changed) return;
          d.activity_.query = e.text;
          cx.notify();
        });
  }
  cx.notify();
}

// The field keeps its own text, so emptying only the query would leave words on screen that no
// longer filter. Before the first opening there is no field, and only the query is cleared.
void Desktop::clear_activity_search(ui::Context<Desktop>& cx) {
  activity_.query.clear();
  if (activity_search_)
    activity_search_->update(
        [](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text("", icx); });
  cx.notify();
}

void Desktop::select_from_activity(const std::string& launch, ui::Context<Desktop>& cx) {
  if (activity_.open) {
    // The record is read before the command runs, because SelectSession goes on to mark the run
    // read and joins_frozen has to judge it as it stood on the board. A launch that is not found
    // gives null and freezes nothing, but is still passed to the command.
    const auto* record = selection_.launch() == launch
                             ? selected_session()
                             : selection::find_launch(connection_.data().sessions, launch);
    if (record && activity::joins_frozen(*record, connection_.data().synced))
      activity_.frozen.insert(launch);
  }
  run_command(commands::SelectSession{launch}, cx);
}

void Desktop::mark_read_from_activity(const std::string& launch, ui::Context<Desktop>& cx) {
  // Frozen before the read mark changes, and without the joins_frozen test that selecting makes.
  if (activity_.open) activity_.frozen.insert(launch);
  // Reading it also takes back an unread mark set by hand.
  read_by_interaction(launch, cx);
  cx.notify();
}

ui::Element Desktop::render_activity(ui::Window&, std::uint8_t scheme, ui::Context<Desktop>& cx) {
  auto listed = sidebar_inputs();
  listed.by_folder = &column_.folders.of(listed.sessions, connection_.data().changes);
  auto groups = sidebar::groups(listed);
  activity::TriageInputs in;
  in.sessions = connection_.data().sessions;
  in.groups = groups;
  in.worktrees = connection_.data().worktrees;
  in.workspaces = connection_.data().workspaces;
  in.launchers = connection_.data().launchers;
  in.synced = connection_.data().synced;
  in.query = activity_.query;
  in.project = activity_.project;
  in.frozen = &activity_.frozen;
  auto projection = activity::project_triage(in);

  activity::PanelContext pcx;
  pcx.scheme = scheme;
  pcx.now_ms = status::now_ms();
  pcx.synced = connection_.data().synced;
  pcx.selected_launch = selection_.launch();
  pcx.launchers = connection_.data().launchers;
  pcx.workspaces = connection_.data().workspaces;
  pcx.list = column_.activity_lines;
  pcx.turn_time = [this](const protocol::Session& s) { return turn_time(s); };
  // The board stands in the sidebar's column, as wide as the user left it.
  pcx.width = column_.frame.width;
  pcx.marks = &icons::marks(app_);
  const auto& boards = panes_.boards;
  // False while the settings or the archived page covers the panes. With neither shown, a closed
  // wall gives true, and an open one gives true only once boards.wall holds a value.
  pcx.selection_shown = !settings_scene_.shown() && !archived_sessions_.shown() &&
                        (!boards.wall_open || boards.wall.has_value());
  // Holds a pointer into panes_, not a copy of the wall, so it is good only as long as that wall
  // exists. Without a wall the pointer is null and every launch answers false.
  pcx.in_wall = [wall = boards.wall ? &*boards.wall : nullptr](const std::string& launch) {
    return wall && wall->contains(launch);
  };

  auto self = cx.weak_entity();
  // Wraps a handler so that it reaches the window through a weak handle and is followed by a
  // notify. Handlers that only change a field of activity_ therefore need no repaint of their own.
  auto on = [self](auto f) {
    return [self, f](auto&&... args) {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        f(d, cx, args...);
        cx.notify();
      });
    };
  };
  activity::PanelActions a;
  a.select = on([](Desktop& d, ui::Context<Desktop>& cx, const std::string& launch) {
    d.select_from_activity(launch, cx);
  });
  a.mark_read = on([](Desktop& d, ui::Context<Desktop>& cx, const std::string& launch) {
    d.run_command(commands::MarkRead{{launch}}, cx);
  });
  a.mark_all_read =
      on([](Desktop& d, ui::Context<Desktop>& cx, const std::vector<std::string>& launches) {
        d.run_command(commands::MarkRead{launches}, cx);
      });
  a.set_status = on([](Desktop& d, ui::Context<Desktop>&, activity::StatusFilter f) {
    activity::set_status(d.activity_, f);
  });
  a.set_project = on([](Desktop& d, ui::Context<Desktop>&, std::optional<std::string> project) {
    activity::set_project(d.activity_, std::move(project));
  });
  a.clear_search = on([](Desktop& d, ui::Context<Desktop>& cx) { d.clear_activity_search(cx); });
  a.reset_filters = on([](Desktop& d, ui::Context<Desktop>& cx) {
    d.clear_activity_search(cx);
    activity::reset_filters(d.activity_);
  });
  a.flush_frozen = on([](Desktop& d, ui::Context<Desktop>&) { d.activity_.frozen.clear(); });
  a.toggle_read =
      on([](Desktop& d, ui::Context<Desktop>&) { d.activity_.show_read = !d.activity_.show_read; });
  a.toggle_idle =
      on([](Desktop& d, ui::Context<Desktop>&) { d.activity_.show_idle = !d.activity_.show_idle; });
  // The urgent list is the one projected for this render, while the selection is read at the
  // click. Going through select_from_activity keeps the freezing rule for this jump too.
  a.next_urgent = on([urgent = projection.urgent](Desktop& d, ui::Context<Desktop>& cx) {
    if (auto next = activity::next_urgent(urgent, d.selection_.launch()))
      d.select_from_activity(*next, cx);
  });
  a.draggable = session_draggable(scheme);
  a.open_wall = on([](Desktop& d, ui::Context<Desktop>& cx, const std::vector<std::string>& ls) {
    d.run_command(commands::WallOpenActive{ls}, cx);
  });
  a.toggle_wall =
      on([](Desktop& d, ui::Context<Desktop>& cx, const std::string& launch, bool in_wall) {
        if (in_wall)
          d.run_command(commands::WallRemove{launch}, cx);
        else
          d.run_command(commands::WallAdd{launch}, cx);
      });
  // Built without the on wrapper, so no notify is added after the menu opens.
  a.menu = [self](const std::string& launch, ui::Point at, ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.menus(cx).open_row(launch, at); });
  };
  ui::Element search = ui::div();
  // Its own view: the board, drawn from its cache, renders again when it notifies.
  if (activity_search_) search = ui::cached_view(*activity_search_);
  return activity::activity_panel(projection, activity_, pcx, a, std::move(search));
}

}  // namespace tarv::app
