#pragma once
// The terminal library's warnings for one session, as the service logs
// them (sequences a program sent that the terminal refused). Each line
// names the session. A program may send such sequences without end, so a
// session logs a bounded number of them and then one line saying that the
// rest are not logged.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tarv::terminal {

class SessionLog {
 public:
  using Out = std::function<void(std::string_view line)>;
  static constexpr std::size_t default_limit = 16;

  SessionLog(std::string name, Out out, std::size_t limit = default_limit);

  // "<name>: <scope>: <message>", while the session is within its bound.
  void warn(std::string_view scope, std::string_view message);

 private:
  std::string name_;
  Out out_;
  std::size_t limit_;
  std::mutex mutex_;
  std::size_t logged_ = 0;  // under `mutex_`
  bool dropped_ = false;    // under `mutex_`
};

}  // namespace tarv::terminal
