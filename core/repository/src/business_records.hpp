#pragma once
// Helpers shared by the business methods of the store: parameter readers,
// the catalogue mutation frame, session deletion and the outbox writer.
// Like every `_locked` helper they expect the store's mutex to be held.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store.hpp"
#include "tarv/protocol/launcher.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::repository::detail {

// The store's business method of that exact name, or none.
std::optional<Result<json::Value>> business_arm(Repository& repo, std::string_view method,
                                                const json::Value& params);

// ---- parameters ----

std::string trimmed_text(std::string_view text);
std::unexpected<Error> params_refusal(const json::Error& e);
// The string member `key`, or `fallback` only when `key` is absent; none
// when the chosen member is missing or not a string.
const std::string* text_member(const json::Value& params, std::string_view key,
                               std::string_view fallback = {});
// A JSON integer that fits a signed 64-bit value.
std::optional<std::int64_t> as_i64(const json::Value* value);

// ---- the mutation frame of catalogue and session changes ----

// The work inside the frame: returns the answer and may set the Change to
// send after the commit.
using MutationWork = std::function<Result<json::Value>(std::optional<Change>& change)>;
// Lock, transaction, replay check, work, receipt, commit, broadcast.
Result<json::Value> run_mutation(Store& s, std::string_view method, const json::Value& params,
                                 const MutationWork& work);
// A Change with only a new revision (catalogues).
Change revision_change(std::uint64_t revision);
// A delta Change that removes `removed` and carries the workspaces and the
// folder counts as they are now.
Result<Change> removal_change(sql::Connection& c, std::uint64_t revision,
                              std::vector<std::string> removed);
Result<std::int64_t> count_locked(sql::Connection& c, std::string_view sql,
                                  std::optional<std::string_view> key = std::nullopt);

// ---- sessions ----

Result<std::vector<domain::Session>> workspace_sessions_locked(sql::Connection& c,
                                                               std::string_view path);
// Tombstone, outbox withdrawals and every row the store keeps for it.
Result<void> delete_session_locked(Store& s, const domain::Session& session);

// ---- launchers ----

Result<protocol::LauncherDefinition> stored_launcher(Store& s, std::string_view id);

// ---- the notification outbox ----

// The body of a failed turn's notification, by the failure's class.
std::string business_failure_body(std::string_view code);
// {"entries": ...} of the due "pending" entries.
Result<json::Value> pending_locked(sql::Connection& c, std::int64_t now);
// Writes (or replaces) one entry and tells the driver when it falls due.
Result<void> put_outbox(Store& s, std::string_view key, std::string_view delivery_id,
                        json::Object document);
// The earliest due time after `now` of a pending entry, if any.
Result<std::optional<std::int64_t>> next_due_locked(sql::Connection& c, std::int64_t now);
// Every entry of one session becomes a pending "cancel" under a new
// delivery id, due at `now`.
Result<void> withdraw_session_outbox(Store& s, std::string_view session_id, std::int64_t now,
                                     bool reset_failures);

}  // namespace tarv::repository::detail
