// The live relay's viewers: output fanned out within each viewer's credit
// window and byte budget, a rebuilt screen for every new viewer, the rules
// of who owns the terminal's size and who may type, and the close every
// viewer gets when the launch ends.

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "parts.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/descriptor_passing.hpp"
#include "tarv/protocol/held_output.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/terminal/rebuild.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::runtime {

std::shared_ptr<terminal::SessionLog> terminal_log(const std::string& launch_id) {
  return std::make_shared<terminal::SessionLog>(
      "terminal of " + launch_id, [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      });
}

namespace {

using namespace std::chrono_literals;
using Slot = server::ViewerOut::Slot;

constexpr auto holder_write_limit = 2s;
// How soon a deferred write tries again while another holds the relay.
constexpr auto restore_retry = 5ms;
// How long a key on a direct path waits for its view's credit for the
// rebuild (the credit travels on the view's stream, apart from the key,
// and a loaded machine may keep it on the way for seconds), and how often
// it looks again meanwhile.
constexpr auto rebuild_credit_wait = 30s;
constexpr auto rebuild_credit_retry = 20ms;
// Freed journal bytes worth handing back to the system at once.
constexpr std::uint64_t release_threshold = 1 << 20;

std::string notice_text(const protocol::CoreNotice& notice) {
  return json::to_text(json::to_value(notice));
}

std::string exit_close(std::optional<std::int32_t> code) {
  json::Object o;
  if (code)
    o.set("exit_code", json::Value(static_cast<std::int64_t>(*code)));
  else
    o.set("exit_code", json::Value());
  return json::to_text(json::Value(std::move(o)));
}

std::string reason_close(std::string_view reason) {
  json::Object o;
  o.set("reason", json::Value(std::string(reason)));
  return json::to_text(json::Value(std::move(o)));
}

std::string_view text_of(const protocol::Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

std::string size_payload(Size size) {
  std::string p(4, '\0');
  p[0] = static_cast<char>(size.first & 0xFF);
  p[1] = static_cast<char>(size.first >> 8);
  p[2] = static_cast<char>(size.second & 0xFF);
  p[3] = static_cast<char>(size.second >> 8);
  return p;
}

// ---------------------------------------------------------------- Viewer

bool Viewer::append(std::uint8_t kind, std::string_view payload) {
  queued = payload.size() > UINT64_MAX - queued ? UINT64_MAX : queued + payload.size();
  const std::uint64_t limit = rebuild_left > 0 ? rebuild_budget : budget;
  if (queued > limit) {
    out->close_channel(channel, slow_viewer_reason);
    resync = true;
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
  if (kind == protocol::frame_kind::data) {
    protocol::queue_output(queue, channel, protocol::ByteView(bytes, payload.size()));
  } else {
    queue.push_back(protocol::Frame{channel, kind, protocol::Bytes(bytes, bytes + payload.size())});
  }
  return flush();
}

bool Viewer::flush() {
  while (!queue.empty()) {
    auto& first = queue.front();
    const std::size_t size = first.payload.size();
    const bool data = first.kind == protocol::frame_kind::data;
    if (data && size > credit) return true;
    // Live output waits in the queue (joining there into full frames) until
    // the viewer has credited its rebuild: it comes before the viewer's
    // client has taken in the attach's answer, and a program writing small
    // pieces would otherwise send it more frames than a client holds for a
    // stream it has not registered yet.
    if (data && lead == 0 && rebuild_left > 0) return true;
    if (out->closed()) return false;
    // The marker is the frame the holder's marker put in the queue.
    const bool marker = direct && direct_end && ahead_of_marker == 0;
    switch (marker ? out->offer_descriptor(first, direct_end) : out->offer_stream(first)) {
      case Slot::closed: return false;
      case Slot::full: return true;
      case Slot::sent: break;
    }
    if (marker)
      direct_end.reset();
    else if (ahead_of_marker > 0)
      --ahead_of_marker;
    if (data) {
      if (in_flight == 0) waiting_since = std::chrono::steady_clock::now();
      credit -= size;
      in_flight += size;
    }
    queue.pop_front();
    queued -= std::min<std::uint64_t>(queued, size);
    lead -= std::min<std::uint64_t>(lead, size);
  }
  if (!close) return true;
  const std::string& text = *close;
  protocol::Frame frame{channel, protocol::frame_kind::close,
                        protocol::Bytes(text.begin(), text.end())};
  switch (out->offer_stream(frame)) {
    case Slot::full: return true;
    case Slot::sent:
    case Slot::closed: return false;
  }
  return false;
}

// ---------------------------------------------------------------- Viewers

void Viewers::broadcast(std::uint8_t kind, std::string_view payload, To to) {
  for (auto it = viewers.begin(); it != viewers.end();) {
    if ((to == To::interactive && it->second.observe) || (to == To::relayed && it->second.direct)) {
      ++it;
      continue;
    }
    if (it->second.append(kind, payload)) {
      ++it;
      continue;
    }
    if (it->second.resync) resync_pending = true;
    it = viewers.erase(it);
  }
}

bool Viewers::any_behind(std::uint64_t limit) const {
  return std::any_of(viewers.begin(), viewers.end(), [&](const auto& entry) {
    return entry.second.paces() && entry.second.behind() > limit;
  });
}

bool Viewers::close_stuck(std::chrono::steady_clock::time_point now) {
  bool closed = false;
  for (auto it = viewers.begin(); it != viewers.end();) {
    auto& v = it->second;
    if (!v.stuck(now)) {
      ++it;
      continue;
    }
    v.out->close_channel(v.channel, slow_viewer_reason);
    resync_pending = closed = true;
    it = viewers.erase(it);
  }
  return closed;
}

bool Viewers::size_taken_from(const std::string& key) const {
  if (!size_owner || *size_owner == key) return true;
  auto owner = viewers.find(*size_owner);
  return owner == viewers.end() || !owner->second.focused;
}

void Viewers::notify_size_owner(bool remote) {
  broadcast(protocol::frame_kind::facts, notice_text(protocol::SizeOwner{remote}), To::interactive);
  if (size_owner && !viewers.contains(*size_owner)) size_owner.reset();
  if (remote_owner && !viewers.contains(*remote_owner)) remote_owner.reset();
}

// ---------------------------------------------------------------- holder side

void Live::report(std::vector<domain::ProgramReport> found, std::optional<std::string> title) {
  if (!reports) return;
  const std::int64_t now = [] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ms < 0 ? std::int64_t{0} : static_cast<std::int64_t>(ms);
  }();
  for (auto& r : found) reports->push(server::ProgramReportRead{launch_id, std::move(r), now});
  if (title) reports->push(server::ProgramReportRead{launch_id, std::move(*title), now});
}

Result<terminal::Bytes> Live::output(std::uint64_t seq, std::span<const std::uint8_t> bytes) {
  std::vector<domain::ProgramReport> found;
  std::optional<std::string> title;
  terminal::Bytes replies;
  {
    std::lock_guard lock(mutex);
    if (seq != sequence + 1) return fail("holder output sequence gap");
    // The viewers get the bytes before the service's model reads them: an
    // echo waits for the relay, not for the parse. Both happen under this
    // lock, so a viewer that attaches is rebuilt from a model that has
    // read everything sent to the viewers before it, and nothing more.
    const bool watched = !view.viewers.empty();
    view.broadcast(protocol::frame_kind::data,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   Viewers::To::relayed);
    auto r = terminal.write(bytes);
    if (!r) return fail(r.error().message);
    replies = std::move(*r);
    if (!terminal.signals().empty()) found = view.records.apply(terminal.signals());
    if (terminal.take_title_dirty()) title = terminal.title();
    sequence = seq;
    trickle_left -= std::min<std::uint64_t>(trickle_left, bytes.size());
    // Only the last viewer's going makes a model short: a relay given the
    // holder's whole model keeps it for the viewer about to attach.
    if (unwatched)
      note_history_locked();
    else if (watched && view.viewers.empty())
      unwatch_if_alone_locked();
    pace_locked();
  }
  report(std::move(found), std::move(title));
  return replies;
}

Result<terminal::Bytes> Live::resized(std::uint64_t seq, std::uint16_t cols, std::uint16_t rows) {
  if (cols == 0 || rows == 0) return fail("invalid holder size");
  std::lock_guard lock(mutex);
  if (seq != sequence + 1) return fail("holder output sequence gap");
  auto r = terminal.resize(cols, rows);
  if (!r) return fail(r.error().message);
  sequence = seq;
  view.holder_size = {cols, rows};
  view.broadcast(protocol::frame_kind::size, size_payload({cols, rows}), Viewers::To::relayed);
  if (unwatched) note_history_locked();
  return std::move(*r);
}

Result<terminal::Bytes> Live::display_changed(std::uint64_t seq,
                                              const protocol::DisplayFacts& facts) {
  const std::string text = protocol::display_facts_text(facts);
  std::lock_guard lock(mutex);
  if (seq != sequence + 1) return fail("holder output sequence gap");
  const auto before = terminal.facts();
  auto r = terminal.configure_display(facts);
  if (!r) return fail(r.error().message);
  terminal::Bytes replies = std::move(*r);
  if (before.cell_width != facts.cell_width || before.cell_height != facts.cell_height) {
    // As the holder does: the model laid out again at the size it has,
    // which is the holder's last one.
    auto more = terminal.resize(terminal.cols(), terminal.rows());
    if (!more) return fail(more.error().message);
    replies += *more;
  }
  sequence = seq;
  view.broadcast(protocol::frame_kind::facts, text, Viewers::To::relayed);
  return replies;
}

void Live::input_rejected() {
  std::lock_guard lock(mutex);
  view.broadcast(protocol::frame_kind::facts, notice_text(protocol::InputRejected{}),
                 Viewers::To::interactive);
}

void Live::end(std::optional<std::int32_t> code, bool relay_lost) {
  {
    std::lock_guard lock(mutex);
    ended = true;
    exit_code = code;
    if (holding) end_hold_locked();
    const std::string payload =
        relay_lost ? reason_close("relay_lost: the run continues; reattach recovers it")
                   : exit_close(code);
    for (auto it = view.viewers.begin(); it != view.viewers.end();) {
      // The holder sends a direct viewer its exit itself, after the last
      // output; from here it would overtake that output.
      if (it->second.direct && !relay_lost) {
        ++it;
        continue;
      }
      it->second.close = payload;
      if (it->second.flush())
        ++it;
      else
        it = view.viewers.erase(it);
    }
  }
  ended_changed.notify_all();
}

// ---------------------------------------------------------------- unwatched model

void Live::unwatch_if_alone_locked() {
  if (unwatched || ended || holder_gone || !view.viewers.empty()) return;
  if (view.resync_pending) {
    keep_for_resync_locked();
    return;
  }
  auto before = terminal.history_rows();
  const std::uint64_t journal = terminal.journal_bytes() + terminal.baseline_size();
  terminal.limit_history(unwatched_history_lines);
  terminal.pause_journal();
  unwatched = true;
  const bool dropped = !before || *before > unwatched_history_lines;
  if (dropped || terminal.has_images()) trimmed = true;
  if (dropped) {
    // The engine keeps the pages of a long history for growth; a copy of
    // the short model lets them go.
    if (auto c = terminal.compact(); !c)
      std::fprintf(stderr, "terminal of %s not compacted: %s\n", launch_id.c_str(),
                   c.error().message.c_str());
    terminal.limit_history(unwatched_history_lines);
  }
  // Much memory just freed goes back to the system, not only to this
  // process's heap.
  if (dropped || journal > release_threshold) ::malloc_trim(0);
}

void Live::keep_for_resync_locked() {
  // The viewer closed to re-attach is usually back within moments; a
  // short model now would make its rebuild fetch the holder's whole
  // snapshot. Should it not come, the model is made short later.
  auto reactor = this->reactor.lock();
  if (!reactor) {
    view.resync_pending = false;
    unwatch_if_alone_locked();
    return;
  }
  reactor->post(
      [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex);
        if (!self->view.resync_pending || !self->view.viewers.empty()) return;
        self->view.resync_pending = false;
        self->unwatch_if_alone_locked();
      },
      std::chrono::steady_clock::now() + resync_grace);
}

void Live::last_direct_viewer_left_locked() {
  if (unwatched || ended || !view.viewers.empty()) return;
  auto reactor = this->reactor.lock();
  if (!reactor || view.resync_pending) {
    unwatch_if_alone_locked();
    return;
  }
  reactor->post(
      [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex);
        self->unwatch_if_alone_locked();
      },
      std::chrono::steady_clock::now() + last_viewer_grace);
}

// ---------------------------------------------------------------- pacing

void Live::pace_locked() {
  if (stop_requested.load(std::memory_order_acquire)) {
    if (holding) end_hold_locked();
    return;
  }
  if (holding) {
    if (!ended && view.any_behind(pace_low)) return;
    end_hold_locked();
    return;
  }
  if (ended || trickle_left > 0 || !view.any_behind(pace_high)) return;
  auto reactor = this->reactor.lock();
  if (!reactor) return;  // no holder link to hold
  holding = true;
  reading_held.store(true, std::memory_order_release);
  held_since = std::chrono::steady_clock::now();
  reactor->post(
      [weak = weak_from_this(), epoch = ++hold_epoch] {
        if (auto self = weak.lock()) self->check_hold(epoch, std::chrono::steady_clock::now());
      },
      held_since + hold_slice);
}

void Live::end_hold_locked() {
  holding = false;
  reading_held.store(false, std::memory_order_release);
  if (auto reactor = this->reactor.lock()) reactor->resume_held();
}

void Live::check_hold(std::uint64_t epoch, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex);
  if (!holding || epoch != hold_epoch) return;
  const bool watched = !view.viewers.empty();
  if (view.close_stuck(now) && watched && view.viewers.empty()) unwatch_if_alone_locked();
  // The stream is read on for a while: the holder gives up a relay that
  // takes nothing for long. Then it is held again while a viewer is still
  // far behind; only the byte budget closes a viewer that keeps granting
  // credit but never catches up.
  trickle_left = trickle_bytes;
  end_hold_locked();
}

void Live::note_history_locked() {
  if (trimmed) return;
  auto rows = terminal.history_rows();
  // At the limit a row may already have been dropped.
  if (!rows || *rows >= unwatched_history_lines || terminal.has_images()) trimmed = true;
}

void Live::watch_locked() {
  terminal.limit_history(std::nullopt);
  if (auto r = terminal.resume_journal(); !r)
    std::fprintf(stderr, "terminal journal of %s not resumed: %s\n", launch_id.c_str(),
                 r.error().message.c_str());
  unwatched = false;
}

bool Live::needs_snapshot() const {
  std::lock_guard lock(mutex);
  return trimmed && !ended;
}

void Live::replace_model(Live& fresh) {
  {
    std::lock_guard lock(mutex);
    terminal = std::move(fresh.terminal);
    terminal.log_to(log);
    sequence = fresh.sequence;
    view.holder_size = {terminal.cols(), terminal.rows()};
    unwatched = false;
    trimmed = false;
  }
  std::lock_guard lock(writer_mutex);
  writer = std::move(fresh.writer);
}

// ---------------------------------------------------------------- viewers' side

Result<void> Live::attach(const std::string& key, std::uint32_t channel,
                          const protocol::AttachParams& params,
                          std::shared_ptr<server::ViewerOut> out, const json::Value& request_id,
                          std::uint64_t budget, bool remote) {
  std::lock_guard lock(mutex);
  if (ended && !params.observe) return fail("launch_exited");
  if (view.viewers.size() >= max_viewers && !view.viewers.contains(key))
    return fail("viewer_limit");
  if (unwatched) watch_locked();
  auto rebuild = terminal::rebuild_stream(terminal);
  if (!rebuild) return fail(rebuild.error().message);
  // The attach budget counts what the viewer's queue will count: every
  // payload byte of the rebuild, facts included, so a rebuild accepted
  // here never overflows the queue it is put into.
  std::uint64_t data_bytes = 0, all_bytes = 0;
  for (const auto& f : rebuild->frames) {
    all_bytes += f.payload.size();
    if (f.kind == protocol::frame_kind::data) data_bytes += f.payload.size();
  }
  if (all_bytes > rebuild_budget) return fail("VT rebuild exceeds attach budget");
  const protocol::AttachResult result{channel, launch_id, rebuild->cols, rebuild->rows, data_bytes};
  if (auto r = out->json(protocol::success_reply(request_id, json::to_value(result))); !r) return r;
  if (!view.local_size) view.local_size = Size{rebuild->cols, rebuild->rows};
  if (!remote && !params.observe && view.size_taken_from(key)) {
    view.size_owner = key;
    // A direct viewer that owned the size before may no longer type.
    for (const auto& [k, v] : view.viewers)
      if (k != key && v.direct_open) {
        hold_direct_later();
        break;
      }
  }

  Viewer viewer;
  viewer.out = std::move(out);
  viewer.budget = budget;
  viewer.rebuild_left = data_bytes;
  viewer.channel = channel;
  viewer.observe = params.observe;
  viewer.remote = remote;
  view.resync_pending = false;
  // The whole rebuild leads; what is left of it once queued still does.
  viewer.lead = all_bytes;
  for (const auto& f : rebuild->frames)
    if (!viewer.append(f.kind, text_of(f.payload))) return {};
  viewer.lead = viewer.queued;
  if (view.remote_owner && !params.observe &&
      !viewer.append(protocol::frame_kind::facts, notice_text(protocol::SizeOwner{true})))
    return {};
  if (ended) {
    viewer.close = exit_close(exit_code);
    if (!viewer.flush()) return {};
  }
  if (params.direct && !remote && !params.observe && !ended) offer_direct_locked(viewer);
  view.viewers.insert_or_assign(key, std::move(viewer));
  return {};
}

void Live::offer_direct_locked(Viewer& viewer) {
  // Only a write that goes at once: the state lock is held, and a viewer
  // whose path could not be offered stays on the relay as before.
  std::unique_lock writer_lock(writer_mutex, std::try_to_lock);
  if (!writer_lock.owns_lock() || !writer) return;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  auto desktop = std::make_shared<platform::UniqueFd>(pair[0]);
  const platform::UniqueFd holder_end(pair[1]);
  const std::uint64_t id = last_direct_id + 1;
  const std::string text = "{\"kind\":\"direct\",\"viewer\":" + std::to_string(id) + "}";
  auto encoded = protocol::encode(
      0, protocol::frame_kind::data,
      protocol::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!encoded) return;
  auto sent = protocol::descriptor_passing::send(writer.get(), *encoded, holder_end.get());
  if (!sent) {
    if (sent.error() != std::errc::resource_unavailable_try_again) writer.reset();
    return;
  }
  // A frame begun is finished within the socket's send time-out, as every
  // write to the holder is.
  for (std::size_t at = *sent; at < encoded->size();) {
    const ssize_t n =
        ::send(writer.get(), encoded->data() + at, encoded->size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writer.reset();
      return;
    }
    at += static_cast<std::size_t>(n);
  }
  last_direct_id = id;
  viewer.direct_id = id;
  viewer.direct_end = std::move(desktop);
}

bool Live::direct_started(std::uint64_t id, std::uint64_t seq) {
  std::lock_guard lock(mutex);
  if (seq != sequence) return false;
  for (auto it = view.viewers.begin(); it != view.viewers.end(); ++it) {
    auto& v = it->second;
    if (v.direct_id != id || !v.direct_end || v.direct) continue;
    // Everything relayed so far is ahead of the marker in the viewer's
    // queue; nothing of the holder's stream joins it from here.
    v.direct = true;
    v.ahead_of_marker = v.queue.size();
    if (!v.append(protocol::frame_kind::facts, notice_text(protocol::DirectPath{}))) {
      if (v.resync) view.resync_pending = true;
      view.viewers.erase(it);
      unwatch_if_alone_locked();
    }
    return true;
  }
  // The viewer went before the marker came: its end of the pair went with
  // it, and the holder meets the socket's end.
  return true;
}

Result<void> Live::credit(const std::string& key, std::uint32_t grant) {
  std::lock_guard lock(mutex);
  auto it = view.viewers.find(key);
  if (it == view.viewers.end()) return {};
  auto& v = it->second;
  if (grant > v.in_flight) {
    view.viewers.erase(it);
    return fail("invalid_credit");
  }
  v.in_flight -= grant;
  v.credit += grant;
  v.waiting_since = std::chrono::steady_clock::now();
  v.rebuild_left -= std::min<std::uint64_t>(v.rebuild_left, grant);
  if (!v.flush()) {
    view.viewers.erase(it);
    unwatch_if_alone_locked();
  }
  if (holding) pace_locked();
  return {};
}

bool Live::flush(const std::string& key) {
  std::lock_guard lock(mutex);
  auto it = view.viewers.find(key);
  if (it == view.viewers.end()) return false;
  const bool kept = it->second.flush();
  if (!kept) {
    view.viewers.erase(it);
    unwatch_if_alone_locked();
  }
  if (holding) pace_locked();
  return kept;
}

bool Live::has_viewer(const std::string& key) const {
  std::lock_guard lock(mutex);
  return view.viewers.contains(key);
}

void Live::detach(const std::string& key) {
  bool restore = false;
  {
    std::lock_guard lock(mutex);
    if (auto it = view.viewers.find(key); it != view.viewers.end()) {
      const bool direct = it->second.direct;
      view.viewers.erase(it);
      if (direct)
        last_direct_viewer_left_locked();
      else
        unwatch_if_alone_locked();
    }
    if (holding) pace_locked();
    if (view.size_owner == key) view.size_owner.reset();
    if (view.remote_owner != key) return;
    view.remote_owner.reset();
    view.notify_size_owner(false);
    restore = !ended && view.local_size && *view.local_size != view.holder_size;
  }
  if (!restore) return;
  // The desktop's size comes back once the phone that took it over has
  // gone; the write may have to wait for another, so it is left to the
  // reactor, which tries again rather than waits.
  restore_later(std::chrono::steady_clock::now() + holder_write_limit);
}

void Live::restore_later(std::chrono::steady_clock::time_point deadline) {
  auto reactor = this->reactor.lock();
  if (!reactor) {
    restore_on(nullptr, deadline);
    return;
  }
  // The job keeps no owning reference to the reactor: the last one must
  // never be dropped on the reactor's own thread, which it would have to
  // join. The reactor outlives every job it runs.
  reactor->post(
      [self = shared_from_this(), r = reactor.get(), deadline] { self->restore_on(r, deadline); });
}

void Live::restore_on(HolderReactor* reactor, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock control_lock(control, std::try_to_lock);
  if (!control_lock.owns_lock()) {
    const auto now = std::chrono::steady_clock::now();
    if (!reactor || now >= deadline) return;
    reactor->post(
        [self = shared_from_this(), reactor, deadline] { self->restore_on(reactor, deadline); },
        now + restore_retry);
    return;
  }
  {
    std::lock_guard lock(mutex);
    if (ended || view.remote_owner || !view.local_size || *view.local_size == view.holder_size)
      return;
  }
  (void)restore_local_size();
}

Result<void> Live::allowed_locked(const std::string& key, bool needs_input) const {
  auto it = view.viewers.find(key);
  if (it == view.viewers.end()) return fail("stale_viewer");
  const auto& v = it->second;
  if (v.observe) return fail("observe_only");
  if (needs_input && !v.remote && view.size_owner != key) return fail("inactive_viewer");
  if (v.rebuild_left > 0) return fail("terminal_rebuilding");
  if (ended) return fail("launch_exited");
  return {};
}

Result<void> Live::viewer_allowed(const std::string& key, bool needs_input) {
  std::lock_guard lock(mutex);
  return allowed_locked(key, needs_input);
}

bool Live::holder_connected() {
  std::unique_lock lock(writer_mutex, std::defer_lock);
  if (!lock.try_lock_for(holder_write_limit)) return false;
  return static_cast<bool>(writer);
}

Result<void> Live::restore_local_size() {
  std::optional<Size> size;
  {
    std::lock_guard lock(mutex);
    if (!ended && view.local_size && *view.local_size != view.holder_size) size = view.local_size;
  }
  if (!size) return {};
  return holder_write(1, protocol::frame_kind::size, size_payload(*size));
}

namespace {

// Holds the relay's `control` lock for one viewer operation.
class ControlLock {
 public:
  explicit ControlLock(std::timed_mutex& m) : lock_(m, std::defer_lock) {
    taken_ = lock_.try_lock_for(holder_write_limit);
  }
  bool taken() const { return taken_; }

 private:
  std::unique_lock<std::timed_mutex> lock_;
  bool taken_ = false;
};

}  // namespace

Result<void> Live::input(const std::string& key, std::string_view bytes) {
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  bool restore = false;
  {
    std::lock_guard lock(mutex);
    if (auto a = allowed_locked(key, true); !a) return a;
    const auto& v = view.viewers.at(key);
    if (!v.remote && view.remote_owner) {
      // Typing at the desktop takes the size back from a phone.
      view.remote_owner.reset();
      view.notify_size_owner(false);
      restore = !ended && view.local_size && *view.local_size != view.holder_size;
    }
  }
  if (restore) {
    if (auto r = restore_local_size(); !r) return r;
  }
  return holder_write(1, protocol::frame_kind::data, bytes);
}

std::optional<Result<void>> Live::input_now(const std::string& key, std::string_view bytes) {
  // A keystroke should not cross to another thread: when nobody else is
  // steering the relay or writing to the holder, and the holder's socket
  // has room, the write is done by the caller. Anything that would wait is
  // left to `input`.
  std::unique_lock control_lock(control, std::try_to_lock);
  if (!control_lock.owns_lock()) return std::nullopt;
  {
    std::lock_guard lock(mutex);
    if (auto a = allowed_locked(key, true); !a) return a;
    // Taking the size back from a phone writes more than the input.
    if (!view.viewers.at(key).remote && view.remote_owner) return std::nullopt;
  }
  std::unique_lock writer_lock(writer_mutex, std::try_to_lock);
  if (!writer_lock.owns_lock()) return std::nullopt;
  return send_now_locked(protocol::frame_kind::data, bytes);
}

Result<std::string> Live::paste_bytes(std::string_view text) {
  std::lock_guard lock(mutex);
  auto bytes = terminal.handoff_paste_bytes(text);
  if (!bytes) return fail(bytes.error().message);
  return std::move(*bytes);
}

Result<void> Live::write_program_input(std::string_view bytes) {
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  return holder_write(1, protocol::frame_kind::data, bytes);
}

Result<void> Live::resize(const std::string& key, const protocol::Bytes& payload) {
  if (payload.size() != 4) return fail("invalid_channel_frame");
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  if (auto a = viewer_allowed(key, false); !a) return a;
  const Size asked{static_cast<std::uint16_t>(payload[0] | (payload[1] << 8)),
                   static_cast<std::uint16_t>(payload[2] | (payload[3] << 8))};
  if (asked.first < 1 || asked.first > 1000 || asked.second < 1 || asked.second > 1000)
    return fail("invalid_terminal_size");
  bool forward = false;
  {
    std::lock_guard lock(mutex);
    auto it = view.viewers.find(key);
    if (it == view.viewers.end()) return fail("stale_viewer");
    if (it->second.remote) {
      if (view.remote_owner == key) {
        if (!view.local_size) view.local_size = view.holder_size;
        forward = asked != view.holder_size;
      }
    } else if (!view.size_owner || view.size_owner == key) {
      view.local_size = asked;
      forward = !view.remote_owner;
    }
  }
  if (!forward) return {};
  return holder_write(1, protocol::frame_kind::size, size_payload(asked));
}

Result<void> Live::focus(const std::string& key, bool focused) {
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  bool report = false, restore = false;
  {
    std::lock_guard lock(mutex);
    auto it = view.viewers.find(key);
    if (it == view.viewers.end()) return fail("stale_viewer");
    if (it->second.observe || ended) return fail("observe_only");
    it->second.focused = focused;
    if (it->second.remote) {
      if (focused) {
        if (!view.local_size) view.local_size = view.holder_size;
        const bool changed = view.remote_owner != key;
        view.remote_owner = key;
        if (changed) view.notify_size_owner(true);
      } else if (view.remote_owner == key) {
        view.remote_owner.reset();
        view.notify_size_owner(false);
        restore = view.local_size && *view.local_size != view.holder_size;
      }
    } else if (focused) {
      view.size_owner = key;
      if (view.remote_owner) {
        view.remote_owner.reset();
        view.notify_size_owner(false);
      }
      report = true;
    } else if (view.size_owner == key) {
      view.size_owner.reset();
      report = true;
    }
    if (report) {
      // Only a program that asked for focus events (mode 1004) hears of focus.
      VirarezModeSetting mode{1004, false};
      if (virarez_terminal_get(terminal.handle(), VIRAREZ_KEY_MODE, &mode) != 0)
        return fail("focus mode unavailable");
      report = mode.enabled;
    }
  }
  // A direct viewer that lost the size (to another, or to a phone) types
  // straight to the program no more.
  if (auto h = hold_direct(); !h) return h;
  if (restore) return restore_local_size();
  if (!report) return {};
  return holder_write(1, protocol::frame_kind::data, focused ? "\x1b[I" : "\x1b[O");
}

Result<std::optional<protocol::DisplayFacts>> Live::display(const std::string& key,
                                                            std::string_view payload) {
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  bool may_set = false;
  {
    std::lock_guard lock(mutex);
    if (auto a = allowed_locked(key, false); !a) return std::unexpected(a.error());
    const auto& v = view.viewers.at(key);
    may_set = !v.remote && (!view.size_owner || view.size_owner == key);
  }
  if (!may_set) return std::optional<protocol::DisplayFacts>();
  auto facts = json::from_bytes<protocol::DisplayFacts>(payload);
  if (!facts) return fail(facts.error().text());
  if (auto v = facts->validate(); !v) return fail(v.error().message());
  bool differs = false;
  {
    std::lock_guard lock(mutex);
    const auto& now = terminal.facts();
    differs = now.cell_width != facts->cell_width || now.cell_height != facts->cell_height ||
              now.scale != facts->scale || now.foreground != facts->foreground ||
              now.background != facts->background;
  }
  if (differs) {
    if (auto w = holder_write(1, protocol::frame_kind::facts, payload); !w)
      return std::unexpected(w.error());
  }
  if (!facts->scale) return std::optional<protocol::DisplayFacts>();
  return std::optional<protocol::DisplayFacts>(*facts);
}

Result<void> Live::recolour(const protocol::DisplayFacts& colours) {
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  protocol::DisplayFacts facts;
  {
    std::lock_guard lock(mutex);
    if (ended) return {};
    facts = terminal.facts();
    if (facts.foreground == colours.foreground && facts.background == colours.background) return {};
  }
  facts.foreground = colours.foreground;
  facts.background = colours.background;
  return holder_write(1, protocol::frame_kind::facts, protocol::display_facts_text(facts));
}

Result<void> Live::direct_input(const std::string& key) {
  ControlLock control_lock(control);
  if (!control_lock.taken()) return fail("holder_write_timeout");
  {
    std::lock_guard lock(mutex);
    auto it = view.viewers.find(key);
    if (it == view.viewers.end()) return fail("stale_viewer");
    if (!it->second.direct) return fail("invalid_channel_frame");
    it->second.direct_fenced = true;
  }
  // The fence is no keystroke: a viewer that may not type now keeps its
  // input held, and its first key is judged when it comes.
  return open_direct(key, false);
}

namespace {

std::string direct_command(std::string_view kind, std::uint64_t id) {
  return "{\"kind\":\"" + std::string(kind) + "\",\"viewer\":" + std::to_string(id) + "}";
}

}  // namespace

Result<void> Live::open_direct(const std::string& key, bool refuse) {
  std::uint64_t id = 0;
  bool restore = false, hold = false;
  {
    std::lock_guard lock(mutex);
    auto it = view.viewers.find(key);
    if (it == view.viewers.end()) return refuse ? fail("stale_viewer") : Result<void>{};
    auto& v = it->second;
    // Before the fence the fence judges; once the launch has ended the
    // holder refuses what is typed and sends the exit itself.
    if (!v.direct || !v.direct_fenced || ended) return {};
    // A key on the direct path may overtake the focus report its view sent
    // on the stream just before it (the two travel apart): with no local
    // viewer holding the size, the one that types takes it, as its focus
    // would have given it.
    if (refuse && !v.remote && !v.observe &&
        (!view.size_owner || !view.viewers.contains(*view.size_owner)))
      view.size_owner = key;
    auto a = allowed_locked(key, true);
    if (!a && refuse) return a;
    // At the fence, a viewer that may not type yet is held: its first key
    // is judged when it comes.
    id = v.direct_id;
    hold = !a || (!refuse && !v.remote && view.remote_owner);
    if (!hold) v.direct_open = true;
    // (The notice below may let go of viewers, `v` among them.)
    if (!hold && !v.remote && view.remote_owner) {
      // Typing at the desktop takes the size back from a phone, before
      // the keystroke reaches the program.
      view.remote_owner.reset();
      view.notify_size_owner(false);
      restore = view.local_size && *view.local_size != view.holder_size;
    }
  }
  if (hold) return holder_write(0, protocol::frame_kind::data, direct_command("direct_hold", id));
  if (restore) {
    if (auto r = restore_local_size(); !r) return r;
  }
  return holder_write(0, protocol::frame_kind::data, direct_command("direct_input", id));
}

std::vector<std::uint64_t> Live::to_hold_locked() {
  std::vector<std::uint64_t> ids;
  for (auto& [key, v] : view.viewers) {
    if (!v.direct || !v.direct_open) continue;
    const bool may_type =
        !handing_off && !(view.remote_owner && !v.remote) && allowed_locked(key, true).has_value();
    if (may_type) continue;
    v.direct_open = false;
    ids.push_back(v.direct_id);
  }
  return ids;
}

Result<void> Live::hold_direct() {
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(mutex);
    ids = to_hold_locked();
  }
  for (const auto id : ids)
    if (auto w = holder_write(0, protocol::frame_kind::data, direct_command("direct_hold", id)); !w)
      return w;
  return {};
}

void Live::hold_direct_later() {
  const auto deadline = std::chrono::steady_clock::now() + holder_write_limit;
  auto reactor = this->reactor.lock();
  if (!reactor) return;  // no holder link: nothing types through it
  reactor->post(
      [self = shared_from_this(), r = reactor.get(), deadline] { self->hold_on(r, deadline); });
}

void Live::hold_on(HolderReactor* reactor, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock control_lock(control, std::try_to_lock);
  if (!control_lock.owns_lock()) {
    const auto now = std::chrono::steady_clock::now();
    if (!reactor || now >= deadline) return;
    reactor->post(
        [self = shared_from_this(), reactor, deadline] { self->hold_on(reactor, deadline); },
        now + restore_retry);
    return;
  }
  (void)hold_direct();
}

void Live::direct_waiting(std::uint64_t id) {
  const auto now = std::chrono::steady_clock::now();
  const WaitingKey waiting{id, now + holder_write_limit, now + rebuild_credit_wait};
  auto reactor = this->reactor.lock();
  if (!reactor) {
    judge_waiting_on(nullptr, waiting);
    return;
  }
  reactor->post([self = shared_from_this(), r = reactor.get(), waiting] {
    self->judge_waiting_on(r, waiting);
  });
}

void Live::judge_waiting_on(HolderReactor* reactor, WaitingKey waiting) {
  const std::uint64_t id = waiting.viewer;
  std::unique_lock control_lock(control, std::try_to_lock);
  std::optional<Result<void>> judged;
  if (!control_lock.owns_lock()) {
    const auto now = std::chrono::steady_clock::now();
    if (reactor && now < waiting.control_deadline) {
      reactor->post([self = shared_from_this(), reactor,
                     waiting] { self->judge_waiting_on(reactor, waiting); },
                    now + restore_retry);
      return;
    }
    // A key through the relay waits as long for `control`.
    judged = fail("holder_write_timeout");
  }
  std::string key;
  std::shared_ptr<server::ViewerOut> out;
  std::uint32_t channel = 0;
  {
    std::lock_guard lock(mutex);
    for (const auto& [k, v] : view.viewers)
      if (v.direct && v.direct_id == id) {
        key = k;
        out = v.out;
        channel = v.channel;
      }
  }
  if (key.empty()) return;  // gone: its socket goes with it
  if (!judged) judged = open_direct(key, true);
  if (*judged) return;
  // A view's credit for its rebuild travels on its stream, apart from the
  // key that waits here: a key that came before the credit is judged again
  // once the credit had time to come, not refused for it.
  if (judged->error().message == "terminal_rebuilding" && reactor) {
    control_lock = {};
    const auto now = std::chrono::steady_clock::now();
    if (now < waiting.credit_deadline) {
      // Each look waits for `control` anew.
      waiting.control_deadline = now + rebuild_credit_retry + holder_write_limit;
      reactor->post([self = shared_from_this(), reactor,
                     waiting] { self->judge_waiting_on(reactor, waiting); },
                    now + rebuild_credit_retry);
      return;
    }
  }
  // Refused as the relay refuses a key: the viewer's stream closes with
  // the reason (its direct path with it) and it is let go.
  const bool connected = holder_connected();
  out->close_channel(
      channel, connected ? judged->error().message : "relay_lost: " + judged->error().message);
  detach(key);
}

Result<void> Live::write_paste(const std::string& key, std::string_view bytes, std::size_t chunk,
                               std::chrono::steady_clock::time_point deadline) {
  // One hold of `control` for the whole paste: no viewer's key, through
  // the relay or straight at the holder, lands between its chunks.
  std::unique_lock control_lock(control, std::defer_lock);
  if (!control_lock.try_lock_until(deadline)) return fail("handoff_delivery_timeout");
  {
    std::lock_guard lock(mutex);
    handing_off = true;
  }
  struct Done {
    Live& live;
    ~Done() {
      std::lock_guard lock(live.mutex);
      live.handing_off = false;
    }
  } done{*this};
  // Direct viewers' input is held at the holder before the first chunk;
  // it opens again when a viewer next types and may.
  if (auto h = hold_direct(); !h) return h;
  while (!bytes.empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return fail("handoff_delivery_timeout");
    if (auto a = viewer_allowed(key, true); !a) return a;
    const auto piece = bytes.substr(0, chunk);
    if (auto w = holder_write_until(1, protocol::frame_kind::data, piece, deadline); !w) {
      if (std::chrono::steady_clock::now() >= deadline ||
          w.error().message == "holder_write_timeout")
        return fail("handoff_delivery_timeout");
      return w;
    }
    bytes.remove_prefix(piece.size());
  }
  return {};
}

void Live::stop_asked() {
  stop_requested.store(true, std::memory_order_release);
  // The end notice comes behind whatever the holder has queued: a stop
  // reads the stream on, whoever lags (a viewer left too far behind is
  // closed at its budget and re-attaches).
  std::lock_guard lock(mutex);
  if (holding) end_hold_locked();
}

}  // namespace tarv::runtime
