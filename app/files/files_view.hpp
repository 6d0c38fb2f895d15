#pragma once
// The project files panel of one project folder: a lazily listed tree that
// the service keeps current through watches, the documents this panel has
// open as tabs over the window's document store, and their previews. The
// view talks to the service only through the shared client; every reply
// is checked against the connection and the request it answers first.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "documents/document_store.hpp"
#include "files/files_event.hpp"
#include "files/outline.hpp"
#include "files/tree_entries.hpp"
#include "markdown/block.hpp"
#include "markdown/image_check.hpp"
#include "markdown/preview_state.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/channel.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::files {

using documents::DocumentStore;

struct FilesSettings {
  float files_tree_width = 220;
  std::string files_sort = "name";
};

inline constexpr std::size_t max_expanded = 32;
inline constexpr std::size_t max_listings_in_flight = 2;
inline constexpr float outline_width = 224;

// The outcome of checking the active picture before it is decoded.
struct PictureProbe {
  enum class State : std::uint8_t { NotStarted, Pending, Done, Failed } state = State::NotStarted;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::string failure;
  // What passed the check, decoded under a key of the file's version: a
  // picture changed on disk shows as it is now.
  std::shared_ptr<const std::string> bytes;
};

// The watched directories, shared with the threads that register them.
struct WatchShared {
  std::mutex mutex;
  std::set<std::string> watched;
  std::atomic<bool> alive{true};
};

class FilesView {
 public:
  using Cx = ui::Context<FilesView>;

  static ui::Entity<FilesView> create(ui::App& app, std::shared_ptr<client::CoreClient> client,
                                      ui::Entity<DocumentStore> store, std::string root,
                                      const FilesSettings& settings);

  ui::Element render(ui::Window& w, Cx& cx);

  void apply_settings(const FilesSettings& settings, Cx& cx);
  void resync(Cx& cx);
  void set_active(bool active, Cx& cx);

  void load_directory(const std::string& path, Cx& cx);
  void collapse_directory(const std::string& path, Cx& cx);
  void collapse_all(Cx& cx);
  void reveal_directory(const std::string& path, Cx& cx);
  void set_git_statuses(std::map<std::string, std::uint8_t> statuses, Cx& cx);

  void open_path(const std::string& path, Cx& cx);
  void open_path_at(const std::string& path, std::optional<std::uint32_t> line, Cx& cx);
  // Opens a Markdown file and scrolls it to the heading `anchor` names.
  void open_path_at_anchor(const std::string& path, std::string anchor, Cx& cx);
  void select_document(const std::string& key, Cx& cx);
  void close_document(const std::string& key, ui::Window& w, Cx& cx);
  void external(bool default_program, Cx& cx);
  void save_active(Cx& cx);
  void reload_active(ui::Window& w, Cx& cx);

  void set_filter(std::string text, Cx& cx);
  void clear_filter(Cx& cx);

  bool owns_focus(ui::Window& w) const;
  const std::string& root() const { return root_; }
  const std::string& owner_id() const { return owner_id_; }
  const std::optional<std::string>& active_path() const { return active_path_; }
  const std::string& notice() const { return notice_; }
  void set_full_width(bool on) { full_width_ = on; }

  // Find in the Markdown preview and its outline (preview_find.cpp,
  // outline.cpp).
  void sync_search_hits(bool scroll);
  void scroll_to_active_search();
  void open_find(ui::Window& w, Cx& cx);
  void close_find(ui::Window& w, Cx& cx);
  void step_find(bool forward, Cx& cx);
  void jump_to_heading(std::size_t block, Cx& cx);
  bool find_open() const { return find_open_; }
  const std::vector<std::size_t>& find_hits() const { return find_hits_; }
  // The name filter: asking the service, and the files it found.
  bool filter_searching() const { return searching_; }
  const std::vector<protocol::FoundFile>& filter_hits() const { return hits_; }
  std::optional<std::size_t> find_active() const { return find_active_; }
  bool outline_open() const { return outline_open_; }

 private:
  FilesView(std::shared_ptr<client::CoreClient> client, ui::Entity<DocumentStore> store,
            std::string root, const FilesSettings& settings, ui::App& app);

  struct ListingOutcome;
  void start_listing(const std::string& path, Cx& cx);
  void apply_listing(const std::string& path, std::uint64_t token, std::uint64_t generation,
                     std::optional<client::Result<protocol::FileList>> result, Cx& cx);
  void fill_slots(Cx& cx);
  void forget_directories(const std::vector<std::string>& dirs, Cx& cx);
  void document_event(const documents::DocumentEvent& e, Cx& cx);
  void wake_watch(bool full);
  void start_watch_owner(Cx& cx);
  void start_changes(Cx& cx);
  void start_filter_search(Cx& cx);
  void apply_filter_result(std::uint64_t seq, std::uint64_t generation, std::uint32_t attempt,
                           std::optional<client::Result<protocol::FindResult>> result, Cx& cx);
  void start_probe(const std::string& key, Cx& cx);
  std::vector<std::string> wanted_watches() const;

  // Rendering (files_render.cpp, preview_pane.cpp, tree_rows.cpp).
  ui::Element render_tree_pane(bool with_panel_buttons, ui::Window& w, Cx& cx);
  ui::Element render_header(bool with_panel_buttons, ui::Window& w, Cx& cx);
  ui::Element render_filter_row(ui::Window& w, Cx& cx);
  ui::Element render_tree_list(ui::Window& w, Cx& cx);
  ui::Element render_filter_list(Cx& cx);
  ui::Element render_tree_row(const TreeRow& row, Cx& cx);
  ui::Element render_match_row(const protocol::FoundFile& match, Cx& cx);
  ui::Element render_tab_bar(ui::Window& w, Cx& cx);
  ui::Element render_preview(ui::Window& w, Cx& cx);
  ui::Element render_preview_header(const documents::SharedDocument& doc, ui::Window& w, Cx& cx);
  ui::Element render_body(const documents::SharedDocument& doc, ui::Window& w, Cx& cx);
  ui::Element render_markdown(const documents::SharedDocument& doc, ui::Window& w, Cx& cx);
  ui::Element render_image(const documents::SharedDocument& doc, Cx& cx);
  ui::Element render_placeholder(const documents::SharedDocument& doc, std::string description,
                                 Cx& cx);
  std::optional<ui::Element> render_footer(Cx& cx);
  bool narrow() const;
  bool tree_shown() const;
  std::optional<std::string> active_relative_path() const;
  bool markdown_preview_shown() const;
  void leave_document();
  // Puts a notice of the tree itself (listing, watch) in the footer; the
  // next listing that goes well takes it away.
  void tree_notice(std::string text) { notice_ = listing_notice_ = std::move(text); }
  void panel_key(const ui::KeyDownEvent& e, ui::Window& w, Cx& cx);
  void parse_active_markdown(const documents::SharedDocument& doc);
  void find_input_event(const input::InputEvent& e, Cx& cx);
  ui::Element render_find_bar(ui::Window& w, Cx& cx);
  ui::Element render_outline(const std::vector<OutlineEntry>& entries, bool docked, Cx& cx);
  void selection_menu(const ui::MouseDownEvent& e, ui::Window& w, Cx& cx);

  // Identity and connection.
  std::string root_;
  std::string workspace_;
  std::string owner_id_;
  std::shared_ptr<client::CoreClient> client_;
  ui::Entity<DocumentStore> store_;
  std::uint64_t generation_ = 0;

  // Tree.
  Listings listings_;
  std::set<std::string> expanded_;
  std::map<std::string, std::uint64_t> loading_;
  std::set<std::string> queued_;
  std::set<std::string> relist_;
  std::uint64_t load_seq_ = 0;
  bool show_hidden_ = false;
  bool sort_by_time_ = false;
  std::optional<std::string> revealed_;
  std::map<std::string, std::uint8_t> git_statuses_;
  std::set<std::string> changed_dirs_;

  // Documents.
  std::vector<std::string> tabs_;
  std::optional<std::string> active_path_;
  bool open_at_line_ = false;
  std::set<std::string> opened_at_line_;
  // A link's "other.md#setup": the heading asked for while the file opens
  // (`anchor_wanted_`), then per document until its blocks are laid out.
  std::optional<std::string> anchor_wanted_;
  std::optional<std::pair<std::string, std::string>> pending_anchor_;
  bool word_wrap_ = true;

  std::string notice_;
  // The tree's own last notice: a listing clears only that, never a
  // notice of something else (a refused save).
  std::string listing_notice_;

  // Watching.
  std::optional<ui::Sender<bool>> watch_tx_;
  std::optional<ui::Receiver<bool>> watch_rx_;
  std::shared_ptr<WatchShared> watch_shared_ = std::make_shared<WatchShared>();
  std::optional<ui::Task<>> watch_task_, renew_task_, changes_task_;

  // Filter.
  std::string filter_;
  std::vector<protocol::FoundFile> hits_;
  std::uint64_t filter_seq_ = 0;
  bool searching_ = false;
  std::optional<ui::Entity<input::TextInput>> filter_input_;
  ui::Subscription filter_subscription_;
  std::optional<ui::Task<>> filter_task_;
  // Why the latest search has no result to show (busy service, failure);
  // empty when it simply matched nothing.
  std::string filter_failure_;

  // Markdown preview of the active document: parsed once per key and text.
  struct ParsedMarkdown {
    std::string key, text;
    std::shared_ptr<const markdown::Document> blocks;
  };
  std::optional<ParsedMarkdown> markdown_;
  std::map<std::string, markdown::PreviewState> preview_states_;
  std::vector<OutlineEntry> outline_;  // of the parsed document above
  bool outline_open_ = false;

  // Find in the preview: one entry per match, the index of its block.
  bool find_open_ = false;
  std::string find_query_;
  std::vector<std::size_t> find_hits_;
  std::optional<std::size_t> find_active_;
  std::optional<ui::Entity<input::TextInput>> find_input_;
  ui::Subscription find_subscription_;
  std::shared_ptr<markdown::ImageChecks> image_checks_ = std::make_shared<markdown::ImageChecks>();
  float reading_size_ = 14.5f;

  // Pictures.
  PictureProbe picture_probe_;
  std::optional<std::string> probed_key_;
  std::uint64_t probed_size_ = 0;
  std::string probed_version_;
  std::optional<ui::Task<>> picture_task_;
  bool image_actual_size_ = false;

  // Layout.
  bool is_active_ = false;
  float tree_width_ = 220;
  bool tree_open_ = false;
  bool tree_overlay_ = false;
  bool dragging_ = false;
  bool full_width_ = false;
  std::array<float, 4> panel_bounds_{};
  ui::FocusHandle focus_;
  // The Markdown preview's own: keys go to the first element that tracks
  // the focused handle, so the panel and the preview inside it cannot
  // share one without the preview's keys (select all, copy) going to the
  // panel.
  ui::FocusHandle preview_focus_;
  ui::ScrollHandle tree_scroll_, filter_scroll_, tab_scroll_;
  // The next tab bar brings the active tab into view.
  bool scroll_tabs_ = false;

  tasks::Tasks tasks_;
  ui::Subscription store_subscription_;
};

}  // namespace tarv::app::files
