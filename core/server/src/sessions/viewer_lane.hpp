#pragma once
// The lane of one attached viewer: the frames the viewer sends on its
// stream channel (other than credit) are taken one at a time, in order,
// and turned into operations on the launch's relay. The operations may
// wait for the holder or the store, so each runs on the blocking pool
// while the lane waits; the lane itself lives on the worker. Input that
// finds the lane idle and can be written to the holder without waiting is
// written by the worker at once: a keystroke skips the pool.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "tarv/protocol/frame.hpp"
#include "tarv/server/live_relay.hpp"
#include "worker/signal.hpp"

namespace tarv::server {

class Core;
class Out;

class ViewerLane : public std::enable_shared_from_this<ViewerLane> {
 public:
  static constexpr std::size_t queue_limit = 64;
  // Bytes of input one queued place may hold once joined.
  static constexpr std::size_t joined_input_limit = 65'536;

  // Creates the lane and starts its task on the worker.
  static std::shared_ptr<ViewerLane> start(std::shared_ptr<Core> core, std::string key,
                                           std::uint32_t channel, std::shared_ptr<LiveRelay> live,
                                           std::shared_ptr<Out> out);

  // Queues a frame without waiting; false when 64 frames already wait
  // (input joins the input queued before it, up to 64 KiB a place). A
  // close that finds the lane idle detaches the viewer at once, so the
  // viewer's place at the relay is free before the connection reads on.
  bool offer(protocol::Frame frame);
  // Ends the task; a lane that had not ended by itself detaches its viewer.
  void abort();
  bool finished() const { return finished_; }
  // Whether the task has returned, and a wait for that (one waiter at a time).
  bool ended() const { return ended_; }
  boost::asio::awaitable<void> wait_ended();

  const std::string& key() const { return key_; }
  const std::shared_ptr<LiveRelay>& live() const { return live_; }

  ViewerLane(std::shared_ptr<Core> core, std::string key, std::uint32_t channel,
             std::shared_ptr<LiveRelay> live, std::shared_ptr<Out> out);

 private:
  boost::asio::awaitable<void> run();
  boost::asio::awaitable<void> steps();
  // Detaches the viewer and closes its channel with `message`.
  boost::asio::awaitable<void> fail_viewer(std::string message);

  std::shared_ptr<Core> core_;
  std::string key_;
  std::uint32_t channel_;
  std::shared_ptr<LiveRelay> live_;
  std::shared_ptr<Out> out_;
  std::deque<protocol::Frame> queue_;
  Signal wake_;
  Signal ended_signal_;
  bool aborted_ = false;
  bool finished_ = false;
  bool busy_ = false;                   // a frame's operation is on the blocking pool
  std::optional<std::string> failure_;  // input written at once failed
  bool ended_ = false;
};

}  // namespace tarv::server
