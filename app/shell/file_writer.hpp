#pragma once
// The window's small files (its place, its view state) written on a thread
// of their own, so a slow or stuck disk never holds up a frame. Writes run
// one at a time in the order they were asked for; a write still waiting
// when a newer one of the same file comes is replaced by it in its place,
// so an older content never lands after a newer one. Destroying the writer
// finishes every write it was given: nothing is lost at quit.

#include <functional>
#include <memory>
#include <string>

namespace tarv::shell {

class FileWriter {
 public:
  FileWriter();
  ~FileWriter();
  FileWriter(FileWriter&&) noexcept;
  FileWriter& operator=(FileWriter&&) noexcept;

  // Queues the write of the file named `key` (any name that tells files
  // apart). `job` runs on the writer's thread and must not touch UI state.
  void write(std::string key, std::function<void()> job);
  // Blocks until every write asked for so far is done.
  void flush();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarv::shell
