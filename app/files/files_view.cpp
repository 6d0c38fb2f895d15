/*
 * Keeps the state of one files panel: the expanded directories with their entries, the open
 * document tabs and the notice text. Requests for a directory go through load_directory, which
 * starts a listing, queues it or marks it for a repeat; the reply arrives in apply_listing, which
 * stores the entries and lets fill_slots start what is queued. Document actions ask the shared
 * store instead, and the tabs change when its events reach document_event. A new view is inactive,
 * so the first resync just queues the root directory, and set_active(true) has to run before a
 * listing starts.
 */
#include "files/files_view.hpp"

#include <algorithm>

#include "markdown/image_offload.hpp"
#include "shell/background_call.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/client/settings_texts.hpp"
#include "tarv/platform/random_uuid.hpp"

namespace tarv::app::files {

namespace {

// Applied to the stored setting at construction and on later changes, so 900 becomes 420 and 50
// becomes 160.
float clamp_tree_width(float w) { return std::clamp(w, 160.0f, 420.0f); }

// `path` is `dir` itself or lies below it (whole components: src covers
// src/app, not srcs).
bool within(std::string_view path, std::string_view dir) {
  // The empty string is the project root, which covers all paths.
  if (dir.empty()) return true;
  // The size test comes before the index, so a path equal in length to `dir` is not read past its
  // end. For `srcs` against `src`, path[3] is 's' and not '/', so it does not match.
  return path == dir ||
         (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

// A refusal by the service has its own message and is shown as it stands; other errors get the
// "cannot read directory" prefix.
std::string listing_error(const client::Error& error) {
  if (auto refusal = api::refusal(error)) return std::string(refusals::message(*refusal));
  return "无法读取目录：" + error.render();
}

}  // namespace

// The connection's generation is recorded here so that resync can tell a reconnect from an
// ordinary refresh. Without a client it is 0.
FilesView::FilesView(std::shared_ptr<client::CoreClient> client, ui::Entity<DocumentStore> store,
                     std::string root, const FilesSettings& settings, ui::App& app)
    : root_(std::move(root)),
      owner_id_(platform::random_uuid()),
      client_(std::move(client)),
      store_(std::move(store)),
      generation_(client_ ? client_->generation() : 0),
      sort_by_time_(settings.files_sort == "modified"),
      tree_width_(clamp_tree_width(settings.files_tree_width)),
      focus_(app.focus_handle()),
      preview_focus_(app.focus_handle()) {}

ui::Entity<FilesView> FilesView::create(ui::App& app, std::shared_ptr<client::CoreClient> client,
                                        ui::Entity<DocumentStore> store, std::string root,
                                        const FilesSettings& settings) {
  auto view = app.new_entity<FilesView>([&](Cx& cx) {
    FilesView v(std::move(client), store, std::move(root), settings, app);
    v.image_checks_ =
        std::make_shared<markdown::ImageChecks>(markdown::background_checks(cx.executor()));
    auto [tx, rx] = ui::channel<bool>(cx.executor(), 1);
    v.watch_tx_.emplace(std::move(tx));
    v.watch_rx_.emplace(std::move(rx));
    v.filter_input_ = app.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
      input::TextInput t("", "筛选文件…", false, app);
      t.id = "files-filter-input";
      t.plain = true;  // the filter field draws the border and background
      return t;
    });
    v.filter_subscription_ = cx.subscribe<input::InputEvent>(
        *v.filter_input_,
        [](FilesView& f, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
          if (e.kind == input::InputEvent::Kind::Changed) f.set_filter(e.text, cx);
          if (e.kind == input::InputEvent::Kind::Cancel) f.clear_filter(cx);
          if (e.kind == input::InputEvent::Kind::Submit && !f.hits_.empty())
            f.open_path(f.hits_.front().path, cx);
        });
    v.find_input_ = app.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
      input::TextInput t("", "在文档中查找…", false, app);
      t.id = "md-search-input";
      t.plain = true;  // the find bar's field draws the border and background
      return t;
    });
    v.find_subscription_ = cx.subscribe<input::InputEvent>(
        *v.find_input_, [](FilesView& f, ui::Entity<input::TextInput>&, const input::InputEvent& e,
                           Cx& cx) { f.find_input_event(e, cx); });
    v.store_subscription_ = cx.subscribe<documents::DocumentEvent>(
        store, [](FilesView& f, ui::Entity<DocumentStore>&, const documents::DocumentEvent& e,
                  Cx& cx) { f.document_event(e, cx); });
    cx.on_release([](FilesView& f) {
      // The service forgets this panel's watches and drafts it alone held.
      f.watch_shared_->alive = false;
      f.watch_tx_.reset();
      std::set<std::string> dirs;
      {
        // The set is copied under the lock because registering threads share it; the service calls
        // below then run without holding the mutex.
        std::lock_guard lock(f.watch_shared_->mutex);
        dirs = f.watch_shared_->watched;
      }
      // Expanded directories are added too, since one may be expanded without being in the watched
      // set yet.
      dirs.insert(f.expanded_.begin(), f.expanded_.end());
      // One blocking call per directory would hold up the release, so they run on a thread of
      // their own. It captures copies and a share of the client, because it can outlive the view.
      if (f.client_)
        std::thread([client = f.client_, owner = f.owner_id_, root = f.root_, dirs] {
          for (const auto& d : dirs)
            (void)client->call<client::FilesUnwatch>(protocol::FileWatch{owner, root, d});
        }).detach();
      auto owner = f.owner_id_;
      f.store_.update(
          [&](DocumentStore& s, DocumentStore::Cx& scx) { s.release_owner(owner, scx); });
    });
    return v;
  });
  view.update([&](FilesView& v, Cx& cx) {
    v.store_.update([&](DocumentStore& s, DocumentStore::Cx&) { s.register_owner(v.owner_id_); });
    v.resync(cx);
  });
  return view;
}

void FilesView::apply_settings(const FilesSettings& settings, Cx& cx) {
  tree_width_ = clamp_tree_width(settings.files_tree_width);
  sort_by_time_ = settings.files_sort == "modified";
  cx.notify();
}

// Brings the panel up to date with the service, after a reconnect as well as when it becomes
// active again. It can be called repeatedly: a directory already loading is marked for a repeat,
// and the watch task is started only if there is none.
void FilesView::resync(Cx& cx) {
  // Replies of the old connection are dropped by apply_listing before they clear their loading_
  // entry. Left in place, two such entries would fill both listing slots for good.
  if (client_ && client_->generation() != generation_) {
    loading_.clear();
    queued_.clear();
    relist_.clear();
    generation_ = client_->generation();
    // A search of the old connection never answers here: ask again.
    if (searching_) start_filter_search(cx);
  }
  // The root is added because it must be listed even when nothing has been expanded yet.
  std::set<std::string> dirs = expanded_;
  dirs.insert("");
  for (const auto& d : dirs) load_directory(d, cx);
  start_changes(cx);
  if (!watch_task_) start_watch_owner(cx);
  wake_watch(true);
  cx.notify();
}

// Going inactive drops queued work but keeps expanded_, from which resync rebuilds the requests on
// return. Listings already under way still deliver their entries.
void FilesView::set_active(bool active, Cx& cx) {
  if (active == is_active_) return;
  is_active_ = active;
  if (active) return resync(cx);
  tree_overlay_ = false;
  dragging_ = false;
  queued_.clear();
  relist_.clear();
  wake_watch(false);
  cx.notify();
}

// ---- listing -----------------------------------------------------------

void FilesView::load_directory(const std::string& path, Cx& cx) {
  // The budget stops new directories only. With 32 expanded, a refresh of one of them passes,
  // while a 33rd is refused with a notice.
  if (expanded_.size() >= max_expanded && !expanded_.contains(path)) {
    tree_notice("已到 32 个目录缓存预算；请收起不用的目录");
    cx.notify();
    return;
  }
  expanded_.insert(path);
  if (!is_active_) {
    queued_.insert(path);
    return;
  }
  // A directory has one request at a time. Further requests during it collapse into a single
  // relist_ entry, so five changes in a row cost one more listing, not five.
  if (loading_.contains(path)) {
    relist_.insert(path);
    return;
  }
  if (loading_.size() < max_listings_in_flight)
    start_listing(path, cx);
  else
    queued_.insert(path);
}

void FilesView::start_listing(const std::string& path, Cx& cx) {
  queued_.erase(path);
  // The number ties a reply to this request: apply_listing accepts it only while loading_ holds
  // the same number for the path.
  const auto token = ++load_seq_;
  loading_[path] = token;
  wake_watch(false);
  if (!client_) return;
  // Read before the call starts, so a reply that crosses a reconnect carries the old generation
  // and is discarded.
  const auto generation = client_->generation();
  runtime::call_then(
      *this, cx, tasks_,
      [client = client_, params = protocol::FilePath{root_, path}] {
        return client->call<client::FilesList>(params);
      },
      [path, token, generation](FilesView& v, auto& result, Cx& cx) {
        v.apply_listing(path, token, generation, std::move(result), cx);
      });
}

void FilesView::apply_listing(const std::string& path, std::uint64_t token,
                              std::uint64_t generation,
                              std::optional<client::Result<protocol::FileList>> result, Cx& cx) {
  auto it = loading_.find(path);
  if (!client_ || client_->generation() != generation || it == loading_.end() ||
      it->second != token)
    return;
  // The entry goes before the repeat below; otherwise load_directory would find the path still
  // loading and merely mark it again.
  loading_.erase(it);
  // A directory collapsed during its listing is no longer in expanded_. Its entries are dropped,
  // but the slot is still freed for the queue. On an error the entries from an earlier listing
  // stay in place.
  if (expanded_.contains(path)) {
    std::string said;
    if (!result) {
      said = "无法读取目录：目录读取任务已结束，未取得结果";
    } else if (!*result) {
      said = listing_error(result->error());
    } else {
      auto& list = **result;
      if (!list.workspace.empty()) workspace_ = list.workspace;
      if (list.truncated) said = "目录结果超出预算，部分内容未显示";
      listings_[path] = std::move(list.entries);
    }
    // A success with nothing to say clears the footer only if it still shows the last listing
    // notice. If a save message has replaced that, notice_ differs from listing_notice_ and stays;
    // a new listing problem overwrites either.
    if (!said.empty() || notice_ == listing_notice_) notice_ = said;
    listing_notice_ = std::move(said);
    // Runs ahead of fill_slots, so the repeat takes the slot just freed before queued directories
    // get it.
    if (relist_.erase(path) > 0) load_directory(path, cx);
  }
  fill_slots(cx);
  cx.notify();
}

void FilesView::fill_slots(Cx& cx) {
  // Each pass removes one queued path, and a free slot is certain at that point, so load_directory
  // does not put it back and the loop ends. The set is sorted, so a parent such as `src` starts
  // before `src/app`.
  while (is_active_ && loading_.size() < max_listings_in_flight && !queued_.empty()) {
    std::string next = *queued_.begin();
    queued_.erase(queued_.begin());
    // Skips paths no longer expanded; load_directory would otherwise expand them again.
    if (expanded_.contains(next)) load_directory(next, cx);
  }
}

// Forgets the directories below as well, which frees their share of the budget. The names are
// gathered first because forget_directories erases from the set being walked.
void FilesView::collapse_directory(const std::string& path, Cx& cx) {
  std::vector<std::string> gone;
  for (const auto& d : expanded_)
    if (within(d, path)) gone.push_back(d);
  forget_directories(gone, cx);
}

void FilesView::collapse_all(Cx& cx) {
  std::vector<std::string> below;
  // The root's empty path is left out, so the top level stays listed.
  for (const auto& d : expanded_)
    if (!d.empty()) below.push_back(d);
  forget_directories(below, cx);
}

// loading_ is deliberately untouched: the request still occupies a slot until its reply comes, and
// apply_listing then removes the entry.
void FilesView::forget_directories(const std::vector<std::string>& dirs, Cx& cx) {
  for (const auto& d : dirs) {
    expanded_.erase(d);
    listings_.erase(d);
    queued_.erase(d);
    relist_.erase(d);
    wake_watch(false);
  }
  cx.notify();
}

void FilesView::reveal_directory(const std::string& raw, Cx& cx) {
  std::string text = raw;
  std::ranges::replace(text, '\\', '/');
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without another slash, find gives npos and min turns it into the text's length, so the last
    // part is taken too. For `a/b`, end is 1 and then 3, and start becomes 4, which ends the loop.
    const auto end = std::min(text.find('/', start), text.size());
    std::string part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  if (!filter_.empty()) clear_filter(cx);
  if (std::ranges::any_of(parts, [](const std::string& p) { return is_hidden_entry(p, true); }))
    show_hidden_ = true;
  tree_open_ = true;
  if (active_path_) tree_overlay_ = true;
  std::string joined;
  std::vector<std::string> prefixes;
  // Builds the chain of ancestors: `src/./app/ui` gives `src`, `src/app` and `src/app/ui`. Each
  // one has to be expanded for the last to be reachable in the tree.
  for (const auto& p : parts) {
    joined += (joined.empty() ? "" : "/") + p;
    prefixes.push_back(joined);
  }
  // An empty path or `.` leaves no parts, so nothing is marked and just the root is loaded.
  revealed_ = joined.empty() ? std::nullopt : std::optional(joined);
  load_directory("", cx);
  for (const auto& p : prefixes) load_directory(p, cx);
  cx.notify();
}

void FilesView::set_git_statuses(std::map<std::string, std::uint8_t> statuses, Cx& cx) {
  if (statuses == git_statuses_) return;
  std::set<std::string> dirs;
  for (const auto& [path, mark] : statuses) {
    std::string_view p = path;
    while (true) {
      const auto slash = p.rfind('/');
      if (slash == std::string_view::npos) break;
      p = p.substr(0, slash);
      // A directory already in the set has all its ancestors there too, so the climb can stop.
      // After `src/app/a.cpp` adds `src/app` and `src`, `src/app/b.cpp` ends at `src/app`.
      if (!dirs.insert(std::string(p)).second) break;
    }
  }
  // Moved only after the loop, whose string views point into these keys.
  git_statuses_ = std::move(statuses);
  changed_dirs_ = std::move(dirs);
  cx.notify();
}

// ---- documents -----------------------------------------------------------

void FilesView::open_path(const std::string& path, Cx& cx) {
  // Clears wishes left by an earlier open, so that this file does not take over another's line or
  // anchor.
  revealed_.reset();
  open_at_line_ = false;
  anchor_wanted_.reset();
  store_.update(
      [&](DocumentStore& s, DocumentStore::Cx& scx) { s.open(root_, path, owner_id_, scx); });
  cx.notify();
}

void FilesView::open_path_at_anchor(const std::string& path, std::string anchor, Cx& cx) {
  // The file's contents come back from the service later; its tab then
  // takes the anchor.
  open_path(path, cx);
  // Must follow open_path, which resets the anchor.
  anchor_wanted_ = std::move(anchor);
}

void FilesView::open_path_at(const std::string& path, std::optional<std::uint32_t> line, Cx& cx) {
  revealed_.reset();
  anchor_wanted_.reset();
  if (line) open_at_line_ = true;
  store_.update([&](DocumentStore& s, DocumentStore::Cx& scx) {
    s.open_at(root_, path, owner_id_, line, scx);
  });
  cx.notify();
}

void FilesView::select_document(const std::string& key, Cx& cx) {
  // A key without a tab here is ignored, which keeps active_path_ among the open tabs.
  if (std::ranges::find(tabs_, key) == tabs_.end()) return;
  active_path_ = key;
  scroll_tabs_ = true;
  tree_overlay_ = false;
  leave_document();
  cx.notify();
}

void FilesView::close_document(const std::string& key, ui::Window& w, Cx& cx) {
  // The tab stays until the store reports Closed for this owner.
  store_.update([&](DocumentStore& s, DocumentStore::Cx& scx) { s.close(key, owner_id_, w, scx); });
  cx.notify();
}

void FilesView::external(bool default_program, Cx& cx) {
  if (!active_path_) return;
  store_.update([&](DocumentStore& s, DocumentStore::Cx& scx) {
    s.open_external(*active_path_, default_program, scx);
  });
  cx.notify();
}

void FilesView::save_active(Cx& cx) {
  if (!active_path_) return;
  store_.update(
      [&](DocumentStore& s, DocumentStore::Cx& scx) { s.save(*active_path_, std::nullopt, scx); });
  cx.notify();
}

void FilesView::reload_active(ui::Window& w, Cx& cx) {
  if (!active_path_) return;
  store_.update([&](DocumentStore& s, DocumentStore::Cx& scx) { s.reload(*active_path_, w, scx); });
  cx.notify();
}

void FilesView::document_event(const documents::DocumentEvent& e, Cx& cx) {
  if (const auto* opened = std::get_if<documents::Opened>(&e)) {
    // The store serves several owners, so another panel's Opened or Closed leaves these tabs alone
    // and only causes a repaint. Message has no such check.
    if (opened->owner != owner_id_) return cx.notify();
    // Opening a document that already has a tab brings that tab forward instead of adding a second
    // one.
    if (std::ranges::find(tabs_, opened->key) == tabs_.end()) tabs_.push_back(opened->key);
    active_path_ = opened->key;
    scroll_tabs_ = true;
    if (open_at_line_) opened_at_line_.insert(opened->key);
    open_at_line_ = false;
    // The waiting anchor is bound to the key that opened and then cleared, so it applies to one
    // document.
    if (anchor_wanted_) pending_anchor_ = std::pair(opened->key, std::move(*anchor_wanted_));
    anchor_wanted_.reset();
    if (!word_wrap_)
      if (const auto* doc = store_.read().find(opened->key); doc && doc->editor)
        doc->editor->update(
            [](input::TextInput& t, input::TextInput::Cx& tcx) { t.set_wrap(false, tcx); });
    notice_.clear();
    tree_open_ = false;
    tree_overlay_ = false;
    leave_document();
  } else if (const auto* closed = std::get_if<documents::Closed>(&e)) {
    if (closed->owner != owner_id_) return cx.notify();
    std::erase(tabs_, closed->key);
    opened_at_line_.erase(closed->key);
    if (active_path_ == closed->key) {
      // The last tab takes over: with a, b, c open and b active, closing b shows c. Closing a
      // background tab leaves the active one as it is.
      active_path_ = tabs_.empty() ? std::nullopt : std::optional(tabs_.back());
      scroll_tabs_ = true;
      leave_document();
    }
  } else if (const auto* message = std::get_if<documents::Message>(&e)) {
    notice_ = message->text;
  }
  cx.notify();
}

// Another document comes to the front: a floating outline closes, and the
// find hits wait for the preview to have the new document.
void FilesView::leave_document() {
  if (!full_width_) outline_open_ = false;
  // The hits are block indexes of the previous document and would point at unrelated blocks in the
  // next one.
  if (find_open_) {
    find_hits_.clear();
    find_active_.reset();
  }
}

bool FilesView::owns_focus(ui::Window& w) const {
  if (focus_.is_focused(w) || preview_focus_.is_focused(w)) return true;
  if (filter_input_ && filter_input_->read().focus_handle.is_focused(w)) return true;
  return find_input_ && find_input_->read().focus_handle.is_focused(w);
}

std::optional<std::string> FilesView::active_relative_path() const {
  if (!active_path_) return std::nullopt;
  // The key can outlast its document in the store, so a failed lookup also gives no path.
  const auto* doc = store_.read().find(*active_path_);
  if (!doc) return std::nullopt;
  return doc->document.path;
}

}  // namespace tarv::app::files
