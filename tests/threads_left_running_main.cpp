// The test programs of the desktop and its client, and those that drive
// them, leave the client's detached service calls, recovery, reader and
// writer running when the last test ends, as the window does. They end as
// the window does: without the static destructors those threads may still
// read (record descriptors, tables).
#include <gtest/gtest.h>

#include "tarv/platform/end_program.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tarv::platform::end_program(RUN_ALL_TESTS());
}
