/*
 * Runs on_activation over a table of window situations and compares the three refresh flags it
 * returns with the expected ones. The cases vary the page shown, the connection and the service's
 * last report, so together they pin down which condition wins when several hold.
 */
#include "shell/activation_refresh.hpp"

#include <gtest/gtest.h>

namespace tarv::app::activation {
namespace {

// The defaulted second argument lets a case combine an intact image with stale holders, to show
// that either one alone asks for a health check.
protocol::CoreStatusResult report(std::string image_health, std::uint64_t stale_holders = 0) {
  protocol::CoreStatusResult r;
  r.image_health = std::move(image_health);
  r.stale_holders = stale_holders;
  return r;
}

TEST(Activation, RefreshesOnlyWhatThePageAndTheLastReportAskFor) {
  // An optional without a value, passed by address like the others: this stands for no report yet,
  // not for a null pointer. The Inputs keep these addresses, so the reports must outlive the
  // table.
  const std::optional<protocol::CoreStatusResult> none;
  const std::optional intact = report("intact");
  const std::optional stale = report("stale");
  const std::optional severed = report("severed");
  const std::optional holders = report("intact", 2);
  struct Case {
    const char* name;
    Inputs in;
    Refresh want;
  };
  // Expected flags are in the order settings, readiness, service_health. Inputs not named in a row
  // keep their defaults, which is how the "not connected" row leaves ready unset. The settings row
  // uses a stale report on purpose: the settings refresh replaces the health check there, while a
  // missing settings view falls back to the readiness check.
  const Case cases[] = {
      {"empty workspace, healthy service",
       {.ready = true, .core_status = &intact},
       {false, true, false}},
      {"empty workspace, no report yet",
       {.ready = true, .core_status = &none},
       {false, true, false}},
      {"a session selected",
       {.session_selected = true, .ready = true, .core_status = &intact},
       {false, false, false}},
      {"settings shown",
       {.settings_shown = true, .settings_view = true, .ready = true, .core_status = &stale},
       {true, false, false}},
      {"settings shown without its view",
       {.settings_shown = true, .ready = true, .core_status = &intact},
       {false, true, false}},
      {"archived page shown",
       {.archive_shown = true, .ready = true, .core_status = &intact},
       {false, false, false}},
      {"not connected",
       {.core_status = &stale, .status_asks_for_access = true},
       {false, false, false}},
      {"an outdated service",
       {.session_selected = true, .ready = true, .core_status = &stale},
       {false, false, true}},
      {"a moved service",
       {.session_selected = true, .ready = true, .core_status = &severed},
       {false, false, true}},
      {"holders of an older build",
       {.session_selected = true, .ready = true, .core_status = &holders},
       {false, false, true}},
      {"folder access asked",
       {.session_selected = true,
        .ready = true,
        .core_status = &intact,
        .status_asks_for_access = true},
       {false, false, true}},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure, which would otherwise show just the flag that differed.
    SCOPED_TRACE(c.name);
    const auto got = on_activation(c.in);
    EXPECT_EQ(got.settings, c.want.settings);
    EXPECT_EQ(got.readiness, c.want.readiness);
    EXPECT_EQ(got.service_health, c.want.service_health);
  }
}

}  // namespace
}  // namespace tarv::app::activation
