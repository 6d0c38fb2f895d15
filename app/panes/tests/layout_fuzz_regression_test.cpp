// Runs the layout reader's fuzz body over its seeds and over every
// truncation and many one-byte changes of them, so that the checks of the
// fuzz target also run in ordinary (and sanitized) test builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../fuzz/layout.cpp"  // NOLINT: the fuzz body itself

namespace {

void run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(LayoutFuzzRegression, SeedsAndTheirMutationsNeverCrash) {
  const std::filesystem::path dir =
      std::filesystem::path(TARV_TEST_DATA_DIR) / "../fuzz/layout.seeds";
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++seeds;
    for (std::size_t n = 0; n <= seed.size(); ++n) run(seed.substr(0, n));
    const char replacements[] = {'{', '}', '[', ']', '"', ',', ':', '0', '1', 'x', ' ', '\0'};
    for (std::size_t i = 0; i < seed.size(); ++i) {
      for (char c : replacements) {
        std::string changed = seed;
        changed[i] = c;
        run(changed);
      }
      std::string dropped = seed;
      dropped.erase(i, 1);
      run(dropped);
    }
  }
  EXPECT_GE(seeds, 3u);
}

}  // namespace
