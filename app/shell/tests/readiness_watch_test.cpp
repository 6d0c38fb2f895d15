// When the window reloads its launchers for a readiness record: only when
// the installed agents differ from those of the record before; the first
// record only sets them.
#include "shell/readiness_watch.hpp"

#include <gtest/gtest.h>

namespace tarv::readiness {
namespace {

TEST(ReadinessWatch, OnlyAChangeOfTheInstalledAgentsCounts) {
  struct Case {
    std::vector<std::string> names;
    bool changed;
    const char* what;
  };
  const Case cases[] = {
      {{"claude"}, false, "the first record only sets them"},
      {{"claude"}, false, "the same agents"},
      {{"claude", "codex"}, true, "one more agent"},
      {{"codex", "claude"}, true, "the same agents in another order"},
      {{}, true, "none left"},
      {{}, false, "still none"},
  };
  ReadinessWatch watch;
  for (const auto& c : cases) EXPECT_EQ(watch.agents_changed(c.names), c.changed) << c.what;
}

}  // namespace
}  // namespace tarv::readiness
