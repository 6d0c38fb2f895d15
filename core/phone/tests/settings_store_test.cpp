// The preferences store on real files in a temporary data directory.
#include "tarv/phone/settings_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tarv/json/parse.hpp"
#include "tarv/phone/private_file.hpp"

namespace tarv::phone {
namespace {
namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/tarv-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(std::string_view text) { std::ofstream(dir_ / "preferences.json") << text; }
  std::string file() {
    return read_whole(dir_ / "preferences.json", 256 * 1024).value_or("<none>");
  }
  // The text must be valid JSON, because the parse result is dereferenced unchecked. Values the
  // store should refuse have to be well-formed.
  json::Value patch(std::string_view text) { return *json::parse(text); }
  // Gives the bare error code, without the detail that text() may add.
  std::string open_error() {
    auto s = SettingsStore::open(dir_);
    return s ? "ok" : s.error().code;
  }
  // Lists everything in the directory, so a temporary file left behind by a write shows up in the
  // comparison.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }

  fs::path dir_;
};

TEST_F(SettingsStoreTest, WithoutFileRunsOnDefaultsAndWritesOnFirstUpdate) {
  auto store = SettingsStore::open(dir_);
  ASSERT_TRUE(store);
  auto s = (*store)->get();
  // Revision 0 means nothing has been written yet; the first successful write makes it 1.
  EXPECT_EQ(s.revision, 0u);
  // Built-in defaults carry both markers already set, so the one-time switch has nothing to do and
  // opening needs no write.
  EXPECT_TRUE(s.notifications_default_applied && s.clipboard_write_default_applied);
  EXPECT_FALSE(fs::exists(dir_ / "preferences.json"));

  auto answer = settings::update(**store, patch(R"({"terminal_font_size": 14})"));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(json::write(*answer->as_object().find("revision")), "1");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "preferences.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"preferences.json"});
}

TEST_F(SettingsStoreTest, FileIsPrettyInRecordOrderWithShortestFloats) {
  auto store = *SettingsStore::open(dir_);
  // The recipe gives no args, yet the file shows an empty list: a write stores the complete
  // record, not just the members that were patched.
  ASSERT_TRUE(store->write(patch(R"({"external_editor": {"executable": "/usr/bin/vi"}})")));
  const std::string text = file();
  EXPECT_TRUE(
      text.starts_with("{\n  \"revision\": 1,\n  \"external_editor\": {\n"
                       "    \"executable\": \"/usr/bin/vi\",\n    \"args\": []\n  },\n"
                       "  \"notifications_enabled\": true,\n"
                       "  \"notifications_default_applied\": true,\n"))
      << text;
  // A whole float keeps its ".0". The 1.35 below is the shortest text that reads back to the same
  // float; widened to double, the value would print as 1.3500000238.
  EXPECT_NE(text.find("\n  \"terminal_font_size\": 13.0,\n"), std::string::npos) << text;
  // An unset font family is written as null rather than left out.
  EXPECT_NE(text.find("\n  \"terminal_font_family\": null,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"terminal_line_height\": 1.35,\n"), std::string::npos);
  EXPECT_NE(
      text.find(
          "\n  \"clipboard_write_enabled\": true,\n  \"clipboard_write_default_applied\": true,\n"),
      std::string::npos);
  EXPECT_TRUE(text.ends_with("\n  \"remote_tunnel_enabled\": false\n}")) << text;
  EXPECT_EQ(text.find("clipboard_read_enabled"), std::string::npos);

  // And it reads back to the same record.
  auto reopened = SettingsStore::open(dir_);
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->get(), store->get());
}

TEST_F(SettingsStoreTest, OneTimeDefaultsSwitchFeaturesOnOnceAndRewrite) {
  // Notifications are off with no marker, so opening turns them on and sets the marker. Clipboard
  // writing is off with its marker set, so that counts as the user's own choice and stays.
  put(R"({"notifications_enabled": false, "clipboard_write_enabled": false,
          "clipboard_write_default_applied": true, "revision": 4})");
  auto s = (*SettingsStore::open(dir_))->get();
  EXPECT_TRUE(s.notifications_enabled && s.notifications_default_applied);
  EXPECT_FALSE(s.clipboard_write_enabled);  // its marker was already set
  // The rewrite takes one revision, from 4 to 5. The second open finds both markers and writes
  // nothing, so it stays at 5.
  EXPECT_EQ(s.revision, 5u);
  EXPECT_EQ((*SettingsStore::open(dir_))->get(), s);  // nothing more at the next start

  put("{}");
  auto empty = (*SettingsStore::open(dir_))->get();
  // Both defaults are applied in a single write, so the revision goes from 0 to 1, not to 2.
  EXPECT_EQ(empty.revision, 1u);
  EXPECT_TRUE(empty.clipboard_write_default_applied && empty.notifications_default_applied);
}

TEST_F(SettingsStoreTest, BadFilesAreMovedAsideAndTheDefaultsUsed) {
  // Covers an empty file, a wrong type, cut-off text, a non-object, trailing content, an unknown
  // or missing member inside the editor recipe, and sizes out of range. 1e300 does not even fit a
  // float and must still be reported as a bad size.
  const std::pair<const char*, const char*> cases[] = {
      {"", "invalid_preferences: "},
      {R"({"keep_awake": 1})", "invalid_preferences: "},
      {R"({"keep_awake": tr)", "invalid_preferences: "},
      {R"([])", "invalid_preferences: "},
      {R"({} {})", "invalid_preferences: "},
      {R"({"external_editor": {"executable": "/x", "env": {}}})", "invalid_preferences: "},
      {R"({"external_editor": {"args": []}})", "invalid_preferences: "},
      {R"({"terminal_font_size": 40})", "invalid_preferences: invalid_terminal_font_size"},
      {R"({"terminal_font_size": 1e300})", "invalid_preferences: invalid_terminal_font_size"},
  };
  for (auto [text, reason] : cases) {
    // Each case gets an empty directory, so no kept copy or file from the previous case can affect
    // it.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    put(text);
    auto store = SettingsStore::open(dir_);
    ASSERT_TRUE(store) << text << ": " << store.error().text();
    EXPECT_EQ((*store)->get().keep_awake, true) << text;
    EXPECT_EQ((*store)->get().terminal_font_size, 13.0f) << text;
    const auto& moved = (*store)->set_aside();
    ASSERT_TRUE(moved) << text;
    EXPECT_EQ(moved->file, "preferences.json");
    EXPECT_TRUE(moved->reason.starts_with(reason)) << moved->reason;
    ASSERT_TRUE(moved->kept_as) << text;
    EXPECT_TRUE(moved->kept_as->ends_with(".damaged")) << *moved->kept_as;
    // The user's copy is kept as it was, and nothing stands at the name.
    EXPECT_EQ(read_whole(dir_ / *moved->kept_as, 1024).value_or("<none>"), text);
    // symlink_status does not follow links, so even a dangling link at the name would be noticed.
    // None of these texts has a member worth keeping, so no fresh file is written either.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "preferences.json"))) << text;
  }
}

TEST_F(SettingsStoreTest, ADamagedFileKeepsEveryMemberThatStillReads) {
  struct Case {
    const char* name;
    const char* text;
    float font_size;
    const char* theme;
    float sidebar_width;
  };
  // Every row mixes unusable members with good ones. The expected values are the good members as
  // given and the defaults for the rest: size 13, theme "system", width 256.
  const Case cases[] = {
      {"a wrong-typed size",
       R"({"terminal_font_size": "big", "terminal_theme": "dark", "sidebar_width": 300})", 13.0f,
       "dark", 300.0f},
      {"a size out of range",
       R"({"terminal_font_size": 40, "terminal_theme": "light", "sidebar_width": 250})", 13.0f,
       "light", 250.0f},
      {"an unknown theme and a wrong-typed width",
       R"({"terminal_font_size": 20, "terminal_theme": "pink", "sidebar_width": true})", 20.0f,
       "system", 256.0f},
      {"a null where a value is required",
       R"({"terminal_font_size": 15, "keep_awake": null, "sidebar_width": 210})", 15.0f, "system",
       210.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    put(c.text);
    auto store = SettingsStore::open(dir_);
    ASSERT_TRUE(store) << store.error().text();
    const auto got = (*store)->get();
    EXPECT_EQ(got.terminal_font_size, c.font_size);
    EXPECT_EQ(got.terminal_theme, c.theme);
    EXPECT_EQ(got.sidebar_width, c.sidebar_width);
    // No row supplies a usable keep_awake, and the last one has it as null, so the default true
    // must appear in all of them.
    EXPECT_TRUE(got.keep_awake);
    // The damaged file is kept beside, as it was, and said so.
    const auto& moved = (*store)->set_aside();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->reason.starts_with("invalid_preferences: ")) << moved->reason;
    ASSERT_TRUE(moved->kept_as);
    EXPECT_EQ(read_whole(dir_ / *moved->kept_as, 1024).value_or("<none>"), c.text);
    // The kept values are in a fresh file, so the next start has them too.
    auto again = SettingsStore::open(dir_);
    ASSERT_TRUE(again) << again.error().text();
    // The fresh file must itself be valid; otherwise every start would set another copy aside.
    EXPECT_FALSE((*again)->set_aside());
    EXPECT_EQ((*again)->get(), got);
    // The kept values go out in one write, counted from revision 0. The damaged file's own
    // revision is not involved, as no row has one.
    EXPECT_EQ(got.revision, 1u);
  }
}

TEST_F(SettingsStoreTest, UnknownMembersAreKeptAndIgnored) {
  // As a newer version leaves the file after a downgrade.
  put(R"({"keep_awake": false, "theme": "dark", "future": {"a": [1, 2]},
          "notifications_default_applied": true, "clipboard_write_default_applied": true})");
  // Both markers are set in the file, so opening has no reason to rewrite it, and the update below
  // is the first write to carry the unknown members along.
  auto store = *SettingsStore::open(dir_);
  // An unknown member at the top level is not damage, unlike one inside external_editor. A patch
  // is stricter still and refuses unknown names.
  EXPECT_FALSE(store->set_aside());
  EXPECT_FALSE(store->get().keep_awake);
  ASSERT_TRUE(settings::update(*store, patch(R"({"sidebar_width": 300})")));
  auto written = json::parse(file());
  ASSERT_TRUE(written);
  const auto& members = written->as_object();
  EXPECT_EQ(json::write(*members.find("theme")), R"("dark")");
  EXPECT_EQ(json::write(*members.find("future")), R"({"a":[1,2]})");
  EXPECT_EQ(json::write(*members.find("sidebar_width")), "300.0");
  // And it reads back the same.
  auto again = *SettingsStore::open(dir_);
  EXPECT_FALSE(again->set_aside());
  EXPECT_EQ(again->get(), store->get());
}

TEST_F(SettingsStoreTest, RetiredKeysLoadAndAreDroppedAtTheNextWrite) {
  put(R"({"clipboard_read_enabled": true, "sidebar_sort": "name",
          "notifications_default_applied": true, "clipboard_write_default_applied": true})");
  auto store = *SettingsStore::open(dir_);
  // The retired sort order can still be read after loading; it disappears only once something is
  // written.
  EXPECT_EQ(store->get().sidebar_sort, "name");
  // A patch that names the retired key succeeds instead of being refused, but neither the answer
  // nor the file shows the key afterwards.
  auto answer = settings::update(*store, patch(R"({"sidebar_sort": "x"})"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::write(*answer).find("sidebar_sort"), std::string::npos);
  EXPECT_EQ(file().find("clipboard_read_enabled"), std::string::npos);
  EXPECT_EQ(file().find("sidebar_sort"), std::string::npos);
}

TEST_F(SettingsStoreTest, PatchesAreCheckedAndAFailureChangesNothing) {
  auto store = *SettingsStore::open(dir_);
  // An empty patch still writes, which puts a file at revision 1 on disk for the refusals to be
  // compared with.
  ASSERT_TRUE(store->write(patch("{}")));
  const std::string before = file();
  // "reader" stands for errors raised while reading the patch into its types, whose wording is not
  // pinned here. The second row breaks two rules and fixes which is reported first: the read-only
  // revision.
  const std::pair<const char*, const char*> refused[] = {
      {R"([1])", "settings_patch_must_be_an_object"},
      {R"({"revision": 9, "clipboard_read_enabled": false})", "preferences_revision_is_read_only"},
      {R"({"clipboard_read_enabled": false})", "clipboard_read_setting_removed"},
      {R"({"clipboard_write_default_applied": true})", "preferences_marker_is_read_only"},
      {R"({"terminal_font_size": 7.5})", "invalid_terminal_font_size"},
      {R"({"external_editor": {"executable": "open"}})", "invalid_editor_recipe"},
      {R"({"terminal_font_family": "a\nb"})", "invalid_font_family"},
      {R"({"terminal_line_height": 1.81})", "invalid_terminal_line_height"},
      {R"({"terminal_font_weight": 400.5})", "reader"},
      {R"({"keep_awake": null})", "reader"},
      {R"({"font": 1, "keep_awake": false})", "reader"},
  };
  for (auto [text, code] : refused) {
    auto r = settings::update(*store, patch(text));
    ASSERT_FALSE(r) << text;
    if (std::string_view(code) == "reader") {
      // Only the source is checked: the codes of the value checks start with "invalid_", so a
      // reader error must not.
      EXPECT_FALSE(r.error().code.starts_with("invalid_")) << r.error().code;
    } else {
      EXPECT_EQ(r.error().code, code) << text;
    }
    // A refusal is all or nothing. The last row also holds a valid keep_awake, which must not
    // reach the file, and no refusal may use up a revision.
    EXPECT_EQ(file(), before) << text;
    EXPECT_EQ(store->get().revision, 1u);
  }
  // The message has to name the offending member, so the caller can tell which one was not
  // understood.
  EXPECT_NE(settings::update(*store, patch(R"({"font": 1})")).error().code.find("`font`"),
            std::string::npos);
}

TEST_F(SettingsStoreTest, AcceptedPatchesAndTheirEffects) {
  auto store = *SettingsStore::open(dir_);
  // 1.8 is the largest line height allowed: it passes here, while 1.81 is refused in the test
  // above.
  ASSERT_TRUE(store->write(patch(R"({"terminal_font_family": "Iosevka", "terminal_font_weight": 450,
                                      "terminal_line_height": 1.8, "terminal_cell_width": 0.85})")));
  EXPECT_EQ(store->get().terminal_font_family, "Iosevka");
  // Null clears the font family, whereas the empty string below is stored as a value of its own;
  // the two must not be merged.
  ASSERT_TRUE(store->write(patch(R"({"terminal_font_family": null})")));
  EXPECT_EQ(store->get().terminal_font_family, std::nullopt);
  ASSERT_TRUE(store->write(patch(R"({"terminal_font_family": ""})")));
  EXPECT_EQ(store->get().terminal_font_family, "");
  std::string args = "[";
  // Builds a list of 33 arguments, with a comma before each one except the first.
  for (int i = 0; i < 33; ++i) args += std::string(i ? "," : "") + "\"{path}\"";
  args += "]";
  EXPECT_EQ(
      store->write(patch(R"({"external_editor": {"executable": "/bin/e", "args": )" + args + "}}"))
          .error()
          .code,
      "invalid_editor_recipe");
  // Three writes succeeded; the refused recipe did not count.
  EXPECT_EQ(store->get().revision, 3u);
}

TEST_F(SettingsStoreTest, ExhaustedRevisionRefusesEveryWrite) {
  // The revision is 2^64 - 1, the largest value 64 unsigned bits hold, so one more step would wrap
  // to 0. With both markers set, opening writes nothing and therefore still succeeds.
  put(R"({"revision": 18446744073709551615, "notifications_default_applied": true,
          "clipboard_write_default_applied": true})");
  auto store = *SettingsStore::open(dir_);
  // Even an empty patch needs a new revision, so it is refused as well.
  EXPECT_EQ(store->write(patch("{}")).error().code, "preferences_revision_exhausted");
  // Without the markers, opening must write the one-time defaults. That needs a revision that does
  // not exist, so the open itself fails.
  put(R"({"revision": 18446744073709551615})");
  EXPECT_EQ(open_error(), "preferences_revision_exhausted");
}

TEST_F(SettingsStoreTest, FailedWriteLeavesNoTemporaryFile) {
  auto store = *SettingsStore::open(dir_);
  ASSERT_TRUE(store->write(patch("{}")));
  // A directory in place of the file makes the rename fail after the
  // temporary file was written.
  fs::remove(dir_ / "preferences.json");
  fs::create_directory(dir_ / "preferences.json");
  // The entry inside makes the directory non-empty, so it cannot simply be replaced or removed as
  // an empty one could.
  fs::create_directory(dir_ / "preferences.json" / "keep");
  auto r = store->write(patch(R"({"keep_awake": false})"));
  ASSERT_FALSE(r);
  // The value in memory must not run ahead of the disk: after the failed rename the old setting
  // still holds.
  EXPECT_TRUE(store->get().keep_awake);
  EXPECT_EQ(names(), std::vector<std::string>{"preferences.json"});
}

TEST_F(SettingsStoreTest, ConcurrentWritesGetConsecutiveRevisions) {
  auto store = *SettingsStore::open(dir_);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run;
    // everything else is shared by reference.
    threads.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) {
        ASSERT_TRUE(store->write(patch(R"({"sidebar_width": )" + std::to_string(200 + i) + "}")));
      }
    });
  }
  for (auto& t : threads) t.join();
  // 8 threads with 5 writes each make 40. Two writers starting from the same revision would lose
  // an update and end lower.
  EXPECT_EQ(store->get().revision, 40u);
  // The file must hold the same last write as memory, so saving and publishing a record have to
  // happen in one order for all threads.
  EXPECT_EQ((*SettingsStore::open(dir_))->get(), store->get());
}

TEST_F(SettingsStoreTest, AnythingButARegularFileIsMovedAsideAtOnceWithItsReason) {
  const auto file = dir_ / "preferences.json";
  // The setups are functions because each may run only after the name has been cleared. Opening a
  // FIFO for reading would block without a writer, so the type has to be known before any read.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { fs::create_directory(file); }, "not_a_regular_file: a directory"},
      {[&] { ::mkfifo(file.c_str(), 0600); }, "not_a_regular_file: a FIFO"},
      {[&] {
         std::ofstream(dir_ / "elsewhere.json") << "{}";
         fs::create_symlink(dir_ / "elsewhere.json", file);
       },
       "not_a_regular_file: a symbolic link"},
      {[&] {
         std::ofstream(file) << "{}";
         // Grows the file to 104857600 bytes without writing the data, far above the limit of
         // 262144, so it must be refused for its size and not for its content.
         fs::resize_file(file, 100u * 1024 * 1024);
       },
       "file_too_large: 104857600 bytes, at most 262144"},
  };
  for (const auto& [make, reason] : cases) {
    fs::remove_all(file);
    make();
    auto s = SettingsStore::open(dir_);
    ASSERT_TRUE(s) << reason;
    ASSERT_TRUE((*s)->set_aside()) << reason;
    // The reason combines the general code with what was found at the name, so each kind of object
    // can be told apart.
    EXPECT_EQ((*s)->set_aside()->reason, std::string("invalid_preferences: ") + reason);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << reason;
    // The next write starts afresh at the name.
    ASSERT_TRUE((*s)->write(patch(R"({"keep_awake": false})"))) << reason;
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular) << reason;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().ends_with(".damaged")) fs::remove_all(e.path());
  }
  // A link is moved, never what it points to.
  EXPECT_EQ(read_whole(dir_ / "elsewhere.json", 16).value_or(""), "{}");
}

}  // namespace
}  // namespace tarv::phone
