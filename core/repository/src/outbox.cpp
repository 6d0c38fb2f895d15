// The notification outbox: which change of a launch's runtime state owes
// the user a notification (or withdraws one), the entry writer, the bulk
// cancellation of a session's entries and the due-entry query. Entries are
// written in the transaction of the session change that caused them and
// never change the revision.
#include <string>

#include "business_records.hpp"
#include "tarv/domain/failure_class.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

namespace detail {

namespace {

using domain::Attention;
using domain::AttentionReason;

// One key for each turn, such as s1:l1:7 for turn 7 of launch l1. A later notification for the
// same turn thus replaces the earlier row, while another turn gets a row of its own.
std::string outbox_key(const std::string& session_id, const Attention& a) {
  return session_id + ":" + a.turn_token.launch_id + ":" + std::to_string(a.turn_token.sequence);
}

json::Value target(std::string_view host_id, std::string_view session_id, const Attention& a) {
  json::Object t;
  t.set("host_id", json::Value(host_id));
  t.set("session_id", json::Value(session_id));
  t.set("launch_id", json::Value(a.turn_token.launch_id));
  t.set("turn_sequence", json::Value(a.turn_token.sequence));
  return json::Value(std::move(t));
}

// The kind sets the delay and takes part in the comparison with an existing entry; the body is the
// text shown to the user.
struct KindBody {
  std::string kind;
  std::string body;
};

KindBody kind_body(const Attention& a) {
  using K = AttentionReason::Kind;
  const bool sub_agent = a.agent_id.has_value();
  switch (a.reason.kind()) {
    case K::Permission: return {"attention", sub_agent ? "子 Agent 需要权限确认" : "需要权限确认"};
    case K::Elicitation: return {"attention", sub_agent ? "子 Agent 需要你的输入" : "需要你的输入"};
    case K::Idle: return {"attention", "等待你的操作"};
    case K::TerminalBell:
    case K::TerminalNotification: return {"auxiliary", "终端提醒"};
    // A finished turn says nothing about success, so its text depends on the outcome checked below
    // the switch.
    case K::TurnFinished: break;
  }
  const domain::Outcome* outcome = a.reason.outcome();
  if (outcome != nullptr && outcome->is_failed()) {
    // Relies on a failed outcome carrying a code. The runtime's own unexpected end has its own
    // text; other codes are worded by their failure class.
    const std::string& code = *outcome->failure_code();
    return {"failure",
            code == "runtime_exited" ? std::string("运行意外结束") : business_failure_body(code)};
  }
  if (outcome != nullptr && outcome->is_completed()) return {"completion", "任务已完成"};
  // Reached without a failed or completed outcome. It is still a completion, but the text says
  // that the result is not confirmed.
  return {"completion", "回复已就绪，结果尚未确认"};
}

// Until the delay has passed, a later transition can replace or withdraw the entry under its key,
// so a state that is soon overtaken need not reach the user.
std::int64_t delay_ms(Store& s, const domain::Session& session, const domain::RuntimeState& after,
                      const Attention& a, std::string_view kind) {
  using domain::Authority;
  const auto& program = after.program;
  const bool blocked = program && program->state == domain::ProgramState::Blocked;
  switch (a.authority) {
    case Authority::LocalObservation:
      // A program that itself reports being blocked needs no waiting, except for authentication,
      // which gets 4 seconds.
      if (kind == "attention" && blocked)
        return program->kind == domain::ProgramWait::Auth ? 4000 : 0;
      return kind == "completion" ? 1500 : 0;
    case Authority::ProviderCandidate: {
      if (kind == "failure") return 5000;
      // A provider's candidate is doubtful while the program reports a state other than blocked.
      // For agents that ask for it, such an attention waits 30 seconds instead of 1.5.
      if (kind == "attention" && program && !blocked && session.details.provider_id) {
        auto agent = s.agent(*session.details.provider_id);
        if (agent && agent->defers_candidate_attention) return 30000;
      }
      return 1500;
    }
    default: return kind == "completion" ? 1500 : 0;
  }
}

// Takes no lock; the caller must hold the store's mutex. An empty optional means there is no row,
// which is not an error.
Result<std::optional<json::Value>> entry_locked(sql::Connection& c, std::string_view key) {
  auto st = c.prepare("SELECT document FROM notification_outbox WHERE key=?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, key);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json::Value>{};
  auto doc = parse_json(st->text(0));
  if (!doc) return std::unexpected(doc.error());
  return std::optional<json::Value>(std::move(*doc));
}

// Writes over whatever the turn's key holds: a delivery not yet sent is replaced and will not go
// out, and one already shown is withdrawn through the platform id that put_outbox carries over. It
// writes a row even if the turn had none.
Result<void> cancel_turn(Store& s, const domain::Session& session, const Attention& a,
                         std::int64_t at) {
  const std::string key = outbox_key(session.session_id, a);
  const std::string delivery = platform::random_uuid();
  json::Object doc;
  doc.set("key", json::Value(key));
  doc.set("delivery_id", json::Value(delivery));
  doc.set("action", json::Value("cancel"));
  doc.set("state", json::Value("pending"));
  doc.set("session_id", json::Value(session.session_id));
  doc.set("launch_id", json::Value(a.turn_token.launch_id));
  doc.set("turn_sequence", json::Value(a.turn_token.sequence));
  doc.set("due_ms", json::Value(at));
  doc.set("attempts", json::Value(0));
  doc.set("target", target(s.host_id, session.session_id, a));
  return put_outbox(s, key, delivery, std::move(doc));
}

// True means that the existing entry already does the job and is left alone. An entry that is a
// withdrawal is not equivalent, so a new delivery replaces it.
bool equivalent_delivery(const json::Value& existing, const KindBody& chosen) {
  const json::Value* action = existing.find("action");
  if (action == nullptr || !action->is_string() || action->as_string() != "deliver") return false;
  const json::Value* kind = existing.find("kind");
  if (kind == nullptr || !kind->is_string() || kind->as_string() != chosen.kind) return false;
  // The body is not compared for completions. Once "reply ready" is out, learning that the task
  // completed does not notify a second time.
  if (chosen.kind != "completion") {
    const json::Value* body = existing.find("body");
    if (body == nullptr || !body->is_string() || body->as_string() != chosen.body) return false;
  }
  const json::Value* state = existing.find("state");
  if (state == nullptr || !state->is_string()) return true;
  // A pending entry is replaced to take the new text and due time, and a failed one gets a fresh
  // start. Dispatching, accepted, unknown and disabled entries stay, so the user is not notified
  // twice.
  return state->as_string() != "pending" && state->as_string() != "failed";
}

Result<void> deliver(Store& s, const domain::Session& session, const domain::RuntimeState& after,
                     std::int64_t at, bool allowed) {
  // When allowed is false only deliveries are held back; withdrawals do not pass through here. An
  // attention already read and an archived session owe nothing.
  if (!allowed || !after.attention || !after.unread() || session.details.archived) return {};
  const Attention& a = *after.attention;
  const std::string key = outbox_key(session.session_id, a);
  auto existing = entry_locked(s.conn, key);
  if (!existing) return std::unexpected(existing.error());
  const std::string delivery = platform::random_uuid();
  const KindBody chosen = kind_body(a);
  if (*existing && equivalent_delivery(**existing, chosen)) return {};
  // Built from scratch, so the failures of an earlier entry are gone and its back-off starts over.
  json::Object doc;
  doc.set("key", json::Value(key));
  doc.set("delivery_id", json::Value(delivery));
  doc.set("action", json::Value("deliver"));
  doc.set("state", json::Value("pending"));
  doc.set("kind", json::Value(chosen.kind));
  doc.set("title", json::Value(session.title));
  doc.set("body", json::Value(chosen.body));
  doc.set("detail", a.context ? json::Value(*a.context) : json::Value());
  doc.set("workspace_id", json::Value(session.details.workspace_id));
  doc.set("session_id", json::Value(session.session_id));
  doc.set("launch_id", json::Value(a.turn_token.launch_id));
  doc.set("turn_sequence", json::Value(a.turn_token.sequence));
  doc.set("authority", json::to_value(a.authority));
  // The moment of the change plus the delay: a completion seen locally at 10000 is due at 11500.
  doc.set("due_ms", json::Value(at + delay_ms(s, session, after, a, chosen.kind)));
  doc.set("attempts", json::Value(0));
  doc.set("target", target(s.host_id, session.session_id, a));
  return put_outbox(s, key, delivery, std::move(doc));
}

}  // namespace

std::string business_failure_body(std::string_view code) {
  // The text follows the class, not the code itself, so codes of one class read alike. Other
  // leaves the switch and gets the general text.
  switch (domain::FailureClass::of(code)) {
    case domain::FailureClass::Quota: return "额度已用完或账户受限";
    case domain::FailureClass::RateLimited: return "已到用量上限：恢复时间未知，稍后在终端里重试";
    case domain::FailureClass::Auth: return "任务失败：认证失败，需要重新登录";
    case domain::FailureClass::Server: return "任务失败：模型服务出错";
    case domain::FailureClass::Rejected: return "任务失败：请求被拒绝（模型或参数无效）";
    case domain::FailureClass::OutputLimit: return "任务失败：回复超出长度上限";
    case domain::FailureClass::Other: break;
  }
  return "任务执行失败";
}

// Compares the attention before and after a change. Every path that writes uses the caller's
// transaction and leaves the commit to it.
Result<void> outbox_transition(Store& s, const domain::Session& session,
                               const domain::RuntimeState& before,
                               const domain::RuntimeState& after, std::int64_t at, bool allowed) {
  const auto& old_attention = before.attention;
  const auto& new_attention = after.attention;
  if (!old_attention && !new_attention) return {};
  if (old_attention && new_attention) {
    // The read marks are compared too, because reading can change whether the same attention still
    // counts as unread.
    if (*old_attention == *new_attention && before.read_through == after.read_through &&
        before.read_at == after.read_at) {
      return {};
    }
    // When the turn moves from 7 to 8, the entry of turn 7 is withdrawn and turn 8 gets its own.
    // Within one turn no withdrawal is needed, as the delivery writes over the same key.
    if (!(old_attention->turn_token == new_attention->turn_token)) {
      if (auto r = cancel_turn(s, session, *old_attention, at); !r) return r;
    }
    return deliver(s, session, after, at, allowed);
  }
  if (old_attention) {
    if (auto r = cancel_turn(s, session, *old_attention, at); !r) return r;
  }
  // Reached when an attention appeared or vanished. In the second case the withdrawal is written
  // above, and deliver returns at once for want of an attention.
  return deliver(s, session, after, at, allowed);
}

Result<void> put_outbox(Store& s, std::string_view key, std::string_view delivery_id,
                        json::Object document) {
  sql::Connection& c = s.conn;
  // Read now, because the document is moved into the statement below, before the due time is
  // passed on.
  const auto due = as_i64(document.find("due_ms"));
  auto existing = entry_locked(c, key);
  if (!existing) return std::unexpected(existing.error());
  // A replacement or a withdrawal still names what the platform shows.
  if (*existing) {
    const json::Value* shown = (*existing)->find("platform_id");
    if (shown != nullptr && !shown->is_null()) document.set("platform_id", *shown);
  }
  // On a conflict the row is updated in place and keeps its rowid, so a replaced entry keeps its
  // position in the pending list.
  auto st = c.prepare(
      "INSERT INTO notification_outbox VALUES(?1,?2,?3) ON CONFLICT(key) DO UPDATE SET "
      "delivery_id=excluded.delivery_id,document=excluded.document");
  if (!st) return std::unexpected(st.error());
  st->bind(1, key).bind(2, delivery_id).bind(3, json::write(json::Value(std::move(document))));
  if (auto r = st->run(); !r) return r;
  // Told before the commit: the woken driver reads the outbox under the
  // store's lock, so it sees the entry once this write is committed.
  s.outbox_due(due.value_or(0));
  return {};
}

Result<void> withdraw_session_outbox(Store& s, std::string_view session_id, std::int64_t now,
                                     bool reset_failures) {
  // The rows are collected first and the statement is closed, because the loop below writes to the
  // table it reads from.
  std::vector<std::pair<std::string, std::string>> rows;
  {
    auto st = s.conn.prepare(
        "SELECT key,document FROM notification_outbox WHERE "
        "json_extract(document,'$.session_id')=?1");
    if (!st) return std::unexpected(st.error());
    st->bind(1, session_id);
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      rows.emplace_back(st->text(0), st->text(1));
    }
  }
  // Every entry of the session is turned into a withdrawal, whatever its state, and gets a new
  // delivery id that cuts off attempts still under way. Its other members stay. An error partway
  // leaves earlier rows already rewritten, so undoing them is up to the caller's transaction.
  for (auto& [key, text] : rows) {
    auto doc = parse_json(text);
    if (!doc) return std::unexpected(doc.error());
    if (!doc->is_object()) return fail("invalid_outbox_entry");
    json::Object entry = std::move(doc->as_object());
    const std::string delivery = platform::random_uuid();
    entry.set("delivery_id", json::Value(delivery));
    entry.set("action", json::Value("cancel"));
    entry.set("state", json::Value("pending"));
    entry.set("due_ms", json::Value(now));
    entry.set("attempts", json::Value(0));
    // Without the reset the count carries on: an entry with 6 counted failures fails for good at
    // its second further one.
    if (reset_failures) entry.set("failures", json::Value(0));
    if (auto r = put_outbox(s, key, delivery, std::move(entry)); !r) return r;
  }
  return {};
}

Result<void> cancel_session_outbox(Store& s, std::string_view session_id) {
  // The system clock, as every cancellation is stamped: the entries are due
  // at once whatever the caller's moment.
  return withdraw_session_outbox(s, session_id, system_now_ms(), true);
}

// Returns at most 128 entries, lowest rowid first. The rest come up in later calls, once these
// have been claimed or moved on.
Result<json::Value> pending_locked(sql::Connection& c, std::int64_t now) {
  auto st = c.prepare(
      "SELECT document FROM notification_outbox WHERE json_extract(document,'$.state')='pending' "
      "AND "
      "json_extract(document,'$.due_ms')<=?1 ORDER BY rowid LIMIT 128");
  if (!st) return std::unexpected(st.error());
  st->bind(1, now);
  json::Array entries;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto doc = parse_json(st->text(0));
    if (!doc) return std::unexpected(doc.error());
    const json::Value* state = doc->find("state");
    auto due = as_i64(doc->find("due_ms"));
    // SQL compares the raw JSON values; this repeats the test with the same reading of due_ms that
    // claim uses, so a malformed due time is left out of the list.
    if (state == nullptr || !state->is_string() || state->as_string() != "pending" || !due ||
        *due > now)
      continue;
    entries.push_back(std::move(*doc));
  }
  json::Object out;
  out.set("entries", json::Value(std::move(entries)));
  return json::Value(std::move(out));
}

// Looks strictly after now, since an entry due at exactly now already belongs to pending_locked.
Result<std::optional<std::int64_t>> next_due_locked(sql::Connection& c, std::int64_t now) {
  auto st = c.prepare(
      "SELECT min(json_extract(document,'$.due_ms')) FROM notification_outbox WHERE "
      "json_extract(document,'$.state')='pending' AND json_extract(document,'$.due_ms')>?1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, now);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // min() over no rows still returns one row, holding NULL, so the null test is what detects that
  // nothing is planned.
  if (!*row || st->is_null(0)) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(st->integer(0));
}

}  // namespace detail

Result<std::optional<std::int64_t>> Repository::next_notification_due(std::int64_t now_ms) {
  std::lock_guard lock(store_->mutex);
  return detail::next_due_locked(store_->conn, now_ms);
}

// Keeps one callback: a second call replaces the first. It has a mutex of its own, so registering
// does not wait for a transaction in progress.
void Repository::on_notification_due(std::function<void(std::int64_t due_ms)> wake) {
  std::lock_guard lock(store_->outbox_wake_mutex);
  store_->outbox_wake = std::move(wake);
}

// Only reads, so two callers may get the same entries; the claim decides which of them sends.
Result<json::Value> Repository::pending_notifications(std::int64_t now_ms) {
  std::lock_guard lock(store_->mutex);
  return detail::pending_locked(store_->conn, now_ms);
}

}  // namespace tarv::repository
