// Reading tables for the launcher records: the stored document read from
// bytes, the desktop's readers of snapshots and statuses, and the service's
// parameter readers with their refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outcome.hpp"
#include "tarv/protocol/launcher.hpp"

namespace tarv::protocol {
namespace {

using testing::Case;
using testing::outcome;
using testing::refusal;
using testing::Via;

// The keys every definition needs, in an order that is not the table's.
constexpr std::string_view kRequired =
    R"("built_in":false,"visible":true,"resume_prefix":[],"exact_resume":false,"lifecycle":false,)"
    R"("args":[],"command":"a","title":"A","id":"a")";

std::string object(std::string_view extra) {
  std::string out = "{" + std::string(kRequired);
  if (!extra.empty()) out += "," + std::string(extra);
  return out + "}";
}

constexpr std::string_view kTwelveFields =
    R"(["a","A","a",[],null,null,false,false,[],null,true,false])";

TEST(LauncherDefinition, StoredDocumentReadFromBytes) {
  const std::vector<Case> cases = {
      {object(""), "ok"},
      {object(R"("antigravity_local_proxy":true)"), "ok"},
      {object(R"("unknown":{"x":[1]})"), "ok"},
      {std::string(kTwelveFields), "ok"},
      {R"(["a","A","a",[],null,null,false,false,[],null,true,false,true,"m","/p",true])", "ok"},
      {R"(["a","A","a",[],null,null,false,false,[],null,true])",
       "invalid length 11, expected struct LauncherDefinition with 16 elements at line 1 column "
       "51"},
      {R"({"id":"a","title":"A","command":"a","args":[],"exact_resume":false,"resume_prefix":[],)"
       R"("visible":true,"built_in":false})",
       "missing field `lifecycle` at line 1 column 118"},
      {R"({"id":"a","command":"a","args":[]})", "missing field `title` at line 1 column 34"},
      {object(R"("lifecycle":"on")"), "duplicate field `lifecycle` at line 1 column 148"},
      {R"({"lifecycle":"on"})",
       "invalid type: string \"on\", expected a boolean at line 1 column 17"},
      {object(R"("windows_local_proxy":true,"antigravity_local_proxy":true)"),
       "duplicate field `windows_local_proxy` at line 1 column 189"},
      {object(R"("mark":null,"mark":null)"), "duplicate field `mark` at line 1 column 155"},
      {R"("a")",
       "invalid type: string \"a\", expected struct LauncherDefinition at line 1 column 3"},
      {object("") + " x", "trailing characters at line 1 column 138"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome<LauncherDefinition>(c.input, Via::Bytes), c.expected) << c.input;
}

TEST(LauncherDefinition, ShortArrayTakesTheTrailingDefaults) {
  auto d = json::from_bytes<LauncherDefinition>(kTwelveFields);
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_FALSE(d->handles_clipboard_images);
  EXPECT_FALSE(d->windows_local_proxy);
  EXPECT_EQ(d->mark, std::nullopt);
  EXPECT_EQ(d->cli_path, std::nullopt);
}

TEST(LauncherDefinition, SecondNameIsReadAndNeverWritten) {
  auto d = json::from_bytes<LauncherDefinition>(object(R"("antigravity_local_proxy":true)"));
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_TRUE(d->windows_local_proxy);
  const std::string text = json::to_text(*d);
  EXPECT_TRUE(text.ends_with(R"("mark":null,"windows_local_proxy":true})")) << text;
  EXPECT_EQ(text.find("antigravity"), std::string::npos);
}

TEST(LauncherDefinition, KeyCountFollowsTheOmitRules) {
  LauncherDefinition d;
  EXPECT_EQ(json::to_value(d).as_object().size(), 14U);
  d.cli_path = "/opt/agent";
  d.windows_local_proxy = true;
  const json::Value v = json::to_value(d);
  EXPECT_EQ(v.as_object().size(), 16U);
  EXPECT_TRUE(json::to_text(d).ends_with(
      R"("mark":null,"cli_path":"/opt/agent","windows_local_proxy":true})"));
}

// The desktop reads a status from the parsed "launcher.list" result: its own
// two keys, the rest handed to the embedded definition.
TEST(LauncherStatus, DesktopReading) {
  const std::vector<Case> cases = {
      {R"({"installed":true,"id":"a","title":"A","command":"a","args":[],"lifecycle":false,)"
       R"("exact_resume":false,"resume_prefix":[],"visible":true,"built_in":false})",
       "ok"},
      {object(R"("installed":false,"executable":null)"), "ok"},
      {object(R"("installed":true,"executable":"/bin/a","antigravity_local_proxy":true)"), "ok"},
      {object(R"("installed":true,"windows_local_proxy":true,"antigravity_local_proxy":true)"),
       "duplicate field `windows_local_proxy`"},
      // `installed` is looked for before any key of the definition.
      {R"({"id":"a"})", "missing field `installed`"},
      {object(R"("installed":"yes")"), "invalid type: string \"yes\", expected a boolean"},
      {object(R"("installed":true,"executable":3)"),
       "invalid type: integer `3`, expected a string"},
      {R"(["a"])", "invalid type: sequence, expected struct LauncherStatus"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<LauncherStatus>(c.input), c.expected) << c.input;
}

TEST(LauncherStatus, MinimalStatusTakesTheDefaults) {
  auto s = json::from_value<LauncherStatus>(*json::parse(object(R"("installed":true)")));
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_TRUE(s->installed);
  EXPECT_EQ(s->executable, std::nullopt);
  EXPECT_FALSE(s->launcher.handles_clipboard_images);
  EXPECT_FALSE(s->launcher.windows_local_proxy);
  EXPECT_EQ(s->launcher.provider_id, std::nullopt);
  EXPECT_EQ(s->launcher.picker_args, std::nullopt);
}

TEST(LauncherStatus, WrittenWithTheDefinitionFirst) {
  LauncherStatus s;
  s.launcher.id = "a";
  const std::string text = json::to_text(json::to_value(s));
  EXPECT_TRUE(text.starts_with(R"({"id":"a",)")) << text;
  EXPECT_TRUE(text.ends_with(R"("mark":null,"installed":false,"executable":null})")) << text;
}

TEST(LauncherParams, Refusals) {
  struct Row {
    std::string_view record;
    std::string_view params;
    std::string_view expected;
  };
  const std::vector<Row> rows = {
      {"upsert", R"({"launcher_id":"x","executable":"/bin/zsh"})", "ok"},
      {"upsert", R"({"id":"x","launcher_id":"y","command":"c"})",
       "invalid_params: duplicate field `id`"},
      {"upsert", R"({"id":"x","command":"c","executable":"d"})",
       "invalid_params: duplicate field `command`"},
      {"upsert", R"({"command":"c"})", "id_required"},
      {"upsert", R"({"id":"x"})", "command_required"},
      {"upsert", R"({"id":"x","command":"c","args":null})",
       "invalid_params: invalid type: null, expected a sequence"},
      {"upsert", R"({"id":"x","command":"c","caller_id":"w","request_id":"r"})", "ok"},
      {"upsert", R"(["x"])",
       "invalid_params: invalid length 2, expected struct LauncherUpsertParams with 5 elements"},
      {"upsert", "[]",
       "invalid_params: invalid length 0, expected struct LauncherUpsertParams with 5 elements"},
      {"upsert", R"(["x",null,"c"])", "ok"},
      {"ref", R"({"launcher_id":"x"})", "ok"},
      {"ref", R"("x")", "invalid_params: invalid type: string \"x\", expected struct LauncherRef"},
      {"ref", "{}", "id_required"},
      {"shown", R"({"id":"x"})", "visible_required"},
      {"shown", R"({"launcher_id":"x","visible":false})", "ok"},
      {"shown", R"({"id":"x","visible":null})",
       "invalid_params: invalid type: null, expected a boolean"},
      {"proxy", R"({"launcher_id":"x","enabled":true})", "ok"},
      {"proxy", R"({"id":"x"})", "enabled_required"},
      {"proxy", R"(["x"])",
       "invalid_params: invalid length 1, expected struct WindowsProxyParams with 2 elements"},
      {"cli", R"({"id":"x"})", "ok"},
      {"cli", R"({"launcher_id":"x","cli_path":"/a"})", "ok"},
      {"cli", R"({"id":"x","launcher_id":"x"})", "invalid_params: duplicate field `id`"},
      {"cli", R"(["x"])",
       "invalid_params: invalid length 1, expected struct CliPathParams with 2 elements"},
      {"cli", R"(["x",null])", "ok"},
  };
  for (const auto& r : rows) {
    std::string got;
    if (r.record == "upsert")
      got = refusal<LauncherUpsertParams>(r.params);
    else if (r.record == "ref")
      got = refusal<LauncherRef>(r.params);
    else if (r.record == "shown")
      got = refusal<LauncherShown>(r.params);
    else if (r.record == "proxy")
      got = refusal<WindowsProxyParams>(r.params);
    else
      got = refusal<CliPathParams>(r.params);
    EXPECT_EQ(got, r.expected) << r.record << " " << r.params;
  }
}

// Parameters are kept as a parsed value, which holds the last of a repeated
// key; only both names of one field together are a duplicate there.
TEST(LauncherParams, RepeatedKeyInParsedParamsKeepsTheLast) {
  auto p = json::from_value<LauncherShown>(*json::parse(R"({"id":"a","visible":true,"id":"b"})"));
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, (LauncherShown{"b", true}));
}

TEST(LauncherParams, SecondNamesFillTheFirst) {
  auto p = json::from_value<LauncherUpsertParams>(
      *json::parse(R"({"launcher_id":"x","executable":"/bin/zsh"})"));
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, (LauncherUpsertParams{"x", std::nullopt, "/bin/zsh", {}, std::nullopt}));
  EXPECT_EQ(json::to_text(*p), R"({"id":"x","command":"/bin/zsh","args":[]})");
}

}  // namespace
}  // namespace tarv::protocol
