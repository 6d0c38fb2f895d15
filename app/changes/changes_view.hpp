#pragma once
// The changes panel of the current project folder: which files changed in
// the uncommitted work, in the followed agent's latest turn, or since the
// worktree copy branched from its base, and the diff of the chosen file,
// with review notes that the window hands to an agent. Loads run on
// threads of their own; a result lands only while its generation is
// current, so a reset, a new folder or a newer file always wins.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "changes/diff_rows.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::changes {

enum class Scope : std::uint8_t { Uncommitted = 0, Turn = 1, Base = 2 };
enum class WatchMode : std::uint8_t { Off = 0, Passive = 1, Active = 2 };

struct TurnRef {
  std::string turn;
  std::string title;
};

struct ChangeSummary {
  std::optional<std::string> branch;
  std::size_t count = 0;
  bool truncated = false;
  bool operator==(const ChangeSummary&) const = default;
};

struct OpenFile {
  std::uint32_t line = 0;
  std::string path;
};
struct SelectionMenu {
  float x = 0, y = 0;
  std::string text;
};
struct SummaryChanged {};
struct Close {};
using ChangesEvent = std::variant<OpenFile, SelectionMenu, SummaryChanged, Close>;

// A loaded list or diff, or the text shown for its failure.
template <class T>
using Loaded = std::optional<std::variant<T, std::string>>;

class ChangesView {
 public:
  using Cx = ui::Context<ChangesView>;

  static ui::Entity<ChangesView> create(ui::App& app, std::shared_ptr<client::CoreClient> client,
                                        std::string folder);

  void set_client(std::shared_ptr<client::CoreClient> client) { client_ = std::move(client); }
  void set_cwd(const std::string& folder, Cx& cx);
  void set_turn(std::optional<TurnRef> turn, Cx& cx);
  void set_base(std::optional<std::string> base, Cx& cx);
  void set_state(bool visible, bool active, Cx& cx);
  void refresh(Cx& cx);
  void nudge(Cx& cx);
  void delivered(const std::string& material, Cx& cx);

  void open(const protocol::ChangedFile& file, Cx& cx);
  void choose_scope(Scope scope, Cx& cx);
  void choose_line(std::size_t index, bool extend, ui::Window& w, Cx& cx);
  void add_note(std::string_view text, Cx& cx);
  void remove_note(std::size_t position, Cx& cx);
  void clear_notes(Cx& cx);

  std::map<std::string, protocol::ChangeKind> file_statuses() const;
  std::optional<ChangeSummary> summary() const;
  const std::vector<Note>& folder_notes() const;
  Scope scope() const { return scope_; }
  const std::string& cwd() const { return cwd_; }

  ui::Element render(ui::Window& w, Cx& cx);

 private:
  ChangesView(std::shared_ptr<client::CoreClient> client, std::string folder);

  void apply_list(std::uint64_t generation, std::chrono::steady_clock::time_point started,
                  std::optional<client::Result<protocol::ChangeList>> result, Cx& cx);
  void reset(Cx& cx);
  void drop_loads();
  void follow_selection(Cx& cx);
  void start_poll(Cx& cx);
  void summary_changed(const std::optional<ChangeSummary>& before, Cx& cx);
  std::chrono::milliseconds poll_delay() const;
  const protocol::ChangeList* ready_list() const;
  const protocol::FileDiff* loaded_diff() const;

  ui::Element render_header(Cx& cx);
  ui::Element render_body(ui::Window& w, Cx& cx);
  ui::Element render_content(const protocol::ChangeList& list, ui::Window& w, Cx& cx);
  ui::Element render_diff_pane(Cx& cx);
  ui::Element render_row(const DiffRow& row, Cx& cx);
  ui::Element render_side(std::size_t index, int column, Cx& cx);
  ui::Element render_composer(ui::Window& w, Cx& cx);
  ui::Element render_notes_bar(Cx& cx);

  std::shared_ptr<client::CoreClient> client_;
  std::string cwd_;
  std::optional<TurnRef> turn_;
  std::optional<std::string> base_;
  Scope scope_ = Scope::Uncommitted;
  bool scope_chosen_ = false;
  Loaded<protocol::ChangeList> list_;
  std::optional<protocol::ChangedFile> selected_;
  Loaded<protocol::FileDiff> diff_;
  std::optional<std::pair<std::size_t, std::size_t>> range_;
  std::uint64_t list_generation_ = 0, diff_generation_ = 0;
  bool loading_ = false;
  bool reload_pending_ = false;
  // The service shares two permits among change lists, diffs and file
  // searches: this view holds at most one, so a name filter always finds
  // the other. A diff asked for while the list loads waits for it.
  bool diff_loading_ = false;
  std::optional<protocol::ChangedFile> open_pending_;
  bool visible_ = false;
  bool side_by_side_ = false;
  WatchMode watch_ = WatchMode::Off;
  std::chrono::milliseconds last_load_{0};
  std::optional<ui::Task<>> list_task_, diff_task_, poll_task_, nudge_task_;
  ui::ScrollHandle list_scroll_, diff_scroll_;
  // The shown diff's rows, with what they were made from.
  struct RowsKey {
    std::uint64_t generation = 0;
    const void* lines = nullptr;
    std::size_t count = 0;
    bool side_by_side = false;
    bool operator==(const RowsKey&) const = default;
  };
  RowsKey rows_key_;
  std::shared_ptr<const std::vector<DiffRow>> rows_;
  std::map<std::string, std::vector<Note>> notes_;
  std::optional<ui::Entity<input::TextInput>> note_input_;
  ui::Subscription note_subscription_;
};

// "查看文件改动 · main · 12 个文件".
std::string tool_title(const std::optional<ChangeSummary>& summary);
// The text shown for a failed load.
std::string failure(const client::Error& error);

}  // namespace tarv::app::changes
