#include "bridge_errors.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace tarv::client {
namespace {

// The bridge's diagnostics still reach the desktop's standard error whole.
void copy_to_standard_error(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(std::size_t(n));
  }
}

std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

std::shared_ptr<BridgeErrors> BridgeErrors::watch(UniqueFd errors) {
  auto kept = std::make_shared<BridgeErrors>();
  try {
    std::thread([kept, fd = std::move(errors)]() {
      pthread_setname_np(pthread_self(), "tarv-conn-err");
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        kept->take(std::string_view(buffer, std::size_t(n)));
      }
      kept->end();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return kept;
}

void BridgeErrors::take(std::string_view bytes) {
  copy_to_standard_error(bytes);
  std::lock_guard lock(mutex_);
  partial_.append(bytes);
  for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
    std::string line = without_line_end(partial_.substr(0, end));
    partial_.erase(0, end + 1);
    if (!line.empty()) last_ = std::move(line);
  }
}

void BridgeErrors::end() {
  std::lock_guard lock(mutex_);
  if (std::string line = without_line_end(std::exchange(partial_, {})); !line.empty())
    last_ = std::move(line);
  ended_ = true;
  ended_signal_.notify_all();
}

std::optional<std::string> BridgeErrors::last_line(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!ended_signal_.wait_for(lock, limit, [&] { return ended_; })) return std::nullopt;
  if (last_.empty()) return std::nullopt;
  return last_;
}

}  // namespace tarv::client
