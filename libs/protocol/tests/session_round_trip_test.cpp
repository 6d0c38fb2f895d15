// Property: for generated values of every envelope, connection, receipt,
// session operation, session query and attach record, writing and reading
// back (through a value and through text) gives the same value.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/protocol/phone_auth.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/protocol/terminal_attach.hpp"

namespace tarv::protocol {
namespace {

// Source of random records built on one seeded engine. The same seed gives the same values in the
// same build, which is what makes a reported seed useful. Draws inside a braced list run from left
// to right, so the order of fields is also the order of draws.
class SessionGen {
 public:
  explicit SessionGen(std::uint32_t seed) : rng_(seed) {}

  bool coin() { return std::uniform_int_distribution<int>(0, 1)(rng_) == 1; }
  // Three draws in four are an edge and the fourth is uniform over the whole range. For unsigned
  // types the minimum and zero coincide, so at least about half the draws are 0; for signed types
  // the minimum tests the most negative value.
  template <class I>
  I number() {
    // Edges matter more than the middle of the range.
    switch (std::uniform_int_distribution<int>(0, 3)(rng_)) {
      case 0: return std::numeric_limits<I>::min();
      case 1: return std::numeric_limits<I>::max();
      case 2: return I{0};
      default:
        return std::uniform_int_distribution<I>(std::numeric_limits<I>::min(),
                                                std::numeric_limits<I>::max())(rng_);
    }
  }
  // Keeping the low 16 bits preserves the edges: 0 stays 0 and 0xffffffff becomes 65535.
  std::uint16_t u16() { return static_cast<std::uint16_t>(number<std::uint32_t>() & 0xffff); }
  // Joins up to four pieces picked for what they demand of a JSON writer: quotes, backslashes,
  // control characters and UTF-8 sequences of two, three and four bytes. Each piece is complete
  // UTF-8, so any joining of them is valid too. The result may be empty, either with no pieces or
  // with only empty ones.
  std::string text() {
    static const std::vector<std::string> pieces = {"",     "a", "/p/q", "\"", "\\", "\n\t",
                                                    "\x01", "é", "中",   "😀",  " "};
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, 4)(rng_);
    for (int i = 0; i < n; ++i)
      s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng_)];
    return s;
  }
  // This can give a present but empty string as well as no string, so a writer that drops empty
  // strings as if they were absent would fail the round trip.
  std::optional<std::string> maybe_text() { return coin() ? std::optional(text()) : std::nullopt; }
  std::vector<std::string> texts() {
    std::vector<std::string> v(std::uniform_int_distribution<std::size_t>(0, 3)(rng_));
    for (auto& s : v) s = text();
    return v;
  }
  // Casts a number from 0 to count - 1, so the enumerators must be numbered from 0 without gaps
  // and count must not exceed how many there are. An enumerator added later is not generated until
  // the callers raise their count. A count below 1 would give the distribution an invalid range.
  template <class E>
  E pick(int count) {
    return static_cast<E>(std::uniform_int_distribution<int>(0, count - 1)(rng_));
  }
  json::Value value() {
    switch (std::uniform_int_distribution<int>(0, 4)(rng_)) {
      // Draws reach 18446744073709551615, which fits neither a signed 64-bit integer nor a double
      // exactly, so a reader that goes through either would change the value.
      case 0: return json::Value(number<std::uint64_t>());
      case 1: return json::Value(text());
      case 2: return json::Value(coin());
      case 3: {
        json::Object o;
        o.set("b", json::Value(number<std::int64_t>()));
        o.set("a", json::Value(text()));
        return json::Value(std::move(o));
      }
      // The text is a fixed, valid literal, so the parse result is dereferenced without a check.
      // It adds an array, a nested object and a null to the shapes drawn above.
      default: return *json::parse(R"([1,"x",{"k":null}])");
    }
  }

  // Details are left at their default, so these round trips do not vary them. The five phases
  // match the list of names in the session record tests.
  Session session() {
    Session s;
    s.session_id = text();
    s.launch_id = text();
    s.cwd = text();
    s.executable = text();
    s.args = texts();
    s.title = text();
    s.phase = pick<domain::LaunchPhase>(5);
    if (coin()) s.pid = number<std::uint32_t>();
    if (coin()) s.exit_code = number<std::int32_t>();
    s.agent_state = pick<domain::AgentState>(8);
    return s;
  }
  // Sets all 13 fields, so a field lost or swapped by the reader or writer shows up as soon as its
  // generated value differs from what comes back.
  OpenParams open() {
    OpenParams p;
    p.caller_id = text();
    p.request_id = text();
    p.session_id = maybe_text();
    p.launcher_id = maybe_text();
    p.provider_id = maybe_text();
    p.integration_revision = maybe_text();
    p.resume_id = maybe_text();
    p.cwd = text();
    p.executable = text();
    p.args = texts();
    p.title = maybe_text();
    p.cols = u16();
    p.rows = u16();
    return p;
  }
  // Takes one coin for presence and a second for the value: empty about half the time, false and
  // true about a quarter each. A present false must not come back as empty.
  std::optional<bool> maybe_bool() { return coin() ? std::optional(coin()) : std::nullopt; }

 private:
  // Each draw advances this engine, so adding or moving one changes every later value for the same
  // seed.
  std::mt19937 rng_;
};

// Write to a value and read it back; write to text and read the bytes back.
template <class T>
void expect_round_trip(const T& value, int seed) {
  // The two paths are checked apart, so a fault in mapping fields shows here before text escaping
  // and parsing come into play.
  auto from_value = json::from_value<T>(json::to_value(value));
  // ASSERT returns only from this helper, which avoids dereferencing a failed result; the calling
  // loop goes on with its next record and seed.
  ASSERT_TRUE(from_value) << from_value.error().text() << " seed " << seed;
  EXPECT_TRUE(*from_value == value) << json::to_text(value) << " seed " << seed;
  const std::string text = json::to_text(value);
  auto from_text = json::from_bytes<T>(text);
  ASSERT_TRUE(from_text) << from_text.error().text() << " in " << text;
  EXPECT_TRUE(*from_text == value) << text;
}

// The three tests start their engines at 0, 1000 and 2000, so 200 rounds keep their seeds apart;
// above 1000 rounds they would begin to overlap.
constexpr int rounds = 200;

TEST(SessionRoundTrip, ConnectionAndReceiptRecords) {
  for (int seed = 0; seed < rounds; ++seed) {
    SessionGen g(static_cast<std::uint32_t>(seed));
    Hello hello{g.number<std::uint32_t>(), g.text(), g.text(), std::nullopt};
    if (g.coin()) hello.core_build = CoreBuild{g.text(), g.text()};
    expect_round_trip(hello, seed);
    expect_round_trip(RpcError{g.number<std::int64_t>(), g.text(),
                               g.coin() ? std::optional(g.value()) : std::nullopt},
                      seed);
    expect_round_trip(Auth{g.text(), g.maybe_text()}, seed);
    expect_round_trip(AttachParams{g.text(), g.u16(), g.u16(), g.coin()}, seed);
    expect_round_trip(AttachResult{g.number<std::uint32_t>(), g.text(), g.u16(), g.u16(),
                                   g.number<std::uint64_t>()},
                      seed);
    expect_round_trip(
        OperationReceipt{g.text(), g.text(), g.text(), g.text(), g.pick<OperationState>(5),
                         g.coin() ? std::optional(g.value()) : std::nullopt, g.maybe_text()},
        seed);
    expect_round_trip(OperationRef{g.text(), g.text()}, seed);
    CoreStatusResult status{g.number<std::uint32_t>(),
                            g.text(),
                            g.text(),
                            g.text(),
                            g.text(),
                            g.maybe_text(),
                            g.number<std::uint64_t>(),
                            g.number<std::uint64_t>(),
                            g.number<std::uint64_t>(),
                            g.texts(),
                            {}};
    // The list holds either no entry or one, covering both the form where the key is dropped and
    // the form where it is written.
    if (g.coin()) status.set_aside_files.push_back({g.text(), g.text(), g.maybe_text()});
    expect_round_trip(status, seed);
    expect_round_trip(CoreShutdownParams{g.coin()}, seed);
    expect_round_trip(
        CoreShutdownResult{g.coin(), g.number<std::uint64_t>(), g.number<std::uint64_t>()}, seed);
  }
}

TEST(SessionRoundTrip, SessionOperationRecords) {
  for (int seed = 0; seed < rounds; ++seed) {
    // Failure messages print the loop index, not the engine seed: a reported seed 7 in this test
    // is replayed with SessionGen(1007).
    SessionGen g(static_cast<std::uint32_t>(seed) + 1000);
    expect_round_trip(g.open(), seed);
    expect_round_trip(StopParams{g.text(), g.text(), g.text()}, seed);
    expect_round_trip(StopTarget{g.text()}, seed);
    expect_round_trip(RestartParams{g.text(), g.maybe_text(), g.pick<RestartMode>(2)}, seed);
    expect_round_trip(
        RecoveryParams{g.text(), g.maybe_text(),
                       g.coin() ? std::optional(g.pick<RecoveryPurpose>(4)) : std::nullopt},
        seed);
    // The plan starts without open_params and gets a full generated record on a coin, so both the
    // absent and the nested form are read back.
    RecoveryPlan plan{g.session(),    g.coin(),     g.maybe_bool(), g.maybe_bool(),
                      g.maybe_bool(), std::nullopt, g.maybe_text()};
    if (g.coin()) plan.open_params = g.open();
    expect_round_trip(plan, seed);
    expect_round_trip(Launched{g.session(), g.pick<OperationState>(5), g.text()}, seed);
    expect_round_trip(ArchiveParams{g.text(), g.maybe_text(), g.coin()}, seed);
    expect_round_trip(SessionRef{g.text()}, seed);
    expect_round_trip(RenameParams{g.text(), g.maybe_text()}, seed);
    StashChange stash = StashChange::keep();
    // Drawing 0 falls to the default branch and leaves keep, 1 clears and 2 sets a fold whose
    // until_ms may itself be empty. All four forms of the stash key are therefore generated.
    switch (g.pick<int>(3)) {
      case 1: stash = StashChange::clear(); break;
      case 2:
        stash = StashChange::set(
            Fold{g.coin() ? std::optional(g.number<std::int64_t>()) : std::nullopt});
        break;
      default: break;
    }
    expect_round_trip(OrganizeParams{g.text(), g.maybe_bool(), g.maybe_bool(), stash}, seed);
    InteractionParams interaction;
    interaction.session_id = g.maybe_text();
    interaction.launch_id = g.text();
    if (g.coin()) interaction.turn_sequence = g.number<std::uint64_t>();
    interaction.attention_id = g.maybe_text();
    if (g.coin()) interaction.interacted_at_ms = g.number<std::int64_t>();
    expect_round_trip(interaction, seed);
    expect_round_trip(
        SessionUpdated{g.session(),
                       g.coin() ? std::optional(g.number<std::uint64_t>()) : std::nullopt,
                       g.coin() ? std::optional(g.pick<OperationState>(5)) : std::nullopt},
        seed);
    expect_round_trip(ArchiveEndedParams{g.maybe_text()}, seed);
    expect_round_trip(ArchiveEndedResult{g.texts(), g.number<std::uint64_t>()}, seed);
    // Only session_id varies here. When it is empty too, the record has nothing set, and the
    // reader must still accept it.
    expect_round_trip(RemoveParams{g.maybe_text(), std::nullopt, std::nullopt}, seed);
    expect_round_trip(Removed{g.texts(), g.texts(), g.number<std::uint64_t>(), g.texts()}, seed);
    expect_round_trip(SessionOrder{g.text(), g.texts(), g.texts()}, seed);
    expect_round_trip(Applied{g.coin(), g.number<std::uint64_t>(), g.texts(), g.texts(), g.texts()},
                      seed);
  }
}

TEST(SessionRoundTrip, SessionQueryAndUpdateRecords) {
  for (int seed = 0; seed < rounds; ++seed) {
    SessionGen g(static_cast<std::uint32_t>(seed) + 2000);
    // Both helpers capture the generator by reference, so they draw from the same engine as the
    // calls around them and keep to a single sequence per seed.
    const auto maybe_u64 = [&] {
      return g.coin() ? std::optional(g.number<std::uint64_t>()) : std::nullopt;
    };
    const auto maybe_i64 = [&] {
      return g.coin() ? std::optional(g.number<std::int64_t>()) : std::nullopt;
    };
    expect_round_trip(SessionSearchParams{g.text(), g.maybe_text(), maybe_u64()}, seed);
    expect_round_trip(
        SessionSearchResult{{g.session()}, g.number<std::uint64_t>(), g.number<std::uint64_t>()},
        seed);
    expect_round_trip(
        FolderSessionsParams{g.text(), maybe_i64(), g.maybe_text(), g.texts(), maybe_u64()}, seed);
    expect_round_trip(FolderSessionsPage{g.text(),
                                         {g.session(), g.session()},
                                         g.coin(),
                                         g.number<std::uint64_t>(),
                                         maybe_i64(),
                                         g.maybe_text(),
                                         g.number<std::uint64_t>()},
                      seed);
    expect_round_trip(ArchivedListParams{maybe_u64(), maybe_u64()}, seed);
    expect_round_trip(ArchivedSessions{{g.session()},
                                       g.number<std::uint64_t>(),
                                       g.number<std::uint64_t>(),
                                       g.number<std::uint64_t>()},
                      seed);
    expect_round_trip(SessionLookup{g.maybe_text(), g.maybe_text()}, seed);
    expect_round_trip(SessionFound{g.session()}, seed);
    SessionDelta delta{g.number<std::uint64_t>(),
                       g.number<std::uint64_t>(),
                       {},
                       g.texts(),
                       std::nullopt,
                       std::nullopt};
    if (g.coin()) delta.upsert.push_back(g.session());
    // A workspaces value that is present but empty must stay distinct from one that is absent, so
    // it is created here without content.
    if (g.coin()) delta.workspaces.emplace();
    // Gives three cases: no counts at all, an empty map and a map with one entry. The inner coin
    // is tossed only after the map exists, since the entry is added through the optional.
    if (g.coin()) {
      delta.folder_session_counts.emplace();
      if (g.coin()) delta.folder_session_counts->set(g.text(), g.number<std::uint64_t>());
    }
    expect_round_trip(delta, seed);
    Snapshot snapshot;
    snapshot.revision = g.number<std::uint64_t>();
    snapshot.sessions = {g.session()};
    if (g.coin()) snapshot.folder_session_counts.set(g.text(), g.number<std::uint64_t>());
    expect_round_trip(snapshot, seed);
    // Both branches are wrapped in SessionUpdate because a conditional expression needs one common
    // type, and Snapshot and SessionDelta are unrelated alternatives.
    const SessionUpdate update = g.coin() ? SessionUpdate{delta} : SessionUpdate{snapshot};
    auto back = json::from_value<SessionUpdate>(json::to_value(update));
    ASSERT_TRUE(back) << back.error().text();
    using Base = std::variant<Snapshot, SessionDelta>;
    // Casting to the variant base selects the comparison of std::variant, which checks the active
    // alternative before the contents. A delta read back as a snapshot would therefore fail even
    // if the fields they share were equal.
    const bool same = static_cast<const Base&>(*back) == static_cast<const Base&>(update);
    EXPECT_TRUE(same);
  }
}

}  // namespace
}  // namespace tarv::protocol
