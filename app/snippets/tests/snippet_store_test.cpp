// The snippet store: validation limits, saving and replacing, the
// per-project bound, removal, ordering and the file.
#include "snippets/snippet_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/tests/temp_dir.hpp"

namespace tarv::snippets {
namespace {

// Both helpers fill in a valid title and project, so a case fails only on the part it sets itself.
Snippet command(std::string id, std::string body, std::string project = "/p") {
  return {std::move(id), std::move(project), Kind::Command, "名称", std::move(body)};
}
Snippet text_snippet(std::string id, std::string body, std::string project = "/p") {
  return {std::move(id), std::move(project), Kind::Text, "名称", std::move(body)};
}
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(Snippets, Validation) {
  struct Case {
    Snippet in;
    std::string error;  // empty: accepted
    std::string body;   // the stored body when accepted
  };
  auto titled = [](std::string title) {
    auto s = command("a", "ls");
    s.title = std::move(title);
    return s;
  };
  // Each limit is tried at its last accepted length and one beyond. The title and text cases
  // repeat "字", three bytes in UTF-8, so a limit counted in bytes would fail them.
  const Case cases[] = {
      {titled("  "), "请填写名称", ""},
      {titled(repeat("字", 40)), "", "ls"},
      {titled(repeat("字", 41)), "名称最多 40 个字", ""},
      {command("", "ls"), "没有对应的项目", ""},
      {command("a", "ls", ""), "没有对应的项目", ""},
      {text_snippet("a", "   "), "请填写要粘贴的文字", ""},
      {text_snippet("a", " 保留 \n"), "", " 保留 \n"},
      {text_snippet("a", repeat("字", 8000)), "", repeat("字", 8000)},
      {text_snippet("a", repeat("字", 8001)), "文字最多 8000 个字", ""},
      {command("a", "  make test \n"), "", "make test"},
      {command("a", "make\nrun"), "命令只能写一行；多条命令可以用 && 连起来", ""},
      {command("a", " "), "请填写要运行的命令", ""},
      {command("a", repeat("x", 2000)), "", repeat("x", 2000)},
      {command("a", repeat("x", 2001)), "命令最多 2000 个字", ""},
  };
  for (const auto& c : cases) {
    auto got = checked(c.in);
    if (c.error.empty()) {
      // ASSERT rather than EXPECT: it leaves the test before the body of a refused snippet is
      // read.
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->body, c.body);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(Snippets, SavingReplacingBoundsAndOrder) {
  app::testing::TempDir dir;
  Store store;
  // No folder has been installed yet, so the valid snippet gets as far as write and is refused
  // there.
  EXPECT_EQ(store.save(command("x", "ls")).error(), "常用命令还没有读入");
  store.install(dir.path());
  // Ids c0 to c29 fill project "/p" exactly to its bound of 30.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(store.save(command("c" + std::to_string(i), "ls")));
  auto refused = store.save(command("c30", "ls"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "每个项目最多保存 30 条");
  // Replacing a stored id keeps its place and ignores the bound.
  ASSERT_TRUE(store.save(command("c5", "pwd")));
  // c5 was the sixth one saved, so it is still at index 5 after being replaced.
  EXPECT_EQ(store.all()[5].body, "pwd");
  // The bound is per project, so "/q" still takes a snippet while "/p" is full.
  ASSERT_TRUE(store.save(command("other", "ls", "/q")));

  // A second store on the same folder can know the snippets only from the file, which shows that
  // content and order survive the round trip.
  Store again;
  again.install(dir.path());
  EXPECT_EQ(again.all(), store.all());
  EXPECT_EQ(again.remove("nope").error(), "这一条已经不在了");
  // Walks the first store's list while the second one shrinks, so the loop never runs over a list
  // being changed. Removing the last snippet also deletes the file, as checked next.
  for (const auto& s : store.all()) ASSERT_TRUE(again.remove(s.id));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / snippets_file));
  Store empty;
  empty.install(dir.path());
  EXPECT_TRUE(empty.all().empty());
}

TEST(Snippets, CommandsComeFirstForAProject) {
  app::testing::TempDir dir;
  Store store;
  store.install(dir.path());
  // Kinds are saved alternately, so "BDAC" can come out only if commands are moved ahead and each
  // kind keeps its order; E belongs to another project and stays out.
  ASSERT_TRUE(store.save(text_snippet("A", "a")));
  ASSERT_TRUE(store.save(command("B", "b")));
  ASSERT_TRUE(store.save(text_snippet("C", "c")));
  ASSERT_TRUE(store.save(command("D", "d")));
  ASSERT_TRUE(store.save(command("E", "e", "/elsewhere")));
  std::string order;
  for (const auto& s : store.for_project("/p")) order += s.id;
  EXPECT_EQ(order, "BDAC");
  EXPECT_EQ(store.find("C")->body, "c");
  EXPECT_FALSE(store.find("Z"));
}

TEST(Snippets, DamagedFilesAndBadEntries) {
  // Every entry has the id "i", so the first case also shows that loading keeps repeated ids.
  auto entry = [](std::string title) {
    return R"({"id":"i","project":"/p","kind":"command","title":")" + title + R"(","body":"ls"})";
  };
  struct Case {
    std::string file;
    std::size_t kept;
  };
  // An entry without a title fails the parsing of the whole file, so its good neighbour is lost
  // too and 0 are kept. A 50-character title parses but fails the check, so only that entry is
  // dropped and 1 is kept.
  const Case cases[] = {
      {"{\"snippets\":[" + entry("a") + "," + entry("b") + "]}", 2},
      {"{\"snippets\":[" + entry("a") + R"(,{"id":"i","project":"/p","kind":"text","body":"x"}]})",
       0},
      {"{\"snippets\":[" + entry("a") + "," + entry(repeat("x", 50)) + "]}", 1},
      {"{}", 0},
      {"not json", 0},
  };
  for (const auto& c : cases) {
    app::testing::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before install reads it.
    std::ofstream(dir.path() / snippets_file) << c.file;
    Store store;
    store.install(dir.path());
    EXPECT_EQ(store.all().size(), c.kept) << c.file;
  }
}

}  // namespace
}  // namespace tarv::snippets
