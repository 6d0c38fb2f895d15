/*
 * Sends queued frames to a non-blocking socket in batches and remembers how far the last write
 * got. Pushes add to the back, and send() gathers the unsent lead bytes, then headers and
 * payloads, into one sendmsg and drops what the kernel took. Fully sending a close frame on
 * channel 1, or a socket error, closes the queue for good: later pushes are turned away and send()
 * reports failure.
 */
#include "tarv/holder/frame_queue.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>

#include "tarv/protocol/key_probe.hpp"

namespace tarv::holder {

namespace {

// Frames handed to one sendmsg: enough to empty a socket buffer of small
// frames in one call, few enough for the kernel's iovec limit.
constexpr std::size_t frames_per_send = 32;

bool is_exit_notice(const protocol::Frame& f) {
  return f.channel == 1 && f.kind == protocol::frame_kind::close;
}

}  // namespace

bool FrameQueue::try_push(protocol::Frame frame) {
  if (closed_ || frames_.size() >= capacity_) return false;
  // The size is read before the move, which may leave the payload empty.
  queued_bytes_ += frame.payload.size();
  frames_.push_back(std::move(frame));
  return true;
}

// Ignores the capacity that try_push enforces, so a final frame still gets in when the queue is
// full.
bool FrameQueue::push_last(protocol::Frame frame) {
  if (closed_) return false;
  queued_bytes_ += frame.payload.size();
  frames_.push_back(std::move(frame));
  return true;
}

void FrameQueue::close() {
  closed_ = true;
  frames_.clear();
  queued_bytes_ = 0;
  sent_ = 0;
}

FrameQueue::Sent FrameQueue::send(int fd) {
  if (closed_) return Sent::failed;
  for (;;) {
    std::array<iovec, 1 + 2 * frames_per_send> iov{};
    // The iovec entries point into this array, so it has to outlive the sendmsg call.
    std::array<protocol::HeaderBytes, frames_per_send> headers{};
    std::size_t n = 0;
    if (lead_sent_ < lead_.size())
      iov[n++] = {lead_.data() + lead_sent_, lead_.size() - lead_sent_};
    std::size_t count = 0;
    // Only the front frame can be partly sent. If sent_ is the header size plus 3, the header is
    // left out and the payload starts at byte 3.
    std::size_t skip = sent_;
    for (const auto& f : frames_) {
      if (count == frames_per_send) break;
      headers[count] = protocol::encode_header(
          {f.channel, f.kind, static_cast<std::uint32_t>(f.payload.size())});
      std::size_t h = headers[count].size();
      std::size_t p = f.payload.size();
      const std::size_t from_header = std::min(skip, h);
      skip -= from_header;
      const std::size_t from_payload = std::min(skip, p);
      skip = 0;
      if (from_header < h) iov[n++] = {headers[count].data() + from_header, h - from_header};
      if (from_payload < p)
        iov[n++] = {const_cast<std::uint8_t*>(f.payload.data()) + from_payload, p - from_payload};
      ++count;
    }
    if (n == 0) return Sent::all;
    std::size_t asked = 0;
    for (std::size_t i = 0; i < n; ++i) asked += iov[i].iov_len;
    msghdr msg{};
    msg.msg_iov = iov.data();
    msg.msg_iovlen = n;
    const ssize_t w = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return Sent::partly;
      // close() may change errno, so the caller gets back the value sendmsg set.
      const int err = errno;
      close();
      errno = err;
      return Sent::failed;
    }
    protocol::key_probe::stamp("holder.out");
    auto left = static_cast<std::size_t>(w);
    sent_total_ += left;
    const std::size_t from_lead = std::min(left, lead_.size() - lead_sent_);
    lead_sent_ += from_lead;
    left -= from_lead;
    if (lead_sent_ == lead_.size() && !lead_.empty()) {
      lead_.clear();
      lead_.shrink_to_fit();
      lead_sent_ = 0;
    }
    // With frames of 20 and 30 bytes in all and 25 bytes taken, the first is popped and sent_
    // becomes 5 for the second.
    while (left > 0 && !frames_.empty()) {
      const auto& f = frames_.front();
      const std::size_t whole = protocol::frame_header_size + f.payload.size();
      const std::size_t here = std::min(left, whole - sent_);
      sent_ += here;
      left -= here;
      if (sent_ < whole) break;
      const bool last = is_exit_notice(f);
      queued_bytes_ -= f.payload.size();
      frames_.pop_front();
      sent_ = 0;
      if (last) {
        close();
        return Sent::finished;
      }
    }
    // A short write means the socket is full: asking again now would only
    // meet EAGAIN.
    if (static_cast<std::size_t>(w) < asked) return Sent::partly;
  }
}

}  // namespace tarv::holder
