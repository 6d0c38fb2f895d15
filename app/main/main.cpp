// tarv: the desktop window. The command line and the window are still being
// built; until then the program only reports its version.
#include <cstdio>
#include <string_view>

#include "tarv/version.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "-V" || std::string_view(argv[1]) == "--version")) {
    std::printf("tarv %.*s\n", static_cast<int>(tarv::version.size()), tarv::version.data());
    return 0;
  }
  std::fprintf(stderr, "tarv: the window is not built yet\n");
  return 1;
}
