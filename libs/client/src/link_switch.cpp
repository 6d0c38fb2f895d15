#include "link_switch.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "tarv/protocol/bridge_handover.hpp"

namespace tarv::client {

namespace words = protocol::bridge_handover;

namespace {

bool nothing_yet(const std::error_code& ec) {
  return ec == std::errc::resource_unavailable_try_again || ec == std::errc::operation_would_block;
}

// Waits for the bridge's answer to a request; false when `limit` passed.
bool answer_in(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the read that follows names the failure
  }
}

}  // namespace

Result<std::shared_ptr<UniqueFd>> LinkSwitch::take(std::chrono::milliseconds limit) {
  if (handover_.get() < 0) return std::shared_ptr<UniqueFd>{};
  // The offer comes before the bridge copies the service's first byte, so
  // it is here by now if this bridge makes it at all.
  auto offer = words::hear(handover_.get(), false);
  if (!offer) {
    if (nothing_yet(offer.error())) return std::shared_ptr<UniqueFd>{};
    return fail("core connection bridge hand-over failed: " + offer.error().message());
  }
  UniqueFd stray(offer->fd);
  if (offer->closed || offer->word != static_cast<char>(words::Word::offer))
    return std::shared_ptr<UniqueFd>{};

  settle(State::asked, nullptr);
  if (auto asked = words::say(handover_.get(), words::Word::take); !asked) {
    settle(State::relay, nullptr);
    return fail("core connection bridge hand-over failed: " + asked.error().message());
  }
  if (!answer_in(handover_.get(), limit)) {
    settle(State::relay, nullptr);
    return fail("core connection bridge did not hand over the connection");
  }
  auto answer = words::hear(handover_.get(), false);
  if (!answer || answer->closed) {
    settle(State::relay, nullptr);
    return fail("core connection bridge ended during the hand-over");
  }
  auto socket = std::make_shared<UniqueFd>(answer->fd);
  if (answer->word != static_cast<char>(words::Word::socket) || socket->get() < 0) {
    // Declined: the bridge copies on, its output was never closed.
    settle(State::relay, nullptr);
    return std::shared_ptr<UniqueFd>{};
  }
  // Reads wait in poll, writes that must not wait say so themselves: the
  // socket itself blocks.
  const int flags = ::fcntl(socket->get(), F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK))
    (void)::fcntl(socket->get(), F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

void LinkSwitch::handed(std::shared_ptr<UniqueFd> socket) {
  settle(State::handed, std::move(socket));
}

void LinkSwitch::unused() { settle(State::relay, nullptr); }

std::shared_ptr<UniqueFd> LinkSwitch::after_output_end() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return state_ != State::asked; });
  return socket_;
}

bool LinkSwitch::direct() const {
  std::lock_guard lock(mutex_);
  return state_ == State::handed;
}

void LinkSwitch::settle(State state, std::shared_ptr<UniqueFd> socket) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
    socket_ = std::move(socket);
  }
  settled_.notify_all();
}

}  // namespace tarv::client
