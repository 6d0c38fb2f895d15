#pragma once
// Forwards the file service's invalidations to one local connection as
// "files.changed" notifications. No thread of its own: the feed wakes the
// relay from the sending thread, the wake-up is posted to the connection's
// worker (at most one waits at a time), and there the waiting items are
// taken without blocking and handed to `deliver`. Ending the relay is only
// a removal from the feed's watchers, so a thousand connections closing at
// once never wait on anything.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

namespace tarv::files {
class FileService;
}

namespace tarv::server {

class FileChangeRelay {
 public:
  // `deliver` is called on `ex` only.
  FileChangeRelay(files::FileService& service, const boost::asio::any_io_executor& ex,
                  std::function<void(std::string)> deliver);
  ~FileChangeRelay();
  FileChangeRelay(const FileChangeRelay&) = delete;
  FileChangeRelay& operator=(const FileChangeRelay&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint64_t token_ = 0;
};

}  // namespace tarv::server
