#include "frame_source.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "tarv/protocol/descriptor_passing.hpp"

namespace tarv::client {

namespace {

std::error_code read_error() { return {errno, std::system_category()}; }

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FrameSource::FrameSource(UniqueFd output, std::shared_ptr<LinkSwitch> link)
    : output_(std::move(output)),
      link_(std::move(link)),
      kick_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

namespace {

void watch(int epoll, int fd) {
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = fd;
  ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
}

// A close frame of `channel` with `reason`, as the service closes a stream.
protocol::Frame close_of(std::uint32_t channel, std::string_view reason) {
  std::string text = "{\"reason\":\"";
  text += reason;
  text += "\"}";
  return protocol::Frame{channel, protocol::frame_kind::close,
                         protocol::Bytes(text.begin(), text.end())};
}

}  // namespace

std::expected<FrameSource::Took, std::error_code> FrameSource::take(Taker taker) {
  for (;;) {
    if (begin_ < end_) {
      auto taken = decoder_.feed(protocol::ByteView(buffer_.data() + begin_, end_ - begin_));
      if (!taken) return std::unexpected(taken.error());
      begin_ += *taken;
      if (decoder_.complete()) return Took{Took::Kind::frame, decoder_.take()};
      continue;
    }
    if (ended_) return end_result();
    auto more = fill(taker);
    if (!more) return std::unexpected(more.error());
    if (*more == Fill::drained) {
      if (auto direct = take_direct(taker)) return std::move(*direct);
      return Took{};
    }
    if (*more == Fill::ended) {
      ended_ = true;
      return end_result();
    }
  }
}

std::expected<FrameSource::Took, std::error_code> FrameSource::finish() {
  ended_ = true;
  return end_result();
}

std::expected<FrameSource::Took, std::error_code> FrameSource::end_result() {
  auto end = decoder_.end_of_stream();
  if (!end) return std::unexpected(end.error());
  return Took{Took::Kind::ended, {}};
}

std::expected<FrameSource::Fill, std::error_code> FrameSource::fill(Taker taker) {
  begin_ = end_ = 0;
  if (socket_) return fill_from_socket(taker);
  for (;;) {
    const ssize_t n = ::read(output_.get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return Fill::bytes;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(read_error());
    // The bridge's output ended: it ended, or it handed the socket over.
    socket_ = link_ ? link_->after_output_end() : nullptr;
    if (!socket_) return Fill::ended;
    watch(epoll_.get(), socket_->get());
    socket_fd_.store(socket_->get());
    output_.reset();
    return fill_from_socket(taker);
  }
}

std::expected<FrameSource::Fill, std::error_code> FrameSource::fill_from_socket(Taker taker) {
  std::unique_lock<std::mutex> window;
  if (taker == Taker::reader_thread) {
    window = std::unique_lock(lending_);
    if (lent()) return Fill::drained;
  }
  for (;;) {
    // A direct path's socket rides with its stream's marker: every read
    // keeps what came along, or the kernel would drop it.
    std::vector<int> came;
    const auto got = protocol::descriptor_passing::receive(
        socket_->get(), std::span(buffer_.data(), buffer_.size()), false, came);
    for (int d : came) passed_.emplace_back(d);
    const ssize_t n = got ? static_cast<ssize_t>(*got) : -1;
    if (!got) errno = got.error().value();
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return Fill::bytes;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fill::drained;
    // A service that ended with our bytes unread resets the connection:
    // through the bridge that was the end of its output, and so it is here.
    return Fill::ended;
  }
}

std::expected<FrameSource::Woke, std::error_code> FrameSource::wait() {
  const int socket = socket_fd_.load();
  if (socket < 0) return Woke::bytes;
  for (;;) {
    const std::int64_t now = steady_ns(), until = lent_until_.load();
    const bool lending = until > now;
    pollfd fds[3] = {
        {link_->watch_fd(), POLLIN, 0}, {kick_.get(), POLLIN, 0}, {epoll_.get(), POLLIN, 0}};
    // While lent, the socket is the other loop's; the window's end takes
    // it back, with whatever that loop left unread.
    const int timeout = lending ? int((until - now + 999'999) / 1'000'000) : -1;
    if (::poll(fds, lending ? 2 : 3, timeout) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_error());
    }
    // The bridge says nothing once it has handed over: anything from its
    // end is its end.
    if (fds[0].revents) return Woke::ended;
    if (fds[1].revents) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto n = ::read(kick_.get(), &count, sizeof count);
      continue;
    }
    if (!lending && fds[2].revents) return Woke::bytes;
  }
}

bool FrameSource::lend(std::chrono::milliseconds window) {
  if (socket_fd_.load() < 0) return false;
  const std::int64_t now = steady_ns();
  const std::int64_t until =
      now + std::chrono::duration_cast<std::chrono::nanoseconds>(window).count();
  std::int64_t before = 0;
  {
    std::lock_guard window(lending_);
    before = lent_until_.exchange(until);
  }
  // A reader waiting on the socket must leave it before the bytes come; one
  // already waiting out a window sees the longer one when that ends.
  if (before <= now) kick();
  return true;
}

bool FrameSource::lent() const { return lent_until_.load() > steady_ns(); }

int FrameSource::dup_socket() const {
  if (socket_fd_.load() < 0) return -1;
  return ::fcntl(epoll_.get(), F_DUPFD_CLOEXEC, 0);
}

UniqueFd FrameSource::take_passed() {
  if (passed_.empty()) return UniqueFd();
  UniqueFd fd = std::move(passed_.front());
  passed_.pop_front();
  return fd;
}

void FrameSource::add_direct(std::shared_ptr<DirectPath> path) {
  std::lock_guard lock(paths_mutex_);
  watch(epoll_.get(), path->fd());
  paths_.push_back(std::move(path));
}

std::optional<FrameSource::Took> FrameSource::take_direct(Taker taker) {
  std::unique_lock<std::mutex> window;
  if (taker == Taker::reader_thread) {
    window = std::unique_lock(lending_);
    if (lent()) return std::nullopt;
  }
  std::lock_guard lock(paths_mutex_);
  // The paths take turns, so one streaming program cannot keep another's
  // echo waiting.
  for (std::size_t tried = 0; tried < paths_.size(); ++tried) {
    const std::size_t i = (next_path_ + tried) % paths_.size();
    auto read = paths_[i]->read();
    if (read.kind == DirectPath::Read::Kind::drained) continue;
    next_path_ = i + 1;
    if (read.kind == DirectPath::Read::Kind::frame)
      return Took{Took::Kind::frame, std::move(read.frame), true};
    // The path ended: its stream is closed to re-attach, as a viewer the
    // service let go would be.
    const std::uint32_t channel = paths_[i]->channel();
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, paths_[i]->fd(), nullptr);
    paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(i));
    return Took{Took::Kind::frame, close_of(channel, direct_path_closed_reason), true};
  }
  return std::nullopt;
}

void FrameSource::kick() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(kick_.get(), &one, sizeof one);
}

}  // namespace tarv::client
