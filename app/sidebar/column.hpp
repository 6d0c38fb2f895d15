#pragma once
// The sidebar column on the window: the sidebar's model state (what is
// folded, browsed, held in place and numbered), its placement beside the
// panes or over a narrow window, its layout and sizes (the width from the
// service's "sidebar_width" preference and the drags of its edge and
// handles), its scroll positions and line lists, the rows revealed once
// laid out, the rows and cards as drag sources and the reorder of
// sessions and projects by drag, the keys that move through it (the
// numbered jumps and their timer, stepping, showing and hiding it,
// browsing another project), the focus handles that make its rows
// keyboard stops, and its cached view with what it draws (the sidebar, or
// the activity board in its place) and the repaints that leave it alone.
//
// It takes a `Host` from the window: the synced list as the sidebar's
// rules read it, and the few things the column asks of the window (saving
// the view, a selection, the status line, the panes' runs, the board
// drawn in its place). What a row's click or a control of the column
// means as a window command is the host's too: the column only lays out
// and moves.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panes/side_panels.hpp"
#include "shell/tasks.hpp"
#include "shell/view_state.hpp"
#include "sidebar/drawn_inputs.hpp"
#include "sidebar/list_summary.hpp"
#include "sidebar/placement.hpp"
#include "sidebar/project_facts.hpp"
#include "sidebar/project_view.hpp"
#include "sidebar/reorder.hpp"
#include "sidebar/session_list.hpp"
#include "sidebar/sidebar_entity.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/sidebar_view.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/variable_list.hpp"
#include "widgets/part_view.hpp"
#include "widgets/splitters.hpp"

namespace tarv::app::sidebar {

template <class W>
class Column {
 public:
  struct Host {
    std::function<Column&(W&)> column;
    // The synced list and the window's place as the sidebar's rules read
    // them (the column adds its layout), the list's change count and the
    // service's session counts per folder.
    std::function<Inputs(const W&)> inputs;
    std::function<std::uint64_t(const W&)> changes;
    std::function<const protocol::FolderSessionCounts&(const W&)> counts;
    // The listed sessions by folder (the column's cache, following the list's edits).
    std::function<const FolderIndex&(const W&)> folder_index;
    // The list's latest edits, which the column's summary follows.
    std::function<ListEdits(const W&)> edits;
    // A folder's sessions not loaded yet, and whether a page is on its way.
    std::function<std::uint64_t(const W&, const std::string&)> unloaded;
    std::function<bool(const W&, const std::string&)> loading;
    // Asks for the next page of a folder's older sessions.
    std::function<void(W&, const std::string&, ui::Context<W>&)> load_more;
    // The project whose worktree purpose input is open, if any.
    std::function<std::optional<std::string>(const W&)> purpose_for;
    // The selected run's folder, while its record is known.
    std::function<std::optional<std::string>(const W&)> selected_folder;
    // Selects a run as a click on its row does.
    std::function<void(W&, const std::string&, ui::Context<W>&)> select;
    std::function<void(W&, const std::string&, ui::Context<W>&)> select_project;
    std::function<void(W&, ui::Context<W>&)> clear_picks;
    // The window's saved view state (the column's sizes and layout mode
    // live there) and its write.
    std::function<options::ViewState&(W&)> view;
    std::function<void(W&)> save_view;
    std::function<ui::Window*(const W&)> shown_window;
    // What stands in the column's place or beside it.
    std::function<bool(const W&)> board_open;
    std::function<bool(const W&)> settings_shown;
    std::function<bool(const W&)> terminal_wide;
    // The wide terminal mode ends (the sidebar is asked for again).
    std::function<void(W&)> end_wide;
    // The pages and modes over where a revealed row would show give way,
    // and the keys go back to the selected run.
    std::function<void(W&)> give_way;
    std::function<void(W&)> focus_terminal;
    std::function<std::shared_ptr<client::CoreClient>(const W&)> client;
    std::function<tasks::Tasks&(W&)> tasks;
    // The status line: a plain text, or a notice with its tone.
    std::function<void(W&, std::string)> say;
    std::function<void(W&, status::NoticeTone, std::string)> notice;
    // The activity board, drawn in the column's place while it is open.
    std::function<ui::Element(W&, ui::Window&, std::uint8_t, ui::Context<W>&)> board;
    // A row's context and the column's actions as the window means them:
    // its commands, menus and inputs. The column adds its own (the drags,
    // the jump numbers, the pane marks).
    std::function<RowContext(W&, ui::Context<W>&)> row;
    std::function<FrameActions(W&, ui::Window&, const RowContext&, ui::Context<W>&)> actions;
    // The runs the current layout's panes show (their rows carry the pane
    // bar), and a repaint of the window that leaves the pane area alone.
    std::function<std::vector<std::string>(W&, ui::Context<W>&)> in_panes;
    std::function<void(W&, ui::Context<W>&)> notify_past_panes;
    // Whether something covers the rows (the palette, a menu), so a drag
    // over them drops nothing there.
    std::function<bool(const W&)> covered;
    // The reorder drops: the window's own lists changed at once, then the
    // new order sent as one request.
    std::function<void(W&, const std::function<void(std::vector<protocol::Session>&)>&)>
        edit_sessions;
    std::function<void(W&, std::vector<protocol::Workspace>)> set_projects;
    std::function<void(W&, protocol::SessionOrder, ui::Context<W>&)> send_sessions;
    std::function<void(W&, protocol::WorkspaceOrder, ui::Context<W>&)> send_projects;
    // Paths dropped on the column from outside.
    std::function<void(W&, const std::vector<std::string>&, ui::Context<W>&)> drop_paths;
  };

  explicit Column(const Host& host) : host_(&host) {}

  // The folded projects and the hidden column as the saved view state
  // keeps them: read at start, written with every save.
  void restore(const options::ViewState& saved);
  void save(options::ViewState& saved) const;

  // The sidebar's model inputs as of now, with the column's layout.
  Inputs inputs(const W& w) const;
  // The counts the frame reads of the whole list, as of its last change.
  const ListSummary& list_summary(const W& w) const;
  // The session list's lines as drawn now.
  std::vector<Line> session_list_lines(const W& w) const;
  // The drawn rows, top to bottom, and the first nine while the jump
  // numbers show.
  std::vector<std::string> drawn_rows(const W& w) const;
  std::vector<std::string> numbered_rows(const W& w) const;
  // Whether the folder's group, capped, keeps some of its loaded rows out.
  bool group_hides_rows(const W& w, const std::string& folder) const;
  // The folder's sessions in the order its group lists them (the shown
  // rows, held in place under the pointer, then the folded section).
  std::vector<protocol::Session> folder_sessions(const W& w, const std::string& folder) const;

  void set_engaged(W& w, bool engaged, ui::Context<W>& cx);
  // A project's group folded or unfolded (with its worktrees' marks), its
  // rows past the cap shown or capped again, its folded section opened or
  // closed.
  void toggle_group(W& w, const std::string& folder);
  void toggle_more_rows(W& w, const std::string& folder, ui::Context<W>& cx);
  void toggle_folded_rows(W& w, const std::string& folder);
  // A new selection shows its run: the narrow window's overlay closes, and
  // the session column follows it to its run's project, so the jump keys
  // and range picks act on rows the user sees.
  void follow_selection(W& w);
  // Back or Forward reached a run of a folded project: its group opens, so
  // the row the user stepped to shows.
  void unfold_group(const std::string& folder);
  // A page of the folder's older sessions arrived: its group shows every
  // row, so the rows just added are seen.
  void show_all_rows(const std::string& folder);
  // The session column goes back to the current project (it was made
  // current), browsing another no more.
  void stop_browsing();
  // A new worktree's purpose input opens under its project's rows: the
  // project's group unfolds and the session column browses it.
  void open_project(const std::string& folder);
  // A session's organize mark changed: every group shows its fresh order,
  // so the changed row lands where it now belongs, not where the pointer
  // held it.
  void release_held_orders();
  // Whether the sidebar is on screen: in a window too narrow for its
  // column, while the overlay is open; otherwise while the user did not
  // hide it and the wide terminal mode does not take its room.
  bool shown(const W& w) const;
  // Shows it again: the overlay in a narrow window, the column otherwise;
  // whether the saved flag changed, so the view file keeps it.
  bool show(W& w);
  // A run the window located for the user (a notification's, one just
  // opened): its group unfolded and, unless the board stands in the
  // column's place, its row brought into view once in the list.
  void reveal_located(W& w, const std::string& folder);
  // The keys: the n-th numbered row (0-based), one step through every
  // listed session (+1 or -1), showing or hiding the sidebar, the
  // selected row brought into view, another project browsed.
  void jump_to(W& w, std::size_t index, ui::Context<W>& cx);
  void step_session(W& w, int delta, ui::Context<W>& cx);
  void toggle(W& w, ui::Context<W>& cx);
  void reveal_selected(W& w, ui::Context<W>& cx);
  void browse_project(W& w, const std::string& folder, ui::Context<W>& cx);
  // Held keys: the primary modifier alone shows the jump numbers after a
  // short delay; any other key state hides them. A key typed with the
  // modifier held makes the numbers wait for its next press alone.
  void jump_modifiers(W& w, const ui::Modifiers& held, ui::Context<W>& cx);
  void jump_chord_pressed(W& w);

  // The width (live while its edge is dragged), the reset of every size,
  // and the layout mode.
  float shown_width() const;
  // The service's "sidebar_width" preference as it reads now.
  void take_width(float preference);
  // The narrow window's sidebar overlay closes; whether it was open.
  bool close_overlay();
  void reset_sizes(W& w, ui::Context<W>& cx);
  void toggle_layout(W& w, ui::Context<W>& cx);
  void set_layout_mode(W& w, unsigned char mode, ui::App& app);
  // A frame begins: its layout resolved into `frame`, and the order held
  // while the pointer is over the list let go once the pointer left it.
  void prepare(W& w, ui::Window& window, ui::Context<W>& cx);
  // Where the sidebar goes this frame; a window wide enough again forgets
  // the overlay.
  Placement placement(W& w, ui::Window& window);
  // The column's outer edge with its drag: its track beside the sidebar,
  // its hit area drawn by the main column (it reaches over its edge).
  ui::PaneSplitterParts edge(W& w, ui::Window& window, ui::Context<W>& cx);

  // Rows brought into view once the frame that draws them is laid out.
  void show_selected_row(W& w);
  void show_project_row(W& w, const std::string& folder);
  void scroll_to_reveal(W& w, ui::Window& window, ui::Context<W>& cx);

  // A session row as a drop target for the reorder by drag.
  std::function<ui::Element(ui::Element, const protocol::Session&)> drop_target(std::uint8_t scheme,
                                                                                ui::Context<W>& cx);

  // The column's element: its cached view (or, diagnosing, drawn in the
  // window's own render).
  ui::Element render(W& w, ui::Window& window, ui::Context<W>& cx);
  // Repaints what changed in the window but not in the sidebar.
  void notify_quietly(ui::Context<W>& cx);
  // One turn of the working dots: only the parts that show one draw again.
  void turn_working_dots(W& w, ui::Context<W>& cx);

  // The sidebar's model state: what is folded, browsed, held in place and
  // numbered. The window's other areas read and change it here.
  State state;

  Layout layout = Layout::SingleList;
  std::optional<SessionDrop> session_drop;
  std::optional<ProjectDrop> project_drop;
  ui::ScrollHandle session_scroll;
  ui::ScrollHandle projects_scroll;
  // The session list and the projects list build only the lines near
  // their viewports; they scroll by the handles above.
  ui::ListState session_lines{32, session_scroll};
  ui::ListState project_lines{31, projects_scroll};
  ui::ListState activity_lines{50};
  // The sidebar (or the activity board in its place) as its own cached
  // view, and how many of the root's pending notifications concern
  // neither (the palette's keystrokes and results).
  std::optional<ui::Entity<SidebarView>> view;
  widgets::QuietCount quiet;
  // What the sidebar was last drawn from: it renders again when that moved
  // (the board, whether it stood there at the last render, by the root's
  // loud notifications).
  DrawnCount drawn;
  std::shared_ptr<bool> board_drawn = std::make_shared<bool>(false);
  bool uncached = false;
  Frame frame;
  // The service's "sidebar_width" preference, and the edge drag under way.
  float width = 256;
  // The sidebar opened as an overlay over a window too narrow for its column.
  bool narrow = false;
  std::optional<panes::PaneDrag> drag;
  bool width_sending = false;
  std::optional<float> width_pending;
  // What every frame reads of the whole session list, and its sessions by
  // folder: caches, which the window's const questions fill too.
  mutable ListSummaryCache summary;
  mutable FolderIndexCache folders;
  // The project rows' counts and dots, kept while their folders stay.
  ProjectFactsCache project_facts;

 private:
  // The session column comes back to the selection's project.
  void leave_browsing(const Inputs& in);
  // A row to scroll into view once drawn (a project row or not).
  struct Reveal {
    std::string id;
    bool projects = false;
    // A session row's run, which may not be in the list yet.
    std::string launch;
  };
  // What a reveal did once its frame was laid out: it scrolled, it had
  // nothing to do (or its target is gone), or its session has not arrived.
  enum class RevealDone { Scrolled, Unchanged, Waiting };
  // The layout and sizes for this frame (kept for the row caps).
  Frame resolve(W& w, ui::Window& window);
  std::optional<std::size_t> reveal_index(const W& w, const Reveal& reveal) const;
  RevealDone place_revealed_row(W& w, const Reveal& reveal);
  void select_from_keys(W& w, const std::string& launch, ui::Context<W>& cx);
  void press_handle(W& w, panes::PaneDragTarget target, const ui::MouseDownEvent& e,
                    ui::Context<W>& cx);
  void finish_drag(W& w, ui::Context<W>& cx);
  void send_width(W& w, float width, ui::Context<W>& cx);
  void session_drag_move(W& w, const std::string& folder, const std::string& target,
                         const ui::DragMoveEvent& e, const std::string& dragged,
                         ui::Context<W>& cx);
  void drop_session(W& w, const std::string& dragged, const std::string& target,
                    ui::Context<W>& cx);
  void project_drag_move(W& w, const std::string& id, ui::Point at, ui::Bounds row,
                         const std::string& dragged, ui::Context<W>& cx);
  void drop_project(W& w, const std::string& dragged, const std::string& target,
                    ui::Context<W>& cx);
  FrameActions actions(W& w, ui::Window& window, const RowContext& row, ui::Context<W>& cx);
  ui::Element element(W& w, ui::Window& window, ui::Context<W>& cx);
  DrawnInputs drawn_inputs(W& w, ui::Window& window, ui::Context<W>& cx);
  void create_view(ui::Context<W>& cx);
  // Kept by id, so the keyboard's place in the list outlives each render.
  ui::FocusHandle focus_of(std::map<std::string, ui::FocusHandle>& handles, const std::string& id,
                           ui::App& app);

  const Host* host_;
  std::optional<Reveal> pending_reveal_;
  ui::Timer jump_timer_;
  std::map<std::string, ui::FocusHandle> project_focus_;
  std::map<std::string, ui::FocusHandle> line_focus_;  // text rows and worktree headers
};

}  // namespace tarv::app::sidebar
