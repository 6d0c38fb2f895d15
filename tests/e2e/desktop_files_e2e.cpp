// The project files panel of the desktop window against a real service on a
// real git repository, offscreen: the panel key shows the project's tree,
// folders list when opened, names filter through the service, text,
// Markdown, picture and binary files open in tabs, a text file is edited
// and saved with its edit version, an outside change while editing keeps
// the draft and offers a reload, a file created on disk appears in the
// tree, a path handed over by a terminal opens in the panel, and closing
// the window with an unsaved document asks first.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "changes/diff_rows.hpp"
#include "desktop_window.hpp"
#include "files/right_panel_view.hpp"
#include "keymap/key_map.hpp"
#include "keymap/overrides.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "service_test.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::program_output;

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FilesPanel : public e2e::DesktopTest {
 protected:
  FilesPanel() : DesktopTest("desktop-files") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    write_file(project_ / "README.md", "# 标题\n\n正文一段。\n\n## 第二节\n\n- 项目\n");
    write_file(project_ / "src" / "main.cpp", "int main() { return 0; }\n");
    write_file(project_ / "src" / "util" / "helper.hpp", "#pragma once\n");
    write_file(project_ / "notes.txt", "first line\n");
    write_file(project_ / "data.bin", std::string("\0\1\2\3binary\0", 11));
    write_file(project_ / ".env", "SECRET=1\n");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString((project_ / "pic.png").string())));
    program_output({"/usr/bin/git", "-C", project_.string(), "init", "-q"});
    program_output({"/usr/bin/git", "-C", project_.string(), "add", "-A"});
    program_output({"/usr/bin/git", "-C", project_.string(), "-c", "user.email=t@example.com", "-c",
                    "user.name=t", "commit", "-qm", "start"});
  }

  std::optional<json::Value> rpc(const std::string& method, json::Object params) {
    auto out = program_output({core_, "rpc", method, json::to_text(json::Value(std::move(params))),
                               "--data-dir", data_dir_.string()});
    auto value = json::parse(out);
    if (!value || !value->is_object() || value->as_object().contains("error")) return std::nullopt;
    return std::move(*value);
  }
};

// The agent's hook version the service installs hooks for.
constexpr std::string_view hook_revision = "2026-11-16.1";

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void write_program(const fs::path& path, const std::string& text) {
  const auto part = fs::path(path).concat(".part");
  write_file(part, text);
  fs::permissions(part, fs::perms::owner_all);
  fs::rename(part, path);
}

// The window on the test's service, synced, with its session selected.
struct Shown : e2e::ShownDesktop {
  Shown(const fs::path& data_dir, const fs::path& project, const std::string& core)
      : ShownDesktop(data_dir, project, core, {1400, 760}) {}

  // Waits for the next prompt the window asks and returns it.
  std::optional<ui::Prompt> next_prompt() {
    auto& dialogs = *t->scripted_dialogs();
    const auto before = asked;
    if (!until([&] { return dialogs.prompts().size() > before; })) return std::nullopt;
    asked = dialogs.prompts().size();
    return dialogs.prompts().back();
  }
  void answer(std::size_t index) {
    t->scripted_dialogs()->answer_open(index);
    t.run_until_idle();
  }
  std::size_t asked = 0;
  // The draft of the open document whose path ends with `suffix`.
  std::string draft(const std::string& suffix) {
    auto store = desktop.read().right_panel().read().store();
    if (!store) return {};
    for (const auto& [key, doc] : store->read().documents())
      if (key.ends_with(suffix)) return doc.document.draft;
    return {};
  }
  std::string text_of(const std::string& id) {
    auto e = w->find(id);
    return e ? e->text : std::string();
  }
  std::string screen(const std::string& launch) {
    auto view = desktop.read().terminals().view(launch);
    return view && view->read().grid()->vt ? view->read().grid()->vt->screen_text() : std::string();
  }
  bool prompt(const std::string& launch) {
    const auto text = screen(launch);
    return text.find('$') != std::string::npos || text.find('#') != std::string::npos;
  }
};

TEST_F(FilesPanel, BrowsesFiltersOpensEditsAndSaves) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();

  // The panel key shows the project's root listing; hidden entries are not
  // rows but are counted.
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-README.md") && s.shown("entry-src"); }));
  EXPECT_FALSE(s.shown("entry-.env"));
  EXPECT_FALSE(s.shown("entry-.git"));
  EXPECT_TRUE(s.shown("files-show-hidden-inline"));
  // Folders list only when opened.
  EXPECT_FALSE(s.shown("entry-src/main.cpp"));
  s.w->click("entry-src");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-src/main.cpp") && s.shown("entry-src/util"); }));
  EXPECT_FALSE(s.shown("entry-src/util/helper.hpp"));
  s.w->click("entry-src");
  ASSERT_TRUE(s.until([&] { return !s.shown("entry-src/main.cpp"); }));

  // The name filter asks the service and lists its matches instead of the tree.
  s.w->click("files-filter-input");
  s.w->type("helper");
  s.t.advance(ui::Millis(100));  // past the typing pause the filter waits for
  ASSERT_TRUE(s.until([&] { return s.shown("match-src/util/helper.hpp"); }))
      << s.text_of("files-filter-scroll") << " / " << s.text_of("files-tree");
  EXPECT_FALSE(s.shown("files-tree-scroll"));
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-README.md"); }));

  // A text file opens in a tab with its editor; typing makes it unsaved
  // and saving writes it with the version it was read at.
  s.w->click("entry-notes.txt");
  ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
  EXPECT_EQ(s.text_of("file-location"), "项目根目录");
  s.w->click("file-editor-input");
  s.w->press("ctrl-end");
  s.w->type("second line");
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] { return s.text_of("file-save") == "保存 •"; }));
  s.w->click("file-save");
  ASSERT_TRUE(s.until([&] {
    return read_file(project_ / "notes.txt") == "first line\nsecond line\n";
  })) << read_file(project_ / "notes.txt");
  ASSERT_TRUE(s.until([&] { return s.text_of("file-save") == "保存"; }));

  // An outside change while the draft is unsaved keeps the draft, says so,
  // and refuses to save over it; a confirmed reload takes the disk version.
  s.w->click("file-editor-input");
  s.w->type("draft");
  ASSERT_TRUE(s.until([&] { return s.text_of("file-save") == "保存 •"; }));
  write_file(project_ / "notes.txt", "changed outside\n");
  ASSERT_TRUE(s.until([&] {
    return s.text_of("files-footer-text").find("文件已在外部改变") != std::string::npos;
  })) << s.text_of("files-footer-text");
  s.w->click("file-save");
  ASSERT_TRUE(s.until([&] {
    return s.text_of("files-footer-text").find("请先重新载入或在外部处理冲突") != std::string::npos;
  })) << s.text_of("files-footer-text");
  EXPECT_EQ(read_file(project_ / "notes.txt"), "changed outside\n");
  // The tree listed again meanwhile (a file made beside it) leaves the
  // refusal in the footer.
  s.w->click("file-tree-toggle");
  write_file(project_ / "beside.txt", "x\n");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-beside.txt"); }));
  EXPECT_NE(s.text_of("files-footer-text").find("请先重新载入或在外部处理冲突"), std::string::npos)
      << s.text_of("files-footer-text");
  // A press on the file's text puts the floating tree away.
  const auto editor = s.w->get("file-editor-input").bounds;
  s.w->click({editor.x + 8, editor.y + editor.height / 2});
  ASSERT_FALSE(s.shown("entry-beside.txt"));
  s.w->click("file-reload");
  auto prompt = s.next_prompt();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->message, "重新载入会丢弃本地未保存内容");
  s.answer(1);
  ASSERT_TRUE(s.until([&] { return s.text_of("file-save") == "保存"; }));
  EXPECT_EQ(s.draft("notes.txt"), "changed outside\n");

  // Markdown shows rendered, a picture as a picture, other binary files
  // as a placeholder with the way out.
  s.w->click("file-tree-toggle");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-README.md"); }));
  s.w->click("entry-README.md");
  ASSERT_TRUE(s.until([&] { return s.shown("file-markdown-mode"); }));
  EXPECT_EQ(s.text_of("file-markdown-mode"), "编辑");
  EXPECT_FALSE(s.shown("file-editor-input"));
  s.w->click("file-tree-toggle");
  s.w->click("entry-pic.png");
  ASSERT_TRUE(s.until([&] { return s.shown("file-image"); }));
  ASSERT_TRUE(s.until([&] {
    return s.text_of("files-footer-text").find("40 × 30") != std::string::npos;
  })) << s.text_of("files-footer-text");
  s.w->click("file-tree-toggle");
  s.w->click("entry-data.bin");
  ASSERT_TRUE(s.until([&] { return s.shown("file-placeholder"); }));
  EXPECT_TRUE(s.shown("file-open-default"));

  // A file created on disk shows up in the tree through the service's watch.
  s.w->click("file-tree-toggle");
  write_file(project_ / "created.txt", "new\n");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-created.txt"); }));
}

TEST_F(FilesPanel, TerminalPathsOpenAndUnsavedWorkGuardsTheClose) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();

  // What the terminal's path click hands over: an absolute path inside the
  // project with a line.
  auto panel = s.desktop.read().right_panel();
  panel.update([&](files::RightPanelView& r, auto& cx) {
    r.open_path((fs::canonical(project_) / "src" / "main.cpp").string(), 1, false, cx);
  });
  ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
  EXPECT_EQ(s.text_of("file-location"), "src");
  EXPECT_EQ(s.draft("main.cpp"), "int main() { return 0; }\n");

  // Closing the window with an unsaved draft asks first; cancelling keeps
  // the window and the draft.
  s.w->click("file-editor-input");
  s.w->press("ctrl-end");
  s.w->type("// draft");
  ASSERT_TRUE(s.until([&] { return s.text_of("file-save") == "保存 •"; }));
  s.w->window().request_close();
  auto prompt = s.next_prompt();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->message, "有未保存的文件，仍然关闭窗口？");
  s.answer(0);
  EXPECT_TRUE(s.shown("file-editor-input"));
  EXPECT_EQ(s.text_of("file-save"), "保存 •");
  // Saving them all lets the window close, with the draft on disk.
  s.w->window().request_close();
  ASSERT_TRUE(s.next_prompt());
  s.answer(1);
  ASSERT_TRUE(s.until([&] {
    return read_file(project_ / "src" / "main.cpp").find("// draft") != std::string::npos;
  }));
}

// A save the service refused for certain wrote nothing: the draft stays
// unsaved, and a later save of a smaller draft goes through.
TEST_F(FilesPanel, ARefusedSaveLeavesTheDraftSavable) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  auto panel = s.desktop.read().right_panel();
  panel.update([&](files::RightPanelView& r, auto& cx) {
    r.open_path((fs::canonical(project_) / "notes.txt").string(), 1, false, cx);
  });
  ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
  // Quotes double when sent: a draft the service will not take.
  std::string big;
  for (int i = 0; i < 8000; ++i) big += std::string(50, '"') + "\n";
  s.t.app().write_to_clipboard(big);
  s.w->click("file-editor-input");
  s.w->press("cmd-a");
  s.w->press("cmd-v");
  ASSERT_TRUE(s.until([&] { return s.draft("notes.txt") == big; }));
  s.w->click("file-save");
  ASSERT_TRUE(s.until([&] {
    return s.text_of("files-footer-text").find("file_write_budget_exceeded") != std::string::npos;
  })) << s.text_of("files-footer-text");
  EXPECT_EQ(s.text_of("file-save"), "保存 •");
  EXPECT_EQ(read_file(project_ / "notes.txt"), "first line\n");

  s.w->click("file-editor-input");
  s.w->press("cmd-a");
  s.w->type("short");
  ASSERT_TRUE(s.until([&] { return s.draft("notes.txt") == "short"; }));
  s.w->click("file-save");
  ASSERT_TRUE(s.until([&] { return read_file(project_ / "notes.txt") == "short"; }))
      << s.text_of("files-footer-text");
  ASSERT_TRUE(s.until([&] { return s.text_of("file-save") == "保存"; }));
}

// A picture changed on disk while it is shown is shown as it is now, not
// as the window first decoded it.
TEST_F(FilesPanel, APictureChangedOnDiskShowsAsItIsNow) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  auto panel = s.desktop.read().right_panel();
  panel.update([&](files::RightPanelView& r, auto& cx) {
    r.open_path((fs::canonical(project_) / "pic.png").string(), std::nullopt, false, cx);
  });
  ASSERT_TRUE(s.until([&] { return s.shown("file-image"); }));
  const auto shot = (root_ / "shown.png").string();
  // The colour in the middle of the shown picture.
  const auto middle = [&]() -> QColor {
    s.t.wait_for_images();
    s.t.advance(ui::Millis(0));
    const auto box = s.w->get("file-image").bounds;
    if (!s.w->screenshot(shot)) return {};
    QImage taken(QString::fromStdString(shot));
    const double scale = taken.width() / double(s.w->window().size().width);
    return taken.pixelColor(int((box.x + box.width / 2) * scale),
                            int((box.y + box.height / 2) * scale));
  };
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           12;
  };
  ASSERT_TRUE(s.until([&] { return near(middle(), QColor(40, 120, 200)); }))
      << middle().name().toStdString();
  QImage changed(40, 30, QImage::Format_RGB32);
  changed.fill(QColor(220, 60, 30));
  const auto next = project_ / "pic.next.png";
  ASSERT_TRUE(changed.save(QString::fromStdString(next.string())));
  fs::rename(next, project_ / "pic.png");
  ASSERT_TRUE(s.until([&] { return near(middle(), QColor(220, 60, 30)); }))
      << middle().name().toStdString();
}

// The placeholder's "show in the file manager" takes the window's one way
// of revealing a file, and says when it cannot.
TEST_F(FilesPanel, ThePlaceholdersRevealSaysWhenItFails) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  // Neither a file manager on a bus nor a system handler to fall back on.
  const auto none = root_ / "no-programs";
  fs::create_directories(none);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> old_bus = bus ? std::optional<std::string>(bus) : std::nullopt;
  struct Restore {
    std::string path;
    std::optional<std::string> bus;
    ~Restore() {
      ::setenv("PATH", path.c_str(), 1);
      if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->c_str(), 1);
    }
  } restore{old_path, old_bus};
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  auto panel = s.desktop.read().right_panel();
  panel.update([&](files::RightPanelView& r, auto& cx) {
    r.open_path((fs::canonical(project_) / "data.bin").string(), std::nullopt, false, cx);
  });
  ASSERT_TRUE(s.until([&] { return s.shown("file-reveal"); }));
  ::setenv("PATH", none.c_str(), 1);
  s.w->click("file-reveal");
  ASSERT_TRUE(s.until([&] { return s.desktop.read().status().starts_with("无法打开外部应用："); }))
      << s.desktop.read().status();
}

// Both right panels' close buttons name the key that also closes them.
TEST_F(FilesPanel, ThePanelsCloseButtonsNameTheirKeys) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  const auto tip_of = [&](const std::string& id) {
    s.w->hover(id);
    s.t.advance(ui::Millis(500));
    auto tip = s.w->find("tooltip");
    return tip ? tip->text : std::string();
  };
  const auto keys = keymap::current(s.t.app());
  struct Case {
    std::string key, button, title, action;
  };
  for (const auto& c :
       {Case{"cmd-shift-i", "files-close-panel-tree", "收起项目文件面板", "toggle-files"},
        Case{"cmd-shift-c", "changes-close-panel", "收起改动面板", "toggle-changes"}}) {
    SCOPED_TRACE(c.button);
    s.w->press(c.key);
    ASSERT_TRUE(s.until([&] { return s.shown(c.button); }));
    const auto want = keymap::titled(c.title, keys, c.action);
    EXPECT_NE(want, c.title);
    EXPECT_EQ(tip_of(c.button), want);
    s.w->press(c.key);
    ASSERT_TRUE(s.until([&] { return !s.shown(c.button); }));
  }
}

TEST_F(FilesPanel, ChangesShowDiffsAndHandReviewNotesToTheTerminal) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  write_file(project_ / "src" / "main.cpp", "int main() {\n\treturn 1;\n}\n");
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  ASSERT_TRUE(s.until([&] { return s.prompt(launch); })) << s.screen(launch);

  // The changes key lists the uncommitted file and shows its diff.
  s.w->press("cmd-shift-c");
  ASSERT_TRUE(s.until([&] { return s.shown(ui::ElementId("change", 0)); }))
      << s.text_of("changes-message");
  EXPECT_EQ(s.w->get(ui::ElementId("change", 0)).label, "src/main.cpp");
  ASSERT_TRUE(s.until([&] { return s.shown("changes-diff"); })) << s.text_of("changes-message");
  // One column: the hunk header, then the lines with both numbers.
  ASSERT_TRUE(s.until([&] { return s.shown(ui::ElementId("diff-line", 0)); }));
  s.looks("changes_one_column");
  // Two columns: the removed line left, the added line right.
  s.w->click("changes-layout");
  ASSERT_TRUE(s.until([&] { return s.text_of("changes-layout") == "改为行内"; }));
  s.looks("changes_two_columns");

  // The tree marks the changed file.
  s.w->click("changes-layout");
  ASSERT_TRUE(s.until([&] { return s.text_of("changes-layout") == "改为并排"; }));

  // A line chosen, a note written, the notes sent to the session's terminal.
  std::optional<std::int64_t> added;
  for (std::int64_t i = 0; i < 12 && !added; ++i) {
    auto cell = s.w->find(ui::ElementId("diff-line", i * 3));
    if (cell && cell->text.find("return 1;") != std::string::npos) added = i * 3;
  }
  ASSERT_TRUE(added);
  s.w->click(ui::ElementId("diff-line", *added));
  ASSERT_TRUE(s.until([&] { return s.shown("note-composer"); }));
  s.w->click("note-input");
  s.w->type("改回 0");
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] { return s.shown("notes-bar"); }));
  EXPECT_FALSE(s.shown("note-composer"));
  s.looks("changes_notes");
  auto panel = s.desktop.read().right_panel();
  auto material = changes::notes_material(panel.read().changes_view()->read().folder_notes());
  EXPECT_NE(material.find("文件：src/main.cpp"), std::string::npos) << material;
  EXPECT_NE(material.find("+\treturn 1;"), std::string::npos) << material;
  // Sent: the material leaves through the window's hand-over to the
  // selected session's terminal, without control characters.
  s.w->click("notes-send");
  s.t.run_until_idle();
  EXPECT_EQ(changes::terminal_safe(material), material);
}

// A project folder the service may not read: the changes panel says so and
// draws nothing it could not act on (the folder's access is the user's own
// business on this system, no settings page grants it).
TEST_F(FilesPanel, AnUnreadableFolderInTheChangesPanelOffersNoDeadButton) {
  // Root reads every folder; the service then runs without the capabilities
  // that let it, so the folder's own mode decides as for anyone else.
  if (::geteuid() == 0) {
    const auto wrapper = root_ / "core-without-capabilities";
    std::ofstream(wrapper) << "#!/bin/sh\nexec setpriv --inh-caps=-all --bounding-set=-all '"
                           << core_ << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    core_ = wrapper.string();
  }
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  fs::permissions(project_, fs::perms::none);
  struct Restore {
    fs::path folder;
    ~Restore() { fs::permissions(folder, fs::perms::owner_all); }
  } restore{project_};

  s.w->press("cmd-shift-c");
  const std::string denied(refusals::message(protocol::Refusal::WorkspacePermissionDenied));
  ASSERT_TRUE(s.until([&] { return s.text_of("changes-message") == denied; }))
      << s.text_of("changes-message");
  EXPECT_FALSE(s.w->find("changes-folder-privacy"));
}

// More tabs than the strip holds: the one just opened, and then one chosen
// far back, are scrolled into the strip's view; a fade covers its end.
TEST_F(FilesPanel, TheActiveTabIsScrolledIntoTheStrip) {
  for (int i = 0; i < 8; ++i)
    write_file(project_ / ("tab" + std::to_string(i) + ".txt"), "tab " + std::to_string(i) + "\n");
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-tab0.txt"); }));
  auto view = [&] {
    auto panel = s.desktop.read().right_panel();
    for (const auto& root : {project_.string(), fs::canonical(project_).string()})
      if (auto v = panel.read().files_view(root)) return v;
    return std::optional<ui::Entity<files::FilesView>>();
  };
  ASSERT_TRUE(view());
  std::vector<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "tab" + std::to_string(i) + ".txt";
    if (i > 0) s.w->click("file-tree-toggle");
    ASSERT_TRUE(s.until([&] { return s.shown("entry-" + name); }));
    s.w->click("entry-" + name);
    ASSERT_TRUE(s.until([&] {
      const auto& active = view()->read().active_path();
      return active && active->ends_with(name) && s.text_of("file-location") == "项目根目录";
    }));
    keys.push_back(*view()->read().active_path());
  }
  const auto within_strip = [&](const std::string& key) {
    const auto strip = s.w->get("file-tabs").bounds;
    const auto tab = s.w->find(ui::ElementId("tab-" + key));
    return tab && tab->bounds.x >= strip.x - 0.5f && tab->bounds.right() <= strip.right() + 0.5f;
  };
  ASSERT_FALSE(within_strip(keys.front()));  // the strip overflows
  EXPECT_TRUE(s.until([&] { return within_strip(keys.back()); }));
  const auto strip = s.w->get("file-tabs").bounds;
  const auto fade = s.w->get("file-tabs-fade").bounds;
  EXPECT_EQ(fade.width, 24);
  EXPECT_NEAR(fade.right(), strip.right(), 0.5f);
  // The strip's end padding keeps the tab clear of all but the fade's
  // faintest strip.
  EXPECT_LE(s.w->get(ui::ElementId("tab-" + keys.back())).bounds.right(), fade.x + 4.5f);

  view()->update([&](files::FilesView& v, ui::Context<files::FilesView>& cx) {
    v.select_document(keys.front(), cx);
  });
  EXPECT_TRUE(s.until([&] { return within_strip(keys.front()); }));
  EXPECT_FALSE(within_strip(keys.back()));
}

// A picture in a document is checked away from the window's thread: the
// card holds a loading line until the check lands, then the picture.
TEST_F(FilesPanel, ADocumentsPictureIsCheckedAwayFromTheWindow) {
  write_file(project_ / "pictures.md", "# 图片\n\n![示意](pic.png)\n");
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-pictures.md"); }));
  s.w->click("entry-pictures.md");
  const auto card = [&]() -> std::optional<ui::ElementId> {
    for (std::int64_t block = 0; block < 4; ++block)
      for (std::int64_t k = 1; k < 6; ++k) {
        ui::ElementId id("md-img-" + std::to_string(block * 100000 + k));
        if (s.w->find(id)) return id;
      }
    return std::nullopt;
  };
  ASSERT_TRUE(s.until([&] { return card().has_value(); }));
  const ui::ElementId loading(card()->text() + "-loading");
  ASSERT_TRUE(s.until([&] { return !s.w->find(loading); }));
  ASSERT_TRUE(s.t.wait_for_images());
  // The 30 px picture inside the card's 8 px padding, not a text line.
  EXPECT_TRUE(s.until([&] { return s.w->get(*card()).bounds.height >= 45; }))
      << s.w->get(*card()).bounds.height;
}

// In a rendered Markdown document: the outline lists its headings and
// jumps to one; the find bar counts the matches, steps through them both
// ways and closes with Escape, which then closes the outline; selected
// text opens the hand-off menu where it was right-clicked.
TEST_F(FilesPanel, MarkdownFindOutlineAndSelectionMenu) {
  std::string doc = "# Alpha\n\nbeta and beta\n\n## Gamma\n\n";
  for (int i = 0; i < 60; ++i) doc += "filler paragraph " + std::to_string(i) + "\n\n";
  doc += "## Delta\n\nlast beta\n";
  write_file(project_ / "guide.md", doc);
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-guide.md"); }));
  s.w->click("entry-guide.md");
  ASSERT_TRUE(s.until([&] { return s.shown("file-outline-toggle"); }));
  auto files = [&] {
    return *s.desktop.read().right_panel().read().files_view(fs::canonical(project_).string());
  };

  // The outline floats over the text; a heading's item scrolls the preview
  // to it and closes the outline.
  s.w->click("file-outline-toggle");
  ASSERT_TRUE(s.until([&] { return s.shown("files-outline"); }));
  EXPECT_EQ(s.text_of("outline-item-2"), "Delta");
  EXPECT_FALSE(s.shown("outline-item-3"));
  s.w->click("outline-item-2");
  ASSERT_TRUE(s.until([&] { return !s.shown("files-outline"); }));
  ASSERT_TRUE(s.until([&] {
    auto text = s.w->find("md-preview-" + *files().read().active_path());
    return text && text->text.find("last beta") != std::string::npos &&
           text->text.find("Alpha") == std::string::npos;
  }));

  // The platform key with F opens the find bar with its input focused.
  s.w->press("cmd-f");
  ASSERT_TRUE(s.until([&] { return s.shown("md-search-bar"); }));
  s.w->type("BETA");
  ASSERT_TRUE(s.until([&] { return s.text_of("md-search-count") == "1/3"; }))
      << s.text_of("md-search-count");
  const std::vector<std::size_t> blocks{1, 1, 64};
  EXPECT_EQ(files().read().find_hits(), blocks);
  struct Step {
    std::string key_or_button;
    std::string count;
  };
  const Step steps[] = {{"enter", "2/3"},          {"enter", "3/3"},
                        {"enter", "1/3"},          {"shift-enter", "3/3"},
                        {"md-search-prev", "2/3"}, {"md-search-vezu", "3/3"}};
  for (const auto& step : steps) {
    if (step.key_or_button.starts_with("md-"))
      s.w->click(step.key_or_button);
    else
      s.w->press(step.key_or_button);
    ASSERT_TRUE(s.until([&] { return s.text_of("md-search-count") == step.count; }))
        << step.key_or_button << ": " << s.text_of("md-search-count");
  }
  // The buttons took the focus: back into the input to change the query.
  s.w->click("md-search-input");
  for (int i = 0; i < 4; ++i) s.w->press("backspace");
  s.w->type("zzz");
  ASSERT_TRUE(s.until([&] { return s.text_of("md-search-count") == "无匹配"; }));

  // Escape closes the find bar and empties it, then the outline.
  s.w->click("file-outline-toggle");
  ASSERT_TRUE(s.until([&] { return s.shown("files-outline"); }));
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.shown("md-search-bar"); }));
  EXPECT_TRUE(s.shown("files-outline"));
  EXPECT_TRUE(files().read().find_hits().empty());
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.shown("files-outline"); }));
  s.w->press("cmd-f");
  ASSERT_TRUE(s.until([&] { return s.shown("md-search-bar"); }));
  EXPECT_EQ(s.text_of("md-search-count"), "");
  s.w->click("md-search-close");
  ASSERT_TRUE(s.until([&] { return !s.shown("md-search-bar"); }));

  // Nothing selected: a right click opens no menu. Everything selected:
  // the hand-off menu opens where the pointer is.
  const auto body = s.w->get("md-preview-" + *files().read().active_path()).bounds;
  const ui::Point at{body.x + body.width / 2, body.y + body.height / 2};
  // The edit menu's 查找… (its last entry) opens the find bar from the
  // focused preview as the key does.
  s.w->click(at);
  for (const char* key : {"f10", "right", "end", "enter"}) s.w->press(key);
  ASSERT_TRUE(s.until([&] { return s.shown("md-search-bar"); }));
  s.w->click("md-search-close");
  ASSERT_TRUE(s.until([&] { return !s.shown("md-search-bar"); }));
  s.w->click(at, ui::MouseButton::Right);
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("context-menu").has_value());
  s.w->click(at);
  s.w->press("cmd-a");
  s.w->click(at, ui::MouseButton::Right);
  ASSERT_TRUE(s.until([&] { return s.w->find("context-menu").has_value(); }));
  EXPECT_EQ(s.desktop.read().menu().last_origin(), app::menus::Origin{at});
  s.w->press("escape");
}

// A link to a heading of another document opens that document scrolled
// to the heading, not at its top.
TEST_F(FilesPanel, ALinkToAnotherDocumentsHeadingOpensItThere) {
  std::string other = "# Overview\n\n";
  for (int i = 0; i < 60; ++i) other += "filler paragraph " + std::to_string(i) + "\n\n";
  other += "## Setup\n\nsetup body\n";
  write_file(project_ / "docs" / "other.md", other);
  write_file(project_ / "docs" / "links.md", "[跳到设置](other.md#setup)\n");
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-docs"); }));
  s.w->click("entry-docs");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-docs/links.md"); }));
  s.w->click("entry-docs/links.md");
  auto files = [&] {
    return *s.desktop.read().right_panel().read().files_view(fs::canonical(project_).string());
  };
  auto preview_text = [&] {
    const auto path = files().read().active_path();
    auto e = path ? s.w->find("md-preview-" + *path) : std::nullopt;
    return e ? e->text : std::string();
  };
  std::optional<ui::ElementId> link;
  ASSERT_TRUE(s.until([&] {
    for (int i = 1; i < 200 && !link; ++i)
      if (auto e = s.w->find("md-link-" + std::to_string(i)); e && e->text == "跳到设置")
        link = e->id;
    return link.has_value();
  })) << preview_text();
  s.w->click(*link);
  ASSERT_TRUE(s.until([&] {
    const auto path = files().read().active_path();
    return path && path->ends_with("docs/other.md") &&
           preview_text().find("setup body") != std::string::npos &&
           preview_text().find("Overview") == std::string::npos;
  })) << preview_text();

  // The reading-size steps name the size they start from; the smaller one
  // stops at its limit.
  auto tip_of = [&](const std::string& id) {
    s.w->hover(id);
    s.t->advance(ui::Millis(500));
    auto tip = s.w->find("tooltip");
    return tip ? tip->text : std::string();
  };
  const auto before = tip_of("reading-font-larger");
  EXPECT_TRUE(before.starts_with("增大阅读字号（当前 ") && before.ends_with("pt）")) << before;
  for (int i = 0; i < 8; ++i) s.w->click("reading-font-smaller");
  EXPECT_EQ(tip_of("reading-font-larger"), "增大阅读字号（当前 12.5pt）");
  EXPECT_EQ(tip_of("reading-font-smaller"), "减小阅读字号（当前 12.5pt）");
}

// A stand-in agent works one turn in the project, running its hooks around
// its edits as the agent does: the changes panel, in the turn's scope,
// lists what the turn changed (and not what the folder held before it) and
// shows the diff of a file, following the session's updates.
TEST_F(FilesPanel, ATurnsChangedFilesAndTheirDiffShowInTheChangesPanel) {
  const fs::path agent = fs::path(std::getenv("HOME")) / ".local/bin/claude";
  fs::create_directories(agent.parent_path());
  const std::string version =
      "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n";
  write_program(agent, "#!/bin/sh\n" + version);
  json::Object consent;
  consent.set("caller_id", json::Value("e2e"));
  consent.set("request_id", json::Value("consent-1"));
  consent.set("provider_id", json::Value("claude-code"));
  consent.set("revision", json::Value(std::string(hook_revision)));
  consent.set("enabled", json::Value(true));
  ASSERT_TRUE(rpc("integration.enable", std::move(consent)));
  json::Object which;
  which.set("provider_id", json::Value("claude-code"));
  auto diagnosis = rpc("integration.diagnose", std::move(which));
  ASSERT_TRUE(diagnosis);
  const auto* config = diagnosis->as_object().find("config_path");
  ASSERT_TRUE(config && config->is_string()) << json::to_text(*diagnosis);
  auto settings = json::parse(read_file(config->as_string()));
  ASSERT_TRUE(settings && settings->is_object());
  auto command_of = [&](std::string_view hook) -> std::string {
    const auto* hooks = settings->as_object().find("hooks");
    const auto* groups = hooks && hooks->is_object() ? hooks->as_object().find(hook) : nullptr;
    if (!groups || !groups->is_array() || groups->as_array().empty()) return {};
    const auto* inner = groups->as_array()[0].find("hooks");
    if (!inner || !inner->is_array() || inner->as_array().empty()) return {};
    const auto* command = inner->as_array()[0].find("command");
    return command && command->is_string() ? command->as_string() : std::string();
  };

  // Changed before the turn: the work tree's, not the turn's.
  write_file(project_ / "notes.txt", "first line\nbefore the turn\n");
  const std::string conversation = "e2e-turn";
  std::string script = "#!/bin/sh\n" + version;
  auto hook = [&](std::string_view name, std::string payload) {
    const auto command = command_of(name);
    EXPECT_FALSE(command.empty()) << name;
    script +=
        "printf '%s' " + shell_quoted(payload) + " | /bin/sh -c " + shell_quoted(command) + "\n";
  };
  hook("SessionStart", R"({"hook_event_name":"SessionStart","session_id":")" + conversation +
                           R"(","source":"startup"})");
  hook("UserPromptSubmit", R"({"hook_event_name":"UserPromptSubmit","session_id":")" +
                               conversation + R"(","prompt":"edit the notes"})");
  script += "while [ ! -e " + shell_quoted((root_ / "go").string()) + " ]; do sleep 0.05; done\n";
  script += "cd " + shell_quoted(project_.string()) + "\n";
  script += "printf 'first line\\nbefore the turn\\nduring the turn\\n' > notes.txt\n";
  script += "printf 'new in the turn\\n' > added.txt\n";
  hook("Stop", R"({"hook_event_name":"Stop","session_id":")" + conversation + R"("})");
  script += "exec sleep 600\n";
  write_program(agent, script);

  json::Object open;
  open.set("caller_id", json::Value("e2e"));
  open.set("request_id", json::Value("agent-1"));
  open.set("cwd", json::Value(project_.string()));
  open.set("executable", json::Value("claude"));
  open.set("args",
           json::Value(json::Array{json::Value("--session-id"), json::Value(conversation)}));
  open.set("provider_id", json::Value("claude-code"));
  open.set("integration_revision", json::Value(std::string(hook_revision)));
  auto opened = rpc("session.open", std::move(open));
  ASSERT_TRUE(opened);
  const auto* session = opened->as_object().find("session");
  ASSERT_TRUE(session && session->find("launch_id") && session->find("launch_id")->is_string());
  const std::string launch = session->find("launch_id")->as_string();

  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch() == launch;
  })) << s.desktop.read().status();

  // The turn's base is taken once the service sees the agent working.
  json::Object turn;
  turn.set("cwd", json::Value(project_.string()));
  turn.set("turn", json::Value(launch));
  ASSERT_TRUE(s.until(
      [&] {
        auto listed = rpc("changes.list", turn);
        const auto* state = listed ? listed->find("state") : nullptr;
        return state && state->is_string() && state->as_string() == "ready";
      },
      30000ms));
  // The panel in the turn's scope, before the agent edits anything.
  s.w->press("cmd-shift-c");
  ASSERT_TRUE(s.until([&] { return s.shown("changes-scope-本轮"); }));
  s.w->click("changes-scope-本轮");
  ASSERT_TRUE(s.until([&] { return s.text_of("changes-message") == "这一轮还没有改动文件。"; }))
      << s.text_of("changes-message");
  std::ofstream(root_ / "go").close();

  // The stop reaches the window as the session's finished turn. A turn's
  // list is read again a moment after each session update (updates come
  // in bursts), on the window's clock, which this test moves by hand.
  ASSERT_TRUE(s.until(
      [&] {
        for (const auto& session : s.desktop.read().data().sessions)
          if (session.launch_id == launch && session.details.attention &&
              std::holds_alternative<domain::AttentionReason::TurnFinished>(
                  session.details.attention->reason))
            return true;
        return false;
      },
      30000ms));
  s.t.advance(ui::Millis(500));
  ASSERT_TRUE(s.until([&] { return s.shown(ui::ElementId("change", 1)); }))
      << s.text_of("changes-message");
  std::optional<std::int64_t> notes;
  std::set<std::string> listed;
  for (std::int64_t i = 0; i < 2; ++i) {
    listed.insert(s.w->get(ui::ElementId("change", i)).label);
    if (s.w->get(ui::ElementId("change", i)).label == "notes.txt") notes = i;
  }
  EXPECT_EQ(listed, (std::set<std::string>{"added.txt", "notes.txt"}));
  EXPECT_FALSE(s.shown(ui::ElementId("change", 2)));
  ASSERT_TRUE(notes);
  s.w->click(ui::ElementId("change", *notes));
  // The diff holds the line the turn added, and the line from before the
  // turn only as context.
  auto diff_text = [&] {
    std::string out;
    for (std::int64_t i = 0; i < 40; ++i)
      if (auto cell = s.w->find(ui::ElementId("diff-line", i))) out += cell->text + "\n";
    return out;
  };
  ASSERT_TRUE(s.until([&] { return diff_text().find("during the turn") != std::string::npos; }))
      << diff_text();
  EXPECT_NE(diff_text().find("before the turn"), std::string::npos) << diff_text();
}

TEST_F(FilesPanel, TheFilesPanelLooksAsRecordedInLightAndDark) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  ASSERT_TRUE(s.until([&] { return s.prompt(launch); })) << s.screen(launch);
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-README.md"); }));
  s.w->click("entry-src");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-src/main.cpp"); }));
  s.looks("files_tree");

  // The filter's clear button sits inside the field, inside the panel.
  s.w->click("files-filter-input");
  s.w->type("helper");
  s.t.advance(ui::Millis(100));
  ASSERT_TRUE(s.until([&] { return s.shown("match-src/util/helper.hpp"); }));
  const auto tree = s.w->get("files-tree").bounds;
  const auto clear = s.w->get("files-filter-clear").bounds;
  const auto input = s.w->get("files-filter-input").bounds;
  EXPECT_GT(clear.width, 0);
  EXPECT_LE(clear.right(), tree.right() - 8);
  EXPECT_LE(input.right(), clear.x);
  s.looks("files_filter");
  s.w->click("files-filter-clear");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-README.md"); }));

  s.w->click("entry-notes.txt");
  ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
  s.looks("files_text");
  s.w->click("file-tree-toggle");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-README.md"); }));
  s.w->click("entry-README.md");
  ASSERT_TRUE(s.until([&] { return s.shown("file-markdown-mode"); }));
  s.looks("files_markdown");
  s.w->click("file-tree-toggle");
  s.w->click("entry-pic.png");
  ASSERT_TRUE(s.until([&] { return s.shown("file-image"); }));
  ASSERT_TRUE(s.t.wait_for_images());
  s.looks("files_image");

  // An inactive tab under the pointer: its kind colour, its name in the
  // primary colour, the hover fill and its close button.
  std::string readme;
  for (const auto& [key, doc] : s.desktop.read().right_panel().read().store()->read().documents())
    if (key.ends_with("README.md")) readme = key;
  ASSERT_FALSE(readme.empty());
  s.w->hover(ui::ElementId("tab-" + readme));
  ASSERT_TRUE(s.until([&] { return s.w->get(ui::ElementId("tab-" + readme)).hovered; }));
  s.looks("files_tab_hover");
}

TEST_F(FilesPanel, EntryMenusAndFileCommandsRunThroughTheWindow) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  ASSERT_TRUE(s.until([&] { return s.prompt(launch); })) << s.screen(launch);
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-notes.txt"); }));

  // The panel's preference changes reach the service's preferences.
  s.w->click("files-sort");
  ASSERT_TRUE(s.until([&] {
    return read_file(data_dir_ / "preferences.json").find("\"modified\"") != std::string::npos;
  })) << read_file(data_dir_ / "preferences.json");
  EXPECT_EQ(s.text_of("files-sort"), "最近修改");

  // A right click on a tree entry opens its menu where the pointer is.
  const auto row = s.w->get("entry-notes.txt").bounds;
  const ui::Point at{row.x + 20, row.y + row.height / 2};
  s.w->mouse_down(at, ui::MouseButton::Right);
  s.w->mouse_up(at, ui::MouseButton::Right);
  ASSERT_TRUE(s.until([&] { return s.w->find("context-menu").has_value(); }));
  EXPECT_EQ(s.desktop.read().menu().last_origin(), app::menus::Origin{at});
  s.w->press("escape");

  // The menu's commands, as its entries run them.
  const auto root = fs::canonical(project_).string();
  const auto run = [&](commands::Command c) {
    s.desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
    s.t.run_until_idle();
  };
  run(commands::CopyText{"src/main.cpp"});
  EXPECT_EQ(s.t.app().read_from_clipboard(), std::optional<std::string>("src/main.cpp"));
  run(commands::OpenProjectFile{"src/main.cpp", std::nullopt});
  ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
  EXPECT_EQ(s.draft("main.cpp"), "int main() { return 0; }\n");
  run(commands::PastePath{root + "/notes.txt"});
  ASSERT_TRUE(s.until([&] { return s.screen(launch).find("notes.txt") != std::string::npos; }))
      << s.screen(launch);
  EXPECT_EQ(s.desktop.read().status(), "已将路径粘贴到终端输入框（未自动回车）。");
  // A path outside the project is refused by the service with its own text.
  run(commands::OpenExternalFile{root, "../elsewhere.txt", true});
  ASSERT_TRUE(s.until([&] { return !s.desktop.read().status().starts_with("已将路径"); }));
  EXPECT_EQ(s.desktop.read().status(), "这个路径不在项目文件夹内，本次未执行。");
}

// The files panel of a selected session is that session's own; a file
// picked with the system's picker opens in it; a path ctrl-clicked in the
// session's terminal opens there at its line; folders dropped on the
// sidebar become projects, files dropped there are refused with a hint.
TEST_F(FilesPanel, PickedAndClickedFilesOpenAndDroppedFoldersBecomeProjects) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  ASSERT_TRUE(s.until([&] { return s.prompt(launch); })) << s.screen(launch);
  const auto* selected = s.desktop.read().selected_session();
  ASSERT_TRUE(selected);
  const std::string session_key = selected->cwd + std::string(1, '\0') + selected->session_id;

  // The picker asks for one file; the pick opens in the session's view.
  auto& dialogs = *s.t->scripted_dialogs();
  dialogs.script_paths(std::vector<std::string>{(project_ / "notes.txt").string()});
  s.desktop.update(
      [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::AddFile{}, cx); });
  ASSERT_TRUE(s.until([&] { return s.draft("notes.txt") == "first line\n"; }))
      << s.desktop.read().status();
  ASSERT_FALSE(dialogs.path_prompts().empty());
  EXPECT_EQ(dialogs.path_prompts().back().prompt, "在项目中打开文件");
  EXPECT_TRUE(dialogs.path_prompts().back().files);
  EXPECT_FALSE(dialogs.path_prompts().back().directories);
  EXPECT_FALSE(dialogs.path_prompts().back().multiple);
  ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
  EXPECT_EQ(s.desktop.read().right_panel().read().context(), session_key);
  EXPECT_TRUE(s.desktop.read().right_panel().read().files_view_at(session_key));

  // A path the shell printed, ctrl-clicked in its terminal.
  auto view = s.desktop.read().terminals().view(launch);
  ASSERT_TRUE(view);
  s.w->type("printf 'src/%s:1\\n' main.cpp");
  s.w->press("enter");
  const auto row_of = [&](const std::string& needle) {
    const auto text = s.screen(launch);
    int row = 0;
    for (std::size_t at = 0; at <= text.size(); ++row) {
      auto end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (text.substr(at, end - at).find(needle) != std::string::npos) return row;
      at = end + 1;
    }
    return -1;
  };
  // The path and the next prompt: the screen is settled (a prompt still to
  // come could scroll the row away under the pointer).
  ASSERT_TRUE(s.until([&] {
    const auto text = s.screen(launch);
    const std::string printed = "src/main.cpp:1\n";
    const auto at = text.find(printed);
    return at != std::string::npos &&
           text.find_first_not_of(" \n", at + printed.size()) != std::string::npos;
  })) << s.screen(launch);
  const auto& g = *view->read().grid();
  const ui::Point cell{g.origin.x + 3.5f * g.cell.width,
                       g.origin.y + (float(row_of("src/main.cpp:1")) + 0.5f) * g.cell.height};
  s.w->mouse_move(cell);
  s.w->hold("control", true);
  ASSERT_TRUE(s.until([&] { return view->read().grid()->hovered.has_value(); }, 30000ms));
  s.w->click(cell, ui::MouseButton::Left, ui::Modifiers{.control = true});
  s.w->hold("control", false);
  ASSERT_TRUE(s.until([&] { return s.draft("main.cpp") == "int main() { return 0; }\n"; }))
      << s.desktop.read().status();
  ASSERT_TRUE(s.until([&] { return s.text_of("file-location") == "src"; }));

  // Drops on the sidebar: files alone are refused, the folder among a
  // file and two folders is added.
  const auto second = root_ / "second";
  const auto third = root_ / "third";
  fs::create_directories(second);
  fs::create_directories(third);
  s.w->drop_files("sidebar", {(project_ / "notes.txt").string()});
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().status() ==
           "请拖入文件夹来添加项目（把文件拖进终端可直接发给 AI 助手）。";
  })) << s.desktop.read().status();
  s.w->drop_files("sidebar", {(project_ / "notes.txt").string(), second.string(), third.string()});
  const auto listed = [&](const fs::path& folder) {
    return std::ranges::any_of(s.desktop.read().data().workspaces,
                               [&](const protocol::Workspace& w) { return w.path == folder; });
  };
  ASSERT_TRUE(s.until([&] { return listed(second); })) << s.desktop.read().status();
  EXPECT_FALSE(listed(third));
  EXPECT_EQ(s.desktop.read().options().cwd, second);
}

// The preference's number in the service's preferences file, or -1.
double preference(const fs::path& data_dir, const std::string& key) {
  auto value = json::parse(read_file(data_dir / "preferences.json"));
  if (!value || !value->is_object()) return -1;
  const auto* found = value->as_object().find(key);
  return found && found->is_number() ? found->number_as_f64() : -1;
}

// Widened, the files panel takes the panes' place while their terminals
// run on out of view; Escape gives the panes back, and the wide terminal
// mode takes the room back too.
TEST_F(FilesPanel, TheWidenedPanelTakesThePaneAreaUntilEscape) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.desktop.read().synced() && s.shown("pane-" + launch); }))
      << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-notes.txt"); }));
  s.w->click("entry-notes.txt");
  ASSERT_TRUE(s.until([&] { return s.shown("files-expand-panel-tabs"); }));
  const float column = s.w->get("files-right-panel").bounds.width;

  s.w->click("files-expand-panel-tabs");
  ASSERT_TRUE(s.until([&] {
    return !s.shown("pane-" + launch) && s.w->get("files-right-panel").bounds.width > column + 200;
  })) << s.w->get("files-right-panel").bounds.width;
  EXPECT_TRUE(s.d().terminals().view(launch));
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return s.shown("pane-" + launch); }));
  EXPECT_NEAR(s.w->get("files-right-panel").bounds.width, column, 1);

  s.w->click("files-expand-panel-tabs");
  ASSERT_TRUE(s.until([&] { return !s.shown("pane-" + launch); }));
  s.command(commands::ToggleTerminalWide{});
  ASSERT_TRUE(s.until([&] { return s.shown("pane-" + launch); }));

  // Choosing the session, or its project, shows its terminal: the widened
  // page goes back to its column. The chosen session's terminal takes the
  // keys.
  s.command(commands::ToggleTerminalWide{});
  struct Choice {
    const char* name;
    commands::Command choose;
    std::string typed, echoed;
  };
  const Choice choices[] = {
      {"its project", commands::SelectProject{project_.string()}, "", ""},
      {"the session", commands::SelectSession{launch}, "echo k$((4+4))", "k8"},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.name);
    s.w->click("files-expand-panel-tabs");
    ASSERT_TRUE(s.until([&] { return !s.shown("pane-" + launch); }));
    s.command(c.choose);
    ASSERT_TRUE(s.until([&] { return s.shown("pane-" + launch); }));
    EXPECT_FALSE(s.d().right_panel().read().files_widened());
    EXPECT_NEAR(s.w->get("files-right-panel").bounds.width, column, 1);
    if (c.typed.empty()) continue;
    s.w->type(c.typed);
    s.w->press("enter");
    EXPECT_TRUE(s.until([&] { return s.screen(launch).find(c.echoed) != std::string::npos; }))
        << s.screen(launch);
  }
}

// The files and changes panels belong to a project: without one their
// keys say so and ask for a folder; the empty wall has no project of its
// own, and its keys say a session must come first. Asked for while the
// settings cover the panes, a panel shows (the settings give way) rather
// than closing unseen.
TEST_F(FilesPanel, ThePanelKeysAskForAProjectAndTheEmptyWallForASession) {
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced(); })) << s.d().status();
  ASSERT_FALSE(s.d().selected_launch());
  auto& dialogs = *s.t->scripted_dialogs();
  struct Case {
    const char* name;
    commands::Command key;
    std::string said;
    bool asks_for_folder;
  };
  const auto press = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    const auto asked = dialogs.path_prompts().size();
    s.command(c.key);
    s.t.run_until_idle();
    EXPECT_EQ(s.d().status(), c.said);
    ASSERT_EQ(dialogs.path_prompts().size(), asked + (c.asks_for_folder ? 1 : 0));
    if (c.asks_for_folder) {
      EXPECT_EQ(dialogs.path_prompts().back().prompt, "选择项目目录");
    }
    EXPECT_FALSE(s.w->find("files-right-panel"));
    EXPECT_FALSE(s.w->find("changes-right-panel"));
  };
  const Case without_project[] = {
      {"files without a project", commands::ToggleFiles{},
       "请先选择项目文件夹，再打开该项目的文件。", true},
      {"changes without a project", commands::ToggleChanges{},
       "请先选择项目文件夹，再看该项目的改动。", true},
  };
  for (const auto& c : without_project) press(c);

  // A session to select; the wall opens empty even so.
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ASSERT_TRUE(s.until([&] {
    const auto& sessions = s.d().data().sessions;
    return std::ranges::find(sessions, launch, &protocol::Session::launch_id) != sessions.end();
  }));
  s.command(commands::SelectSession{launch});
  ASSERT_EQ(s.d().selected_launch(), launch);
  s.command(commands::ToggleWall{});
  ASSERT_TRUE(s.d().pane_state().boards.wall_open && !s.d().pane_state().boards.wall);
  const Case empty_wall[] = {
      {"files on the empty wall", commands::ToggleFiles{},
       "多项目分屏还没有会话，请先拖入会话再查看项目文件。", false},
      {"changes on the empty wall", commands::ToggleChanges{},
       "多项目分屏还没有会话，请先拖入会话再查看改动。", false},
  };
  for (const auto& c : empty_wall) press(c);
  s.command(commands::ToggleWall{});
  ASSERT_FALSE(s.d().pane_state().boards.wall_open);

  // The settings over the shown files panel: the key brings the panel
  // into sight, and only then closes it.
  s.command(commands::ToggleFiles{});
  ASSERT_TRUE(s.until([&] { return s.shown("files-right-panel"); }));
  s.command(commands::OpenSettings{});
  ASSERT_TRUE(s.d().settings_scene().shown());
  s.command(commands::ToggleFiles{});
  EXPECT_FALSE(s.d().settings_scene().shown());
  ASSERT_TRUE(s.until([&] { return s.shown("files-right-panel"); }));
  s.command(commands::ToggleFiles{});
  EXPECT_TRUE(s.until([&] { return !s.w->find("files-right-panel"); }));
}

// Keys typed into a files panel that is closed would reach nothing: the
// keyboard goes back to the selected pane's terminal, from the panel's
// filter field and from an open document alike.
TEST_F(FilesPanel, TheKeyboardLeavesAClosedFilesPanelForTheTerminal) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.shown("pane-" + launch) && s.prompt(launch);
  })) << s.desktop.read().status();
  const auto terminal_focused = [&] {
    auto view = s.d().terminals().view(launch);
    return view && view->read().owns_focus(s.w->window());
  };
  for (const char* into : {"files-filter-input", "document-editor"}) {
    SCOPED_TRACE(into);
    s.command(commands::ToggleFiles{});
    ASSERT_TRUE(s.until([&] { return s.shown("entry-notes.txt"); }));
    if (std::string_view(into) == "document-editor") {
      s.w->click("entry-notes.txt");
      ASSERT_TRUE(s.until([&] { return s.shown("file-editor-input"); }));
      s.w->click("file-editor-input");
      ASSERT_TRUE(s.until([&] {
        auto store = s.d().right_panel().read().store();
        return store && store->read().editor_focused(s.w->window());
      }));
    } else {
      s.w->click(into);
      ASSERT_TRUE(s.until([&] { return !terminal_focused(); }));
    }
    s.command(commands::ToggleFiles{});
    ASSERT_TRUE(s.until([&] { return !s.shown("entry-notes.txt") && terminal_focused(); }));
  }
}

// The edge of each right panel is an 8 px wide handle, its hit area 12 px
// wide over it: a drag from anywhere in it sizes the panel, a double click
// brings back its default width, and each panel's handle has its own name.
TEST_F(FilesPanel, TheRightPanelsHandlesAreWideAndADoubleClickResetsTheWidth) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.desktop.read().synced() && s.shown("pane-" + launch); }))
      << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("files-handle"); }));
  const auto at_edge = [&](const std::string& handle, const std::string& panel) {
    const auto h = s.w->get(handle).bounds;
    const auto p = s.w->get(panel).bounds;
    EXPECT_FLOAT_EQ(h.width, 12) << handle;
    // The track is 8 wide and ends where the panel starts; the hit area
    // reaches 2 px past it on each side.
    EXPECT_NEAR(h.x + 2 + 8, p.x, 0.01) << handle;
  };
  at_edge("files-handle", "files-right-panel");

  const auto handle = s.w->get("files-handle").bounds;
  const ui::Point from{handle.x + handle.width / 2, handle.y + handle.height / 2};
  s.w->drag(from, {from.x - 150, from.y}, 6);
  ASSERT_TRUE(s.until([&] { return preference(data_dir_, "files_width") > 500; }))
      << read_file(data_dir_ / "preferences.json");
  EXPECT_NEAR(s.w->get("files-right-panel").bounds.width, preference(data_dir_, "files_width"), 1);
  // The hit area's last pixel lies over the panel's own content, and a
  // press there drags the edge as well.
  const double dragged = preference(data_dir_, "files_width");
  const auto edge = s.w->get("files-handle").bounds;
  const ui::Point over{edge.x + edge.width - 0.5f, edge.y + edge.height / 2};
  s.w->drag(over, {over.x - 40, over.y}, 4);
  ASSERT_TRUE(s.until([&] { return preference(data_dir_, "files_width") > dragged + 20; }))
      << read_file(data_dir_ / "preferences.json");

  // A double click restores the default width instead of starting a drag.
  const auto moved = s.w->get("files-handle").bounds;
  const ui::Point grip{moved.x + moved.width / 2, moved.y + moved.height / 2};
  s.w->click(grip);
  s.w->click(grip);
  ASSERT_TRUE(s.until([&] { return preference(data_dir_, "files_width") == 380; }))
      << read_file(data_dir_ / "preferences.json");
  ASSERT_TRUE(s.until([&] {
    return std::abs(s.w->get("files-right-panel").bounds.width - 380) < 1;
  })) << s.w->get("files-right-panel").bounds.width;

  s.command(commands::ToggleChanges{});
  ASSERT_TRUE(s.until([&] { return s.shown("changes-handle"); }));
  EXPECT_FALSE(s.w->find("files-handle"));
  at_edge("changes-handle", "changes-right-panel");
}

TEST_F(FilesPanel, PanelAndTreeWidthsAreKeptAcrossWindows) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  ui::testing::ensure_qt();
  {
    Shown s(data_dir_, project_, core_);
    ASSERT_TRUE(s.until([&] {
      return s.desktop.read().synced() && s.desktop.read().selected_launch();
    })) << s.desktop.read().status();
    s.w->press("cmd-shift-i");
    ASSERT_TRUE(s.until([&] { return s.shown("entry-notes.txt"); }));
    // The panel's splitter dragged to the left widens the panel.
    const auto handle = s.w->get("files-handle").bounds;
    const ui::Point from{handle.x + handle.width / 2, handle.y + handle.height / 2};
    s.w->drag(from, {from.x - 320, from.y}, 8);
    ASSERT_TRUE(s.until([&] { return preference(data_dir_, "files_width") > 500; }))
        << read_file(data_dir_ / "preferences.json");
    EXPECT_NEAR(s.w->get("files-right-panel").bounds.width, preference(data_dir_, "files_width"),
                1);
    // With a document open the tree shows beside it; its splitter dragged
    // 40 to the left makes it 260 wide.
    s.w->click("entry-notes.txt");
    ASSERT_TRUE(s.until([&] { return s.shown("file-tree-toggle"); }));
    s.w->click("file-tree-toggle");
    ASSERT_TRUE(s.until([&] { return s.shown("files-tree-handle"); }));
    const auto tree_handle = s.w->get("files-tree-handle").bounds;
    const ui::Point grip{tree_handle.x + tree_handle.width / 2,
                         tree_handle.y + tree_handle.height / 2};
    s.w->drag(grip, {grip.x - 40, grip.y}, 4);
    ASSERT_TRUE(s.until([&] { return preference(data_dir_, "files_tree_width") > 220; }))
        << read_file(data_dir_ / "preferences.json");
    // Each panel has a splitter of its own name.
    EXPECT_FALSE(s.w->find("changes-handle"));
    s.command(commands::ToggleChanges{});
    ASSERT_TRUE(s.until([&] { return s.shown("changes-handle"); }));
    EXPECT_FALSE(s.w->find("files-handle"));
  }
  const double panel_width = preference(data_dir_, "files_width");
  const double tree_width = preference(data_dir_, "files_tree_width");
  EXPECT_NEAR(tree_width, 260, 4);

  // A new window starts from the kept sizes.
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    return s.desktop.read().synced() && s.desktop.read().selected_launch();
  })) << s.desktop.read().status();
  s.w->press("cmd-shift-i");
  ASSERT_TRUE(s.until([&] { return s.shown("entry-notes.txt"); }));
  ASSERT_TRUE(s.until([&] {
    return std::abs(s.w->get("files-right-panel").bounds.width - panel_width) < 1;
  })) << s.w->get("files-right-panel").bounds.width
      << " / " << panel_width;
  s.w->click("entry-notes.txt");
  ASSERT_TRUE(s.until([&] { return s.shown("file-tree-toggle"); }));
  s.w->click("file-tree-toggle");
  ASSERT_TRUE(s.until([&] { return s.shown("files-tree"); }));
  EXPECT_NEAR(s.w->get("files-tree").bounds.width, tree_width, 1);
}

// A session in a worktree copy: its changes panel offers "和起点比", which
// lists what the copy committed and left uncommitted since it was made
// from its base.
TEST_F(FilesPanel, AWorktreeSessionComparesItsCopyWithItsStartingPoint) {
  use_plain_shell();
  json::Object upsert;
  upsert.set("caller_id", json::Value("e2e"));
  upsert.set("request_id", json::Value("ws-1"));
  upsert.set("cwd", json::Value(project_.string()));
  auto saved = rpc("workspace.upsert", std::move(upsert));
  ASSERT_TRUE(saved);
  const auto* workspace = saved->find("workspace");
  ASSERT_TRUE(workspace && workspace->find("id") && workspace->find("id")->is_string());
  json::Object create;
  create.set("caller_id", json::Value("e2e"));
  create.set("request_id", json::Value("wt-1"));
  create.set("workspace_id", json::Value(workspace->find("id")->as_string()));
  create.set("purpose", json::Value("try things"));
  auto created = rpc("worktree.create", std::move(create));
  ASSERT_TRUE(created);
  const auto* made = created->find("worktree");
  ASSERT_TRUE(made && made->find("path") && made->find("base"));
  const fs::path copy = made->find("path")->as_string();
  ASSERT_FALSE(made->find("base")->as_string().empty());
  // Committed in the copy, and one file still uncommitted there.
  write_file(copy / "feature.txt", "new work\n");
  program_output({"/usr/bin/git", "-C", copy.string(), "add", "feature.txt"});
  program_output({"/usr/bin/git", "-C", copy.string(), "-c", "user.email=t@example.com", "-c",
                  "user.name=t", "commit", "-qm", "feature"});
  write_file(copy / "notes.txt", "first line\nin the copy\n");
  const auto launch = open_shell(copy);
  ASSERT_FALSE(launch.empty());

  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] {
    const auto& data = s.desktop.read().data();
    return s.desktop.read().synced() &&
           std::ranges::any_of(data.worktrees, [&](const auto& w) { return w.path == copy; }) &&
           std::ranges::any_of(data.sessions, [&](const auto& x) { return x.launch_id == launch; });
  })) << s.desktop.read().status();
  s.command(commands::SelectSession{launch});
  ASSERT_TRUE(s.until([&] { return s.desktop.read().selected_launch() == launch; }));
  ASSERT_TRUE(s.until([&] { return s.prompt(launch); })) << s.screen(launch);

  s.w->press("cmd-shift-c");
  ASSERT_TRUE(s.until([&] { return s.shown("changes-scope-和起点比"); }))
      << s.text_of("changes-message");
  // The uncommitted scope lists only the file not yet committed.
  ASSERT_TRUE(s.until([&] { return s.shown(ui::ElementId("change", 0)); }))
      << s.text_of("changes-message");
  EXPECT_EQ(s.w->get(ui::ElementId("change", 0)).label, "notes.txt");
  EXPECT_FALSE(s.shown(ui::ElementId("change", 1)));

  s.w->click("changes-scope-和起点比");
  ASSERT_TRUE(s.until([&] { return s.shown(ui::ElementId("change", 1)); }))
      << s.text_of("changes-message");
  std::set<std::string> listed;
  for (std::int64_t i = 0; i < 2; ++i) listed.insert(s.w->get(ui::ElementId("change", i)).label);
  EXPECT_EQ(listed, (std::set<std::string>{"feature.txt", "notes.txt"}));
  ASSERT_TRUE(s.until([&] { return s.shown(ui::ElementId("diff-line", 0)); }));
  s.looks("changes_worktree_base");
}

}  // namespace
}  // namespace tarv::app
