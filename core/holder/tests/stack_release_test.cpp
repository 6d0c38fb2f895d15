#include "tarv/holder/stack_release.hpp"

#include <alloca.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace tarv::holder {
namespace {

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

// Touches `depth` bytes of the stack below the caller, a page at a time
// (alloca: always the thread's own stack), and gives how far down it got.
[[gnu::noinline]] std::uintptr_t go_deep(std::size_t depth) {
  auto* block = static_cast<volatile char*>(alloca(depth));
  for (std::size_t i = 0; i < depth; i += page_size()) block[i] = 1;
  return reinterpret_cast<std::uintptr_t>(const_cast<char*>(block));
}

// Pages of [from, to) resident now.
std::size_t resident(std::uintptr_t from, std::uintptr_t to) {
  const std::uintptr_t page = page_size();
  from &= ~(page - 1);
  std::vector<unsigned char> pages((to - from) / page);
  if (::mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char p : pages) n += p & 1;
  return n;
}

TEST(StackRelease, GivesBackTheStackBelowTheCallerAndKeepsItsFrame) {
  const std::uintptr_t page = page_size();
  volatile int kept = 42;
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t bottom = go_deep(256 * 1024);
  // What the deep call touched, past the margins of the calls from here.
  const std::uintptr_t from = bottom + page, to = (frame & ~(page - 1)) - 8 * page;
  ASSERT_LT(from, to);
  ASSERT_GT(resident(from, to), (to - from) / page / 2);
  release_stack_below_caller();
  EXPECT_EQ(resident(from, to), 0u);
  EXPECT_EQ(kept, 42);
  // The stack works on: the released pages come back zeroed when touched.
  EXPECT_LE(go_deep(256 * 1024), from);
  EXPECT_EQ(kept, 42);
}

}  // namespace
}  // namespace tarv::holder
