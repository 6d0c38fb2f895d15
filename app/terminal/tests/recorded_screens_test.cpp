// The recorded screens of real programs (the engine's fixtures: editors,
// pagers, system monitors, box drawing, CJK, all SGR attributes, a kitty
// graphics picture) painted by the terminal view's painter in an offscreen
// window and compared with reference pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tarv/ui/testing.hpp"
#include "terminal/paint.hpp"

namespace tarv::app::terminal {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(TARV_TEST_DATA_DIR) / "../../../libs/vt/tests/fixtures";

// A file that can't be opened reads as an empty string, not as an error, so callers have to check
// for that themselves.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads lines of the form key=number. Lines without an equals sign are skipped, a repeated key
// keeps its last value, and a value that doesn't start with a number makes stoi throw.
std::map<std::string, int> read_meta(const fs::path& p) {
  std::map<std::string, int> out;
  std::istringstream in(read_file(p));
  std::string line;
  while (std::getline(in, line))
    if (auto eq = line.find('='); eq != std::string::npos)
      out[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  return out;
}

struct Recording {
  std::string name;
  fs::path output;
  int cols, rows;
};

std::vector<Recording> recordings() {
  std::vector<Recording> out;
  for (const char* name : {"vim-edit", "vim-split", "less-search", "htop", "mc", "top-batch",
                           "shell-colours", "shell-unicode", "shell-cursor", "shell-session"}) {
    // A missing meta.txt gives an empty map, and at() then throws, so the test fails instead of
    // painting at a made-up size.
    const auto meta = read_meta(kFixtures / name / "meta.txt");
    out.push_back({name, kFixtures / name / "output.vt", meta.at("cols"), meta.at("rows")});
  }
  // chafa's kitty graphics picture of a gradient, 10 by 5 cells.
  out.push_back({"chafa-kitty", kFixtures / "chafa-kitty" / "gradient-10x5.bin", 24, 7});
  return out;
}

TEST(RecordedScreens, PaintedScreensMatchTheirPictures) {
  for (const Recording& r : recordings()) {
    SCOPED_TRACE(r.name);
    // The application and the grid are new for each recording, so modes, colours or images left by
    // one program can't reach the next picture.
    ui::testing::TestApp app;
    auto grid = std::make_shared<Grid>();
    grid->vt = std::move(vt::Vt::create(std::uint16_t(r.cols), std::uint16_t(r.rows)).value());
    const std::string bytes = read_file(r.output);
    // Without this check a missing recording would be painted as a blank screen.
    ASSERT_FALSE(bytes.empty());
    grid->vt->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    grid->ready = true;
    // ESC _ G opens a kitty graphics command. The bytes go straight to the engine here, so the
    // flag is worked out from them by hand.
    grid->graphics_seen = bytes.find("\x1b_G") != std::string::npos;
    // Room for cells of 8 by 18 units, the padding on both sides and 2 spare units. For 24 by 7
    // cells that is 192 by 126 before padding.
    const ui::Size size{float(r.cols) * 8 + 2 * pad_x + 2, float(r.rows) * 18 + 2 * pad_y + 2};
    auto win = app.open(size, [grid](ui::Window&) {
      return ui::div().id("pane").size_full().child(
          ui::canvas(
              [grid](ui::Bounds b, ui::Window& w) {
                // Layout comes before painting: the scale is stored, the cell measured with the
                // window's fonts, and the grid fitted to the bounds with the measured width. The
                // paint callback then draws from the same shared grid.
                grid->scale = w.scale();
                const ui::Size cell = measure_cell(*grid, w.app().text_system());
                grid->line_pitch = cell.height;
                grid->fit(b, cell.width);
              },
              [grid](ui::Bounds b, ui::PaintContext& p, ui::Window& w) {
                paint(b, *grid, true, p, w);
              })
              .size_full());
    });
    // The picture stays in the temporary directory under the recording's name, to be looked at
    // when the comparison fails.
    ASSERT_TRUE(win.screenshot(::testing::TempDir() + "recorded-" + r.name + ".png"));
    auto result = ui::testing::compare_golden(
        win.window(), std::string(TARV_TEST_DATA_DIR "/golden/recorded-") + r.name + ".png");
    // A mismatch is recorded but doesn't end the loop, so one run reports every recording that
    // differs.
    EXPECT_TRUE(result.ok) << result.message;
  }
}

}  // namespace
}  // namespace tarv::app::terminal
