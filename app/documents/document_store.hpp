#pragma once
// The window's one store of open file drafts, shared by every view that
// shows project files as editable text (its owners). Owners ask it to open
// a file and hear back through DocumentEvent; several owners opening one
// file share one draft and one editor. The store reads and writes through
// the service, never re-sends a save by itself, and never lets newer disk
// content replace unsaved input.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "documents/document.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::documents {

struct Opened {
  std::string owner, key;
};
struct Closed {
  std::string owner, key;
};
struct Changed {};
struct Message {
  std::string text;
};
using DocumentEvent = std::variant<Opened, Closed, Changed, Message>;

struct SharedDocument {
  Document document;
  std::string workspace;
  std::string instance_id;
  std::optional<ui::Entity<input::TextInput>> editor;
  std::set<std::string> owners;
  std::uint64_t load_count = 0;
  ui::Subscription subscription;
};

struct ReadWork {
  std::string key, workspace, path, instance_id;
  std::uint64_t revision = 0, ticket = 0, generation = 0;
  bool force = false;
};

struct SaveWork {
  std::string key, workspace, path, content, version, instance_id;
  std::optional<std::string> close_owner;
  std::uint64_t revision = 0, load_count = 0, generation = 0;
};

struct UnsavedWork {
  bool saving = false;
  bool dirty = false;
};

class DocumentStore {
 public:
  using Cx = ui::Context<DocumentStore>;

  explicit DocumentStore(std::shared_ptr<client::CoreClient> client);

  // Made, then resynced once (which subscribes to outside changes).
  static ui::Entity<DocumentStore> create(ui::App& app, std::shared_ptr<client::CoreClient> c);

  void register_owner(const std::string& owner) { owners_.insert(owner); }
  void open(const std::string& cwd, const std::string& path, const std::string& owner, Cx& cx);
  void open_at(const std::string& cwd, const std::string& path, const std::string& owner,
               std::optional<std::uint32_t> line, Cx& cx);
  void edit(const std::string& key, std::string text, Cx& cx);
  void read_existing(const std::string& key, bool force, Cx& cx);
  void release_reference(const std::string& key, const std::string& owner, Cx& cx);
  void release_owner(const std::string& owner, Cx& cx);
  void message(std::string text, Cx& cx);

  void save(const std::string& key, std::optional<std::string> close_owner, Cx& cx);
  void save_all(Cx& cx);
  void close(const std::string& key, const std::string& owner, ui::Window& w, Cx& cx);
  void reload(const std::string& key, ui::Window& w, Cx& cx);
  void open_external(const std::string& key, bool system, Cx& cx);
  void resync(Cx& cx);

  bool is_saving(const std::string& key) const;
  bool owner_dirty(const std::string& owner) const;
  bool owner_saving(const std::string& owner) const;
  bool editor_focused(ui::Window& w) const;
  UnsavedWork unsaved_work() const;

  const SharedDocument* find(const std::string& key) const;
  const std::map<std::string, SharedDocument>& documents() const { return documents_; }

 private:
  struct OpenContext {
    std::string owner, request;
    std::uint64_t generation = 0;
  };
  void accept_open(const OpenContext& ctx, client::Result<protocol::FileDocument> result, Cx& cx);
  void pump_reads(Cx& cx);
  void apply_read(const ReadWork& work, client::Result<protocol::FileDocument> result, Cx& cx);
  void dispatch_save(SaveWork work, Cx& cx);
  void pump_saves(Cx& cx);
  void apply_save(const SaveWork& work, client::Result<protocol::FileDocument> result, Cx& cx);
  void confirm_save(SharedDocument& shared, const SaveWork& work,
                    const protocol::FileDocument& reply, Cx& cx);
  void watch(const std::string& workspace, const std::string& path, bool on, Cx& cx);
  void start_changes(Cx& cx);
  void start_renewal(Cx& cx);
  void file_changed(const protocol::FileChange& change, Cx& cx);
  void set_editor(SharedDocument& shared, Cx& cx);
  bool any_save_in_flight() const;
  std::uint64_t budget_sum() const;
  void emit(DocumentEvent event, Cx& cx);

  std::shared_ptr<client::CoreClient> client_;
  std::string owner_id_;
  tasks::Tasks tasks_;
  std::optional<std::pair<std::string, std::uint64_t>> reading_;  // key, ticket
  bool reading_force_ = false;
  std::optional<ui::Task<>> changes_task_, renew_task_;
  std::map<std::string, SharedDocument> documents_;
  std::set<std::string> owners_;
  std::set<std::string> in_flight_;
  std::uint64_t generation_ = 0;
  std::uint64_t read_seq_ = 0;
  std::map<std::string, std::uint64_t> read_tickets_;
  std::map<std::string, std::string> pending_open_;
  std::map<std::string, ReadWork> read_queue_;
  std::map<std::string, SaveWork> save_queue_;
  std::map<std::string, std::uint32_t> pending_line_;
};

// The error text with its causes, each after ": ".
std::string error_text(const client::Error& error);

}  // namespace tarv::app::documents
