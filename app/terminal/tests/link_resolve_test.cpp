/*
 * Exercises the step from a recognised link candidate to something that can be opened, against
 * real files in a temporary folder. Targets are resolved relative to a base folder and a home
 * folder, hover picks one of several candidates, and the result is turned into a label and a click
 * hint. LinkChecks splits the same hover decision in two: it hands out the file checks still
 * needed, run_checks performs them, and store feeds the answers back before hover is asked again.
 * Time is an argument there, so limits are tested without waiting.
 */
#include "terminal/link_resolve.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tarv/text/utf8.hpp"
#include "tarv/ui/testing.hpp"
#include "temp_dir.hpp"

namespace tarv::app::terminal::links {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary, so the file is written and closed when the statement ends.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// The span is a fixed placeholder; the tests here look at targets, not at columns.
Hit path_hit(std::string path, std::optional<std::uint32_t> line = {}, bool is_explicit = false,
             bool show_missing = false) {
  return Hit{{{0, 0, 4}}, PathTarget{std::move(path), line}, is_explicit, show_missing};
}

// A project with one source file and an empty docs folder, and a home folder beside it rather than
// above it. That placement is what makes ~/notes.md a file outside the project.
struct World {
  TempDir tmp;
  fs::path proj, home;
  std::optional<BaseFolder> base;
  std::optional<std::string> home_text;
  World() {
    proj = tmp.path / "w" / "proj";
    home = tmp.path / "home";
    touch(proj / "src" / "a.rs");
    touch(home / "notes.md");
    fs::create_directories(proj / "docs");
    base = make_base_folder(proj.string());
    home_text = home.string();
  }
  std::optional<TerminalLink> resolve(const Target& t) {
    return resolve_hit_target(base, t, home_text);
  }
};

TEST(LinkResolve, PathsAgainstTheFileSystem) {
  World w;
  const auto a = w.resolve(PathTarget{"src/a.rs", 12});
  ASSERT_TRUE(a);
  // The fields after the line are is_dir and in_project.
  EXPECT_EQ(std::get<LocalLink>(*a), (LocalLink{(w.proj / "src/a.rs").string(), 12, false, true}));

  // The folder's own name in front: the first candidate is missing, the
  // second (inside the folder) is found.
  const auto b = w.resolve(PathTarget{"proj/src/a.rs", {}});
  ASSERT_TRUE(b);
  EXPECT_EQ(std::get<LocalLink>(*b).path, (w.proj / "src/a.rs").string());

  const auto home = w.resolve(PathTarget{"~/notes.md", {}});
  ASSERT_TRUE(home);
  EXPECT_FALSE(std::get<LocalLink>(*home).in_project);

  const auto dir = w.resolve(PathTarget{"docs", 9});
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::get<LocalLink>(*dir).is_dir);
  EXPECT_FALSE(std::get<LocalLink>(*dir).line);  // a folder has no line

  EXPECT_FALSE(w.resolve(PathTarget{"missing.rs", {}}));
  // A relative path has nothing to be joined to without a base folder, even though the file
  // exists.
  EXPECT_FALSE(resolve_hit_target(std::nullopt, PathTarget{"src/a.rs", {}}, w.home_text));
  EXPECT_EQ(w.resolve(UrlTarget{"https://x.org"}), (TerminalLink{UrlLink{"https://x.org"}}));
}

TEST(LinkResolve, SymbolicLinksAndSockets) {
  World w;
  fs::create_symlink(w.proj / "src/a.rs", w.tmp.path / "link.rs");
  const auto l = w.resolve(PathTarget{(w.tmp.path / "link.rs").string(), {}});
  ASSERT_TRUE(l);
  // The link resolves to the file it points at, so the path reported is the one inside the project
  // and not link.rs.
  EXPECT_EQ(std::get<LocalLink>(*l).path, (w.proj / "src/a.rs").string());

  const std::string sock = (w.tmp.path / "s.sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path has to leave room for a terminating zero, which the zeroed addr supplies. This must
  // hold before the copy, which has no bound of its own.
  ASSERT_LT(sock.size(), sizeof(addr.sun_path));
  std::copy(sock.begin(), sock.end(), addr.sun_path);
  // Binding creates the socket's entry in the file system. The path then exists but is neither a
  // regular file nor a folder, so it must not resolve.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  EXPECT_FALSE(w.resolve(PathTarget{sock, {}}));
  ::close(fd);
}

TEST(LinkResolve, HoverTakesTheFirstThatResolvesOrAnExplicitMissingFile) {
  World w;
  // docs would resolve too, but src/a.rs stands before it; the order of hits is the order of
  // preference.
  const std::vector<Hit> hits{path_hit("nope.rs"), path_hit("src/a.rs", 3), path_hit("docs")};
  const auto h = resolve_hover_hits(hits, w.base, w.home_text);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::get<LocalLink>(h->target).path, (w.proj / "src/a.rs").string());

  // With no base folder neither path can resolve. Both carry show_missing, but only the second is
  // explicit, and that is the one reported as missing.
  const std::vector<Hit> missing{path_hit("gone.rs", 4, false, true),
                                 path_hit("also-gone.rs", 5, true, true)};
  const auto m = resolve_hover_hits(missing, std::nullopt, w.home_text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->target, (HoveredTarget{MissingFile{"also-gone.rs", 5}}));
  // Without those flags a path that does not resolve leaves no hover at all.
  EXPECT_FALSE(resolve_hover_hits({path_hit("gone.rs")}, w.base, w.home_text));
}

TEST(LinkResolve, LabelsAndHints) {
  World w;
  const std::string a = (w.proj / "src/a.rs").string();
  // Labels are relative to the base folder, or start with ~ for files under home; folders end in a
  // slash and the base folder itself is "./". The last flag of a HoveredLink decides whether the
  // hint asks for Ctrl with the click. A missing file gets a hint without any click.
  struct Case {
    HoveredLink hover;
    std::string label, hint;
  };
  const Case cases[] = {
      {{{}, LocalLink{a, 7, false, true}, false, false}, "src/a.rs:7", "点击在右侧打开"},
      {{{}, LocalLink{(w.proj / "docs").string(), {}, true, true}, true, true},
       "docs/",
       "Ctrl+点击在文件树定位"},
      {{{}, LocalLink{w.proj.string(), {}, true, true}, false, false}, "./", "点击在文件树定位"},
      {{{}, LocalLink{(w.home / "notes.md").string(), {}, false, false}, false, true},
       "~/notes.md",
       "Ctrl+点击在文件管理器中显示"},
      {{{}, MissingFile{"gone.rs", 2}, true, false}, "gone.rs:2", "文件不存在或已移动"},
      {{{}, UrlLink{"https://x.org/a"}, true, false}, "https://x.org/a", "点击在浏览器打开"},
  };
  for (const auto& c : cases) {
    const auto [label, hint] = link_hint_parts(c.hover, w.base, w.home_text);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(hint, c.hint);
  }
}

TEST(LinkResolve, ShortenMiddle) {
  const std::string url = "https://example.com/" + std::string(80, 'x');
  const std::string s = shorten_middle(url);
  // The URL has 100 characters. 21 from the front, the ellipsis and 42 from the end make 64.
  EXPECT_EQ(s, url.substr(0, 21) + "…" + url.substr(url.size() - 42));
  // Exactly 64 characters still fit and come back unchanged.
  EXPECT_EQ(shorten_middle(std::string(64, 'a')), std::string(64, 'a'));
  const std::string cjk =
      std::string(30, 'a') +
      "中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文";
  // The limit counts code points: the Chinese characters take three bytes each, so a byte count
  // would cut earlier and could split one of them.
  EXPECT_EQ(text::decode_utf8(shorten_middle(cjk)).size(), 64u);
}

TEST(LinkResolve, UrlsOpenAsOneArgument) {
  // Spaces, semicolons and the tilde stay inside a single argument, so they reach the opener as
  // part of the URL and are not split into words.
  EXPECT_EQ(url_opener_argv("https://x.org/a b;rm -rf ~"),
            (std::vector<std::string>{"xdg-open", "https://x.org/a b;rm -rf ~"}));
  EXPECT_EQ(url_opener_argv("mailto:a@b.c"),
            (std::vector<std::string>{"xdg-open", "mailto:a@b.c"}));
  // Refused are other schemes, a leading dash that the opener could read as an option, an
  // upper-case scheme and a control character.
  for (const char* bad :
       {"file:///etc/passwd", "javascript:x", "-e https://x", "HTTP://x", "https://x/\x1b]"}) {
    EXPECT_FALSE(url_opener_argv(bad)) << bad;
  }
}

TEST(LinkChecksCache, ChecksRunOffTheCallerAndTimeOut) {
  World w;
  // The first duration is how long a check may stay unanswered before it counts as failed.
  LinkChecks checks(std::chrono::milliseconds(100), std::chrono::milliseconds(1000));
  const auto t0 = LinkChecks::Clock::time_point{} + std::chrono::hours(1);
  const std::vector<Hit> hits{path_hit("nope.rs"), path_hit("src/a.rs", 3)};

  auto first = checks.hover(hits, w.base, w.home_text, t0);
  EXPECT_FALSE(first.settled);
  ASSERT_EQ(first.to_check.size(), 2u);
  // Asking again while the checks run asks for nothing new.
  auto again = checks.hover(hits, w.base, w.home_text, t0 + std::chrono::milliseconds(10));
  EXPECT_FALSE(again.settled);
  EXPECT_TRUE(again.to_check.empty());

  // Both answers arrive within the 100 ms limit, so the next call can settle: nope.rs failed and
  // src/a.rs is chosen.
  checks.store(run_checks(first.to_check), t0 + std::chrono::milliseconds(20));
  auto done = checks.hover(hits, w.base, w.home_text, t0 + std::chrono::milliseconds(30));
  ASSERT_TRUE(done.settled);
  ASSERT_TRUE(done.choice);
  // The line comes from the hit, since the check only answers for the file.
  EXPECT_EQ(std::get<LocalLink>(done.choice->target).line, 3u);

  // A check that never answers counts as not resolving after the limit.
  const std::vector<Hit> slow{path_hit("/hung/mount/a.rs", {}, true, true), path_hit("src/a.rs")};
  auto pending = checks.hover(slow, w.base, w.home_text, t0);
  EXPECT_FALSE(pending.settled);
  EXPECT_EQ(pending.to_check.size(), 1u);  // src/a.rs is cached already
  // 150 ms after the question the 100 ms limit has passed. The hung path is explicit and may show
  // as missing, yet a later candidate that resolves wins over it.
  auto late = checks.hover(slow, w.base, w.home_text, t0 + std::chrono::milliseconds(150));
  ASSERT_TRUE(late.settled);
  ASSERT_TRUE(late.choice);
  EXPECT_EQ(std::get<LocalLink>(late.choice->target).path, (w.proj / "src/a.rs").string());

  // URLs need no check.
  const std::vector<Hit> url{Hit{{}, UrlTarget{"https://x.org"}, false, false}};
  EXPECT_TRUE(checks.hover(url, w.base, w.home_text, t0).settled);
}

// The way the view runs them: checks on a thread of their own through the
// UI layer's executor, answers stored back on the UI thread.
TEST(LinkChecksCache, ChecksRunOnAThreadOfTheirOwn) {
  World w;
  ui::testing::TestApp app;
  ui::Executor& ex = app->executor();
  LinkChecks checks;
  const std::vector<Hit> hits{path_hit("src/a.rs", 8)};
  const auto ui_thread = std::this_thread::get_id();
  std::thread::id checked_on;
  std::optional<HoverChoice> shown;
  // The lambda captures nothing and takes references as parameters, because the closure is a
  // temporary that is gone once this statement ends, while the parameters live in the coroutine's
  // frame. What they refer to is declared before task and therefore outlives it.
  auto task =
      ex.spawn([](ui::Executor& ex, LinkChecks& checks, const std::vector<Hit>& hits, World& w,
                  std::thread::id& checked_on, std::optional<HoverChoice>& shown) -> ui::Task<> {
        auto first = checks.hover(hits, w.base, w.home_text, LinkChecks::Clock::now());
        // The work is a named object: g++ 12 destroys a lambda temporary
        // that holds state twice inside a co_await expression.
        auto work = [&checked_on, todo = std::move(first.to_check)] {
          // Runs on the worker thread. It touches only checked_on and its own moved-in list, not
          // the LinkChecks object, which stays with the coroutine.
          checked_on = std::this_thread::get_id();
          return run_checks(todo);
        };
        auto answers = co_await ex.blocking(std::move(work));
        checks.store(answers, LinkChecks::Clock::now());
        shown = checks.hover(hits, w.base, w.home_text, LinkChecks::Clock::now()).choice;
      }(ex, checks, hits, w, checked_on, shown));
  // Keeps the app's loop running until the coroutine ends; the thread id and the choice are read
  // only after that.
  ASSERT_TRUE(app->run_until([&] { return task.done(); }, ui::Millis(5000)));
  EXPECT_NE(checked_on, ui_thread);
  ASSERT_TRUE(shown);
  EXPECT_EQ(std::get<LocalLink>(shown->target).line, 8u);
}

}  // namespace
}  // namespace tarv::app::terminal::links
