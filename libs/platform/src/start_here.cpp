#include "tarv/platform/start_here.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace tarv::platform {

namespace {

// Every processor the thread's cpuset allows: where a set given back no
// longer fits the cpuset (it changed meanwhile), the thread is at least
// not left on one processor.
void allow_every_processor() noexcept {
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  (void)::sched_setaffinity(0, sizeof all, &all);
}

void give_back(const cpu_set_t& set) noexcept {
  if (::sched_setaffinity(0, sizeof set, &set) != 0) allow_every_processor();
}

}  // namespace

StartHere::StartHere() noexcept {
  if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
  const int cpu = ::sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &saved_) || CPU_COUNT(&saved_) < 2) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  held_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

StartHere::~StartHere() {
  if (held_) give_back(saved_);
}

void StartHere::release_in_child() const noexcept {
  // Raw calls: nothing of the C library's own runs in a vforked child.
  if (!held_ || ::syscall(SYS_sched_setaffinity, 0, sizeof saved_, &saved_) == 0) return;
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  (void)::syscall(SYS_sched_setaffinity, 0, sizeof all, &all);
}

std::optional<std::string> StartHere::handed() const {
  if (!held_) return std::nullopt;
  return std::string(handed_processors_variable) + "=" + processor_list(saved_);
}

std::string processor_list(const cpu_set_t& set) {
  std::string out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!out.empty()) out += ',';
    out += std::to_string(cpu);
    if (last > cpu) out += '-' + std::to_string(last);
    cpu = last;
  }
  return out;
}

std::optional<cpu_set_t> read_processor_list(std::string_view text) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  auto number = [&](int& n) {
    auto [next, ec] = std::from_chars(at, end, n);
    if (ec != std::errc{} || n < 0 || n >= CPU_SETSIZE) return false;
    at = next;
    return true;
  };
  while (at < end) {
    int first = 0, last = 0;
    if (!number(first)) return std::nullopt;
    last = first;
    if (at < end && *at == '-') {
      ++at;
      if (!number(last) || last < first) return std::nullopt;
    }
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    if (at < end && *at++ != ',') return std::nullopt;
  }
  if (CPU_COUNT(&set) == 0) return std::nullopt;
  return set;
}

void take_handed_processors() noexcept {
  const std::string name(handed_processors_variable);
  const char* value = std::getenv(name.c_str());
  if (!value) return;
  if (auto set = read_processor_list(value)) give_back(*set);
  ::unsetenv(name.c_str());
}

}  // namespace tarv::platform
