// The array form of the result and notification records the desktop reads
// from the service (files, changes, launchers, integrations, agent checks,
// settings, phone link, presence, navigation and notices). For each record:
// the shortest array that reads, one element fewer, the full array, and one
// element more.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "outcome.hpp"
#include "tarv/json/json.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/change_list.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/notice.hpp"
#include "tarv/protocol/open_external.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/presence.hpp"
#include "tarv/protocol/settings.hpp"

namespace tarv::protocol {
namespace {

using testing::outcome;

using testing::desktop;
using testing::from_bytes;
using testing::Reader;

// One record's positional shape: the full array (in field order) and the
// shortest element count that still reads.
struct Shape {
  std::string record;
  Reader reader;
  std::string full;
  std::size_t shortest;
};

std::string first_elements(const std::string& full, std::size_t count) {
  auto value = json::parse(full);
  EXPECT_TRUE(value.has_value()) << full;
  if (!value) return "";
  json::Array kept(value->as_array().begin(),
                   value->as_array().begin() + static_cast<std::ptrdiff_t>(count));
  return json::to_text(json::Value(std::move(kept)));
}

std::string with_extra(const std::string& full) {
  auto value = json::parse(full);
  EXPECT_TRUE(value.has_value()) << full;
  if (!value) return "";
  json::Array more = value->as_array();
  more.emplace_back(1);
  return json::to_text(json::Value(std::move(more)));
}

std::string elements(std::size_t n) { return n == 1 ? " element" : " elements"; }

void check_shapes(const std::vector<Shape>& shapes) {
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.record);
    const std::size_t n = json::parse(s.full)->as_array().size();
    EXPECT_EQ(s.reader(s.full), "ok") << s.full;
    const std::string shortest = first_elements(s.full, s.shortest);
    EXPECT_EQ(s.reader(shortest), "ok") << shortest;
    if (s.shortest > 0) {
      const std::string fewer = first_elements(s.full, s.shortest - 1);
      EXPECT_EQ(s.reader(fewer), "invalid length " + std::to_string(s.shortest - 1) +
                                     ", expected struct " + s.record + " with " +
                                     std::to_string(n) + elements(n))
          << fewer;
    }
    EXPECT_EQ(s.reader(with_extra(s.full)),
              "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");
  }
}

const std::string target = R"(["H","S","L",3])";
const std::string launcher =
    R"(["claude","Claude","claude",["-x"],"p","r1",true,true,["--resume"],null,true,true,true,"<svg/>","/bin/c",true])";

TEST(DesktopPositionalForms, FileRecords) {
  check_shapes({
      {"FileList", desktop<FileList>, R"(["/w",[["a","a",false,1,2]],false,"r"])", 4},
      {"FileEntry", desktop<FileEntry>, R"(["a","d/a",false,1,18446744073709551615])", 5},
      {"FileDocument", desktop<FileDocument>, R"(["/w/a","/w","a","x","v",false,false,1])", 8},
      {"FindResult", desktop<FindResult>, R"(["/w",[["ab",[0,1]]],false])", 3},
      {"FoundFile", desktop<FoundFile>, R"(["ab",[0,1]])", 2},
      {"GrepResult", desktop<GrepResult>, R"(["/w",[["a",1,"x",0,1]],false,true,9])", 5},
      {"TextHit", desktop<TextHit>, R"(["a",1,"x",0,1])", 5},
      {"Opened", desktop<Opened>, "[true]", 1},
      {"Watching", desktop<Watching>, "[false]", 1},
  });
}

TEST(DesktopPositionalForms, ChangeRecords) {
  check_shapes({
      {"ChangeList", desktop<ChangeList>,
       R"(["ready","main",false,[["a",null,"added"]],1,2,false])", 7},
      {"ChangedFile", desktop<ChangedFile>, R"(["b","a","renamed",1,2,true])", 3},
      {"FileDiff", desktop<FileDiff>, R"(["a",false,[["hunk",null,null,"@@"]],false])", 4},
  });
}

TEST(DesktopPositionalForms, CatalogueRecords) {
  const std::string integration =
      R"(["p","P","hooks","r",true,true,true,true,true,false,true,["l"],true,"r","hook",null,null,"explicit_consent_required"])";
  const std::string check =
      R"(["p","P",true,"/bin/p","1.0",null,"signed_in",null,"i","l","h","s","v","/c","pp","ok"])";
  check_shapes({
      {"LauncherDefinition", desktop<LauncherDefinition>, launcher, 12},
      {"LauncherChanged", desktop<LauncherChanged>, "[" + launcher + ",false]", 2},
      {"LauncherListResult", desktop<LauncherListResult>, "[[]]", 1},
      {"IntegrationConsent", desktop<IntegrationConsent>, R"(["p","r",true])", 3},
      {"ConsentChanged", desktop<ConsentChanged>, R"(["p","r",true,false,"new_launches"])", 5},
      {"Integration", desktop<Integration>, integration, 18},
      {"IntegrationListResult", desktop<IntegrationListResult>, "[[" + integration + "]]", 1},
      {"Diagnosis", desktop<Diagnosis>,
       R"(["p","r",true,null,true,true,false,false,"hooks_missing",["w"],"/c",true,"user",["do"]])",
       9},
      {"AgentStatus", desktop<AgentStatus>, check, 11},
      {"AgentCheckResult", desktop<AgentCheckResult>,
       "[[" + check + R"(],["login_shell","/bin/zsh",null]])", 1},
      {"SearchEnvironment", desktop<SearchEnvironment>, R"(["login_shell","/bin/zsh","r"])", 1},
  });
}

TEST(DesktopPositionalForms, SettingsRecords) {
  check_shapes({
      {"ExternalEditor", desktop<ExternalEditor>, R"(["code",["-w"]])", 1},
      {"SettingsResult", desktop<SettingsResult>, "[[],7]", 2},
  });
  // Every element of the settings array may be left out, so it has no
  // element-count expectation; more than its fields still fails.
  const std::string full =
      R"([["code",[]],true,false,true,true,true,true,13.0,null,"system",1.35,400,1.0,256.0,380.0,220.0,"name",)"
      R"(true,true,"auto",true,true,true,true,false,true])";
  EXPECT_EQ(desktop<Settings>(full), "ok");
  EXPECT_EQ(desktop<Settings>(with_extra(full)),
            "invalid length 27, expected fewer elements in array");
  for (std::size_t n = 0; n <= 26; ++n)
    EXPECT_EQ(desktop<Settings>(first_elements(full, n)), "ok") << n;
}

TEST(DesktopPositionalForms, PhoneRecords) {
  check_shapes({
      {"RemoteDevice", desktop<RemoteDevice>, R"(["d","Phone",5,6,true,true,true,"prod","e"])", 3},
      {"RemoteOffer", desktop<RemoteOffer>, R"(["uri",5])", 2},
      {"RemoteAnswered", desktop<RemoteAnswered>, "[true]", 1},
      {"RemotePushTestResult", desktop<RemotePushTestResult>, R"(["sent","r"])", 1},
      {"RemotePairingRequest", desktop<RemotePairingRequest>, R"(["d","Phone"])", 2},
  });
}

TEST(DesktopPositionalForms, PresenceNavigationAndNoticeRecords) {
  check_shapes({
      {"Registered", desktop<Registered>, "[true]", 1},
      {"DesktopPresenceResult", desktop<DesktopPresenceResult>, "[true]", 1},
      {"Navigation", desktop<Navigation>, R"(["n",)" + target + "]", 2},
      {"NavigationTarget", desktop<NavigationTarget>, target, 4},
      {"NavigationAcknowledged", desktop<NavigationAcknowledged>, "[true]", 1},
      {"Notice", desktop<Notice>, R"(["k","d","attention","t","b",)" + target + "]", 6},
      {"NoticeKey", desktop<NoticeKey>, R"(["k"])", 1},
      {"ResyncScope", desktop<ResyncScope>, R"(["navigation"])", 1},
      {"LastFailure", desktop<LastFailure>, R"([["failed","E","attention","t",-5]])", 1},
      {"DeliveryFailure", desktop<DeliveryFailure>, R"(["failed","E","attention","t",-5])", 5},
      {"TestSent", desktop<TestSent>, R"([true,"id",false])", 3},
  });
}

// The integration's setup is a plain enumeration: a name, or an object
// whose one key is the name.
TEST(DesktopPositionalForms, IntegrationSetupReading) {
  auto with_setup = [](const std::string& setup) {
    return desktop<Integration>(
        R"(["p","P",)" + setup +
        R"(,"r",true,true,true,true,true,false,true,[],true,null,null,null,null,"x"])");
  };
  const std::vector<testing::Case> cases{
      {R"("hooks")", "ok"},
      {R"("launch_extension")", "ok"},
      {R"({"manual":null})", "ok"},
      {"null", "ok"},
      {R"({"manual":null,"hooks":null})", "invalid value: map, expected map with a single key"},
      {R"("auto")",
       "unknown variant `auto`, expected one of `hooks`, `launch_extension`, `manual`"},
      {"1", "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_setup(c.input), c.expected) << c.input;

  auto manual = json::parse(R"({"setup":{"manual":null}})");
  ASSERT_TRUE(manual.has_value());
  auto setup = json::from_value<IntegrationSetup>(*manual->find("setup"));
  ASSERT_TRUE(setup.has_value());
  EXPECT_EQ(*setup, IntegrationSetup::Manual);
  EXPECT_EQ(json::to_text(IntegrationSetup::LaunchExtension), R"("launch_extension")");
}

template <class T>
json::Result<T> read_positional(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return json::from_value<T>(*value);
}

TEST(DesktopPositionalForms, ValuesPastTheEnd) {
  auto settings = read_positional<Settings>("[]");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(*settings, Settings{});
  EXPECT_FALSE(settings->external_editor.has_value());
  EXPECT_FLOAT_EQ(settings->terminal_line_height, 1.35F);
  EXPECT_EQ(settings->terminal_font_weight, 400);

  auto editor_only = read_positional<Settings>(R"([["code"]])");
  ASSERT_TRUE(editor_only.has_value());
  Settings expected;
  expected.external_editor = ExternalEditor{"code", {}};
  EXPECT_EQ(*editor_only, expected);

  auto file = read_positional<ChangedFile>(R"(["a",null,"added"])");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file,
            (ChangedFile{"a", std::nullopt, ChangeKind::Added, std::nullopt, std::nullopt, false}));

  auto diagnosis = read_positional<Diagnosis>(
      R"(["p","r",false,null,false,false,false,false,"cli_unavailable"])");
  ASSERT_TRUE(diagnosis.has_value());
  EXPECT_TRUE(diagnosis->warnings.empty());
  EXPECT_FALSE(diagnosis->config_path || diagnosis->trusted || diagnosis->trust_source ||
               diagnosis->instructions);

  auto def = read_positional<LauncherDefinition>(first_elements(launcher, 12));
  ASSERT_TRUE(def.has_value());
  EXPECT_FALSE(def->handles_clipboard_images);
  EXPECT_FALSE(def->windows_local_proxy);
  EXPECT_FALSE(def->mark || def->cli_path);

  auto checks = read_positional<AgentCheckResult>("[[]]");
  ASSERT_TRUE(checks.has_value());
  EXPECT_TRUE(checks->checks.empty());
  EXPECT_FALSE(checks->environment.has_value());

  auto device = read_positional<RemoteDevice>(R"(["d","Phone",5])");
  ASSERT_TRUE(device.has_value());
  EXPECT_FALSE(device->last_seen_ms || device->push_env || device->push_error);
  EXPECT_FALSE(device->connected || device->can_input || device->push_registered);

  auto failure = read_positional<LastFailure>("[null]");
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->failure.has_value());
}

// Leaving out an element that may hold no value but is not at the end
// shifts the rest; the reader fails on the first element of a wrong type.
TEST(DesktopPositionalForms, ElementsAreMatchedByPositionOnly) {
  struct Row {
    Reader reader;
    std::string input;
    std::string expected;
  };
  const std::vector<Row> rows{
      {desktop<ChangedFile>, R"(["a","added"])",
       "invalid length 2, expected struct ChangedFile with 6 elements"},
      {desktop<ChangedFile>, R"(["a","added",1,2])",
       "invalid type: integer `1`, expected string or map"},
      {desktop<Diagnosis>, R"(["p","r",false,null,false,false,false,false])",
       "invalid length 8, expected struct Diagnosis with 14 elements"},
      {desktop<Diagnosis>, R"(["p","r",false,false,false,false,false,false,"x"])",
       "invalid type: boolean `false`, expected a string"},
      {desktop<Integration>, R"(["p","P"])",
       "invalid length 2, expected struct Integration with 18 elements"},
      // The records the service builds without a writer record, keyed.
      {desktop<ConsentChanged>,
       R"({"provider_id":"p","revision":"r","enabled":true,"verified":false})",
       "missing field `applies_to`"},
      {desktop<ConsentChanged>,
       R"({"provider_id":"p","revision":"r","enabled":true,"verified":false,"applies_to":"x","extra":1})",
       "ok"},
      // A parsed object has merged a repeated key already (the last wins);
      // only the two names of one field still collide there.
      {desktop<LauncherChanged>,
       R"({"launcher":)" + launcher + R"(,"removed":true,"removed":false})", "ok"},
      {from_bytes<LauncherChanged>,
       R"({"launcher":)" + launcher + R"(,"removed":true,"removed":false})",
       "duplicate field `removed` at line 1 column 148"},
      {desktop<LauncherDefinition>,
       R"({"id":"a","title":"A","command":"c","args":[],"lifecycle":false,"exact_resume":false,)"
       R"("resume_prefix":[],"visible":true,"built_in":false,"windows_local_proxy":true,"antigravity_local_proxy":false})",
       "duplicate field `windows_local_proxy`"},
      {desktop<LauncherChanged>, R"({"removed":true})", "missing field `launcher`"},
      {desktop<Diagnosis>,
       R"({"provider_id":"p","revision":"r","cli_installed":true,"executable":null,"enabled":true,)"
       R"("installed":true,"ready":true,"verified":true,"reason":"ok"})",
       "ok"},
      {desktop<Diagnosis>,
       R"({"provider_id":"p","revision":"r","cli_installed":true,"enabled":true,)"
       R"("installed":true,"ready":true,"verified":true,"reason":"ok","warnings":null})",
       "invalid type: null, expected a sequence"},
      {desktop<Settings>, R"([null,"yes"])", "invalid type: string \"yes\", expected a boolean"},
      {desktop<Settings>, R"([null,true,false,true,true,true,true,13,null,"system",1.35,65536])",
       "invalid value: integer `65536`, expected u16"},
      {desktop<Settings>, R"([null,true,false,true,true,true,true,13,null,"system",1.35,900])",
       "ok"},
      {desktop<RemoteDevice>, R"(["d","Phone",-5,null])", "ok"},
      {desktop<RemoteOffer>, R"(["uri",9223372036854775808])",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {desktop<Settings>, R"([null,true,false,true,true,true,true,"13"])",
       "invalid type: string \"13\", expected f32"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.reader(r.input), r.expected) << r.input;
}

// Write then read gives the same value, keyed and positional, for values
// that leave out every optional part in turn.
Diagnosis generated_diagnosis(std::mt19937& rng) {
  auto coin = [&] { return (rng() & 1U) != 0; };
  auto text = [&] { return std::string(rng() % 4, static_cast<char>('a' + rng() % 26)); };
  Diagnosis d;
  d.provider_id = text();
  d.revision = text();
  d.cli_installed = coin();
  if (coin()) d.executable = text();
  d.enabled = coin();
  d.installed = coin();
  d.ready = coin();
  d.verified = coin();
  d.reason = text();
  for (unsigned i = rng() % 3; i > 0; --i) d.warnings.push_back(text());
  if (coin()) d.config_path = text();
  if (coin()) d.trusted = coin();
  if (coin()) d.trust_source = text();
  if (coin()) d.instructions = std::vector<std::string>(rng() % 3, text());
  return d;
}

json::Value as_array(const Diagnosis& d) {
  auto opt = [](const auto& o) { return o ? json::Value(*o) : json::Value(); };
  json::Array warnings(d.warnings.begin(), d.warnings.end());
  json::Value instructions;
  if (d.instructions)
    instructions = json::Value(json::Array(d.instructions->begin(), d.instructions->end()));
  return json::Value(json::Array{d.provider_id, d.revision, d.cli_installed, opt(d.executable),
                                 d.enabled, d.installed, d.ready, d.verified, d.reason,
                                 json::Value(std::move(warnings)), opt(d.config_path),
                                 opt(d.trusted), opt(d.trust_source), instructions});
}

TEST(DesktopPositionalForms, DiagnosisRoundTrip) {
  std::mt19937 rng(20261216);
  for (int i = 0; i < 300; ++i) {
    const Diagnosis d = generated_diagnosis(rng);
    auto keyed = json::from_value<Diagnosis>(json::to_value(d));
    ASSERT_TRUE(keyed.has_value()) << json::to_text(d);
    EXPECT_EQ(*keyed, d) << json::to_text(d);
    auto from_text = json::from_bytes<Diagnosis>(json::to_text(d));
    ASSERT_TRUE(from_text.has_value()) << json::to_text(d);
    EXPECT_EQ(*from_text, d);
    auto positional = json::from_value<Diagnosis>(as_array(d));
    ASSERT_TRUE(positional.has_value()) << json::to_text(as_array(d));
    EXPECT_EQ(*positional, d);
  }
}

}  // namespace
}  // namespace tarv::protocol
