#include "rpc/admission.hpp"

#include <gtest/gtest.h>

namespace tarv::server {
namespace {

struct Row {
  std::string payload;
  bool greeted;
  // A refusal (id as compact JSON, message) or an admitted route.
  std::optional<std::pair<std::string, std::string>> refusal;
  Route route = Route::request_task;
};

std::string id_text(const json::Value& v) { return json::write(v); }

TEST(Admission, ChecksInOrderAndRoutes) {
  const std::string long_id(128, 'i');
  const std::string too_long_id(129, 'i');
  const std::string long_method(129, 'm');
  const Row rows[] = {
      {"nonsense", false, std::pair{"null", ""}},
      {R"({"jsonrpc":"2.0","id":[1],"method":"hello"})", false,
       std::pair{"null", "invalid or over-budget RPC identity"}},
      {R"({"jsonrpc":"2.0","id":")" + too_long_id + R"(","method":"x"})", true,
       std::pair{"null", "invalid or over-budget RPC identity"}},
      {R"({"jsonrpc":"2.0","id":1,"method":")" + long_method + R"("})", true,
       std::pair{"null", "invalid or over-budget RPC identity"}},
      {R"({"jsonrpc":"2.0","id":1,"method":""})", true,
       std::pair{"null", "invalid or over-budget RPC identity"}},
      {R"({"jsonrpc":"2.1","id":1,"method":"hello"})", false,
       std::pair{"1", "invalid JSON-RPC version"}},
      {R"({"jsonrpc":"2.0","id":2,"method":"hello","params":{"protocol_version":1.0}})", false,
       std::pair{"2", "unsupported_protocol_version"}},
      {R"({"jsonrpc":"2.0","id":2,"method":"hello","params":{"protocol_version":-1}})", false,
       std::pair{"2", "unsupported_protocol_version"}},
      {R"({"jsonrpc":"2.0","id":2,"method":"hello"})", false,
       std::pair{"2", "unsupported_protocol_version"}},
      {R"({"jsonrpc":"2.0","id":"a","method":"core.status"})", false,
       std::pair{R"("a")", "handshake_required"}},
      {R"({"jsonrpc":"2.0","id":")" + long_id + R"(","method":"core.status"})", true, std::nullopt,
       Route::request_task},
      {R"({"jsonrpc":"2.0","id":3,"method":"hello","params":{"protocol_version":1}})", false,
       std::nullopt, Route::hello},
      {R"({"jsonrpc":"2.0","id":null,"method":"desktop.watch"})", true, std::nullopt,
       Route::desktop_watch},
      {R"({"jsonrpc":"2.0","id":4,"method":"session.watch"})", true, std::nullopt,
       Route::session_watch},
      {R"({"jsonrpc":"2.0","id":4,"method":"terminal.attach"})", true, std::nullopt,
       Route::terminal_attach},
      {R"({"jsonrpc":"2.0","id":4,"method":"handoff.commit"})", true, std::nullopt, Route::handoff},
      {R"({"jsonrpc":"2.0","id":4,"method":"remote.file.stat"})", true, std::nullopt,
       Route::phone_file},
      {R"({"jsonrpc":"2.0","id":4,"method":"remote.push.test"})", true, std::nullopt,
       Route::request_task},
  };
  for (const auto& row : rows) {
    auto got = admit(row.payload, row.greeted, Caller{});
    if (row.refusal) {
      ASSERT_TRUE(std::holds_alternative<protocol::EnvelopeRefusal>(got)) << row.payload;
      const auto& refusal = std::get<protocol::EnvelopeRefusal>(got);
      EXPECT_EQ(id_text(refusal.id), row.refusal->first) << row.payload;
      if (!row.refusal->second.empty()) {
        EXPECT_EQ(refusal.message, row.refusal->second) << row.payload;
      }
      EXPECT_FALSE(refusal.message.empty());
    } else {
      ASSERT_TRUE(std::holds_alternative<Admitted>(got)) << row.payload;
      EXPECT_EQ(std::get<Admitted>(got).route, row.route) << row.payload;
    }
  }
}

TEST(Admission, PhoneCallersAreRefusedBeyondTheHandshake) {
  Caller phone{Caller::Kind::phone, "device-1", false};
  auto hello = admit(R"({"jsonrpc":"2.0","id":1,"method":"hello","params":{"protocol_version":1}})",
                     false, phone);
  EXPECT_TRUE(std::holds_alternative<Admitted>(hello));
  auto status = admit(R"({"jsonrpc":"2.0","id":1,"method":"core.status"})", true, phone);
  ASSERT_TRUE(std::holds_alternative<protocol::EnvelopeRefusal>(status));
  EXPECT_EQ(std::get<protocol::EnvelopeRefusal>(status).message, "remote_method_not_allowed");
}

TEST(Admission, PhonesActOnlyWithTheInputRight) {
  const Caller watcher{Caller::Kind::phone, "d", false};
  const Caller actor{Caller::Kind::phone, "d", true};
  struct Row {
    const char* method;
    bool watcher_ok, actor_ok;
  };
  const Row rows[] = {{"session.list", true, true},           {"remote.push.register", true, true},
                      {"remote.file.read_chunk", true, true}, {"session.open", false, true},
                      {"remote.tunnel.open", false, true},    {"remote.pair.begin", false, false},
                      {"settings.update", false, false}};
  for (const auto& r : rows) {
    EXPECT_EQ(!watcher.refuses(r.method), r.watcher_ok) << r.method;
    EXPECT_EQ(!actor.refuses(r.method), r.actor_ok) << r.method;
  }
  EXPECT_FALSE(Caller{}.refuses("core.status"));
}

TEST(DiagnosticText, KeepsTheNewestEndWithinTheEscapedBudget) {
  const std::string fits(786'430, 'a');
  auto whole = diagnostic_text(fits);
  EXPECT_FALSE(whole.truncated);
  EXPECT_EQ(whole.text.size(), fits.size());
  auto cut = diagnostic_text(std::string(786'431, 'a'));
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text.size(), 786'430u);
  // Escaped characters count at their escaped size.
  std::string quotes(393'215, '"');
  EXPECT_FALSE(diagnostic_text(quotes).truncated);
  quotes += '"';
  EXPECT_TRUE(diagnostic_text(quotes).truncated);
  // A multi-byte character is never split.
  std::string wide = std::string(786'429, 'a') + "\xC3\xA9";
  auto w = diagnostic_text(wide);
  EXPECT_TRUE(w.truncated);
  EXPECT_EQ(w.text.substr(w.text.size() - 2), "\xC3\xA9");
  EXPECT_EQ(w.text.size(), 786'428u + 2);
}

}  // namespace
}  // namespace tarv::server
