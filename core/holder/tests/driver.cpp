#include <cstdio>
#include <cstring>

#include "tarv/holder/run.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "holder") == 0) tarv::holder::holder_main(argc - 2, argv + 2);
  std::fputs("usage: tarv-holder-driver holder --spec FILE\n", stderr);
  return 2;
}
