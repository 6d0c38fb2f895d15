#include "tarv/holder/state.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tarv/json/json.hpp"

namespace tarv::holder {

State::State(terminal::Terminal t, const Spec& spec, InputQueue& in)
    : terminal(std::move(t)), facts(spec.facts), cols(spec.cols), rows(spec.rows), input(in) {}

void State::advance() {
  ++sequence;
  checkpoint_pending = true;
}

void State::release_connection() {
  if (!connection) return;
  connection->frames->kick();
  connection.reset();
}

void State::publish(protocol::Frame frame) {
  if (!connection) return;
  if (connection->frames->try_push(std::move(frame))) return;
  std::fputs("holder released core relay: its queue is full or closed\n", stderr);
  release_connection();
}

void State::publish_last(protocol::Frame frame) {
  if (!connection) return;
  if (connection->frames->push_last(std::move(frame))) return;
  release_connection();
}

void State::to_direct(std::uint8_t kind, std::string_view payload, bool send) {
  if (direct.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  for (auto& v : direct) v->append(kind, payload, now, send);
}

bool State::direct_holds() {
  const auto behind = [](std::uint64_t limit) {
    return [limit](const std::unique_ptr<DirectViewer>& v) {
      return v->open() && v->behind() > limit;
    };
  };
  if (std::any_of(direct.begin(), direct.end(), behind(direct::pace_high)))
    direct_holding_ = true;
  else if (direct_holding_ && std::none_of(direct.begin(), direct.end(), behind(direct::pace_low)))
    direct_holding_ = false;
  return direct_holding_;
}

void State::user_input(std::string bytes) {
  if (input.user(std::move(bytes)) != InputQueue::Admission::refused) return;
  json::Object notice;
  notice.set("kind", json::Value("input_rejected"));
  notice.set("reason", json::Value("cli_not_reading_input"));
  const std::string text = json::to_text(json::Value(std::move(notice)));
  publish(protocol::Frame{0, 0, protocol::Bytes(text.begin(), text.end())});
}

bool State::replies(std::string bytes) {
  if (bytes.empty()) return true;
  if (!connection) {
    // Nobody mirrors this query: answer it here. A full input queue drops
    // the answer, as a lost reply on a real terminal would be.
    (void)input.automatic(std::move(bytes));
    return true;
  }
  auto& slot = pending_replies[sequence];
  pending_reply_bytes -= slot.size();
  pending_reply_bytes += bytes.size();
  slot = std::move(bytes);
  return pending_reply_bytes <= max_pending_replies;
}

void State::acknowledge(std::uint64_t seq) {
  auto end = pending_replies.upper_bound(seq);
  for (auto it = pending_replies.begin(); it != end; ++it) pending_reply_bytes -= it->second.size();
  pending_replies.erase(pending_replies.begin(), end);
  acknowledged_sequence = seq;
}

Welcome State::welcome(const Spec& spec, std::uint32_t pid, std::string_view snapshot) const {
  Welcome w;
  w.host_id = spec.host_id;
  w.session_id = spec.session_id;
  w.launch_id = spec.launch_id;
  w.auth_token = spec.auth_token;
  w.pid = pid;
  w.holder_pid = static_cast<std::uint32_t>(::getpid());
  w.cols = cols;
  w.rows = rows;
  w.sequence = sequence;
  w.snapshot_bytes = snapshot.size();
  w.snapshot_sha256 = sha256_hex(snapshot);
  w.exit_code = exit_code;
  w.exited = exited && output_closed;
  for (const auto& [seq, bytes] : pending_replies)
    w.pending_replies.push_back(
        AutoReply{seq, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  w.facts = facts;
  return w;
}

}  // namespace tarv::holder
