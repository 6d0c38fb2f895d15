/*
 * Keeps one shared draft per file for any number of owners, and moves it between editor, disk
 * service and listeners. Calls run in the background and come back through accept_open, apply_read
 * or apply_save, which first check that the reply still fits the present state. Three marks serve
 * for that: the connection generation, a random id per opened document, and counters for typing,
 * loading and reads. One read and one save run at a time, the rest wait in queues keyed by
 * document. Changes reported from outside and a new connection both lead back to read_existing,
 * which never overwrites unsaved text unless forced.
 */
#include "documents/document_store.hpp"

#include <cstring>

#include "shell/background_call.hpp"
#include "shell/forward.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/client/settings_texts.hpp"
#include "tarv/platform/random_uuid.hpp"

namespace tarv::app::documents {

using protocol::FileDocument;
using FileResult = client::Result<FileDocument>;

std::string error_text(const client::Error& error) { return error.render(); }

namespace {

FileResult thread_ended(std::string_view text) { return client::fail(std::string(text)); }

// Prefers the known message for a refusal code; the prefix is used only with the raw error text.
std::string refusal_or(const client::Error& error, std::string_view prefix) {
  if (auto refusal = api::refusal(error)) return std::string(refusals::message(*refusal));
  return std::string(prefix) + error_text(error);
}

// A read of a file that no longer exists fails with the system's text for
// a missing file (the service maps only permission errors to codes).
bool file_missing(const client::Error& error) {
  return error.message().find(std::strerror(ENOENT)) != std::string::npos;
}

}  // namespace

// Taking the client's present generation makes the first resync skip the part that cancels old
// work.
DocumentStore::DocumentStore(std::shared_ptr<client::CoreClient> client)
    : client_(std::move(client)),
      owner_id_(platform::random_uuid()),
      generation_(client_ ? client_->generation() : 0) {}

ui::Entity<DocumentStore> DocumentStore::create(ui::App& app,
                                                std::shared_ptr<client::CoreClient> c) {
  auto store = app.new_entity<DocumentStore>([&](Cx& cx) {
    DocumentStore s(std::move(c));
    // Watches outlive nothing: the service forgets them when the store goes.
    cx.on_release([](DocumentStore& s) {
      if (!s.client_ || s.documents_.empty()) return;
      std::vector<protocol::FileWatch> watches;
      // Copied here because the store is going away; the thread below may use only these copies
      // and its shared client.
      for (const auto& [key, d] : s.documents_)
        watches.push_back({s.owner_id_, d.workspace, d.document.path});
      // Detached, so closing does not wait for the calls. Their results are ignored, as nobody is
      // left to tell.
      std::thread([client = s.client_, watches = std::move(watches)] {
        for (const auto& w : watches) (void)client->call<client::FilesUnwatch>(w);
      }).detach();
    });
    return s;
  });
  store.update([](DocumentStore& s, Cx& cx) { s.resync(cx); });
  return store;
}

void DocumentStore::emit(DocumentEvent event, Cx& cx) {
  cx.emit(std::move(event));
  cx.notify();
}

// Goes out as an event to subscribers and also triggers a notify, like any other change.
void DocumentStore::message(std::string text, Cx& cx) { emit(Message{std::move(text)}, cx); }

const SharedDocument* DocumentStore::find(const std::string& key) const {
  auto it = documents_.find(key);
  return it == documents_.end() ? nullptr : &it->second;
}

std::uint64_t DocumentStore::budget_sum() const {
  std::uint64_t sum = 0;
  for (const auto& [key, d] : documents_) sum += d.document.cost();
  return sum;
}

// ---- opening ---------------------------------------------------------

void DocumentStore::open(const std::string& cwd, const std::string& path, const std::string& owner,
                         Cx& cx) {
  // A line left from an earlier request must not move the cursor in the file opened now.
  pending_line_.erase(owner);
  if (!owners_.contains(owner) || !client_) return;
  std::string request = "open:" + owner + ":" + cwd + ":" + path;
  // The latest request of an owner wins. After opening a and then b, the reply for a finds b
  // recorded here and is dropped.
  pending_open_[owner] = request;
  // The same request is already travelling, so its reply will serve this call too. Opening a, b
  // and a again sends two reads, and the first reply for a is accepted.
  if (!in_flight_.insert(request).second) return;
  OpenContext ctx{owner, std::move(request), client_->generation()};
  runtime::call_then(
      *this, cx, tasks_,
      [client = client_, params = protocol::FilePath{cwd, path}] {
        return client->call<client::FilesRead>(params);
      },
      [ctx](DocumentStore& s, std::optional<FileResult>& r, Cx& cx) {
        s.accept_open(ctx, r ? std::move(*r) : thread_ended("文件操作任务已结束，未收到结果"), cx);
      });
}

void DocumentStore::open_at(const std::string& cwd, const std::string& path,
                            const std::string& owner, std::optional<std::uint32_t> line, Cx& cx) {
  // open() clears the owner's pending line, so the new line has to be stored after it.
  open(cwd, path, owner, cx);
  if (line) pending_line_[owner] = *line;
}

// Puts the document's draft and read-only state into the editor. It must follow each change of the
// draft that did not come from typing, or the next input event would carry the old text back.
void DocumentStore::set_editor(SharedDocument& shared, Cx& cx) {
  if (!shared.editor) return;
  shared.editor->update([&](input::TextInput& t, input::TextInput::Cx& tcx) {
    t.set_text(shared.document.draft, tcx);
    t.read_only = shared.document.read_only;
  });
  (void)cx;
}

// Takes in the reply to open(): joins the owner to a document already held under the same key, or
// creates one within the budget. The pending line and the events come last, when the document and
// its editor exist.
void DocumentStore::accept_open(const OpenContext& ctx, FileResult result, Cx& cx) {
  // Removed even for an outdated reply; otherwise the same request could never be sent again.
  in_flight_.erase(ctx.request);
  auto pending = pending_open_.find(ctx.owner);
  if (!client_ || client_->generation() != ctx.generation || !owners_.contains(ctx.owner) ||
      pending == pending_open_.end() || pending->second != ctx.request)
    return;
  pending_open_.erase(pending);
  if (!result) return message(refusal_or(result.error(), "无法打开文件："), cx);
  const FileDocument& file = *result;
  if (file.canonical_path.empty() || file.workspace.empty())
    return message("文件服务缺少规范化路径，未创建草稿", cx);
  const std::string key = document_key(file.workspace, file.canonical_path);
  if (auto it = documents_.find(key); it != documents_.end()) {
    auto& shared = it->second;
    // Passing the current revision means the typing check always matches: a clean document takes
    // newer content, a dirty one is marked as changed on disk. The namespace is needed because the
    // member function reload hides the free one.
    if (documents::reload(shared.document, file, shared.document.revision, false)) {
      ++shared.load_count;
      set_editor(shared, cx);
    }
    shared.owners.insert(ctx.owner);
  } else {
    Document doc = Document::loaded(file);
    // A new document costs three times its size, twice for the draft and once for the base.
    // Sixteen files of 1 MiB fill the 48 MiB exactly and fit; one more is refused, as is a 25th
    // document of any size.
    if (documents_.size() >= max_documents || budget_sum() + doc.cost() > max_budget)
      return message("已到全局 24 文档／48 MiB 编辑预算；请先保存并关闭文档", cx);
    SharedDocument shared;
    shared.document = std::move(doc);
    shared.workspace = file.workspace;
    // The key is the same when a file is closed and opened again; this id tells the two apart for
    // work still under way.
    shared.instance_id = platform::random_uuid();
    shared.owners = {ctx.owner};
    const bool read_only = shared.document.read_only;
    shared.editor = cx.app().new_entity<input::TextInput>([&](input::TextInput::Cx&) {
      input::TextInput t(shared.document.draft, "", true, cx.app());
      t.id = "file-editor-input";
      t.read_only = read_only;
      t.wrap = true;
      return t;
    });
    // The handler keeps the key and not a reference, so edit() and save() look the document up
    // each time and do nothing once it is gone.
    shared.subscription = cx.subscribe<input::InputEvent>(
        *shared.editor,
        [key](DocumentStore& s, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
          using K = input::InputEvent::Kind;
          if (e.kind == K::Changed) s.edit(key, e.text, cx);
          if (e.kind == K::Submit) s.save(key, std::nullopt, cx);
          if (e.kind == K::Rejected) s.message(e.text, cx);
        });
    documents_.emplace(key, std::move(shared));
    // Watching starts with the document and ends in release_reference when the last owner leaves.
    // Later owners share the same watch.
    watch(file.workspace, file.path, true, cx);
  }
  if (auto line = pending_line_.find(ctx.owner); line != pending_line_.end()) {
    // Copied and removed first, so the jump happens once.
    const auto n = line->second;
    pending_line_.erase(line);
    if (auto& editor = documents_.at(key).editor)
      editor->update([n](input::TextInput& t, input::TextInput::Cx& tcx) { t.go_to_line(n, tcx); });
  }
  // Opened goes out before Changed, when the document can already be found under its key.
  cx.emit(DocumentEvent(Opened{ctx.owner, key}));
  emit(Changed{}, cx);
}

// ---- editing and owners ----------------------------------------------

void DocumentStore::edit(const std::string& key, std::string text, Cx& cx) {
  auto it = documents_.find(key);
  if (it == documents_.end() || it->second.document.read_only) return;
  auto& doc = it->second.document;
  const std::uint64_t total = budget_sum();
  // Only the draft's share is taken out; the document's own base stays in others. With draft and
  // base of 100 bytes each the cost is 300, others is 100, and a new text of 150 bytes is checked
  // as 100 + 300.
  const std::uint64_t mine = 2 * doc.draft.size();
  const std::uint64_t others = total > mine ? total - mine : 0;
  if (text.size() <= max_draft && others + 2 * text.size() <= max_budget) {
    doc.draft = std::move(text);
    // Reads, saves and dialogs begun earlier compare this number to see that the text has moved
    // on.
    ++doc.revision;
    return emit(Changed{}, cx);
  }
  // The editor already shows the refused input, so the last accepted draft is put back to keep
  // both the same.
  set_editor(it->second, cx);
  message("输入超过当前编辑预算；已保留之前的未保存内容，可使用外部编辑器", cx);
}

// Takes one owner off a document and drops the document with the last one, unsaved text included.
// Callers must have settled what happens to a dirty draft. Closed is sent even when the document
// is already gone.
void DocumentStore::release_reference(const std::string& key, const std::string& owner, Cx& cx) {
  if (auto it = documents_.find(key); it != documents_.end()) {
    auto& shared = it->second;
    if (shared.owners.erase(owner) > 0 && shared.owners.empty()) {
      // The watch needs the workspace and path, so it is ended before the entry is erased.
      watch(shared.workspace, shared.document.path, false, cx);
      // Without its ticket, a read still under way is ignored when it returns.
      read_tickets_.erase(key);
      read_queue_.erase(key);
      documents_.erase(it);
    }
  }
  cx.emit(DocumentEvent(Closed{owner, key}));
  emit(Changed{}, cx);
}

// Forgets an owner without asking anything. A dirty draft with no other owner stays in the store
// and its budget, and accept_open hands it to whoever opens the file next.
void DocumentStore::release_owner(const std::string& owner, Cx& cx) {
  owners_.erase(owner);
  pending_open_.erase(owner);
  // Keys are collected first because release_reference erases from the map being walked.
  std::vector<std::string> keys;
  for (const auto& [key, d] : documents_)
    if (d.owners.contains(owner)) keys.push_back(key);
  for (const auto& key : keys) {
    auto& shared = documents_.at(key);
    if (!shared.document.dirty() || shared.owners.size() > 1)
      release_reference(key, owner, cx);
    else
      shared.owners.erase(owner);  // the unsaved draft stays for the next owner
  }
}

bool DocumentStore::owner_dirty(const std::string& owner) const {
  for (const auto& [key, d] : documents_)
    if (d.owners.contains(owner) && d.document.dirty()) return true;
  return false;
}

bool DocumentStore::owner_saving(const std::string& owner) const {
  for (const auto& [key, d] : documents_)
    if (d.owners.contains(owner) && is_saving(key)) return true;
  return false;
}

bool DocumentStore::editor_focused(ui::Window& w) const {
  for (const auto& [key, d] : documents_)
    if (d.editor && d.editor->read().focus_handle.is_focused(w)) return true;
  return false;
}

// ---- re-reading --------------------------------------------------------

void DocumentStore::read_existing(const std::string& key, bool force, Cx& cx) {
  auto it = documents_.find(key);
  if (it == documents_.end()) return;
  if (!force) {
    // A forced read was confirmed by the user. An unforced one, say from a file change, must not
    // take its place in the queue or make its reply outdated, so it gives way.
    if (auto q = read_queue_.find(key); q != read_queue_.end() && q->second.force) return;
    if (reading_ && reading_->first == key && reading_force_) return;
  }
  const auto ticket = ++read_seq_;
  // Only the newest ticket per document counts. If read 7 is under way and 8 is asked, the reply
  // to 7 is thrown away and 8 is sent after it.
  read_tickets_[key] = ticket;
  const auto& shared = it->second;
  read_queue_[key] = ReadWork{key,
                              shared.workspace,
                              shared.document.path,
                              shared.instance_id,
                              shared.document.revision,
                              ticket,
                              client_ ? client_->generation() : 0,
                              force};
  pump_reads(cx);
}

// Starts the next read if none is running. Documents being saved are passed over and stay queued;
// apply_save calls back here once the save is settled.
void DocumentStore::pump_reads(Cx& cx) {
  while (!reading_ && client_) {
    auto it = std::ranges::find_if(read_queue_, [&](const auto& e) { return !is_saving(e.first); });
    if (it == read_queue_.end()) return;
    ReadWork work = std::move(it->second);
    read_queue_.erase(it);
    auto doc = documents_.find(work.key);
    // The document was closed, or closed and reopened, since this read was queued; the loop goes
    // on to the next entry.
    if (doc == documents_.end() || doc->second.instance_id != work.instance_id) continue;
    // Set before the call, which ends the loop and holds back other reads until apply_read clears
    // it.
    reading_ = std::pair{work.key, work.ticket};
    reading_force_ = work.force;
    runtime::call_then(
        *this, cx, tasks_,
        [client = client_, params = protocol::FilePath{work.workspace, work.path}] {
          return client->call<client::FilesRead>(params);
        },
        [work](DocumentStore& s, std::optional<FileResult>& r, Cx& cx) {
          s.apply_read(work, r ? std::move(*r) : thread_ended("文件读取任务已结束，未取得结果"),
                       cx);
        });
  }
}

void DocumentStore::apply_read(const ReadWork& work, FileResult result, Cx& cx) {
  // After resync has reset reading_, a reply from the old connection stops here and cannot disturb
  // a read started since.
  if (!reading_ || reading_->second != work.ticket) return;
  // Released before any other check, so an outdated reply still frees the way for the next read.
  reading_.reset();
  auto ticket = read_tickets_.find(work.key);
  if (client_ && client_->generation() == work.generation && ticket != read_tickets_.end() &&
      ticket->second == work.ticket) {
    auto it = documents_.find(work.key);
    const bool same = it != documents_.end() && it->second.instance_id == work.instance_id;
    if (!result) {
      // A clean draft whose file was deleted is kept so Save can create
      // the file again; the edit version says it is missing.
      if (same && file_missing(result.error()) && !it->second.document.dirty()) {
        // A dirty draft is not marked: it keeps its old version and only the failure is reported.
        it->second.document.gone = true;
        it->second.document.version = std::string(missing_version);
      }
      message("重新载入失败：" + error_text(result.error()), cx);
    } else if (same && documents::reload(it->second.document, *result, work.revision, work.force)) {
      // The base is new, so a save or reply belonging to the earlier load can be told apart.
      ++it->second.load_count;
      set_editor(it->second, cx);
    }
    emit(Changed{}, cx);
  }
  // Runs for outdated replies as well, or the queue would stand still after one.
  pump_reads(cx);
  cx.notify();
}

// ---- outside changes and the connection -----------------------------

void DocumentStore::watch(const std::string& workspace, const std::string& path, bool on, Cx& cx) {
  if (!client_) return;
  runtime::call_then(
      *this, cx, tasks_,
      [client = client_, params = protocol::FileWatch{owner_id_, workspace, path}, on] {
        return on ? client->call<client::FilesWatch>(params)
                  : client->call<client::FilesUnwatch>(params);
      },
      [](DocumentStore& s, std::optional<client::Result<protocol::Watching>>& r, Cx& cx) {
        if (r && !*r)
          s.message("文件更新订阅不可用，可明确重新载入：" + error_text(r->error()), cx);
      });
}

void DocumentStore::file_changed(const protocol::FileChange& change, Cx& cx) {
  std::vector<std::string> keys;
  for (const auto& [key, d] : documents_) {
    // A missing field matches everything: a change with a workspace but no path re-reads every
    // document held in that workspace.
    if (change.cwd && *change.cwd != d.workspace) continue;
    if (change.path && *change.path != d.document.path) continue;
    keys.push_back(key);
  }
  for (const auto& key : keys) read_existing(key, false, cx);
  cx.notify();
}

void DocumentStore::start_changes(Cx& cx) {
  if (!client_) return;
  // Remembered so that notes and the end of this stream are ignored once the client has moved to
  // another connection.
  const auto generation = client_->generation();
  auto forwarded = runtime::forward(cx.executor(), client_->subscribe_methods({"files.changed"}));
  if (!forwarded) return message("文件更新订阅不可用，可明确重新载入：" + forwarded.error(), cx);
  changes_task_ = cx.spawn([rx = std::move(*forwarded),
                            generation](ui::WeakEntity<DocumentStore> self) mutable -> ui::Task<> {
    for (;;) {
      auto note = co_await rx.recv();
      if (!note) {
        // The stream also ends when the connection drops. The warning is given only if the same
        // connection is still ready, when the loss would otherwise go unseen.
        self.update([&](DocumentStore& s, Cx& cx) {
          if (s.client_ && s.client_->generation() == generation &&
              s.client_->connection_state() == client::ConnectionState::Ready)
            s.message("文件更新订阅已中断，请明确刷新；草稿仍保留", cx);
        });
        co_return;
      }
      const auto* params = note->find("params");
      // A note without usable parameters is skipped, and the stream goes on.
      if (!params) continue;
      auto change = json::from_value<protocol::FileChange>(*params);
      if (!change) continue;
      self.update([&](DocumentStore& s, Cx& cx) {
        if (s.client_ && s.client_->generation() == generation) s.file_changed(*change, cx);
      });
    }
  });
}

// Registers the watches of all open documents again about once a minute, the first time right
// away. The list is taken afresh each round, so opened and closed files are accounted for.
void DocumentStore::start_renewal(Cx& cx) {
  if (!client_) return;
  renew_task_ = cx.spawn([](ui::WeakEntity<DocumentStore> self) -> ui::Task<> {
    for (;;) {
      std::vector<protocol::FileWatch> watches;
      std::shared_ptr<client::CoreClient> client;
      ui::Executor* executor = nullptr;
      // Copies what the round needs while the store is at hand; the background call then works
      // without touching it. The loop ends when the store no longer exists.
      if (!self.update([&](DocumentStore& s, Cx& cx) {
            client = s.client_;
            executor = &cx.executor();
            for (const auto& [key, d] : s.documents_)
              watches.push_back({s.owner_id_, d.workspace, d.document.path});
          }))
        co_return;
      if (!watches.empty()) {
        auto rx = runtime::background(*executor, [client, watches]() -> std::optional<std::string> {
          // Stops at the first failure, so a round reports at most one message.
          for (const auto& w : watches)
            if (auto r = client->call<client::FilesWatch>(w); !r) return error_text(r.error());
          return std::nullopt;
        });
        if (rx) {
          auto failed = co_await rx->recv();
          // The outer optional is empty when the task gave no result, the inner one when every
          // watch was renewed; only a real error text is shown.
          if (failed && *failed)
            self.update([&](DocumentStore& s, Cx& cx) {
              s.message("文件订阅续期失败，不能保证实时更新；请明确刷新：" + **failed, cx);
            });
        }
      }
      co_await executor->sleep(ui::Millis(60'000));
    }
  });
}

// Brings the store in line with the client's connection. Called on creation and needed after each
// change of generation, since replies from the old connection are no longer accepted.
void DocumentStore::resync(Cx& cx) {
  if (client_ && client_->generation() != generation_) {
    // The old read will not be taken in, so leaving this set would hold back all later reads.
    reading_.reset();
    read_queue_.clear();
    read_tickets_.clear();
    if (!save_queue_.empty()) {
      // Queued saves were never sent, so dropping them leaves the drafts dirty but not
      // unconfirmed. A save already sent is not touched here; apply_save sees the old generation
      // and marks its document.
      save_queue_.clear();
      message("连接已更新，尚未发送的保存已取消；草稿仍保留，请核对后明确保存", cx);
    }
    generation_ = client_->generation();
  }
  // Subscribing comes before the re-reads, so a change made while they run is still reported.
  start_changes(cx);
  std::vector<std::string> keys;
  for (const auto& [key, d] : documents_) keys.push_back(key);
  // Unforced: catches changes missed while disconnected, replaces clean documents and only marks
  // dirty ones.
  for (const auto& key : keys) read_existing(key, false, cx);
  start_renewal(cx);
}

}  // namespace tarv::app::documents
