#pragma once
// Forwards the file service's invalidations to one local connection as
// "files.changed" notifications. The feed's receiver blocks, so it is read
// on a thread of its own; each notification text is handed to `deliver`
// from that thread (the connection posts it to its worker).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarv::files {
class FileService;
}

namespace tarv::server {

class FileChangeRelay {
 public:
  FileChangeRelay(files::FileService& service, std::function<void(std::string)> deliver);
  ~FileChangeRelay();  // stops the thread and waits for it (at most one receive wait)
  FileChangeRelay(const FileChangeRelay&) = delete;
  FileChangeRelay& operator=(const FileChangeRelay&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace tarv::server
