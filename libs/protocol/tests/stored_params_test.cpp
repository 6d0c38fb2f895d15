#include "tarv/protocol/stored_params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/loggable_text.hpp"

namespace tarv::protocol {
namespace {

struct StoredCase {
  std::string method;
  std::string params;
  bool checked;
  std::string refusal;  // empty: the parameters read
};

std::string refusal_of(const StoredParamsCheck& check) {
  return check.error ? parameter_refusal(*check.error) : std::string();
}

TEST(StoredParams, ChecksOnlyItsMethodsByTheirFullName) {
  const std::vector<StoredCase> cases = {
      {"session.rename", "{}", true, "session_id_required"},
      {"session.rename", R"({"session_id":"s","title":null,"caller_id":"c","extra":[1]})", true,
       ""},
      {"settings.update", R"({"anything":1})", false, ""},
      {"session.archive.ended", R"({"cwd":5})", true,
       "invalid_params: invalid type: integer `5`, expected a string"},
      {"session.archive", R"({"cwd":"/p"})", true, "session_id_required"},
      {"session.archive.end", "{}", false, ""},
      {"Session.rename", "{}", false, ""},
      {"session.open", R"({"caller_id":"c","request_id":"r"})", true, "cwd_required"},
      {"session.stop", R"({"caller_id":"c"})", true, "launch_id_required"},
      {"session.restore", R"({"session_id":"s","purpose":"close"})", true, ""},
      {"session.restart", R"({"session_id":"s","mode":"again"})", true,
       "invalid_params: unknown variant `again`, expected `resume` or `fresh`"},
      {"session.organize", R"({"session_id":"s","stash":5})", true,
       "invalid_params: invalid type: integer `5`, expected struct Fold"},
      {"session.read", R"({"session_id":"s"})", true, "launch_id_required"},
      {"attention.ack", R"({"launch_id":"l"})", true, ""},
      {"session.dismiss", R"({"launch_id":"l","turn_sequence":"1"})", true,
       "invalid_params: invalid type: string \"1\", expected u64"},
      {"session.unarchive", "{}", true, "session_id_required"},
      {"session.reorder", R"({"cwd":"/p"})", true, ""},
      {"session.remove", "{}", true, ""},
  };
  for (const auto& c : cases) {
    const auto params = json::parse(c.params);
    ASSERT_TRUE(params) << c.params;
    const StoredParamsCheck check = read_stored_params(c.method, *params);
    EXPECT_EQ(check.checked, c.checked) << c.method;
    EXPECT_EQ(refusal_of(check), c.refusal) << c.method << " " << c.params;
  }
}

// The two consent methods share one record; both refuse the same way.
TEST(StoredParams, ConsentMethodsShareTheirRecord) {
  const auto params = json::parse("{}");
  const auto enable = read_stored_params("integration.enable", *params);
  const auto consent = read_stored_params("integration.consent", *params);
  ASSERT_TRUE(enable.checked && consent.checked);
  ASSERT_TRUE(enable.error && consent.error);
  EXPECT_EQ(enable.error->text(), consent.error->text());
}

TEST(StoredParams, EveryListedMethodIsChecked) {
  const std::vector<std::string> methods = {
      "session.read",         "session.open",          "session.stop",
      "attention.ack",        "session.rename",        "session.remove",
      "worktree.adopt",       "handoff.commit",        "session.archive",
      "session.reorder",      "session.dismiss",       "session.restore",
      "session.restart",      "worktree.create",       "worktree.remove",
      "launcher.upsert",      "launcher.remove",       "handoff.prepare",
      "session.organize",     "workspace.upsert",      "workspace.remove",
      "session.unarchive",    "workspace.reorder",     "launcher.cli_path",
      "integration.enable",   "launcher.visibility",   "integration.consent",
      "integration.diagnose", "session.archive.ended", "launcher.windows_proxy"};
  const auto not_an_object = json::parse("5");
  for (const auto& m : methods) {
    const auto check = read_stored_params(m, *not_an_object);
    EXPECT_TRUE(check.checked) << m;
    EXPECT_TRUE(check.error) << m;
  }
}

}  // namespace
}  // namespace tarv::protocol
