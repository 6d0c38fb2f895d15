// The pure rules of the settings scene: its sections, the option groups'
// element ids and selection tests, the guarded action pipeline's states,
// the font field's patch and the size steps, and which preferences record
// the window keeps.

#include <gtest/gtest.h>

#include "settings/action_pipeline.hpp"
#include "settings/navigation.hpp"
#include "settings/option_controls.hpp"
#include "settings/sections.hpp"
#include "settings/settings_scene.hpp"
#include "settings/settings_view.hpp"
#include "settings/snippet_form.hpp"
#include "tarv/json/write.hpp"

namespace tarv::app::settings {
namespace {

// The key and the index are checked both ways, so a section that moves must keep section and
// section_index in agreement.
TEST(Sections, KeysTitlesAndLookups) {
  struct Case {
    std::uint8_t index;
    std::string_view key;
    std::string_view title;
  };
  const Case cases[] = {{0, "integrations", "AI 助手"},
                        {1, "phone", "手机远程"},
                        {3, "terminal", "外观与终端"},
                        {4, "shortcuts", "快捷键"},
                        {8, "updates", "更新"}};
  for (const auto& c : cases) {
    EXPECT_EQ(section(c.index).key, c.key);
    EXPECT_EQ(section(c.index).title, c.title);
    EXPECT_EQ(section_index(c.key), c.index);
  }
  // An index out of range falls back to the first section, but an unknown key gives no index, so
  // the caller has to handle that case.
  EXPECT_EQ(section(200).key, "integrations");
  EXPECT_EQ(section_index("nothing"), std::nullopt);
}

TEST(Navigation, OnlyTheAgentsRowCountsAndKeysStopAtTheEnds) {
  struct Count {
    std::uint8_t index;
    std::size_t pending;
    std::optional<std::string> text;
  };
  // A count shows on row 0 alone, and not when it is zero: three pending items give no text on
  // rows 1 and 8.
  const Count counts[] = {{0, 0, std::nullopt},
                          {0, 1, "1 待完成"},
                          {0, 12, "12 待完成"},
                          {1, 3, std::nullopt},
                          {8, 3, std::nullopt}};
  for (const auto& c : counts) EXPECT_EQ(nav_count_text(c.index, c.pending), c.text) << +c.index;
  struct Step {
    std::uint8_t from;
    std::string_view key;
    std::optional<std::uint8_t> to;
  };
  // No wrapping: "up" from 0 and "down" from 8 give no step, the same answer as for a key that
  // does not navigate.
  const Step steps[] = {{0, "down", 1},
                        {3, "up", 2},
                        {8, "up", 7},
                        {0, "up", std::nullopt},
                        {8, "down", std::nullopt},
                        {4, "left", std::nullopt},
                        {4, "enter", std::nullopt}};
  for (const auto& s : steps) EXPECT_EQ(nav_step(s.from, s.key), s.to) << +s.from << s.key;
}

// Sizes appear in the ids as whole hundredths, so 1.35 becomes 135 and 0.92 becomes 92. Weights
// and names are used as they stand.
TEST(OptionControls, ElementIdsCarryTheValue) {
  struct Case {
    std::string got;
    std::string_view want;
  };
  const Case cases[] = {
      {line_height_id(1.35f), "terminal-line-height-135"},
      {line_height_id(1.2f), "terminal-line-height-120"},
      {cell_width_id(0.92f), "terminal-cell-width-92"},
      {cell_width_id(1.08f), "terminal-cell-width-108"},
      {font_weight_id(500), "terminal-font-weight-500"},
      {theme_id("black"), "terminal-theme-black"},
      {option_as_alt_id("left"), "option-as-alt-left"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(OptionControls, SelectionTolerances) {
  struct Case {
    float current;
    float option;
    bool line_height;  // else cell width
    bool selected;
  };
  // A stored value need not equal an option exactly. Line height 1.33 still selects 1.35, 0.02
  // away, but 1.30 does not. For cell width 1.02 selects 1.0 and 1.03 does not, so 0.95 lies
  // between 0.92 and 1.0 and selects neither.
  const Case floats[] = {
      {1.34f, 1.35f, true, true},  {1.33f, 1.35f, true, true},  {1.30f, 1.35f, true, false},
      {1.02f, 1.0f, false, true},  {1.03f, 1.0f, false, false}, {0.95f, 0.92f, false, false},
      {0.95f, 1.0f, false, false}, {1.08f, 1.08f, false, true},
  };
  for (const auto& c : floats) {
    const bool got = c.line_height ? line_height_selected(c.current, c.option)
                                   : cell_width_selected(c.current, c.option);
    EXPECT_EQ(got, c.selected) << c.current << " vs " << c.option;
  }
  struct Weight {
    std::uint16_t current, option;
    bool selected;
  };
  // The tolerance is 25 inclusive: 425 and 375 select 400, while 426 does not.
  const Weight weights[] = {
      {425, 400, true}, {426, 400, false}, {375, 400, true}, {450, 400, false}};
  for (const auto& c : weights)
    EXPECT_EQ(font_weight_selected(c.current, c.option), c.selected) << c.current;
  // Neighbouring options are far apart: at most one is ever selected.
  for (float v = 1.0f; v <= 1.8f; v += 0.01f) {
    // Each selected option adds one, so n is the number of options that would be drawn as chosen
    // for this value. Widening the tolerance or adding a closer option can push it to two.
    int n = 0;
    for (const auto& o : line_height_options()) n += line_height_selected(v, o.value);
    EXPECT_LE(n, 1) << v;
  }
}

// The second argument tells whether the control is enabled. A disabled one says so in its label,
// for users who cannot see the dimmed look.
TEST(OptionControls, DisabledLabel) {
  EXPECT_EQ(accessible_label("保存", true), "保存");
  EXPECT_EQ(accessible_label("保存", false), "保存，暂不可用");
}

TEST(ActionPipeline, States) {
  // One action at a time, only while connected; a result counts for the
  // current action on the same connection only.
  ActionPipeline p;
  // A refused start leaves its reason in status_text and does not set busy, so the user can try
  // again after reconnecting.
  EXPECT_FALSE(p.begin("正在保存设置…", false, 1));
  EXPECT_EQ(p.status_text, not_connected_text);
  EXPECT_FALSE(p.busy);

  // The last argument is the connection the action starts on. Starting also clears the text left
  // by the refused attempt, as checked below.
  auto first = p.begin("正在保存设置…", true, 1);
  ASSERT_TRUE(first);
  EXPECT_TRUE(p.busy);
  EXPECT_EQ(p.status_line(), "正在保存设置…");
  EXPECT_TRUE(p.status_text.empty());
  // A second click while busy is lost without a word.
  EXPECT_FALSE(p.begin("正在保存字体…", true, 1));
  EXPECT_EQ(p.status_line(), "正在保存设置…");
  // finish takes the ticket from begin and the connection that is current now. Both match, so the
  // result may be applied and the pipeline is free again.
  EXPECT_EQ(p.finish(*first, 1), Finish::Apply);
  EXPECT_FALSE(p.busy);

  // A reply that arrives on a newer connection is not applied.
  auto second = p.begin("正在保存设置…", true, 1);
  ASSERT_TRUE(second);
  // The ticket was issued on connection 1 and the reply comes in on 2. The pipeline must still be
  // freed, or no later action could start.
  EXPECT_EQ(p.finish(*second, 2), Finish::ConnectionChanged);
  EXPECT_EQ(p.status_text, connection_changed_text);
  EXPECT_FALSE(p.busy);

  // An action abandoned for a new connection: its late reply is dropped.
  auto third = p.begin("正在保存设置…", true, 2);
  ASSERT_TRUE(third);
  p.abandon();
  EXPECT_FALSE(p.busy);
  // The connection number still matches here, so it is the abandoned ticket alone that makes the
  // reply Superseded.
  EXPECT_EQ(p.finish(*third, 2), Finish::Superseded);

  // The status line: progress, then the refresh note, then the outcome.
  p.status_text = "设置已保存。";
  p.refreshing = true;
  EXPECT_EQ(p.status_line(), refreshing_text);
  // Starting an action drops the refresh note, so the progress text is not hidden behind it.
  auto fourth = p.begin("正在保存设置…", true, 2);
  ASSERT_TRUE(fourth);
  EXPECT_FALSE(p.refreshing);
}

TEST(FontField, Patch) {
  struct Case {
    std::string text;
    std::optional<std::string> json;  // none: refused
  };
  // Surrounding blanks are trimmed, and blank text sends null, which clears the font instead of
  // storing an empty name. The limit is 128 letters inclusive. A tab inside the name is kept and
  // escaped, but newline, carriage return and NUL are refused; the explicit length 6 keeps the NUL
  // inside the test string.
  const Case cases[] = {
      {"  Menlo ", R"({"terminal_font_family":"Menlo"})"},
      {"   ", R"({"terminal_font_family":null})"},
      {"", R"({"terminal_font_family":null})"},
      {"A\tB", R"({"terminal_font_family":"A\tB"})"},
      {std::string(128, 'a'), R"({"terminal_font_family":")" + std::string(128, 'a') + "\"}"},
      {std::string(129, 'a'), std::nullopt},
      {"Mono\nEvil", std::nullopt},
      {"Mono\rEvil", std::nullopt},
      {std::string("Mono\0x", 6), std::nullopt},
  };
  for (const auto& c : cases) {
    auto patch = font_patch(c.text);
    // An assertion and not an expectation, because c.json is dereferenced below whenever there is
    // a patch.
    ASSERT_EQ(patch.has_value(), c.json.has_value()) << c.text;
    if (patch) {
      EXPECT_EQ(json::write(*patch), *c.json);
    }
  }
}

TEST(FontSize, Steps) {
  struct Case {
    float current;
    int direction;
    float want;
  };
  // Steps are one point and clamp to 8 and 36 without snapping to whole numbers: 12.5 goes down to
  // 11.5, while 8.5 would reach 7.5 and stops at 8.
  const Case cases[] = {{13, 1, 14},    {13, -1, 12}, {12.5f, -1, 11.5f}, {8.5f, -1, 8},
                        {35.5f, 1, 36}, {36, 1, 36},  {8, -1, 8}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(stepped_font_size(c.current, c.direction), c.want);
}

// accept takes the connection, the record and its revision, and returns whether the kept record
// changed. The default record a has size 13 and b has 16, so the size tells which one is held.
TEST(SettingsScene, KeepsTheNewestRecordPerConnection) {
  SettingsScene scene;
  protocol::Settings a;
  protocol::Settings b;
  b.terminal_font_size = 16;
  EXPECT_EQ(scene.record(), nullptr);
  EXPECT_TRUE(scene.accept(1, a, 3));
  ASSERT_NE(scene.record(), nullptr);
  // An older answer on the same connection changes nothing.
  EXPECT_FALSE(scene.accept(1, b, 2));
  EXPECT_EQ(scene.record()->terminal_font_size, 13.0F);
  // An equal or newer one is taken.
  EXPECT_TRUE(scene.accept(1, b, 3));
  EXPECT_EQ(scene.record()->terminal_font_size, 16.0F);
  // The same record again is no change.
  EXPECT_FALSE(scene.accept(1, b, 4));
  // A new connection counts again from its own revisions.
  EXPECT_TRUE(scene.accept(2, a, 0));
  // Revision 0 is lower than those seen on connection 1, yet it is taken: revisions are compared
  // within one connection.
  EXPECT_EQ(scene.record()->terminal_font_size, 13.0F);
}

TEST(Snippets, PreviewAndProjectName) {
  struct Case {
    snippets::Kind kind;
    std::string body;
    std::string_view want;
  };
  // Just the first line is shown, without its carriage return. The ellipsis marks further text, so
  // trailing blank lines do not earn one. An empty body still gives the kind and the separator.
  const Case cases[] = {
      {snippets::Kind::Command, "npm run dev", "命令 · npm run dev"},
      {snippets::Kind::Text, "line one\r\nline two", "文字 · line one …"},
      {snippets::Kind::Text, "only line\n\n  ", "文字 · only line"},
      {snippets::Kind::Command, "", "命令 · "},
  };
  for (const auto& c : cases) {
    snippets::Snippet s;
    s.kind = c.kind;
    s.body = c.body;
    EXPECT_EQ(preview(s), c.want) << c.body;
  }
  struct Name {
    std::string_view path, want;
  };
  // A trailing slash is ignored, and the root, which has no last part, is shown as itself.
  const Name names[] = {{"/home/u/web", "web"}, {"/home/u/web/", "web"}, {"/", "/"}, {"", ""}};
  for (const auto& n : names) EXPECT_EQ(project_name(n.path), n.want) << n.path;
}

TEST(Updates, StatusTextByPhase) {
  struct Case {
    updates::Phase phase;
    bool automatic;
    std::string_view want;
  };
  // Unavailable and Failed pass on their own text, and the automatic flag changes the wording for
  // Idle.
  const Case cases[] = {
      {updates::Unavailable{"无法定位安装位置"}, true, "无法定位安装位置"},
      {updates::Idle{}, true, "将自动检查更新。"},
      {updates::Idle{}, false, "自动检查已关闭，可随时点击「立即检查」。"},
      {updates::Checking{}, true, "正在检查…"},
      {updates::UpToDate{}, true, "已是最新版本。"},
      {updates::Downloading{"0.2.0"}, true, "正在下载新版本 0.2.0…"},
      {updates::Ready{"0.2.0", {}, {}}, true, "新版本 0.2.0 已准备就绪，重启或退出时自动安装。"},
      {updates::Failed{"更新源拒绝了请求"}, true, "更新源拒绝了请求"},
  };
  // No check time is passed, so the UpToDate text carries no clock and the result does not depend
  // on the machine's time zone.
  for (const auto& c : cases) EXPECT_EQ(update_status(c.phase, c.automatic, std::nullopt), c.want);
}

}  // namespace
}  // namespace tarv::app::settings
