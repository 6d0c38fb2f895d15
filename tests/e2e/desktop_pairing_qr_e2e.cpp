// The pairing offer's QR code decodes to the exact offer text, both as
// plain pixels and as the window paints it offscreen at several sizes and
// scales (read back by zbarimg from zbar-tools).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "integrations/qr_code.hpp"
#include "program_output.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* zbarimg = "/usr/bin/zbarimg";

// Every symbology is switched off before QR alone is switched on, so nothing else in the image can
// be read as a result. zbarimg ends its output with a line break, which is stripped so that the
// comparison with the offer is exact.
std::string decoded(const fs::path& image) {
  auto out = e2e::program_output(
      {zbarimg, "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", image.string()});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class PairingQr : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(zbarimg)) GTEST_SKIP() << "zbar-tools is not installed";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tarv-qr-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a skip or a failed mkdtemp, when dir_ is still empty.
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// The second offer is 19 + 180 + 15 = 214 characters, which needs a denser code than the first.
const std::string offers[] = {
    "tarv://pair?v=1&relay=wss%3A%2F%2Frelay.example.net&id=3f2a9c&key=Zm9vYmFyYmF6cXV4",
    "tarv://pair?v=1&id=" + std::string(180, 'k') + "&exp=1766000000",
};

TEST_F(PairingQr, PixelsDecodeToTheOffer) {
  for (const auto& offer : offers) {
    auto code = integrations::encode_qr(offer);
    ASSERT_TRUE(code);
    int width = 0;
    auto px = integrations::qr_pixels(*code, 4, width);
    const auto file = dir_ / "code.pgm";
    {
      // The inner scope closes the stream, so the whole image is on disk before zbarimg opens it.
      std::ofstream out(file, std::ios::binary);
      // Binary greyscale header: the code is square, so width serves as height too, with one byte
      // per pixel.
      out << "P5\n" << width << ' ' << width << "\n255\n";
      out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
    }
    EXPECT_EQ(decoded(file), offer);
  }
}

TEST_F(PairingQr, ThePaintedCodeDecodesAtAnySizeAndScale) {
  ui::testing::ensure_qt();
  struct Case {
    float side;
    float scale;
  };
  // A side of 301 at scale 1.5 comes to 451.5 pixels, not a whole number.
  const Case cases[] = {{240, 1}, {233, 1}, {180, 2}, {301, 1.5f}};
  for (const auto& offer : offers) {
    for (const auto& c : cases) {
      auto code = integrations::encode_qr(offer);
      ASSERT_TRUE(code);
      ui::testing::TestApp t;
      auto w = t.open({400, 400}, [code = *code, side = c.side](ui::Window&) {
        return ui::div()
            .size_full()
            .flex_row()
            .items_center()
            .justify_center()
            .bg(ui::white())
            .child(integrations::qr_element(code, side));
      });
      w.set_scale(c.scale);
      // The new scale has to be painted before the screenshot is taken.
      t.run_until_idle();
      const auto file = dir_ / "painted.png";
      ASSERT_TRUE(w.screenshot(file.string()));
      EXPECT_EQ(decoded(file), offer) << c.side << " at " << c.scale;
      w.window().remove();
      t.run_until_idle();
    }
  }
}

}  // namespace
}  // namespace tarv::app
