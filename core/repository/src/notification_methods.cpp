// The notification driver's and the settings window's view of the outbox:
// read an entry, find the due ones, claim one, settle a delivery attempt
// with back-off, retry a failed one by hand and report the last failure.
// None of them changes the revision; only the retry keeps a receipt.
#include <algorithm>
#include <cstdint>

#include "business_records.hpp"
#include "tarv/domain/safe_identifier.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/repository/business.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;

namespace {

// The delay after the nth counted failure is 5000 << (n-1), capped at max_retry_ms: 5, 10, 20, 40,
// 80 and 160 seconds, then 300 for the seventh, where doubling alone would give 320. The eighth
// counted failure turns the entry to failed instead of waiting again.
constexpr std::int64_t first_retry_ms = 5000;
constexpr std::int64_t max_retry_ms = 300000;
constexpr std::int64_t failures_for_good = 8;
// Counted in bytes of UTF-8, not in characters. A longer text is refused, not cut, since a
// shortened id would no longer match.
constexpr std::size_t max_platform_id_bytes = 512;

// A row that was not found is not an error here: the answer still has its entry member, holding a
// default value.
json::Value entry_answer(std::optional<json::Value> doc) {
  json::Object o;
  o.set("entry", doc ? std::move(*doc) : json::Value());
  return json::Value(std::move(o));
}

json::Value applied(bool yes) {
  json::Object o;
  o.set("applied", json::Value(yes));
  return json::Value(std::move(o));
}

// Works byte by byte and refuses the ASCII controls, DEL and the two-byte C1 controls. Other bytes
// from 0x80 up pass, so this does not check that the text is valid UTF-8.
bool control_free(std::string_view text) {
  // UTF-8 of U+0080..U+009F is C2 80..C2 9F.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // The lead byte C2 alone decides nothing; the next byte does. C2 85 is a control and is
    // refused, while C2 A0, the no-break space, passes.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return false;
    }
  }
  return true;
}

// A platform's notification id as the outbox stores it: always text, so an
// id that arrives as a number is found again by "notification.by_platform".
std::optional<std::string> platform_text(const json::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const std::string* t = v->if_string()) {
    if (t->empty() || t->size() > max_platform_id_bytes || !control_free(*t)) return std::nullopt;
    return *t;
  }
  // Only unsigned integers below 2^32 are taken: 4294967295 becomes that same text, while
  // 4294967296 yields nothing.
  if (v->kind() == json::Kind::U64 && v->as_u64() < (std::uint64_t{1} << 32))
    return std::to_string(v->as_u64());
  return std::nullopt;
}

// Tells three results apart: an error, an empty optional when no row matches, and the parsed
// document. It reads only the first row and takes no lock itself. Pass b only when the statement
// has a ?2.
Result<std::optional<json::Value>> select_entry(sql::Connection& c, std::string_view sql,
                                                std::string_view a,
                                                std::optional<std::string_view> b = std::nullopt) {
  auto st = c.prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, a);
  if (b) st->bind(2, *b);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json::Value>{};
  auto doc = detail::parse_json(st->text(0));
  if (!doc) return std::unexpected(doc.error());
  // Callers use as_object() on the result without testing it, so a document of another kind has to
  // stop here.
  if (!doc->is_object()) return fail("invalid_outbox_entry");
  return std::optional<json::Value>(std::move(*doc));
}

// Reads the stored counters. A missing or negative one gives nothing, and the callers' value_or(0)
// then restarts the count from zero.
std::optional<std::int64_t> non_negative(const json::Value* v) {
  auto n = detail::as_i64(v);
  if (n && *n >= 0) return n;
  return std::nullopt;
}

// Matching on the delivery id as well as the key keeps this from overwriting an entry that was
// replaced under the same key. It does not report when no row matched, so callers select the row
// first in the same transaction.
Result<void> update_entry(sql::Connection& c, const json::Value& doc, std::string_view key,
                          std::string_view delivery) {
  auto st = c.prepare("UPDATE notification_outbox SET document=?1 WHERE key=?2 AND delivery_id=?3");
  if (!st) return std::unexpected(st.error());
  st->bind(1, json::write(doc)).bind(2, key).bind(3, delivery);
  return st->run();
}

constexpr std::string_view by_key_and_delivery =
    "SELECT document FROM notification_outbox WHERE key=?1 AND delivery_id=?2";

// Moves an entry from pending to dispatching under the lock and in one transaction. Of two callers
// with the same key and delivery id, the second finds the state already changed and gets applied
// false, so one attempt is not dispatched twice.
Result<json::Value> claim(Store& s, const std::string& key, const std::string& delivery) {
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto found = select_entry(s.conn, by_key_and_delivery, key, delivery);
  if (!found) return std::unexpected(found.error());
  if (!*found) return applied(false);
  json::Value doc = std::move(**found);
  const json::Value* state = doc.find("state");
  auto due = detail::as_i64(doc.find("due_ms"));
  // The caller's list of due entries may be out of date, so state and time are tested again,
  // against the store's own clock. An entry due at 10000 is refused at 9999 and can be claimed at
  // 10000. Nothing was written by then, so no commit is needed.
  if (state == nullptr || !state->is_string() || state->as_string() != "pending" || !due ||
      s.now_ms() < *due) {
    return applied(false);
  }
  doc.as_object().set("state", json::Value("dispatching"));
  if (auto r = update_entry(s.conn, doc, key, delivery); !r) return std::unexpected(r.error());
  // The commit comes before the answer, so applied true means the dispatching state is already
  // stored.
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  json::Object o;
  o.set("applied", json::Value(true));
  o.set("entry", std::move(doc));
  return json::Value(std::move(o));
}

Result<json::Value> settle(Store& s, const std::string& key, const std::string& delivery,
                           const json::Value& params) {
  // The requested state is checked before the lock is taken, so a malformed call touches neither
  // the mutex nor the database.
  const std::string* requested = detail::text_member(params, "state");
  if (requested == nullptr) return fail("delivery_state_required");
  static constexpr std::string_view allowed[] = {"failed", "pending", "unknown", "accepted",
                                                 "disabled"};
  if (std::find(std::begin(allowed), std::end(allowed), *requested) == std::end(allowed)) {
    return fail("invalid_delivery_state");
  }
  std::lock_guard lock(s.mutex);
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  auto found = select_entry(s.conn, by_key_and_delivery, key, delivery);
  if (!found) return std::unexpected(found.error());
  // Retry, a replacement and a withdrawal each give the entry a new delivery id. A late result for
  // the earlier attempt therefore finds no row and leaves the newer one alone. An entry that was
  // deleted gives the same answer.
  if (!*found) {
    json::Object o;
    o.set("applied", json::Value(false));
    o.set("reason", json::Value("superseded_delivery"));
    return json::Value(std::move(o));
  }
  json::Value doc = std::move(**found);
  json::Object& entry = doc.as_object();
  const std::int64_t now = s.now_ms();
  // A code that is missing or not a plain identifier within the limit of 64 is dropped. The
  // attempt is still settled, and in the back-off below it counts as an ordinary failure.
  std::optional<std::string> code;
  if (const std::string* c = detail::text_member(params, "error_code");
      c && domain::safe_identifier(*c, 64))
    code = *c;

  std::string state = *requested;
  // A requested pending means that the attempt did not get through and should be tried again
  // later.
  if (state == "pending") {
    std::int64_t delay = first_retry_ms;
    // A capacity wait leaves the failure count alone and uses the first delay, so any number of
    // them in a row cannot turn the entry to failed.
    if (!(code && business::capacity_wait(*code))) {
      const std::int64_t failures = non_negative(entry.find("failures")).value_or(0) + 1;
      entry.set("failures", json::Value(failures));
      if (failures >= failures_for_good) state = "failed";
      // With 2 failures stored, this one is the third: shift 2, 5000 << 2, 20 seconds. The count
      // is at least 1 here, so the shift is not negative. The limit of 16 keeps a large stored
      // count from shifting past the width of the integer; 5000 << 16 still fits easily.
      const int shift = static_cast<int>(std::min<std::int64_t>(failures - 1, 16));
      delay = std::min(first_retry_ms << shift, max_retry_ms);
    }
    // Also written when the state has just become failed. That does no harm to scheduling, because
    // the due queries look at pending entries only.
    entry.set("due_ms", json::Value(now + delay));
  }
  entry.set("state", json::Value(state));
  entry.set("settled_at", json::Value(now));
  // Without a usable id in the result, the one stored earlier stays, so a later withdrawal can
  // still name what is on screen.
  if (auto shown = platform_text(params.find("platform_id")))
    entry.set("platform_id", json::Value(*shown));
  // Counts every settled attempt, accepted ones and capacity waits included, whereas failures
  // counts only those that drive the back-off.
  entry.set("attempts", json::Value(non_negative(entry.find("attempts")).value_or(0) + 1));
  // Overwritten even without a code, so the error of an earlier attempt does not linger after a
  // later one.
  entry.set("error_code", code ? json::Value(*code) : json::Value());

  // An accepted withdrawal has nothing left to do, so its row goes, though the answer still
  // carries the final entry. An accepted delivery stays, because its platform id is needed to look
  // it up or withdraw it later.
  const json::Value* action = entry.find("action");
  if (state == "accepted" && action != nullptr && action->is_string() &&
      action->as_string() == "cancel") {
    auto st = s.conn.prepare("DELETE FROM notification_outbox WHERE key=?1 AND delivery_id=?2");
    if (!st) return std::unexpected(st.error());
    st->bind(1, key).bind(2, delivery);
    if (auto r = st->run(); !r) return std::unexpected(r.error());
  } else if (auto r = update_entry(s.conn, doc, key, delivery); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  json::Object o;
  o.set("applied", json::Value(true));
  o.set("entry", std::move(doc));
  return json::Value(std::move(o));
}

// The callback leaves its Change argument untouched, as a retry has no session change to announce.
Result<json::Value> retry(Store& s, const std::string& key, const json::Value& params) {
  return detail::run_mutation(
      s, "notification.retry", params, [&](std::optional<Change>&) -> Result<json::Value> {
        auto found =
            select_entry(s.conn, "SELECT document FROM notification_outbox WHERE key=?1", key);
        if (!found) return std::unexpected(found.error());
        if (!*found) return fail("unknown_notification");
        json::Value doc = std::move(**found);
        const json::Value* given = params.find("delivery_id");
        const json::Value* stored = doc.find("delivery_id");
        // Compares whole values, so an id missing on both sides counts as equal. A retry asked for
        // on an older delivery is refused once the entry has been replaced.
        if ((given ? *given : json::Value()) != (stored ? *stored : json::Value())) {
          return fail("superseded_notification_delivery");
        }
        const json::Value* state = doc.find("state");
        // Pending and dispatching entries are already under way, and accepted or disabled ones are
        // settled, so none of these can be retried.
        if (state == nullptr || !state->is_string() ||
            (state->as_string() != "failed" && state->as_string() != "unknown")) {
          return fail("notification_not_retryable");
        }
        // The new id cuts off late results of the old attempt. It must go into both the column and
        // the document: claim and settle look it up in the column, while the check above reads the
        // document.
        const std::string delivery = platform::random_uuid();
        json::Object& entry = doc.as_object();
        entry.set("delivery_id", json::Value(delivery));
        entry.set("state", json::Value("pending"));
        entry.set("due_ms", json::Value(s.now_ms()));
        // Gives the entry a full new run of eight failures. The attempts count is left as it was.
        entry.set("failures", json::Value(0));
        auto st = s.conn.prepare(
            "UPDATE notification_outbox SET delivery_id=?1,document=?2 WHERE key=?3");
        if (!st) return std::unexpected(st.error());
        st->bind(1, delivery).bind(2, json::write(doc)).bind(3, key);
        if (auto r = st->run(); !r) return std::unexpected(r.error());
        // The entry is due at once, so the driver is told now instead of at its next planned time.
        s.outbox_due(detail::as_i64(entry.find("due_ms")).value_or(0));
        return entry_answer(std::move(doc));
      });
}

// Considers deliveries only, so a withdrawal that failed is not reported. The latest settled_at
// wins, a missing one counts as 0, and among equals the higher rowid comes first.
Result<json::Value> last_failure(Store& s) {
  std::optional<json::Value> doc;
  {
    std::lock_guard lock(s.mutex);
    auto st = s.conn.prepare(
        "SELECT document FROM notification_outbox WHERE "
        "json_extract(document,'$.action')='deliver' AND "
        "json_extract(document,'$.state') IN ('failed','unknown') ORDER BY "
        "coalesce(json_extract(document,'$.settled_at'),0) DESC,rowid DESC LIMIT 1");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (*row) {
      auto parsed = detail::parse_json(st->text(0));
      if (!parsed) return std::unexpected(parsed.error());
      doc = std::move(*parsed);
    }
  }
  // Built after the lock is released, since doc is a copy of its own by then. With no matching
  // row, failure stays unset and the call still succeeds.
  protocol::LastFailure out;
  if (doc) {
    protocol::DeliveryFailure f;
    auto text = [&](std::string_view k) -> std::optional<std::string> {
      const std::string* t = detail::text_member(*doc, k);
      return t ? std::optional<std::string>(*t) : std::nullopt;
    };
    f.at = detail::as_i64(doc->find("settled_at"));
    f.state = text("state");
    f.error_code = text("error_code");
    f.kind = text("kind");
    f.title = text("title");
    out.failure = std::move(f);
  }
  return json::to_value(out);
}

}  // namespace

// Methods are tested in order of what they need: first those without a key, then get and retry
// with a key, then claim and settle with a delivery id too. An unknown method therefore meets the
// key and delivery checks before it gets method_not_found.
Result<json::Value> Repository::notification_command(std::string_view method,
                                                     const json::Value& params) {
  Store& s = *store_;
  if (method == "notification.pending") {
    // The caller may list entries for another moment, but claim goes by the store's clock and can
    // still refuse an entry listed this way.
    auto now = detail::as_i64(params.find("now_ms"));
    return pending_notifications(now ? *now : s.now_ms());
  }
  if (method == "notification.last_failure") return last_failure(s);
  if (method == "notification.by_platform") {
    // Passes through the same conversion as settle, so a caller giving the number 42 finds the
    // entry stored with the text "42".
    auto id = platform_text(params.find("platform_id"));
    if (!id) return fail("platform_id_required");
    // select_entry does not lock, so the direct lookups here do. The pending, last_failure, claim
    // and settle paths take the lock themselves.
    std::unique_lock lock(s.mutex);
    auto found = select_entry(
        s.conn,
        "SELECT document FROM notification_outbox WHERE json_extract(document,'$.platform_id')=?1 "
        "AND json_extract(document,'$.action')='deliver' LIMIT 1",
        *id);
    if (!found) return std::unexpected(found.error());
    return entry_answer(std::move(*found));
  }
  const std::string* key = detail::text_member(params, "key");
  if (key == nullptr) return fail("notification_key_required");
  if (method == "notification.get") {
    std::unique_lock lock(s.mutex);
    auto found =
        select_entry(s.conn, "SELECT document FROM notification_outbox WHERE key=?1", *key);
    if (!found) return std::unexpected(found.error());
    return entry_answer(std::move(*found));
  }
  if (method == "notification.retry") return retry(s, *key, params);
  const std::string* delivery = detail::text_member(params, "delivery_id");
  if (delivery == nullptr) return fail("delivery_id_required");
  if (method == "notification.claim") return claim(s, *key, *delivery);
  if (method == "notification.settle") return settle(s, *key, *delivery, params);
  return fail("method_not_found:" + std::string(method));
}

}  // namespace tarv::repository
