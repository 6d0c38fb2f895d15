#pragma once
// One thread that reads every holder link of the service: the links'
// sockets are watched by one epoll set, so the service's threads stay the
// same however many launches it keeps attached. Each readable link is
// read without waiting, its frames applied in order, and a link whose
// stream ends is settled (its end recorded, its viewers closed) on the
// same thread. Short jobs of the relays (a size restored after a phone
// left) run there too, retried later instead of waiting. Once the links'
// output has gone quiet after a burst, the heap the service's terminal
// models freed goes back to the system there as well.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "quiet_trim.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::runtime {

// One holder link as the reactor serves it.
class ReactorLink {
 public:
  virtual ~ReactorLink() = default;
  // The descriptor to read; it stays open until `finish` has returned.
  virtual int fd() const = 0;
  // Reads what the socket has now and applies it; false once the stream
  // has ended (the reactor then calls `finish`).
  virtual bool readable() = 0;
  // Settles the link after its stream ended or the reactor stopped.
  virtual void finish() = 0;
  // Whether the link's stream should not be read for now (its reader is
  // waiting for a slow viewer); the reactor stops watching it for data
  // until `resume_held` finds it no longer held.
  virtual bool held() const { return false; }
  // The links' output has gone quiet after a burst: what the link keeps
  // only for more output may go back to the system.
  virtual void quiet() {}
};

class HolderReactor {
 public:
  using Clock = std::chrono::steady_clock;

  HolderReactor();
  HolderReactor(const HolderReactor&) = delete;
  HolderReactor& operator=(const HolderReactor&) = delete;
  // Stops it.
  ~HolderReactor();

  // Settles every link still served and ends the thread, before the
  // caller goes on: an owner stops its reactor while the links' callbacks
  // may still reach it, whoever drops the last reference later. Not on
  // the reactor's own thread.
  void stop();

  // Serves `link` from now on; a reactor that could not start (or has
  // stopped) settles it at once on the caller's thread.
  void add(std::shared_ptr<ReactorLink> link);
  // Runs `job` on the reactor's thread at `when` (now by default).
  void post(std::function<void()> job, Clock::time_point when = Clock::time_point{});
  // Watches again, for data, the held links no longer held.
  void resume_held();
  // Waits until `link` has been settled, at most until `deadline`.
  bool wait_finished(const ReactorLink* link, Clock::time_point deadline);
  // Whether the caller is the reactor's thread (a wait there would never end).
  bool on_reactor() const { return std::this_thread::get_id() == id_.load(); }

 private:
  struct Timed {
    Clock::time_point when;
    std::uint64_t order;
    std::function<void()> job;
  };

  void run();
  void wake();
  void settle(const std::shared_ptr<ReactorLink>& link);
  // Watches `link` (id `id`) for data or not, as it is held; on the
  // reactor's thread.
  void watch(std::uint64_t id, const ReactorLink& link);
  std::vector<std::function<void()>> due_jobs(int& timeout_ms);
  // Trims the heap when a quiet spell after a burst has come; else lowers
  // `timeout_ms` to when it will. On the reactor's thread.
  void trim_when_quiet(int& timeout_ms);

  platform::UniqueFd epoll_;
  platform::UniqueFd wake_fd_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  // The links served, by their id in the epoll set; only the reactor's
  // thread removes them.
  std::map<std::uint64_t, std::shared_ptr<ReactorLink>> links_;
  // The ids of the links not watched for data; the reactor's thread only.
  std::set<std::uint64_t> held_;
  // The reactor's thread only.
  QuietTrim trim_;
  std::vector<Timed> jobs_;
  std::uint64_t next_order_ = 0;
  bool stopping_ = false;
  // The thread's id, readable while another thread joins it.
  std::atomic<std::thread::id> id_{};
  std::thread thread_;
};

}  // namespace tarv::runtime
