// Small helpers shared by the store: clock, UUIDs, document readers, the
// revision counter and the broadcast's Change records.

#include <chrono>
#include <cstdio>

#include "store.hpp"

namespace tarv::repository::detail {

std::int64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::int64_t Store::now_ms() const { return env.now_ms ? env.now_ms() : system_now_ms(); }

void Store::lower_sweep_due(std::int64_t at) {
  std::int64_t current = sweep_due.load(std::memory_order_acquire);
  while (at < current && !sweep_due.compare_exchange_weak(current, at, std::memory_order_acq_rel,
                                                          std::memory_order_acquire)) {
  }
  if (at >= current) return;
  std::function<void()> wake;
  {
    std::lock_guard lock(sweep_wake_mutex);
    wake = sweep_wake;
  }
  if (wake) wake();
}

void Store::outbox_due(std::int64_t at) {
  std::function<void(std::int64_t)> wake;
  {
    std::lock_guard lock(outbox_wake_mutex);
    wake = outbox_wake;
  }
  if (wake) wake(at);
}

std::optional<AgentTraits> Store::agent(std::string_view provider_id) const {
  if (!env.agent) return std::nullopt;
  return env.agent(provider_id);
}

domain::IdentityRules Store::rules(std::string_view provider_id) const {
  auto a = agent(provider_id);
  return a ? a->rules : domain::IdentityRules{};
}

std::string file_name_of(std::string_view path) {
  // Trailing separators and "." components do not name a file of their own.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return std::string();
  return std::string(name);
}

Error json_error(const json::Error& e) { return Error(e.text()); }

Result<domain::Session> read_session(std::string_view text) {
  auto r = json::from_bytes<domain::Session>(text);
  if (!r) return std::unexpected(json_error(r.error()));
  return std::move(*r);
}

Result<domain::RuntimeState> read_runtime(std::string_view text) {
  auto r = json::from_bytes<domain::RuntimeState>(text);
  if (!r) return std::unexpected(json_error(r.error()));
  return std::move(*r);
}

Result<protocol::OperationReceipt> read_receipt(std::string_view text) {
  auto r = json::from_bytes<protocol::OperationReceipt>(text);
  if (!r) return std::unexpected(json_error(r.error()));
  return std::move(*r);
}

Result<json::Value> parse_json(std::string_view text) {
  auto r = json::parse(text);
  if (!r) return std::unexpected(json_error(r.error()));
  return std::move(*r);
}

Result<std::uint64_t> current_revision_locked(sql::Connection& c) {
  auto st = c.prepare("SELECT CAST(value AS INTEGER) FROM meta WHERE key='revision'");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return fail("query returned no rows");
  const std::int64_t v = st->integer(0);
  if (v < 0) return fail("invalid durable revision");
  return static_cast<std::uint64_t>(v);
}

Result<std::uint64_t> increment_revision(sql::Connection& c) {
  auto st = c.prepare("UPDATE meta SET value=CAST(value AS INTEGER)+1 WHERE key='revision'");
  if (!st) return std::unexpected(st.error());
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  return current_revision_locked(c);
}

Change delta_change(std::uint64_t revision, std::vector<domain::Session> upsert) {
  protocol::SessionDelta delta;
  delta.revision = revision;
  delta.base_revision = revision == 0 ? 0 : revision - 1;
  delta.upsert = std::move(upsert);
  return Change{revision, std::move(delta)};
}

}  // namespace tarv::repository::detail
