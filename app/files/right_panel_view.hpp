#pragma once
// The panel at the window's right edge: the project files panel of the
// current situation (one files view per file context, a few kept alive,
// over the window's one document store) or the changes panel the window
// hands in, with its width, its splitter and the collapse of a drag that
// nearly shuts it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "changes/changes_view.hpp"
#include "documents/document_store.hpp"
#include "files/file_context.hpp"
#include "files/files_view.hpp"
#include "panes/side_panels.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/entity.hpp"

namespace tarv::app::files {

// The places' remembered panels changed: the window writes its view.
struct PanelsChanged {};

class RightPanelView {
 public:
  using Cx = ui::Context<RightPanelView>;

  static ui::Entity<RightPanelView> create(ui::App& app);

  // The first ready connection makes the store; every later one resyncs
  // the store and the files views, keeping every draft.
  void connection_ready(std::shared_ptr<client::CoreClient> client, Cx& cx);
  // The place the panel belongs to ("workspace:{folder}"), its folder, the
  // agent session whose turns the changes panel follows, and the file
  // context whose files view the files panel shows.
  void set_place(std::optional<std::string> slot, std::optional<std::string> project,
                 std::optional<changes::TurnRef> turn, std::string context, Cx& cx);
  // The ref the folder's worktree copy was made from, none for a folder
  // that is no such copy: the changes panel offers "和起点比" with it.
  void set_base(std::optional<std::string> base, Cx& cx);
  // Session updates arrived: the changes panel refreshes soon.
  void nudge(Cx& cx);
  void set_window_width(float width) { window_width_ = width; }
  // The service's preferences: the panel's width, and the tree width and
  // sort order every files view starts from.
  void apply_settings(const protocol::Settings& settings, Cx& cx);

  std::optional<panes::RightPanel> current() const;
  // The files panel is shown widened: it takes the pane area's place.
  bool files_widened() const {
    return state_.files_widened && current() == panes::RightPanel::Files;
  }
  // Back to its column (the wide terminal mode takes the room).
  void narrow_files(Cx& cx);
  // Shows the panel for the current place, or closes it when it is shown.
  void toggle(panes::RightPanel panel, Cx& cx);
  void close(Cx& cx);
  // A project that went: what its places remembered is forgotten.
  void forget_project(const std::string& folder, Cx& cx);
  const panes::RightPanels& remembered() const { return state_.right_panels; }
  // The panels remembered by the last window, as read at start.
  void restore(panes::RightPanels panels) { state_.right_panels = std::move(panels); }
  // Shows `panel` for the current place (nothing when it has none).
  void show(panes::RightPanel panel, Cx& cx);
  const std::optional<std::string>& slot() const { return slot_; }
  // A path of the current project (relative, or absolute inside it),
  // opened in the files panel at a line, or revealed when a folder.
  void open_path(const std::string& path, std::optional<std::uint32_t> line, bool is_dir, Cx& cx);

  ui::Element render(ui::Window& w, Cx& cx);

  // The window's quit check: some draft is unsaved or a save is on its way.
  documents::UnsavedWork unsaved_work() const;

  // The window's close check for open documents: allowed at once when
  // nothing is unsaved; refused with a status while a save runs; otherwise
  // the user is asked and `done(close, status)` gets the outcome later.
  struct CloseCheck {
    bool allow = false;
    std::string status;
  };
  using CloseDone = std::function<void(bool close, std::string status)>;
  CloseCheck check_close(CloseDone done, Cx& cx);
  // The view of the folder `root`: the current context's when it is of
  // that folder, else another kept one of it.
  std::optional<ui::Entity<FilesView>> files_view(const std::string& root) const;
  // The kept view of a context key, and the current key.
  std::optional<ui::Entity<FilesView>> files_view_at(const std::string& key) const;
  const std::string& context() const { return context_; }
  std::size_t kept_files_views() const { return views_.size(); }
  // The view of the current context, made when missing; none without a
  // store or a folder, or when every kept view holds unsaved work (the
  // window is told why when `tell`; the panel itself says it too).
  std::optional<ui::Entity<FilesView>> current_files_view(Cx& cx, bool tell = true);
  std::optional<ui::Entity<DocumentStore>> store() const { return store_; }
  // The keyboard sits in a document editor or a files view while the panel
  // shows no files view: what is typed would reach nothing drawn.
  bool focus_out_of_sight(ui::Window& w) const;
  std::optional<ui::Entity<changes::ChangesView>> changes_view() const { return changes_; }
  // The changes panel's review notes of `folder`, for the window's
  // hand-off menu at `at`.
  std::function<void(const std::string& folder, const std::string& material, ui::Point at)>
      review_notes;
  // The window confirmed that `material` reached an agent: the changes
  // panel drops the notes it was made of, unless they changed meanwhile.
  void notes_delivered(const std::string& material, Cx& cx);
  // What only the window does for a files panel of the folder `root`:
  // preference changes, the entry and selection menus.
  std::function<void(const std::string& root, const FilesEvent& e)> to_window;
  // A text for the window's status line.
  std::function<void(std::string text)> to_status;

 private:
  // A change of a place's panel, and what it asks: the view written.
  void set_panel(std::optional<panes::RightPanel> panel, Cx& cx);
  void set_files_widened(bool on, Cx& cx);
  bool view_busy(const ui::Entity<FilesView>& view) const;
  void files_event(const std::string& root, const FilesEvent& e, Cx& cx);
  void changes_event(const changes::ChangesEvent& e, Cx& cx);
  void sync_changes(bool visible, bool active, Cx& cx);
  float width() const;
  // A finished drag or reset of the panel's splitter: the sizes it changed
  // go to the window as preference changes.
  void send_sizes(const panes::PanelEffects& effects);

  std::shared_ptr<client::CoreClient> client_;
  std::optional<ui::Entity<DocumentStore>> store_;
  std::map<std::string, ui::Entity<FilesView>> views_;
  std::map<std::string, ui::Subscription> view_events_;
  panes::PanelState state_;
  std::optional<std::string> slot_, project_;
  std::string context_;
  std::optional<changes::TurnRef> turn_;
  std::optional<std::string> base_;
  std::optional<ui::Entity<changes::ChangesView>> changes_;
  ui::Subscription changes_events_;
  float window_width_ = 0;
  FilesSettings files_settings_;
  bool close_prompt_open_ = false;
  std::optional<ui::Task<>> close_task_;
};

}  // namespace tarv::app::files
