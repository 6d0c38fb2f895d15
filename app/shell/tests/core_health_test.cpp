// How the window reads the service's report on itself: the warning
// sentences, and when it switches, warns or stays quiet.
#include "shell/core_health.hpp"

#include <gtest/gtest.h>

namespace tarv::app::health {
namespace {

// Sets the fields that feed the warning and the switch; the list of set-aside files stays empty
// until a test adds to it.
protocol::CoreStatusResult status(std::string health, std::uint64_t live = 0,
                                  std::uint64_t stale_holders = 0) {
  protocol::CoreStatusResult s;
  s.image_health = std::move(health);
  s.live_sessions = live;
  s.stale_holders = stale_holders;
  return s;
}

const std::string stale_text =
    "检测到应用已更新，后台服务仍在运行旧版本副本；请点击「重启后台服务」切换。";

// The health word is judged before the count of stale holders: "stale" with 3 holders gives the
// sentence about the updated application, while "intact" with 2 holders gives the one about
// sessions.
TEST(CoreHealth, WarningsFirstMatchWins) {
  EXPECT_EQ(warning(status("stale", 0, 3)), stale_text);
  EXPECT_EQ(
      warning(status("severed")),
      "检测到应用安装包已被覆盖或移动，当前后台服务权限可能已失效；请点击「重启后台服务」恢复。");
  EXPECT_EQ(
      warning(status("intact", 2, 2)),
      "有 2 个运行中会话的旧运行副本已失效，可能遇到目录权限受限；请点击「重启后台服务」并选「重启"
      "并停止会话」恢复。");
  EXPECT_EQ(warning(status("intact")), std::nullopt);
  EXPECT_EQ(warning(status("unknown")), std::nullopt);
  EXPECT_EQ(warning(status("Stale")), std::nullopt);  // exact words only
}

// The current generation is fixed at 4, so a warned generation of 4 means this one has had its
// warning and 3 means an older one had it. By default nothing was warned, no restart runs and the
// status line is free.
Inputs inputs(bool allow_switch, std::optional<std::uint64_t> warned = std::nullopt,
              bool busy = false, bool success = true) {
  Inputs in;
  in.allow_switch = allow_switch;
  in.warned_generation = warned;
  in.generation = 4;
  in.service_busy = busy;
  in.status_reads_as_success = success;
  return in;
}

// Switching is allowed and nothing was warned, so the equal generations (4 and 4) are what holds
// back a second switch.
Inputs switched_here() {
  Inputs in = inputs(true);
  in.switched_generation = 4;
  return in;
}

// A switch takes permission, no live session, no restart under way and no earlier switch in this
// generation. With one of these missing, a stale service leads to a warning instead, provided the
// status line is free and this generation has had none.
TEST(CoreHealth, SwitchWarnOrNothing) {
  struct Case {
    const char* name;
    protocol::CoreStatusResult s;
    Inputs in;
    bool switches;
    bool shows;
    bool marks;
  };
  const Inputs allowed = inputs(true);
  const Inputs manual = inputs(false);
  const Case cases[] = {
      {"stale, nothing running, allowed: switch", status("stale"), allowed, true, false, true},
      {"severed, nothing running, allowed: switch", status("severed"), allowed, true, false, true},
      {"stale with a running session: warn", status("stale", 1), allowed, false, true, true},
      {"stale without permission: warn", status("stale"), manual, false, true, true},
      {"stale while a restart runs: warn", status("stale"), inputs(true, std::nullopt, true), false,
       true, true},
      {"already warned this generation: nothing", status("stale", 1), inputs(true, 4), false, false,
       false},
      {"warned on an older generation: warn again", status("stale", 1), inputs(true, 3), false,
       true, true},
      {"progress on screen: dropped but counted", status("stale", 1),
       inputs(false, std::nullopt, false, false), false, false, true},
      {"healthy: nothing, still unwarned", status("intact"), allowed, false, false, false},
      {"the connection a switch made: warn, never switch again", status("stale"), switched_here(),
       false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = decide(c.s, c.in);
    EXPECT_EQ(d.switch_service, c.switches);
    EXPECT_EQ(d.show.has_value(), c.shows);
    EXPECT_EQ(d.mark_warned, c.marks);
  }
}

// Set-aside files do not wait for a free status line as the warning does, but they share its
// once-per-generation mark: handing them on sets mark_warned, and a generation already warned gets
// neither.
TEST(CoreHealth, SetAsideFilesAreHandedOnEvenWhenTheLineIsBusy) {
  auto s = status("intact");
  s.set_aside_files.push_back({"preferences.json", "invalid_preferences: x", "p.damaged"});
  struct Case {
    const char* name;
    protocol::CoreStatusResult s;
    Inputs in;
    bool hands_on;
    bool shows;
  };
  // Copied after the file was added, so this report carries both the file and a reason to warn.
  auto stale = s;
  stale.image_health = "stale";
  stale.live_sessions = 1;
  const Case cases[] = {
      {"a free line", s, inputs(false), true, false},
      {"progress on screen", s, inputs(false, std::nullopt, false, false), true, false},
      {"beside a warning about the service", stale, inputs(false), true, true},
      {"already warned this generation", s, inputs(false, 4), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = decide(c.s, c.in);
    EXPECT_EQ(!d.set_aside.empty(), c.hands_on);
    EXPECT_EQ(d.show.has_value(), c.shows);
    if (c.hands_on) {
      EXPECT_TRUE(d.mark_warned);
      // A wrong size ends the test here, before element 0 of an empty list is read.
      ASSERT_EQ(d.set_aside.size(), 1u);
      EXPECT_EQ(d.set_aside[0].file, "preferences.json");
      EXPECT_EQ(d.set_aside[0].kept_as, "p.damaged");
    }
  }
}

}  // namespace
}  // namespace tarv::app::health
