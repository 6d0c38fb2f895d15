// The terminal warnings a session's model logs: named by the session,
// bounded however many refused sequences its program sends, and kept by a
// model that was rebuilt.

#include "tarv/terminal/session_log.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarv/terminal/terminal.hpp"

namespace tarv::terminal {
namespace {

// The sink lambda holds its own shared_ptr to the vector, so the lines it appends show up in
// `lines` here. `lines` is declared first and so is built first.
struct LoggedModel {
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  // EXPECT is used because the bare return inside ASSERT does not compile in a lambda that returns
  // a value.
  Terminal model = [] {
    auto t = Terminal::new_with_facts(40, 10, default_display_facts());
    EXPECT_TRUE(t);
    return std::move(*t);
  }();

  explicit LoggedModel(std::size_t limit) {
    model.log_to(std::make_shared<SessionLog>(
        "terminal of l-1", [lines = lines](std::string_view line) { lines->emplace_back(line); },
        limit));
  }
  void send(std::string_view payload) {
    ASSERT_TRUE(model.write("\x1b]7501;" + std::string(payload) + "\x1b\\"));
  }
};

TEST(SessionLog, NamesTheSessionAndStopsAtItsBound) {
  LoggedModel m(2);
  m.send("state=working");
  m.send("state=Working");
  // "state=idle:x=" is 13 bytes, so with 4100 more the payload has the 4113 bytes named in the
  // expected line; "7501;" is not counted.
  m.send("state=idle:x=" + std::string(4100, 'a'));
  m.send("state=nope");
  // Two warnings use up the bound of 2, the third is replaced by the closing notice, and this
  // fourth one adds nothing.
  m.send("state=nope");
  const std::vector<std::string> expected = {
      "terminal of l-1: osc_program_status: invalid OSC 7501 report err=error.InvalidState",
      "terminal of l-1: osc_program_status: OSC 7501 sequence too long len=4113",
      "terminal of l-1: further terminal warnings are not logged",
  };
  EXPECT_EQ(*m.lines, expected);
}

TEST(SessionLog, AModelRebuiltFromItsBaselineLogsToTheSameSession) {
  LoggedModel m(16);
  m.send("state=idle:id=a//b");
  // One warning before the rebuild and one after it must both arrive, so the new engine has to be
  // given the same log.
  ASSERT_TRUE(m.model.compact());
  m.send("state=idle:id=");
  const std::vector<std::string> expected = {
      "terminal of l-1: osc_program_status: invalid OSC 7501 report err=error.InvalidId",
      "terminal of l-1: osc_program_status: invalid OSC 7501 report err=error.InvalidId",
  };
  EXPECT_EQ(*m.lines, expected);
}

TEST(SessionLog, AModelWithoutALogDropsTheWarnings) {
  auto t = Terminal::new_with_facts(40, 10, default_display_facts());
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->write("\x1b]7501;state=Working\x07ok"));
}

}  // namespace
}  // namespace tarv::terminal
