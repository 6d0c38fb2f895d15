/*
 * Answers the service families' methods by joining the file and git helpers, the store and the
 * runtime that stops launches. `run` picks a handler by method name and leaves the remaining names
 * to the store's business commands. Archiving and the removals look for an earlier receipt, so a
 * repeated request gets its stored answer or carries on where it stopped. Their final store step
 * waits until the launches concerned are confirmed stopped or have passed the cache check. Errors
 * of the layers below leave as one Result type.
 */
#include "rpc/services_dispatcher.hpp"

#include "sessions/session_interactions.hpp"

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

extern char** environ;

#include "rpc/read_params.hpp"
#include "tarv/files/changes.hpp"
#include "tarv/files/file_requests.hpp"
#include "tarv/files/file_service.hpp"
#include "tarv/files/project_search.hpp"
#include "tarv/files/remote_images.hpp"
#include "tarv/files/snapshot_stores.hpp"
#include "tarv/files/worktrees.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/settings_store.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/providers/execution_environment.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {
namespace fs = std::filesystem;

namespace {

Error store_error(const repository::Error& e) { return Error(e.message()); }

// A missing member and one of another type get the same refusal, such as "caller_id_required"; an
// empty text passes.
Result<std::string> string_member(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v || !v->is_string()) return fail(std::string(key) + "_required");
  return v->as_string();
}

template <class T>
Result<T> from_files(files::Outcome<T> outcome) {
  if (!outcome) return fail(std::move(outcome.error()));
  return std::move(*outcome);
}

// A permit given back when the work that holds it ends, however it ends.
class PermitHold {
 public:
  // A refused permit drops the pointer, which makes the hold read as false and keeps the
  // destructor from giving back what was never taken. A null `permits` reads as refused too, so
  // callers answer "busy".
  explicit PermitHold(std::shared_ptr<Permits> permits) : permits_(std::move(permits)) {
    if (permits_ && !permits_->try_take()) permits_.reset();
  }
  // A copy would give the same permit back twice.
  PermitHold(const PermitHold&) = delete;
  PermitHold& operator=(const PermitHold&) = delete;
  ~PermitHold() {
    if (permits_) permits_->give_back();
  }
  explicit operator bool() const { return permits_ != nullptr; }

 private:
  std::shared_ptr<Permits> permits_;
};

// An unset HOME and an empty one both count as no home folder, so no relative path is built from
// an empty text.
std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home);
}

std::int64_t wall_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 reads as 0, which keeps stored times from going negative.
  return ms < 0 ? 0 : ms;
}

// The id of a stop that the service sends on a request's behalf: the
// prefix and the lower-case hex SHA-256 of `input`, so a repeated request
// repeats the same stop and its receipt recognises it as done.
std::string derived_stop_id(std::string_view prefix, std::string_view input) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  // Two hex digits for each of the 32 digest bytes and the closing zero byte: 65 characters.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(prefix) + hex;
}

// A launch that is still starting counts as live, so archiving and folder removal stop it as they
// would a running one.
bool is_live(const domain::Session& s) {
  return s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
}

// Holds what the handlers share between requests. `run` is called from jobs in both the file lane
// and the blocking pool, so calls may overlap; the permits bound the file, search and change work
// among them.
class FullDispatcher final : public ServicesDispatcher {
 public:
  explicit FullDispatcher(DispatcherParts parts)
      : parts_(std::move(parts)), images_(files::phone_upload_folder()) {}

  Result<json::Value> run(std::string_view method, const json::Value& params) override {
    if (method == "files.list" || method == "files.read" || method == "files.write" ||
        method == "files.watch" || method == "files.unwatch" || method == "files.open_external")
      return file_method(method, params);
    if (method == "files.find" || method == "files.search") {
      // The permit lives until the return expression has been evaluated, so it covers the whole
      // search. With none free the request is refused at once instead of waiting.
      PermitHold permit(parts_.search_permits);
      if (!permit) return fail("search_busy");
      return from_files(files::handle_search_request(search_, method, params));
    }
    if (method == "changes.list" || method == "changes.diff") {
      // Change listings and diffs draw on the same permits as the searches, so both kinds of work
      // together stay within one limit.
      PermitHold permit(parts_.search_permits);
      if (!permit) return fail("search_busy");
      return from_files(files::handle_change_request(method, params, *parts_.snapshots));
    }
    if (method == "remote.image")
      return from_files(files::handle_remote_image(images_, params, "local"));
    if (method == "worktree.create") return create_worktree(params);
    if (method == "worktree.adopt") return adopt_worktree(params);
    if (method == "worktree.foreign") return foreign_worktrees(params);
    if (method == "worktree.inspect") return inspect_worktree(params);
    if (method == "worktree.remove") return remove_worktree(params);
    if (method == "session.remove") return remove_sessions(params);
    if (method == "session.archive") return archive_session(params);
    if (is_session_interaction(method))
      return interact_with_session(repo(), method, params, wall_ms());
    if (method == "workspace.remove") {
      // Only a true boolean takes the path that stops sessions first. Without the member, or with
      // false or a text such as "true", the request goes to the store's own "workspace.remove"
      // below.
      const json::Value* with = params.find("with_sessions");
      if (with && with->is_bool() && with->as_bool()) return remove_workspace_with_sessions(params);
    }
    return business(method, params);
  }

 private:
  repository::Repository& repo() { return *parts_.repository; }

  // The answer has two layers: an empty outer one means that the store has no command of this
  // name, while an error in the inner one is the command's own refusal.
  Result<json::Value> business(std::string_view method, const json::Value& params) {
    auto answer = repo().business_command(method, params);
    if (!answer) return fail("method_not_found:" + std::string(method));
    if (!*answer) return fail(answer->error().message());
    return std::move(**answer);
  }

  Result<json::Value> file_method(std::string_view method, const json::Value& params) {
    PermitHold permit(parts_.file_permits);
    if (!permit) return fail("files_busy");
    if (!parts_.files) return fail("file_service_unavailable");
    files::OpenContext context;
    // Built for this one method because it may wait for the login environment; the other file
    // methods get an empty context.
    if (method == "files.open_external") context = open_context(params);
    return from_files(files::handle_file_request(*parts_.files, method, params, context));
  }

  // The editor preference, copied now, and the login shell's environment
  // when the chosen editor is started under it (every choice but the
  // system's handler). The environment waits for a probe still running,
  // so it is only asked for when it is used.
  files::OpenContext open_context(const json::Value& params) {
    files::OpenContext context;
    if (parts_.settings)
      if (auto editor = parts_.settings->get().external_editor)
        context.external_editor =
            protocol::ExternalEditor{std::move(editor->executable), std::move(editor->args)};
    const json::Value* named = params.find("editor");
    const bool named_editor = named && named->is_string();
    // Three cases follow. "system" needs no environment; neither a named editor nor a stored
    // preference needs none either; a named editor, or a stored one with nothing named, goes on to
    // fetch it.
    if (named_editor && named->as_string() == "system") return context;
    if (!named_editor && !context.external_editor) return context;
    if (parts_.environment) context.environment = editor_environment(*parts_.environment);
    return context;
  }

  // The service's own environment with the login shell's search path and
  // variables on top, as "NAME=value" texts.
  static std::vector<std::string> editor_environment(providers::ExecutionEnvironment& login) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      // Split at the first "=", so "OPTS=a=b" gives the name "OPTS" and the value "a=b". Entries
      // without "=" or with an empty name are skipped, and of duplicate names the first is kept,
      // since `emplace` does not overwrite.
      const std::string_view kv(*e);
      const auto eq = kv.find('=');
      if (eq == std::string_view::npos || eq == 0) continue;
      vars.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
    }
    std::vector<std::string> out;
    for (auto& [name, value] : login.apply(std::move(vars))) out.push_back(name + "=" + value);
    return out;
  }

  // Deletes the runtime files of each launch the store removed; the launch
  // ids whose files could not all be deleted go to "cache_cleanup_pending",
  // so a repeated request tries them again.
  json::Value purge_removed(json::Value answer) {
    // The list is set on every object answer, even when it is empty, and replaces one that a
    // stored answer may carry, so it tells the outcome of this attempt. Files are purged after the
    // store's removal, never before it.
    json::Array pending;
    if (const json::Value* launches = answer.find("removed_launches");
        launches && launches->is_array())
      for (const auto& id : launches->as_array())
        if (id.is_string() && !parts_.runtime->purge_removed_launch(id.as_string()))
          pending.push_back(id);
    if (answer.is_object()) answer.as_object().set("cache_cleanup_pending", std::move(pending));
    return answer;
  }

  // Nothing is removed while one of the sessions' launches may still run
  // (or its runtime files may not go); the runtime settles the ends it can
  // prove on the way.
  Result<void> check_caches(const std::vector<domain::Session>& sessions) {
    // The first refusal ends the check and goes to the caller, which must then remove nothing.
    for (const auto& s : sessions)
      if (auto r = parts_.runtime->check_cache_removal(s.launch_id); !r)
        return std::unexpected(r.error());
    return {};
  }

  // Archive: the intent is recorded before a live launch is stopped, so an
  // interrupted archive resumes under the same request.
  Result<json::Value> archive_session(const json::Value& params) {
    // Runs in fixed steps: replay, record the intent, compare launches, stop if live, then mark
    // archived. The request id ties the steps together, so a repeat after a failed step finds the
    // recorded intent and goes on from there.
    auto caller = string_member(params, "caller_id");
    if (!caller) return std::unexpected(caller.error());
    auto request = string_member(params, "request_id");
    if (!request) return std::unexpected(request.error());
    auto receipt = repo().replay(*caller, *request, "session.archive", params);
    if (!receipt) return std::unexpected(store_error(receipt.error()));
    // Only a settled receipt ends the request here. One still in progress falls through, which is
    // how an interrupted archive is taken up again.
    if (*receipt && settled(**receipt)) return outcome(**receipt);
    auto session_id = string_member(params, "session_id");
    if (!session_id) return std::unexpected(session_id.error());
    auto session = repo().session_by_id(*session_id);
    if (!session) return std::unexpected(store_error(session.error()));
    // The check is optional, but a member that is present and not a text is refused like a wrong
    // launch id. It guards a caller whose view of the session is older than the store's.
    if (const json::Value* expected = params.find("expected_launch_id"))
      if (!expected->is_string() || expected->as_string() != session->launch_id)
        return fail("stale_session_launch");
    auto prepared = repo().prepare_archive(params);
    if (!prepared) return std::unexpected(store_error(prepared.error()));
    domain::Session intent;
    // The store gives back either an existing receipt or the session just recorded. With a receipt
    // the intent is read from its result, as the session was when the archive was first asked for,
    // not as it is now.
    if (const auto* stored = prepared->receipt()) {
      if (settled(*stored)) return outcome(*stored);
      const json::Value* recorded = stored->result ? stored->result->find("session") : nullptr;
      if (!recorded) return fail("archive_intent_missing_session");
      auto read = read_params<domain::Session>(*recorded);
      if (!read) return std::unexpected(read.error());
      intent = std::move(*read);
    } else {
      intent = *prepared->session();
    }
    auto current = repo().session_by_id(intent.session_id);
    if (!current) return std::unexpected(store_error(current.error()));
    // A session relaunched between the intent and this point has a new launch id. Stopping that
    // launch would end a program the request never meant, so the archive is refused.
    if (current->launch_id != intent.launch_id) return fail("stale_archive_launch");
    if (is_live(*current)) {
      const json::Value* consent = params.find("stop_unresumable");
      // Stopping needs consent only when the conversation could not be resumed: a session without
      // a provider id may be stopped, and so may one with `can_resume`. With a provider id and no
      // `can_resume`, "stop_unresumable" must be the boolean true.
      const bool may_stop = !current->details.provider_id || current->details.can_resume ||
                            (consent && consent->is_bool() && consent->as_bool());
      if (!may_stop) return fail("close_requires_verified_official_identity");
      // One request stops one launch here, so the request id alone is enough to derive the stop's
      // id.
      protocol::StopParams stop{*caller, derived_stop_id("archive-stop-", *request),
                                current->launch_id};
      auto stopped = parts_.runtime->stop(stop);
      if (!stopped) return std::unexpected(stopped.error());
      // The runtime can answer without an error although the stop has not succeeded, so the state
      // is read as well. Anything but "succeeded" leaves the session unarchived and the intent in
      // place.
      const json::Value* state = stopped->find("operation_state");
      if (!state || !state->is_string() || state->as_string() != "succeeded")
        return fail("archive_stop_not_confirmed");
    }
    auto archived = repo().mutate_session("session.archive", params);
    if (!archived) return std::unexpected(store_error(archived.error()));
    return std::move(*archived);
  }

  // The other states mean that the operation may still have work left.
  static bool settled(const repository::OperationReceipt& r) {
    return r.state == protocol::OperationState::Succeeded ||
           r.state == protocol::OperationState::Failed;
  }

  static Result<json::Value> outcome(const repository::OperationReceipt& r) {
    auto value = repository::result_of(r);
    if (!value) return std::unexpected(store_error(value.error()));
    return std::move(*value);
  }

  // The sessions a removal names: "session_id" alone when it is a text,
  // else the 1 to 64 texts of "session_ids".
  static Result<std::vector<std::string>> removal_ids(const json::Value& params) {
    // A "session_id" that is not a text is passed over, and "session_ids" decides.
    if (const json::Value* one = params.find("session_id"); one && one->is_string())
      return std::vector<std::string>{one->as_string()};
    const json::Value* many = params.find("session_ids");
    if (!many) return fail("session_ids_required");
    auto ids = read_params<std::vector<std::string>>(*many);
    if (!ids) return std::unexpected(ids.error());
    if (ids->empty() || ids->size() > 64) return fail("invalid_session_removal_batch");
    return ids;
  }

  Result<json::Value> remove_sessions(const json::Value& params) {
    auto caller = string_member(params, "caller_id");
    if (!caller) return std::unexpected(caller.error());
    auto request = string_member(params, "request_id");
    if (!request) return std::unexpected(request.error());
    // A replayed removal purges again what was still pending.
    auto receipt = repo().replay(*caller, *request, "session.remove", params);
    if (!receipt) return std::unexpected(store_error(receipt.error()));
    // Unlike archiving, a receipt in whatever state ends the request here: its outcome is
    // returned, and the session lookups and cache checks below are not repeated.
    if (*receipt) {
      auto stored = outcome(**receipt);
      if (!stored) return std::unexpected(stored.error());
      return purge_removed(std::move(*stored));
    }
    auto ids = removal_ids(params);
    if (!ids) return std::unexpected(ids.error());
    // All sessions are looked up and checked before the store is asked to remove them. In a batch
    // of three, a failed lookup of the third leaves the first two untouched.
    std::vector<domain::Session> sessions;
    for (const auto& id : *ids) {
      auto session = repo().session_by_id(id);
      if (!session) return std::unexpected(store_error(session.error()));
      sessions.push_back(std::move(*session));
    }
    if (auto r = check_caches(sessions); !r) return std::unexpected(r.error());
    auto removed = repo().remove_sessions(params);
    if (!removed) return std::unexpected(store_error(removed.error()));
    return purge_removed(std::move(*removed));
  }

  // An error means that the store refused the replay, an empty optional that the request is new,
  // and a value that it was answered before.
  Result<std::optional<json::Value>> replayed(std::string_view method, const json::Value& params) {
    auto stored = repo().replay_business_mutation(method, params);
    if (!stored) return std::unexpected(store_error(stored.error()));
    return std::move(*stored);
  }

  Result<json::Value> create_worktree(const json::Value& params) {
    auto caller = string_member(params, "caller_id");
    if (!caller) return std::unexpected(caller.error());
    // Only its presence is tested here; the store reads the id itself from `params`, which is
    // passed to it whole.
    if (auto r = string_member(params, "request_id"); !r) return std::unexpected(r.error());
    auto read = read_params<protocol::WorktreeCreateParams>(params);
    if (!read) return std::unexpected(read.error());
    auto folder = repo().workspace_path(read->workspace_id);
    if (!folder) return std::unexpected(store_error(folder.error()));
    // The intent is stored before git runs, so a retry of the same request
    // never creates a second worktree and a crash leaves a receipt.
    auto begun = repo().begin_worktree_creation(params);
    if (!begun) return std::unexpected(store_error(begun.error()));
    // A value here is the answer to an earlier run of this request; an empty one means that the
    // creation is now this call's to finish or abandon.
    if (*begun) return std::move(**begun);
    const auto home = home_folder();
    auto created = files::create_worktree(*folder, read->purpose, read->day, wall_ms(), home);
    // Every failure after the recorded intent must abandon it, or the request would stay open with
    // no worktree behind it.
    if (!created) {
      (void)repo().abandon_worktree_creation(params);
      return fail(std::move(created.error()));
    }
    // Copied before the creation is finished, because the result is passed on to be stored with
    // it.
    const auto copied = files::copy_env(*folder, created->path);
    auto finished = repo().finish_worktree_creation(params, *created, copied);
    // The undo passes `true` for deleting the branch, so the one made for this worktree does not
    // stay behind either. Its own errors are dropped: the caller gets the store's error, which
    // caused the undo.
    if (!finished) {
      // No worktree stays on disk without its row and receipt.
      (void)files::remove_worktree(*created, *folder, true, home);
      (void)repo().abandon_worktree_creation(params);
      return std::unexpected(store_error(finished.error()));
    }
    return std::move(*finished);
  }

  Result<json::Value> adopt_worktree(const json::Value& params) {
    auto stored = replayed("worktree.adopt", params);
    if (!stored) return std::unexpected(stored.error());
    // Comes before the parameters are read and git is asked, so a repeat gets its first answer
    // even if the worktree has changed since.
    if (*stored) return std::move(**stored);
    auto read = read_params<protocol::WorktreeAdoptParams>(params);
    if (!read) return std::unexpected(read.error());
    auto folder = repo().workspace_path(read->workspace_id);
    if (!folder) return std::unexpected(store_error(folder.error()));
    auto adopted = files::adopt_worktree(*folder, read->path, wall_ms());
    if (!adopted) return fail(std::move(adopted.error()));
    auto saved = repo().add_worktree("worktree.adopt", params, *adopted);
    if (!saved) return std::unexpected(store_error(saved.error()));
    return std::move(*saved);
  }

  Result<json::Value> foreign_worktrees(const json::Value& params) {
    auto read = read_params<protocol::WorkspaceRef>(params);
    if (!read) return std::unexpected(read.error());
    auto folder = repo().workspace_path(read->id);
    if (!folder) return std::unexpected(store_error(folder.error()));
    auto known = repo().worktree_paths();
    if (!known) return std::unexpected(store_error(known.error()));
    auto listed = files::listed_worktrees(*folder);
    if (!listed) return fail(std::move(listed.error()));
    // Paths are compared as exact texts. With /a, /b and /c listed by git and /b known to the
    // store, the answer holds /a and /c.
    const std::set<std::string> stored(known->begin(), known->end());
    protocol::ForeignWorktrees answer;
    for (auto& w : *listed)
      if (!stored.contains(w.path)) answer.worktrees.push_back(std::move(w));
    return json::to_value(answer);
  }

  Result<json::Value> inspect_worktree(const json::Value& params) {
    auto read = read_params<protocol::WorktreeRef>(params);
    if (!read) return std::unexpected(read.error());
    auto row = repo().worktree(read->path);
    if (!row) return std::unexpected(store_error(row.error()));
    // The repository folder comes from the stored row, not from the request, so the caller names
    // only the worktree's path.
    auto folder = repo().workspace_path(row->workspace_id);
    if (!folder) return std::unexpected(store_error(folder.error()));
    auto seen = files::inspect_worktree(*row, *folder);
    if (!seen) return fail(std::move(seen.error()));
    // Sessions are found by the worktree's own path, so those of the parent workspace folder are
    // not asked for.
    auto sessions = repo().workspace_sessions(row->path);
    if (!sessions) return std::unexpected(store_error(sessions.error()));
    protocol::WorktreeState state;
    state.exists = seen->exists;
    state.uncommitted = seen->uncommitted;
    state.unmerged = seen->unmerged;
    state.merged = seen->merged;
    for (const auto& s : *sessions)
      if (is_live(s)) ++state.live_sessions;
    return json::to_value(state);
  }

  // Stops every live session of a folder, one after another, and checks
  // that the stopped sessions' caches may go: each stop must be confirmed
  // before anything of the folder is removed.
  Result<void> stop_folder_sessions(std::string_view folder, const std::string& caller_id,
                                    const std::string& request_id, std::string_view prefix) {
    auto sessions = repo().workspace_sessions(folder);
    if (!sessions) return std::unexpected(store_error(sessions.error()));
    for (const auto& s : *sessions) {
      if (!is_live(s)) continue;
      // A folder may hold several launches, so the launch id goes into the hash as well: request
      // "r1" with launches "a" and "b" gives two ids, and repeating "r1" gives the same two. The
      // caller's prefix keeps the two kinds of removal apart.
      protocol::StopParams stop{caller_id, derived_stop_id(prefix, request_id + "\n" + s.launch_id),
                                s.launch_id};
      auto stopped = parts_.runtime->stop(stop);
      if (!stopped) return std::unexpected(stopped.error());
      const json::Value* state = stopped->find("operation_state");
      // The first stop that is not confirmed ends the loop. Sessions stopped before it stay
      // stopped, and a repeated request skips those that no longer read as live.
      if (!state || !state->is_string() || state->as_string() != "succeeded")
        return fail("workspace_stop_not_confirmed");
    }
    // Read again because the stops changed the stored sessions; the cache check then covers all
    // the folder's sessions, including those that had ended earlier.
    auto stopped = repo().workspace_sessions(folder);
    if (!stopped) return std::unexpected(store_error(stopped.error()));
    return check_caches(*stopped);
  }

  Result<json::Value> remove_worktree(const json::Value& params) {
    // The steps run from what can be repeated to what cannot: stop the sessions, mark the folder,
    // delete it through git, then drop the row. A failure leaves the later steps undone, so the
    // row outlasts a deletion that did not succeed.
    auto stored = replayed("worktree.remove", params);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return std::move(**stored);
    auto caller = string_member(params, "caller_id");
    if (!caller) return std::unexpected(caller.error());
    auto request = string_member(params, "request_id");
    if (!request) return std::unexpected(request.error());
    auto read = read_params<protocol::WorktreeRemoveParams>(params);
    if (!read) return std::unexpected(read.error());
    auto row = repo().worktree(read->path);
    if (!row) return std::unexpected(store_error(row.error()));
    if (auto r = stop_folder_sessions(row->path, *caller, *request, "worktree-remove-stop-"); !r)
      return std::unexpected(r.error());
    // The folder is marked under the store's lock before git deletes it, so
    // a launch that would start in it meanwhile is refused instead.
    auto removal = repo().begin_worktree_removal(row->path);
    if (!removal) return std::unexpected(store_error(removal.error()));
    auto folder = repo().workspace_path(row->workspace_id);
    if (!folder) return std::unexpected(store_error(folder.error()));
    if (auto r = files::remove_worktree(*row, *folder, read->delete_branch, home_folder()); !r)
      return fail(std::move(r.error()));
    auto removed = repo().remove_worktree(params, row->path);
    if (!removed) return std::unexpected(store_error(removed.error()));
    // A failed purge is not reported for a worktree: its row is gone either way.
    (void)purge_removed(*removed);
    // The purge worked on a copy, so this answer carries no "cache_cleanup_pending" of its own.
    return std::move(*removed);
  }

  Result<json::Value> remove_workspace_with_sessions(const json::Value& params) {
    auto caller = string_member(params, "caller_id");
    if (!caller) return std::unexpected(caller.error());
    auto request = string_member(params, "request_id");
    if (!request) return std::unexpected(request.error());
    auto read = read_params<protocol::WorkspaceRef>(params);
    if (!read) return std::unexpected(read.error());
    auto stored = replayed("workspace.remove", params);
    if (!stored) return std::unexpected(stored.error());
    // A replay purges again, since files that could not be deleted the first time may go now.
    if (*stored) return purge_removed(std::move(**stored));
    auto folder = repo().workspace_path(read->id);
    if (!folder) return std::unexpected(store_error(folder.error()));
    // Must come before the store's removal: it finds the sessions through their stored rows and
    // has to confirm their ends first.
    if (auto r = stop_folder_sessions(*folder, *caller, *request, "workspace-remove-stop-"); !r)
      return std::unexpected(r.error());
    auto removed = repo().remove_workspace_with_sessions(params);
    if (!removed) return std::unexpected(store_error(removed.error()));
    return purge_removed(std::move(*removed));
  }

  // `repository`, `runtime` and `snapshots` are used without a test and must be set. `files`,
  // `settings`, `environment` and the permits may be null: the handlers refuse or do without them.
  DispatcherParts parts_;
  files::SearchService search_;
  files::RemoteImageStore images_;
};

}  // namespace

// The concrete class stays private to this source; callers hold it through the interface and share
// its ownership, as each running job keeps a pointer of its own.
std::shared_ptr<ServicesDispatcher> make_services_dispatcher(DispatcherParts parts) {
  return std::make_shared<FullDispatcher>(std::move(parts));
}

}  // namespace tarv::server
