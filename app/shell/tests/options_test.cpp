/*
 * Parses command lines against a made-up environment, so no result depends on the machine running
 * the tests. A parse ends in one of three ways: options to start with, an error to render, or a
 * stop with text to print. Arguments are read from left to right and the first one that decides
 * the outcome wins. Folders not given on the command line are filled in from the environment, and
 * relative ones are joined to its current folder.
 */
#include "shell/options.hpp"

#include <gtest/gtest.h>

namespace tarv::options {
namespace {

// No value for cur stands for a current folder that cannot be determined; remembered is the folder
// the saved view file would report.
Environment env_at(std::optional<std::filesystem::path> cur,
                   std::optional<std::string> remembered = std::nullopt) {
  Environment env;
  env.current_dir = std::move(cur);
  env.home = "/home/u";
  env.temp_dir = "/tmp";
  env.default_data_dir = "/home/u/.local/share/TARV-Velm";
  env.default_shell = "/bin/zsh";
  // The remembered folder is captured by copy, since the function object is called after env_at
  // has returned. The path it is asked for makes no difference.
  env.view_file = [remembered](const std::filesystem::path&) {
    ViewFile file;
    file.state.cwd = remembered;
    return file;
  };
  return env;
}

Parsed run(std::vector<std::string> args, const Environment& env) { return parse(args, env); }

TEST(Options, NoArgumentsOpenTheWorkspaceWithoutASession) {
  auto p = run({}, env_at("/work/proj"));
  auto& o = std::get<Options>(p);
  EXPECT_FALSE(o.launch_requested);
  EXPECT_TRUE(o.args.empty());
  EXPECT_EQ(o.command, "/bin/zsh");
  EXPECT_EQ(o.cwd, "/work/proj");
  EXPECT_EQ(o.data_dir, "/home/u/.local/share/TARV-Velm");
}

// The order is remembered folder, current folder, home, temporary folder. A current folder of "/"
// is passed over in favour of home, and with neither a current folder nor a home the result is
// "/tmp".
TEST(Options, FolderFallsBackFromRememberedToCurrentToHome) {
  EXPECT_EQ(std::get<Options>(run({}, env_at("/work", "/remembered"))).cwd, "/remembered");
  EXPECT_EQ(std::get<Options>(run({}, env_at("/"))).cwd, "/home/u");
  auto no_home = env_at(std::nullopt);
  no_home.home.reset();
  EXPECT_EQ(std::get<Options>(run({}, no_home)).cwd, "/tmp");
  EXPECT_EQ(std::get<Options>(run({"--cwd", "rel"}, env_at("/work"))).cwd, "/work/rel");
}

// Short options are not bundled ("-hV") and values are not split off at "=" ("--cwd=x"). Order
// matters too: "x" before "-h" is an error, while "-h" before "bogus" prints the help without
// looking further.
TEST(Options, ErrorsAndStops) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: not an error
  } cases[] = {
      {{"--cwd"}, "--cwd needs a path"},
      {{"--data-dir"}, "--data-dir needs a path"},
      {{"--command"}, "--command needs an executable"},
      {{"--navigate"}, "--navigate needs target JSON"},
      {{"--cwd=x"}, "unknown argument \"--cwd=x\"\n" + std::string(usage_text())},
      {{"-hV"}, "unknown argument \"-hV\"\n" + std::string(usage_text())},
      {{"x", "-h"}, "unknown argument \"x\"\n" + std::string(usage_text())},
  };
  for (const auto& c : cases) {
    auto p = run(c.args, env_at("/w"));
    ASSERT_TRUE(std::holds_alternative<Error>(p)) << c.args[0];
    EXPECT_EQ(std::get<Error>(p).render(), c.error);
  }
  auto help = run({"-h", "bogus"}, env_at("/w"));
  EXPECT_EQ(std::get<Stop>(help).output, usage_text());
  EXPECT_TRUE(std::get<Stop>(run({"-V"}, env_at("/w"))).output.starts_with("TARV-vezu "));
}

TEST(Options, UsageHasSevenLines) {
  auto u = std::string(usage_text());
  EXPECT_EQ(std::count(u.begin(), u.end(), '\n'), 7);
  EXPECT_TRUE(u.starts_with("TARV-vezu native CLI workspace\n\nUsage: tarv"));
}

// An option takes the next argument as its value whatever it looks like, so "--help" becomes the
// folder "/w/--help". After "--" even "--cwd" is a plain argument, and such arguments alone do not
// request a launch. Of a repeated option the last value stands.
TEST(Options, ValuesAfterOptionsAndDoubleDash) {
  auto o = std::get<Options>(run({"--cwd", "--help", "--command", "/bin/bash"}, env_at("/w")));
  EXPECT_EQ(o.cwd, "/w/--help");
  EXPECT_EQ(o.command, "/bin/bash");
  EXPECT_TRUE(o.launch_requested);
  auto rest = std::get<Options>(run({"--", "--cwd", "x"}, env_at("/w")));
  EXPECT_FALSE(rest.launch_requested);
  EXPECT_EQ(rest.args, (std::vector<std::string>{"--cwd", "x"}));
  auto again = std::get<Options>(run({"--cwd", "/a", "--cwd", "/b"}, env_at("/w")));
  EXPECT_EQ(again.cwd, "/b");
}

// With "/w" as the current folder "d" becomes "/w/d"; with none there is nothing to join it to,
// and parsing fails without falling back to home.
TEST(Options, RelativeDataDirNeedsTheCurrentDirectory) {
  EXPECT_EQ(std::get<Options>(run({"--data-dir", "d"}, env_at("/w"))).data_dir, "/w/d");
  EXPECT_TRUE(std::holds_alternative<Error>(run({"--data-dir", "d"}, env_at(std::nullopt))));
}

// The array form goes by position, the object form by key in any order, with unknown keys such as
// "x" ignored. Refused are a negative or fractional turn, a missing or repeated key, and text
// after the value.
TEST(Options, NavigationTargetForms) {
  auto array = parse_navigation(R"(["h","s","l",3])");
  auto object = parse_navigation(
      R"( {"turn_sequence":3,"launch_id":"l","x":1,"session_id":"s","host_id":"h"} )");
  ASSERT_TRUE(array && object);
  EXPECT_EQ(*array, *object);
  for (std::string bad :
       {R"(["h","s","l",-1])", R"(["h","s","l",1.5])",
        R"({"host_id":"h","session_id":"s","launch_id":"l"})",
        R"({"host_id":"h","host_id":"h","session_id":"s","launch_id":"l","turn_sequence":1})",
        R"(["h","s","l",3] x)"}) {
    auto r = parse_navigation(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "invalid navigation target");
    EXPECT_NE(r.error().render().find(" at line "), std::string::npos) << r.error().render();
  }
  auto p = run({"--navigate", "[1]"}, env_at("/w"));
  EXPECT_TRUE(std::get<Error>(p).render().starts_with("invalid navigation target: "));
}

}  // namespace
}  // namespace tarv::options
