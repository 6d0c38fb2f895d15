/*
 * Plants usable, damaged and odd entries in a temporary data folder and reads them through the
 * view-state and window-placement readers. A usable file must stay untouched; anything else must
 * be renamed to a ".damaged" name beside it and reported with a reason. Those reports are what
 * notice_text turns into the user's warning, which is checked on hand-made records, including ones
 * for files the service owns. The last test covers the writing side: a saved view must land in a
 * private regular file and must not follow a planted link.
 */
#include "shell/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "shell/placement.hpp"
#include "shell/tests/temp_dir.hpp"
#include "shell/view_state.hpp"

namespace tarv::settings_file {
namespace {

namespace fs = std::filesystem;

using app::testing::file_bytes;

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// can be read back at once. A failed write is not reported here.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The one entry beside `name` whose name ends in ".damaged".
std::optional<fs::path> kept_copy(const fs::path& dir, const std::string& name) {
  // The folder's order is unspecified and the first match wins, so a folder should hold one copy
  // per name.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // The dot after the name keeps the original file from matching.
    if (n.starts_with(name + ".") && n.ends_with(".damaged")) return e.path();
  }
  return std::nullopt;
}

// What differs between the files under test, so that one loop can run the same cases on each.
// wrong_types is well-formed JSON whose values have the wrong types for that reader.
struct Reader {
  std::string file;
  std::string valid;
  std::string wrong_types;
  // The oversized case writes one space more than this and then "{}", which is still good JSON, so
  // only the size can be the reason.
  std::size_t max_bytes;
  std::function<std::optional<SetAside>(const fs::path&)> read;
};

struct Hostile {
  const char* name;
  // Puts the hostile entry at `file`; `elsewhere` is a folder outside the
  // data directory.
  std::function<void(const Reader&, const fs::path& file, const fs::path& elsewhere)> make;
  // Empty: the file is used. Else the start of the reason it was set aside.
  std::string reason;
};

// Runs each case against each reader. A reader must return promptly, leave a usable file alone,
// and otherwise move the entry aside whatever kind it is.
TEST(SettingsFiles, EveryWindowFileStartsOrIsSetAsideWithItsReasonAndNothingIsLost) {
  const Reader readers[] = {
      {std::string(options::view_state_file), R"({"cwd":"/p"})", R"({"cwd":5,"collapsed":"x"})",
       options::view_state_max_bytes,
       [](const fs::path& dir) { return options::load_view_file(dir).set_aside; }},
      {std::string(placement::window_file), R"({"state":"windowed","bounds":[1,2,300,400]})",
       R"({"state":7,"bounds":"wide"})", placement::window_file_max_bytes,
       [](const fs::path& dir) { return placement::read_file(dir).set_aside; }},
  };
  const Hostile cases[] = {
      {"valid", [](auto& r, auto& f, auto&) { write_file(f, r.valid); }, ""},
      {"valid, mode 0666",
       [](auto& r, auto& f, auto&) {
         // The mode is set by chmod because the umask would narrow it at creation. Loose
         // permissions alone are no reason to set a file aside.
         write_file(f, r.valid);
         ::chmod(f.c_str(), 0666);
       },
       ""},
      {"malformed", [](auto&, auto& f, auto&) { write_file(f, "{\"cwd\": "); }, ""},
      {"wrong types", [](auto& r, auto& f, auto&) { write_file(f, r.wrong_types); }, ""},
      {"deep nesting",
       [](auto&, auto& f, auto&) {
         // The brackets balance, so this is well-formed JSON; only its depth and its being an
         // array speak against it.
         write_file(f, std::string(5000, '[') + std::string(5000, ']'));
       },
       ""},
      {"oversized",
       [](auto& r, auto& f, auto&) { write_file(f, std::string(r.max_bytes + 1, ' ') + "{}"); },
       "file_too_large"},
      {"folder", [](auto&, auto& f, auto&) { fs::create_directory(f); },
       "not_a_regular_file: a directory"},
      {"fifo", [](auto&, auto& f, auto&) { ::mkfifo(f.c_str(), 0600); },
       "not_a_regular_file: a FIFO"},
      {"link to elsewhere",
       [](auto& r, auto& f, auto& elsewhere) {
         // The target holds valid content, so being a link is the only reason to refuse it.
         write_file(elsewhere / "theirs.json", r.valid);
         fs::create_symlink(elsewhere / "theirs.json", f);
       },
       "not_a_regular_file: a symbolic link"},
  };
  for (const auto& reader : readers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(reader.file + ": " + c.name);
      // A new folder for each pair, so kept_copy can find only this case's copy.
      app::testing::TempDir root;
      const fs::path data = root.path() / "data", elsewhere = root.path() / "elsewhere";
      fs::create_directory(data);
      fs::create_directory(elsewhere);
      const fs::path file = data / reader.file;
      c.make(reader, file, elsewhere);
      // symlink_status does not follow links, so a link counts as not regular. Only regular files
      // are read here, since reading the FIFO would wait for a writer that never comes.
      const bool regular = fs::is_regular_file(fs::symlink_status(file));
      const std::string before = regular ? file_bytes(file) : "";

      const auto started = std::chrono::steady_clock::now();
      auto set_aside = reader.read(data);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

      // The case's name decides this, not its reason: a case expected to be used must have a name
      // starting with "valid".
      const bool used = std::string_view(c.name).starts_with("valid");
      if (used) {
        // The streamed reason is evaluated only when the expectation fails, that is, when
        // set_aside holds a value.
        EXPECT_FALSE(set_aside) << set_aside->reason;
        EXPECT_EQ(file_bytes(file), before);
      } else {
        ASSERT_TRUE(set_aside);
        EXPECT_EQ(set_aside->file, reader.file);
        // Every string starts with the empty one, so the malformed, wrong types and deep nesting
        // cases accept any reason.
        EXPECT_TRUE(set_aside->reason.starts_with(c.reason)) << set_aside->reason;
        // Looks at the entry itself, so a link left in place would be noticed even if its target
        // were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        // What the user had is kept beside it, byte for byte.
        auto kept = kept_copy(data, reader.file);
        ASSERT_TRUE(kept);
        EXPECT_EQ(set_aside->kept_as, kept->filename().string());
        if (regular) {
          EXPECT_EQ(file_bytes(*kept), before);
        }
      }
      // Nothing outside the data directory was written.
      if (fs::exists(elsewhere / "theirs.json")) {
        EXPECT_EQ(file_bytes(elsewhere / "theirs.json"), reader.valid);
      }
      // The link case puts one file there and the others none, so more than one means a reader
      // wrote outside.
      std::size_t outside = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(elsewhere)) ++outside;
      EXPECT_LE(outside, 1u);
    }
  }
}

// The start of the reason picks the words: a parser message reads as damaged content, while the
// known codes have their own texts. Without a kept_as the notice says the file could not be moved.
TEST(SettingsFiles, TheNoticeNamesEachFileItsReasonAndItsCopy) {
  const SetAside items[] = {
      {"desktop-view.json", "line 1 column 2: expected value", "desktop-view.json.x.damaged"},
      {"desktop-keys.json", "not_a_regular_file: a FIFO", "desktop-keys.json.x.damaged"},
      {"desktop-window.json", "file_too_large: 20000 bytes, at most 16384", std::nullopt},
  };
  EXPECT_EQ(
      notice_text(items),
      "已将无法使用的设置文件移到一旁，改用默认设置：desktop-view.json（内容已损坏，原文件保存为 "
      "desktop-view.json.x.damaged）；desktop-keys.json（是一个管道，原文件保存为 "
      "desktop-keys.json.x.damaged）；desktop-window.json（文件过大，无法移走）");
}

// These two files add what their loss means for the user after the copy's name. The copy is named
// without the "remote/" folder, though the file itself is shown with it.
TEST(SettingsFiles, TheNoticeSaysWhatAServiceFileSetAsideCosts) {
  const SetAside items[] = {
      {"preferences.json", "invalid_preferences: bad", "preferences.json.x.damaged"},
      {"remote/devices.json", "invalid_devices: bad", "devices.json.x.damaged"},
  };
  EXPECT_EQ(
      notice_text(items),
      "已将无法使用的设置文件移到一旁，改用默认设置：preferences.json（内容已损坏，原文件保存为 "
      "preferences.json.x.damaged；无法读取的设置已恢复为默认值）；remote/devices.json（内容已"
      "损坏，原文件保存为 devices.json.x.damaged；已配对的手机需要重新配对）");
}

TEST(SettingsFiles, TheViewFileIsWrittenThroughANewPrivateFileNeverThroughALink) {
  app::testing::TempDir root;
  const fs::path data = root.path() / "data";
  fs::create_directory(data);
  write_file(root.path() / "target", "theirs");
  // The fixed temporary name an older writer used, planted as a link.
  fs::create_symlink(root.path() / "target", data / ".desktop-view.json.tmp");
  options::ViewState state;
  state.cwd = "/p";
  ASSERT_TRUE(options::write_view_state_file(data, state));
  EXPECT_EQ(file_bytes(root.path() / "target"), "theirs");
  // lstat, so that a link in place of the view file would show as a link and fail the regular-file
  // check.
  struct stat st {};
  ASSERT_EQ(::lstat((data / options::view_state_file).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(options::load_view_file(data).state.cwd, "/p");
}

}  // namespace
}  // namespace tarv::settings_file
