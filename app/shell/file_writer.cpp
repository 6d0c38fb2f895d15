/*
 * One thread drains a queue of keyed jobs, with a mutex guarding the queue and both flags. A
 * single condition variable wakes the thread for work or shutdown and wakes flush() after each
 * job. The state lives on the heap, so the thread's pointer to it survives a move of the writer.
 */
#include "shell/file_writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tarv::shell {

struct FileWriter::State {
  struct Job {
    std::string key;
    std::function<void()> run;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> queue;
  bool writing = false;
  bool stopping = false;
  std::thread thread;

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and nothing left to write
      Job job = std::move(queue.front());
      queue.pop_front();
      writing = true;
      // Unlocked while the job runs, so write() does not wait for the disk; writing stays true so
      // flush() still counts this job.
      lock.unlock();
      job.run();
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }
};

FileWriter::FileWriter() : state_(std::make_shared<State>()) {
  state_->thread = std::thread([s = state_.get()] { s->loop(); });
}

FileWriter::~FileWriter() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

FileWriter::FileWriter(FileWriter&&) noexcept = default;

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    // Finishes the old queue and joins its thread at the end of this block; dropping the state
    // with its thread still joinable would terminate the program.
    FileWriter gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

void FileWriter::write(std::string key, std::function<void()> job) {
  if (!state_) return;  // moved from: its writes went with its state
  {
    std::lock_guard lock(state_->mutex);
    auto& queue = state_->queue;
    // A job the thread has already taken is no longer in the queue, so a newer write of its key
    // queues behind it.
    auto waiting =
        std::find_if(queue.begin(), queue.end(), [&](const State::Job& j) { return j.key == key; });
    if (waiting != queue.end())
      waiting->run = std::move(job);
    else
      queue.push_back({std::move(key), std::move(job)});
  }
  state_->changed.notify_all();
}

void FileWriter::flush() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->queue.empty() && !state_->writing; });
}

}  // namespace tarv::shell
