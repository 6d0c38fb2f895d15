// Embedded assets by name, SVG icons from them, and WebP images.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <filesystem>

#include "tarv/ui/assets.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

TEST(Assets, NamesAreRelativeAndStayInside) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (auto c : std::vector<Case>{{"icons/check.svg", true},
                                  {"text/note.txt", true},
                                  {"a", true},
                                  {"", false},
                                  {"/etc/passwd", false},
                                  {"../secret", false},
                                  {"icons/../../x", false},
                                  {"icons/./check.svg", false},
                                  {"icons//check.svg", false},
                                  {"icons/", false},
                                  {"..", false},
                                  {"icons\\check.svg", false},
                                  {":/tarv-assets/icons/check.svg", true}})
    EXPECT_EQ(assets::valid_name(c.name), c.valid) << c.name;
}

TEST(Assets, LoadAndListTheEmbeddedFiles) {
  EXPECT_EQ(assets::load("text/note.txt"), "嵌入的文字\n");
  auto svg = assets::load("icons/check.svg");
  ASSERT_TRUE(svg);
  EXPECT_TRUE(svg->starts_with("<svg"));
  // Refused names and names that only exist outside read nothing.
  EXPECT_FALSE(assets::load("icons/../text/note.txt"));
  EXPECT_FALSE(assets::load("/etc/hostname"));
  EXPECT_FALSE(assets::load(":/tarv-assets/text/note.txt"));
  EXPECT_FALSE(assets::load("icons/missing.svg"));
  EXPECT_EQ(assets::list("icons/"),
            (std::vector<std::string>{"icons/check.svg", "icons/nested/dot.svg"}));
  EXPECT_EQ(assets::list("").size(), 3u);
  EXPECT_TRUE(assets::list("nothing/").empty());
}

TEST(Assets, SvgIconsComeFromTheAssetsTintedByTheTextColour) {
  testing::TestApp t;
  auto w = t.open({40, 20}, [](Window&) {
    return div()
        .size_full()
        .flex_row()
        .text_color(rgb(0xFF0000))
        .text_size(px(16))
        .child(div().id("icon").child(svg("icons/nested/dot.svg")))
        .child(div().id("outside").child(svg("/etc/hostname")));
  });
  QImage img = w.window().impl().render_image();
  EXPECT_EQ(img.pixel(8, 8), qRgb(255, 0, 0));
  // A path outside the assets draws nothing.
  EXPECT_EQ(img.pixel(24, 8), qRgb(255, 255, 255));
}

TEST(Assets, TheProgramsOwnDrawingsComeBeforeTheEmbeddedFiles) {
  testing::TestApp t;
  t->set_asset_source([](std::string_view path) -> std::optional<std::string> {
    if (path != "icons/drawn.svg") return std::nullopt;
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
           R"(<rect width="16" height="16" fill="#000"/></svg>)";
  });
  auto w = t.open({60, 20}, [](Window&) {
    return div()
        .size_full()
        .flex_row()
        .text_color(rgb(0x0000FF))
        .text_size(px(16))
        .child(div().id("drawn").child(svg("icons/drawn.svg")))
        .child(div().id("embedded").child(svg("icons/nested/dot.svg")))
        .child(div().id("neither").child(svg("icons/none.svg")));
  });
  QImage img = w.window().impl().render_image();
  EXPECT_EQ(img.pixel(8, 8), qRgb(0, 0, 255));
  // A name the program does not draw still reaches the embedded files.
  EXPECT_EQ(img.pixel(24, 8), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(40, 8), qRgb(255, 255, 255));
}

TEST(Images, WebPDecodesOffTheUiThread) {
  auto dir =
      std::filesystem::temp_directory_path() / ("tarv-ui-webp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "图.webp").string();
  QImage src(24, 12, QImage::Format_ARGB32);
  src.fill(qRgb(0, 128, 255));
  ASSERT_TRUE(src.save(QString::fromStdString(path), "WEBP"));
  testing::TestApp t;
  auto w = t.open({100, 100}, [&](Window&) {
    return div().size_full().flex_row().items_start().child(div().id("pic").child(img(path)));
  });
  ASSERT_TRUE(t->run_until([&] { return w.get("pic").bounds.width == 24; }, Millis(5000)));
  EXPECT_EQ(w.get("pic").bounds.height, 12);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarv::ui
