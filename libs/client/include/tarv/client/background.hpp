#pragma once
// Runs one piece of work on a short-lived thread of its own and hands its
// single value back through a one-slot queue, so a UI task can wait for it
// without blocking the UI thread.

#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "tarv/client/channel.hpp"

namespace tarv::runtime {

// The receiver yields the work's value and then ends. A value whose
// receiver is gone is discarded. When no thread can be started the work
// does not run, and the receiver ends without a value.
template <class Work>
client::Receiver<std::invoke_result_t<Work>> background(Work work) {
  using Value = std::invoke_result_t<Work>;
  auto [sender, receiver] = client::make_channel<Value>(1);
  try {
    std::thread([work = std::move(work), sender = std::move(sender)]() mutable {
      sender.send(work());
    }).detach();
  } catch (const std::system_error&) {
    // The lambda, and with it the sender, is gone: the receiver ends.
  }
  return std::move(receiver);
}

}  // namespace tarv::runtime
