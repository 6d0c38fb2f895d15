// Saving drafts through receipt-backed writes that carry the version the
// draft was based on, and the close, reload and open-outside asks.

#include "documents/document_store.hpp"
#include "shell/background_call.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/client/settings_texts.hpp"
#include "tarv/ui/dialogs.hpp"

namespace tarv::app::documents {

using protocol::FileDocument;
using FileResult = client::Result<FileDocument>;

// Looks across all documents, because the store sends one save at a time; in_flight_ also holds
// "open:" requests, which the prefix leaves out.
bool DocumentStore::any_save_in_flight() const {
  return std::ranges::any_of(in_flight_,
                             [](const std::string& k) { return k.starts_with("save:"); });
}

// A queued save counts as well, so closing, reloading and saving again are held back until its
// result is known.
bool DocumentStore::is_saving(const std::string& key) const {
  return in_flight_.contains("save:" + key) || save_queue_.contains(key);
}

UnsavedWork DocumentStore::unsaved_work() const {
  UnsavedWork out;
  out.saving = !save_queue_.empty() || any_save_in_flight();
  out.dirty =
      std::ranges::any_of(documents_, [](const auto& e) { return e.second.document.dirty(); });
  return out;
}

// Checks whether the draft may be written, then sends it or queues it behind the save in flight.
// close_owner, when set, is the owner whose reference is released once the save is confirmed.
void DocumentStore::save(const std::string& key, std::optional<std::string> close_owner, Cx& cx) {
  auto it = documents_.find(key);
  if (it == documents_.end()) return;
  const auto& shared = it->second;
  const auto& doc = shared.document;
  if (doc.read_only) return message("此文件为只读预览，请使用外部编辑器", cx);
  if (doc.unconfirmed)
    return message("上次保存结果未确认；请明确重新载入核对磁盘版本，未重复保存", cx);
  if (doc.changed_on_disk)
    return message("文件已在外部改变；请先重新载入或在外部处理冲突，未覆盖文件", cx);
  // A file deleted under a clean draft is written again from the draft.
  if (doc.draft == doc.base && !doc.gone) {
    // Nothing needs writing, so a save-and-close is finished at once.
    if (close_owner) release_reference(key, *close_owner, cx);
    return;
  }
  if (is_saving(key)) return message("保存仍在进行，未重复发送；新的输入会继续保留", cx);
  // A snapshot of the draft and of everything that must still hold later: instance, revision, load
  // count and connection generation. Typing may go on while it waits or travels; the content sent
  // stays the one taken here.
  SaveWork work{key,
                shared.workspace,
                doc.path,
                doc.draft,
                doc.version,
                shared.instance_id,
                std::move(close_owner),
                doc.revision,
                shared.load_count,
                client_ ? client_->generation() : 0};
  if (any_save_in_flight()) {
    save_queue_[key] = std::move(work);
    cx.notify();
    return;
  }
  dispatch_save(std::move(work), cx);
}

// With three dirty drafts and no save in flight, the first is sent and the other two are queued by
// save(). Clean documents fall out there.
void DocumentStore::save_all(Cx& cx) {
  std::vector<std::string> keys;
  for (const auto& [key, d] : documents_) keys.push_back(key);
  for (const auto& key : keys) save(key, std::nullopt, cx);
}

void DocumentStore::dispatch_save(SaveWork work, Cx& cx) {
  if (!client_) return;
  in_flight_.insert("save:" + work.key);
  // Drops reads of this file asked before the write. Their reply could carry the old disk content,
  // and without a ticket apply_read ignores it.
  read_tickets_.erase(work.key);
  read_queue_.erase(work.key);
  protocol::FileWrite params{work.workspace, work.path, work.content, work.version};
  runtime::call_then(
      *this, cx, tasks_,
      [client = client_, params = std::move(params)] {
        return api::operation_request<client::FilesWrite>(*client, params, api::request_id());
      },
      [work = std::move(work)](DocumentStore& s, std::optional<FileResult>& r, Cx& cx) {
        s.apply_save(work, r ? std::move(*r) : client::fail("文件操作任务已结束，未收到结果"), cx);
      });
}

// Sends the next queued save that is still valid, in key order, and returns after one. Entries
// that no longer match their document are taken out on the way, so a stale one cannot block the
// rest.
void DocumentStore::pump_saves(Cx& cx) {
  while (!any_save_in_flight() && !save_queue_.empty()) {
    auto node = save_queue_.extract(save_queue_.begin());
    SaveWork work = std::move(node.mapped());
    auto it = documents_.find(work.key);
    if (it == documents_.end()) continue;
    const auto& shared = it->second;
    const auto& doc = shared.document;
    // A changed load count means the base was replaced since queuing, so the remembered version no
    // longer belongs to this draft. The revision is left out on purpose of this test: newer typing
    // does not invalidate the snapshot.
    if (shared.instance_id == work.instance_id && shared.load_count == work.load_count &&
        !doc.changed_on_disk && !doc.unconfirmed && !doc.read_only && client_ &&
        client_->generation() == work.generation) {
      dispatch_save(std::move(work), cx);
      return;
    }
    message("排队保存前文件或连接已改变，未发送旧保存；草稿仍保留，请核对", cx);
  }
}

// Settles one save, whatever came of it, and then starts the waiting saves and reads. An outcome
// that cannot be proven marks the document unconfirmed, which makes it dirty and blocks further
// saves until a reload replaces it.
void DocumentStore::apply_save(const SaveWork& work, FileResult result, Cx& cx) {
  // Must come first: pump_saves sends nothing while this entry stands, and pump_reads skips the
  // key.
  in_flight_.erase("save:" + work.key);
  auto it = documents_.find(work.key);
  SharedDocument* shared = it == documents_.end() ? nullptr : &it->second;
  const auto mark = [&](bool conflict) {
    if (!shared) return;
    shared->document.unconfirmed = true;
    if (conflict) shared->document.changed_on_disk = true;
  };
  if (!client_ || client_->generation() != work.generation) {
    mark(false);
    message("保存结果来自旧连接，请重新载入核对版本；未自动重发保存", cx);
  } else if (!result) {
    const auto refusal = api::refusal(result.error());
    // A refusal the service answered for certain (refused before it
    // ran, or a refusal code that says why, not that the outcome is in
    // doubt) wrote nothing: the draft stays dirty and may be saved again
    // (a conflict still waits for a reload). Only an outcome nobody knows
    // locks it.
    const auto& rpc = result.error().rpc();
    const bool refused = rpc && (rpc->is_rejected() ||
                                 (refusal && refusal->kind() != protocol::RefusalKind::Uncertain));
    if (refused) {
      // A conflict means the disk holds something newer. The flag makes save() refuse until the
      // user reloads, while the draft stays as it is.
      if (shared && refusal == protocol::Refusal::FileConflict)
        shared->document.changed_on_disk = true;
    } else {
      mark(refusal == protocol::Refusal::FileConflict);
    }
    message("保存结果未确认，未丢弃草稿：" + error_text(result.error()), cx);
  } else if (!proves_write(*result, work.key, work.content)) {
    mark(false);
    message("保存响应与提交的文件/内容不一致，未确认保存；草稿仍保留，请重新载入核对", cx);
  } else if (shared &&
             (shared->instance_id != work.instance_id || shared->load_count != work.load_count)) {
    // The write went through, but the document was closed and reopened or loaded again meanwhile.
    // Marking it first makes it dirty, so the unforced read can only flag a difference and not
    // replace the draft.
    mark(false);
    read_existing(work.key, false, cx);
    message("草稿已重新载入，未用旧保存响应覆盖当前版本；请核对文件", cx);
  } else if (!shared) {
    // The write is proven but no document is left to update, so listeners are merely told that
    // something changed.
    cx.emit(DocumentEvent(Changed{}));
  } else {
    confirm_save(*shared, work, *result, cx);
  }
  // Saves go before reads, so a read of a file whose save is still queued keeps waiting for it.
  pump_saves(cx);
  pump_reads(cx);
  cx.notify();
}

// Makes the written content the new base. Expects a reply that has passed proves_write and a
// document still at the instance and load count of the save.
void DocumentStore::confirm_save(SharedDocument& shared, const SaveWork& work,
                                 const FileDocument& reply, Cx& cx) {
  auto& doc = shared.document;
  doc.version = reply.version;
  doc.size = reply.size;
  doc.base = reply.content;
  doc.gone = false;
  // Sent at revision 5 and still at 5, the draft is the saved text. At 7 the user has typed on:
  // the draft stays and is compared with the new base, so it shows as dirty.
  if (doc.revision == work.revision) {
    doc.draft = reply.content;
    set_editor(shared, cx);
  }
  doc.changed_on_disk = false;
  doc.unconfirmed = false;
  // The base has changed, so saves prepared against the earlier one must be recognisable as old.
  ++shared.load_count;
  // Closing waits for a draft that matches the disk; newer typing cancels it. Releasing the last
  // reference erases the document, so shared and doc must not be used after this block.
  if (work.close_owner) {
    if (doc.draft != doc.base)
      message("保存后还有新的输入，已保留文档", cx);
    else
      release_reference(work.key, *work.close_owner, cx);
  }
  emit(Changed{}, cx);
}

// ---- close, reload, outside ------------------------------------------

void DocumentStore::close(const std::string& key, const std::string& owner, ui::Window& w, Cx& cx) {
  (void)w;
  if (is_saving(key)) return message("保存仍在进行；请等待结果确认后关闭，草稿仍保留", cx);
  auto it = documents_.find(key);
  if (it == documents_.end() || !it->second.owners.contains(owner)) return;
  const auto& shared = it->second;
  // No question is needed when nothing would be lost: the document is clean, or another owner
  // keeps the shared draft alive.
  if (!shared.document.dirty() || shared.owners.size() > 1)
    return release_reference(key, owner, cx);
  ui::Prompt prompt{ui::PromptLevel::Warning,
                    "关闭最后一个引用前如何处理未保存内容？",
                    "同文件的其他会话标签共享这份草稿；仅最后一个引用需要确认。",
                    {"取消", "保存并关闭", "丢弃并关闭"}};
  // The answer comes later, so the question is tied to the instance and revision it was asked
  // about.
  const std::string instance = shared.instance_id;
  const std::uint64_t revision = shared.document.revision;
  auto self = cx.weak_entity();
  cx.app().dialogs().prompt(
      prompt, [self, key, owner, instance, revision](std::optional<std::size_t> answer) {
        // A dismissed dialog gives no answer and counts as cancel, button 0.
        if (!answer || *answer == 0) return;
        self.update([&](DocumentStore& s, Cx& cx) {
          auto it = s.documents_.find(key);
          // The user agreed to discard or save a particular text. If more was typed, or the
          // document was reopened under the same key, that consent no longer applies.
          if (it == s.documents_.end() || it->second.instance_id != instance ||
              it->second.document.revision != revision || !it->second.owners.contains(owner))
            return s.message("草稿或标签已改变；未应用旧的关闭确认", cx);
          // Saving passes the owner along, so the reference is released only after confirmation; a
          // failed save leaves the tab's document open.
          if (*answer == 1) s.save(key, owner, cx);
          if (*answer == 2) s.release_reference(key, owner, cx);
        });
      });
}

void DocumentStore::reload(const std::string& key, ui::Window& w, Cx& cx) {
  (void)w;
  if (is_saving(key)) return message("保存仍在进行；请等待结果确认后重新载入，草稿仍保留", cx);
  auto it = documents_.find(key);
  if (it == documents_.end()) return;
  // A clean document is re-read without asking. One with an unconfirmed save counts as dirty even
  // when draft and base match, so it takes the question below.
  if (!it->second.document.dirty()) return read_existing(key, false, cx);
  ui::Prompt prompt{ui::PromptLevel::Warning,
                    "重新载入会丢弃本地未保存内容",
                    "这是各会话共享的同一份草稿；外部文件保持不变。",
                    {"取消", "重新载入"}};
  const std::string instance = it->second.instance_id;
  const std::uint64_t revision = it->second.document.revision;
  auto self = cx.weak_entity();
  cx.app().dialogs().prompt(
      prompt, [self, key, instance, revision](std::optional<std::size_t> answer) {
        // Covers cancel and a dismissed dialog alike, since an empty optional differs from 1.
        if (answer != 1u) return;
        self.update([&](DocumentStore& s, Cx& cx) {
          auto it = s.documents_.find(key);
          if (it == s.documents_.end() || it->second.instance_id != instance ||
              it->second.document.revision != revision)
            return s.message("草稿已改变；未应用旧的丢弃确认，请重新核对", cx);
          // Forced, so the dirty draft may be replaced. Typing while the read is under way still
          // prevents it, because the revision then differs from the one asked at.
          s.read_existing(key, true, cx);
        });
      });
}

void DocumentStore::open_external(const std::string& key, bool system, Cx& cx) {
  auto it = documents_.find(key);
  if (it == documents_.end() || !client_) return;
  // Only a notice: the disk version is opened all the same, without the unsaved changes.
  if (it->second.document.dirty())
    message("外部编辑器打开磁盘版本；当前未保存草稿仍在 TARV-vezu 中保留", cx);
  protocol::OpenExternal params{it->second.workspace, it->second.document.path,
                                system ? std::optional<std::string>("system") : std::nullopt};
  runtime::call_then(
      *this, cx, tasks_,
      [client = client_, params = std::move(params)] {
        return client->call<client::FilesOpenExternal>(params);
      },
      [system](DocumentStore& s, auto& r, Cx& cx) {
        const std::string what = system ? "默认程序" : "外部编辑器";
        // An empty r means the task ended without a result, while an empty *r is an error from the
        // call itself. Success shows nothing.
        if (!r) return s.message("无法打开" + what + "：文件操作任务已结束，未收到结果", cx);
        if (!*r) s.message("无法打开" + what + "：" + error_text(r->error()), cx);
      });
}

}  // namespace tarv::app::documents
