// tarv-holder: the holder process of one session, the same as
// `tarv-core holder --spec FILE`, built as a small executable of its own.
// Each live session runs one, so it loads only what the holder uses: fewer
// libraries to map and relocate before the program starts, and fewer pages
// written per process, which every session would otherwise pay for.

#include <malloc.h>

#include <string>
#include <vector>

#include "tarv/holder/run.hpp"

int main(int argc, char** argv) {
  // The terminal's cell blocks stay mapped blocks of zeros from the kernel
  // (only written rows cost memory) instead of heap memory wiped whole, as
  // the allocator's own moving bound would make them once one was freed.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Started as "tarv-holder holder --spec FILE": the command word keeps the
  // holder's command line the same whichever program runs it.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tarv::holder::holder_main(args);
}
