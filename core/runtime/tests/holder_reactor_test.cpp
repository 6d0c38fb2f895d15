#include "../src/holder_reactor.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tarv::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the links saw, shared by all of them.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::thread::id> threads;
  std::size_t bytes = 0;
  std::size_t finished = 0;

  template <class Pred>
  bool wait(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, Clock::now() + 10s, pred);
  }
};

class CountingLink final : public ReactorLink {
 public:
  CountingLink(platform::UniqueFd fd, Seen& seen) : fd_(std::move(fd)), seen_(seen) {}
  int fd() const override { return fd_.get(); }
  bool readable() override {
    char buffer[256];
    const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EAGAIN) return true;
    {
      std::lock_guard lock(seen_.mutex);
      seen_.threads.insert(std::this_thread::get_id());
      if (n > 0) seen_.bytes += static_cast<std::size_t>(n);
    }
    seen_.changed.notify_all();
    return n > 0;
  }
  void finish() override {
    fd_.reset();
    {
      std::lock_guard lock(seen_.mutex);
      ++seen_.finished;
    }
    seen_.changed.notify_all();
  }

 private:
  platform::UniqueFd fd_;
  Seen& seen_;
};

struct Pair {
  std::shared_ptr<CountingLink> link;
  platform::UniqueFd peer;
};

Pair make_pair(Seen& seen) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {std::make_shared<CountingLink>(platform::UniqueFd(fds[0]), seen),
          platform::UniqueFd(fds[1])};
}

TEST(HolderReactor, EveryLinkIsReadOnOneThreadAndSettledWhenItsStreamEnds) {
  Seen seen;
  HolderReactor reactor;
  std::vector<Pair> pairs;
  for (int i = 0; i < 40; ++i) {
    pairs.push_back(make_pair(seen));
    reactor.add(pairs.back().link);
  }
  for (auto& p : pairs) ASSERT_EQ(::write(p.peer.get(), "hello", 5), 5);
  ASSERT_TRUE(seen.wait([&] { return seen.bytes == 40 * 5; }));
  {
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.threads.size(), 1u);
    EXPECT_FALSE(seen.threads.contains(std::this_thread::get_id()));
    EXPECT_EQ(seen.finished, 0u);
  }
  // Half the holders go away: exactly their links are settled.
  for (std::size_t i = 0; i < pairs.size(); i += 2) pairs[i].peer.reset();
  for (std::size_t i = 0; i < pairs.size(); i += 2)
    EXPECT_TRUE(reactor.wait_finished(pairs[i].link.get(), Clock::now() + 10s));
  EXPECT_FALSE(reactor.wait_finished(pairs[1].link.get(), Clock::now() + 20ms));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.finished, 20u);
}

TEST(HolderReactor, StoppingSettlesTheLinksStillServedAndLaterLinksAtOnce) {
  Seen seen;
  std::vector<Pair> pairs;
  {
    HolderReactor reactor;
    for (int i = 0; i < 5; ++i) {
      pairs.push_back(make_pair(seen));
      reactor.add(pairs.back().link);
    }
  }
  EXPECT_EQ(seen.finished, 5u);
}

TEST(HolderReactor, PostedJobsRunOnItsThreadInTheOrderOfTheirTimes) {
  HolderReactor reactor;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> ran;
  std::atomic<bool> on_reactor{false};
  auto record = [&](std::string name) {
    return [&, name] {
      if (reactor.on_reactor()) on_reactor = true;
      {
        std::lock_guard lock(mutex);
        ran.push_back(name);
      }
      changed.notify_all();
    };
  };
  const auto now = Clock::now();
  reactor.post(record("late"), now + 60ms);
  reactor.post(record("soon"), now + 20ms);
  reactor.post(record("now"));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_until(lock, now + 10s, [&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon", "late"}));
  EXPECT_TRUE(on_reactor);
  EXPECT_GE(Clock::now() - now, 60ms);
  EXPECT_FALSE(reactor.on_reactor());
}

}  // namespace
}  // namespace tarv::runtime
