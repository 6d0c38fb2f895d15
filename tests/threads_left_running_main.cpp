// The test programs of the desktop and its client, and those that drive
// them, leave the client's detached service calls, recovery, reader and
// writer running when the last test ends, as the window does. They end as
// the window does: without the static destructors those threads may still
// read (record descriptors, tables).
//
// --tests_of=<file name> runs only the tests defined in that source file.
// The desktop's end-to-end tests are one program, as each of them links the
// whole window, and CTest runs each file's tests as a test of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/platform/end_program.hpp"

namespace {

constexpr std::string_view tests_of_flag = "--tests_of=";

// Takes --tests_of=<name> out of the arguments, so that nothing else reads it.
std::optional<std::string> take_tests_of(int& argc, char** argv) {
  std::optional<std::string> file;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(tests_of_flag)) {
      file = std::string(arg.substr(tests_of_flag.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return file;
}

bool defined_in(std::string_view path, std::string_view name) {
  return path == name || (path.ends_with(name) && path[path.size() - name.size() - 1] == '/');
}

// The filter naming every test whose definition is in the file `name`;
// empty when the program defines none there.
std::string filter_of_tests_in(std::string_view name) {
  std::string filter;
  const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
  for (int s = 0; s < tests.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *tests.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& test = *suite.GetTestInfo(t);
      if (!defined_in(test.file(), name)) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(test.test_suite_name()) + "." + test.name();
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const auto file = take_tests_of(argc, argv)) {
    const std::string filter = filter_of_tests_in(*file);
    if (filter.empty()) {
      std::fprintf(stderr, "no test of this program is defined in %s\n", file->c_str());
      return 1;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  tarv::platform::end_program(RUN_ALL_TESTS());
}
