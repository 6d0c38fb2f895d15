#include "terminal/terminal_view.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "shell/platform.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/channel.hpp"
#include "tarv/ui/paint.hpp"
#include "tarv/ui/prompt_frame.hpp"
#include "terminal/find_bar.hpp"
#include "terminal/fonts.hpp"
#include "terminal/input_text.hpp"
#include "terminal/marked_text.hpp"
#include "terminal/media.hpp"
#include "terminal/media_codec.hpp"
#include "terminal/overlays.hpp"
#include "terminal/paint.hpp"
#include "terminal/paste.hpp"
#include "terminal/repaint_pacing.hpp"
#include "terminal/shared_repaint.hpp"
#include "terminal/stream_status.hpp"
#include "terminal/turns.hpp"
#include "terminal/view_timings.hpp"

namespace tarv::app::terminal {

namespace {

using namespace std::chrono_literals;
using client::StreamEvent;
namespace se = client::stream_event;

constexpr std::size_t max_write = 8192;
constexpr std::uint64_t drain_limit = 0x20000;
constexpr auto batch_budget = 6ms;
constexpr auto rebuild_budget = 250ms;
constexpr auto echo_window = 200ms;

// Typed text the program did not echo (a password at an echo-off prompt) is
// never taken for a prompt. The engine's own password-input state counts
// too; without a terminal device of its own the view also checks that what
// was typed shows on the screen.
bool unechoed(Grid& g, const std::string& typed) {
  if (g.vt->password_input()) return true;
  const vt::Scrollbar s = g.vt->scrollbar();
  const std::uint64_t base = s.total > s.visible ? s.total - s.visible : 0;
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(s.visible));
  for (std::uint64_t r = 0; r < s.visible; ++r) lines.push_back(g.vt->screen_line(base + r));
  return !turns::shown(typed, lines);
}

std::size_t output_size(const StreamEvent& e) {
  if (const auto* o = std::get_if<se::Output>(&e)) return o->bytes.size();
  return 0;
}

// The window's clock as the emulator reads time: a program's synchronized
// update is given back on the same clock the view's timers sleep on (the
// manual clock under test).
vt::Vt::Now window_clock(ui::App& app) {
  return [clock = &app.clock()] {
    return std::chrono::steady_clock::time_point{} +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double, std::milli>(clock->now_ms()));
  };
}

auto mouse_down_handler(ui::WeakEntity<TerminalView> weak) {
  return [weak](const ui::MouseDownEvent& e, ui::Window& w) {
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) { v.mouse_down(e, w, c); });
  };
}
auto mouse_up_handler(ui::WeakEntity<TerminalView> weak) {
  return [weak](const ui::MouseUpEvent& e, ui::Window& w) {
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) { v.mouse_up(e, w, c); });
  };
}
}  // namespace

// The attach thread's result: the client and, until the view takes it, the
// stream. A result nobody takes detaches its channel.
struct TerminalView::PendingAttach {
  std::shared_ptr<client::CoreClient> client;
  std::unique_ptr<client::TerminalStream> stream;

  PendingAttach(std::shared_ptr<client::CoreClient> c, client::TerminalStream s)
      : client(std::move(c)), stream(std::make_unique<client::TerminalStream>(std::move(s))) {}
  PendingAttach(PendingAttach&& o) noexcept = default;
  PendingAttach& operator=(PendingAttach&&) = delete;
  ~PendingAttach() {
    if (stream && client) (void)client->detach(stream->handle);
  }
};

// The stream's events, taken on the UI thread. The client's queue is the
// only buffer (and its overflow rule the only limit): the pump takes what
// is queued without waiting, and when nothing is, it asks the queue to wake
// the UI loop from the client's reading thread as the next event comes.
struct TerminalView::Pump {
  client::Receiver<StreamEvent> events;
  std::deque<StreamEvent> queue;
  std::uint64_t queued_output = 0;

  bool more_waiting() const { return !queue.empty() || events.queued() > 0; }
  // Takes what the client queued, without waiting, up to the drain limit.
  void drain() {
    while (queued_output < drain_limit) {
      auto e = events.try_recv();
      if (!e) break;
      queued_output += output_size(*e);
      queue.push_back(std::move(*e));
    }
  }
};

namespace {

// Takes text from the input method (and plain typed characters) for the
// view while it holds the focus.
class TerminalInput final : public ui::InputHandler {
 public:
  explicit TerminalInput(ui::WeakEntity<TerminalView> view) : view_(std::move(view)) {}
  // The shell's line is not ours to read: the only text the view holds
  // is the composition, with the caret after it.
  RangeText text_for_range(Range range) override {
    RangeText out;
    view_.update([&](TerminalView& v, ui::Context<TerminalView>&) {
      out = marked_text_in(v.grid()->marked_text, range);
    });
    return out;
  }
  std::optional<Selection> selected_text_range() override {
    Selection out;
    view_.update([&](TerminalView& v, ui::Context<TerminalView>&) {
      out = caret_after(v.grid()->marked_text);
    });
    return out;
  }
  std::optional<Range> marked_text_range() override {
    int units = 0;
    view_.update([&](TerminalView& v, ui::Context<TerminalView>&) {
      units = utf16_length(v.grid()->marked_text);
    });
    if (units == 0) return std::nullopt;
    return Range{0, units};
  }
  void unmark_text() override {
    view_.update([](TerminalView& v, ui::Context<TerminalView>& cx) { v.set_marked_text({}, cx); });
  }
  void replace_text_in_range(std::optional<Range>, const std::string& text) override {
    view_.update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
      v.set_marked_text({}, cx);
      if (!text.empty()) v.text_input(text, cx);
    });
  }
  // The composition is drawn at the cursor and sent only when committed.
  void replace_and_mark_text_in_range(std::optional<Range>, const std::string& text,
                                      std::optional<Range>) override {
    view_.update(
        [&](TerminalView& v, ui::Context<TerminalView>& cx) { v.set_marked_text(text, cx); });
  }
  // The composition is drawn from the cursor cell on; a range's box is a
  // cell where the painter drew the range's start (the caret after the
  // composition, for the candidate window). The window asks right after
  // building a frame, before that frame is painted: the cursor planned
  // for it is the one about to show.
  std::optional<ui::Bounds> bounds_for_range(Range range) override {
    std::optional<ui::Bounds> out;
    view_.update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
      const Grid& g = *v.grid();
      const std::optional<vt::CellPos> cursor =
          g.next_frame ? g.next_frame->cursor_cell : g.painted_cursor;
      if (!cursor || g.cell.width <= 0 || g.cell.height <= 0) return;
      const float into =
          marked_text_offset(g, byte_of_unit(g.marked_text, range.start), cx.app().text_system());
      out = ui::Bounds{g.origin.x + float(cursor->col) * g.cell.width + into,
                       g.origin.y + g.row_shift() + float(cursor->row) * g.cell.height,
                       g.cell.width, g.cell.height};
    });
    return out;
  }

 private:
  ui::WeakEntity<TerminalView> view_;
};
}  // namespace

std::expected<ui::Entity<TerminalView>, std::string> TerminalView::create(ui::Window& window,
                                                                          TerminalOptions options) {
  auto emulator = vt::Vt::create(initial_cols, initial_rows, options.scheme);
  if (!emulator) return std::unexpected(emulator.error());
  return window.app().new_entity<TerminalView>([&](ui::Context<TerminalView>& cx) {
    return TerminalView(cx, window, std::move(options), std::move(*emulator));
  });
}

TerminalView::TerminalView(ui::Context<TerminalView>& cx, ui::Window& window,
                           TerminalOptions options, std::unique_ptr<vt::Vt> emulator)
    : launch_id_(std::move(options.launch_id)),
      grid_(std::make_shared<Grid>()),
      app_(&window.app()),
      window_(&window),
      status_(status_connecting),
      created_at_(std::chrono::steady_clock::now()),
      shown_at_(created_at_) {
  focus_handle_ = cx.app().focus_handle();
  if (options.focus) focus_handle_.focus(window);
  Grid& g = *grid_;
  g.vt = std::move(emulator);
  g.vt->set_clock(window_clock(cx.app()));
  g.client = options.client;
  echo_ = std::make_unique<EchoWatch>(window.app(), options.client);
  g.echo = echo_.get();
  g.generation = options.client->generation();
  g.observe = options.observe;
  handles_clipboard_images_ = options.handles_clipboard_images;
  g.scale = window.scale();
  g.scheme = options.scheme;
  input_ = std::make_shared<TerminalInput>(cx.weak_entity());
  pending_pastes_ = std::move(options.waiting_input);
  if (!pending_pastes_.empty()) watch_paste_expiry(cx);
  if (!options.cwd.empty()) base_ = links::make_base_folder(options.cwd);
  home_ = links::home_folder();
  start_blink(cx);
  search_input_ = cx.app().new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t("", std::string(find_field_placeholder), false, cx.app());
    t.id = ui::ElementId("search-field-" + launch_id_);
    return t;
  });
  search_subscription_ = cx.subscribe<input::InputEvent>(
      search_input_, [](TerminalView& v, ui::Entity<input::TextInput>&, const input::InputEvent& e,
                        ui::Context<TerminalView>& c) { v.search_field_event(e, c); });

  // Focus and activation are read after the window's own update, never
  // inside another update of this view.
  auto weak = cx.weak_entity();
  auto later = [weak](ui::Window& w) {
    w.app().defer([weak] {
      weak.update([](TerminalView& v, ui::Context<TerminalView>& c) { v.sync_focus(c); });
    });
  };
  window.on_focus_change(later);
  window.on_activation_change([weak](ui::Window& w, bool active) {
    w.app().defer([weak, active] {
      weak.update([active](TerminalView& v, ui::Context<TerminalView>& c) {
        v.sync_focus(c);
        // A window left behind shows no link as if Ctrl were still held.
        if (!active) v.clear_link_hover(false, c);
        c.notify();
      });
    });
  });
  if (options.focus) later(window);

  attach_task_ = cx.spawn([executor = &cx.executor(), client = options.client, id = launch_id_,
                           observe = options.observe](ui::WeakEntity<TerminalView> self) {
    return attach_and_pump(std::move(self), executor, client, id, observe);
  });
}

TerminalView::~TerminalView() {
  // The pump first: this releases the stream's receiver.
  attach_task_.reset();
  repaint_task_.reset();
  blink_task_.reset();
  check_task_.reset();
  stage_task_.reset();
  paste_expiry_task_.reset();
  prefill_task_.reset();
  scroll_restore_task_.reset();
  if (grid_ && grid_->channel && grid_->client) (void)grid_->client->detach(*grid_->channel);
  if (grid_) grid_->echo = nullptr;
}

ui::Task<void> TerminalView::attach_and_pump(ui::WeakEntity<TerminalView> weak,
                                             ui::Executor* executor,
                                             std::shared_ptr<client::CoreClient> client,
                                             std::string launch_id, bool observe) {
  // The attach blocks: it runs on a thread of its own. (The awaiter is a
  // named local: g++ 12 destroys a temporary awaiter's captures twice.)
  auto attach = executor->blocking(
      [client, launch_id, observe]() -> std::expected<PendingAttach, std::string> {
        auto stream = client->attach(launch_id, initial_cols, initial_rows, observe);
        if (!stream) return std::unexpected(stream.error().message());
        return PendingAttach(client, std::move(*stream));
      });
  auto result = co_await std::move(attach);
  if (!result) {
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
      v.attach_failed(result.error(), cx);
    });
    co_return;
  }
  bool taken = false;
  weak.update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    if (!v.attach_done(*result->stream, cx)) return;
    taken = true;
  });
  // A view that is gone, or could not take the stream, detaches it with
  // the pending result.
  if (!taken) co_return;
  Pump pump;
  pump.events = std::move(result->stream->events);
  result->stream.reset();

  // One wake at a time: the reading thread posts it to the UI loop when
  // output comes after the pump found the queue empty.
  auto [wake_tx, wake_rx] = ui::channel<bool>(*executor, 1);
  for (;;) {
    if (pump.queue.empty()) pump.queued_output = 0;
    pump.drain();
    if (pump.queue.empty()) {
      if (pump.events.ended()) break;
      pump.events.notify_once([wake = wake_tx]() mutable { (void)wake.send(true); });
      co_await wake_rx.recv();
      continue;
    }
    bool go_on = true, visible = true;
    for (;;) {
      pump.drain();
      bool alive = weak.update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
        go_on = v.run_batch(pump, cx);
        visible = v.visible_;
      });
      if (!alive) co_return;
      if (!go_on || !pump.more_waiting()) break;
      if (visible)
        co_await executor->yield_now();
      else
        co_await executor->sleep(ui::Millis(1));
      if (pump.queue.empty()) pump.queued_output = 0;
    }
    if (!go_on) break;
  }
  weak.update([](TerminalView& v, ui::Context<TerminalView>& cx) { v.stream_ended(cx); });
}

bool TerminalView::attach_done(const client::TerminalStream& stream,
                               ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  // The screen is rebuilt from the stream into an emulator of the
  // terminal's own size. Without one the view cannot go on: that counts as
  // a failed attach.
  auto fresh = vt::Vt::create(stream.cols, stream.rows, g.scheme);
  if (!fresh) {
    attach_failed(fresh.error(), cx);
    return false;
  }
  g.channel = stream.handle;
  g.rebuild_remaining = stream.rebuild_bytes;
  rebuild_bytes_ = stream.rebuild_bytes;
  timings::log("attach", [&] {
    return timings::attach(launch_id_, std::chrono::steady_clock::now() - created_at_,
                           rebuild_bytes_);
  });
  g.ready = stream.rebuild_bytes == 0;
  g.vt = std::move(*fresh);
  g.vt->set_clock(window_clock(cx.app()));
  win32_ = {};  // the new emulator learns the mode again from the rebuild
  g.desired_size.reset();
  g.pending_resize.reset();
  g.published_facts.reset();
  // Row paints (and with them any pictures drawn from the old emulator)
  // belong to the emulator they were made from.
  g.row_paint.clear();
  g.next_frame.reset();
  g.metrics.key.reset();
  g.graphics_seen = false;
  // The new emulator numbers image transmissions from the start again: a
  // picture kept from the old one could stand for a different image.
  g.image_cache.clear();
  repaint_at_.reset();
  repaint_task_.reset();
  // A held screen of the old emulator has nothing to give back.
  render_hold_deadline_.reset();
  render_hold_task_.reset();
  status_ = g.ready ? std::string() : std::string(status_rebuilding);
  // The focus may have come before the stream; the service learns it now.
  sync_focus(cx);
  cx.emit(TerminalEvent{terminal_event::Attached{}});
  return true;
}

void TerminalView::attach_failed(const std::string& error, ui::Context<TerminalView>& cx) {
  const AttachFailure failure = attach_failure(error);
  if (grid_->observe && failure.no_final_screen) {
    cx.emit(TerminalEvent{terminal_event::RunEnded{}});
  } else {
    status_ = failure.status;
    if (!grid_->observe) cx.emit(TerminalEvent{terminal_event::RebuildNeeded{}});
  }
  cx.notify();
}

void TerminalView::stream_ended(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  auto channel = std::exchange(g.channel, std::nullopt);
  if (!channel) return;
  g.ready = false;
  forget_pointer_state(cx);
  const bool overflowed = g.client->take_stream_overflow(*channel);
  status_ = ended_status(overflowed, g.observe);
  if (g.client->generation() == g.generation &&
      g.client->connection_state() == client::ConnectionState::Ready) {
    if (overflowed)
      cx.emit(TerminalEvent{terminal_event::StreamLost{}});
    else if (!g.observe)
      cx.emit(TerminalEvent{terminal_event::RebuildNeeded{}});
  }
  cx.notify();
}

bool TerminalView::clipboard_writes_allowed() const {
  const Grid& g = *grid_;
  return settings_.clipboard_write_enabled && !g.observe &&
         g.client->generation() == g.generation &&
         g.client->connection_state() == client::ConnectionState::Ready;
}

bool TerminalView::run_batch(Pump& pump, ui::Context<TerminalView>& cx) {
  protocol::key_probe::stamp("window.output");
  Grid& g = *grid_;
  const auto start = std::chrono::steady_clock::now();
  const bool was_ready = g.ready;
  const bool held_before = g.vt->holding();
  const auto budget = g.rebuild_remaining > 0 && visible_ ? rebuild_budget : batch_budget;
  std::uint64_t applied = 0;
  bool small_plain = true, closed = false;
  CloseRebuild rebuild = CloseRebuild::None;
  bool input_rejected = false, size_owner_changed = false;
  std::optional<std::string> clipboard;

  while (!pump.queue.empty()) {
    if (applied > 0 && std::chrono::steady_clock::now() - start >= budget) break;
    StreamEvent event = std::move(pump.queue.front());
    pump.queue.pop_front();
    if (auto* out = std::get_if<se::Output>(&event)) {
      auto& bytes = out->bytes;
      if (bytes.size() > max_write) {
        protocol::Bytes rest(bytes.begin() + max_write, bytes.end());
        bytes.resize(max_write);
        pump.queue.push_front(StreamEvent{se::Output{std::move(rest)}});
        small_plain = false;
      } else if (applied + bytes.size() > 128 ||
                 std::find(bytes.begin(), bytes.end(), 0x1B) != bytes.end()) {
        small_plain = false;
      }
      const std::uint64_t n = bytes.size();
      pump.queued_output -= std::min(pump.queued_output, n);
      g.blink_on = true;
      const std::uint64_t rebuild = std::min(n, g.rebuild_remaining);
      std::span<const std::uint8_t> all(bytes.data(), bytes.size());
      // Rebuild bytes replay the mode as much as live ones.
      win32_.watch(all);
      if (rebuild > 0) {
        // Rebuild bytes replay the past: a clipboard write in them is old.
        g.vt->set_clipboard_allowed(false);
        g.vt->write_rebuild(all.first(rebuild));
        g.rebuild_remaining -= rebuild;
      }
      if (rebuild < n) {
        g.vt->set_clipboard_allowed(clipboard_writes_allowed());
        g.vt->write_live(all.subspan(rebuild), std::chrono::steady_clock::now());
      }
      if (auto text = g.vt->take_clipboard_text()) clipboard = std::move(text);
      // Becoming ready ends the rebuilding status; later output leaves the
      // status alone, or a refusal told there (a paste, the find field)
      // would be gone with the program's next byte.
      if (g.rebuild_remaining == 0 && !g.ready) {
        g.ready = true;
        status_.clear();
      }
      if (!g.graphics_seen && n > 2) {
        static constexpr std::uint8_t apc_g[] = {0x1B, 0x5F, 0x47};
        g.graphics_seen = std::search(bytes.begin(), bytes.end(), std::begin(apc_g),
                                      std::end(apc_g)) != bytes.end();
      }
      applied += n;
    } else if (auto* size = std::get_if<se::Size>(&event)) {
      const GridSize s{std::max<std::uint16_t>(size->cols, 1),
                       std::max<std::uint16_t>(size->rows, 1)};
      if (g.vt->cell_width() == 0 || s.cols != g.vt->cols() || s.rows != g.vt->rows())
        g.vt->resize(s.cols, s.rows, std::max<std::uint32_t>(g.vt->cell_width(), 1),
                     std::max<std::uint32_t>(g.vt->cell_height(), 1));
      if (g.pending_resize == s) g.pending_resize.reset();
      // Rows moved: what lay under the pointer and where the prompts stand
      // are to be found again.
      g.marks_dirty = true;
      hover_key_.reset();
      link_press_.reset();
      if (g.hovered) {
        g.hovered.reset();
        cx.notify();
      }
      if (g.desired_size && *g.desired_size != s) g.request_size();
    } else if (auto* fact = std::get_if<se::Fact>(&event)) {
      if (const auto* notice = std::get_if<protocol::CoreNotice>(&fact->fact)) {
        if (const auto* owner = std::get_if<protocol::SizeOwner>(notice)) {
          if (owner->remote != g.remote_sized) {
            g.remote_sized = owner->remote;
            size_owner_changed = true;
            if (!g.remote_sized) {
              g.pending_resize.reset();
              g.request_size();
            }
          }
        } else if (std::holds_alternative<protocol::InputRejected>(*notice)) {
          input_rejected = true;
        }
      } else if (const auto* facts = std::get_if<protocol::DisplayFacts>(&fact->fact)) {
        if (facts->cell_width >= 1 && facts->cell_width <= 512 && facts->cell_height >= 1 &&
            facts->cell_height <= 512 &&
            (facts->cell_width != g.vt->cell_width() || facts->cell_height != g.vt->cell_height()))
          g.vt->resize(g.vt->cols(), g.vt->rows(), facts->cell_width, facts->cell_height);
      }
    } else if (auto* close = std::get_if<se::Closed>(&event)) {
      rebuild = close_rebuild(close->reason, g.observe);
      g.ready = false;
      g.channel.reset();
      status_ = close_status(close->reason, g.observe);
      closed = true;
      forget_pointer_state(cx);
    }
  }

  // OSC 52 reaches the system clipboard only from live output of a view
  // the user can see or is typing into.
  if (clipboard && clipboard_writes_allowed() && (visible_ || g.focused))
    cx.app().write_to_clipboard(*clipboard);
  if (applied > 0) {
    g.applied_total += applied;
    g.last_output_at = std::chrono::steady_clock::now();
    if (!quiet_task_.valid() || quiet_task_.done()) give_back_when_quiet(cx);
  }
  if (applied > 0 && g.channel) (void)g.client->credit(*g.channel, applied);
  const bool became_ready = g.ready && !was_ready;
  const auto took = std::chrono::steady_clock::now() - start;
  slowest_batch_ = std::max(slowest_batch_, took);
  if (became_ready)
    timings::log("ready", [&] {
      return timings::ready(launch_id_, std::chrono::steady_clock::now() - created_at_,
                            rebuild_bytes_, slowest_batch_);
    });
  if (took > timings::slow_batch_limit)
    timings::log("slow_batch",
                 [&] { return timings::slow_batch(launch_id_, took, applied, visible_); });
  if (became_ready) {
    report_focus();
    g.request_size();
    g.publish_display();
  }
  if (applied > 0) {
    refresh_title(cx);
    // New output may have moved what lies under the pointer.
    if (pointer_ || g.hovered) {
      clear_link_hover(false, cx);
      hover_link(pointer_, command_held_, cx);
    }
  }

  sync_render_hold(cx);
  sync_scroll_restore(cx);
  if (rebuild == CloseRebuild::WhileRunning)
    cx.emit(TerminalEvent{terminal_event::RebuildNeeded{}});
  if (rebuild == CloseRebuild::Forced) cx.emit(TerminalEvent{terminal_event::StreamLost{}});
  if (input_rejected) cx.emit(TerminalEvent{terminal_event::InputRejected{}});

  const bool queue_empty = !pump.more_waiting();
  protocol::key_probe::stamp("window.applied");
  pace_repaint(applied, closed || size_owner_changed || became_ready, small_plain, held_before,
               queue_empty, cx);
  return !closed;
}

void TerminalView::pace_repaint(std::uint64_t applied, bool forced, bool small_plain,
                                bool held_before, bool queue_empty, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  const auto now = std::chrono::steady_clock::now();
  PacingFacts f;
  f.forced = forced;
  f.applied = applied > 0;
  f.visible = visible_;
  f.changed = !forced && f.applied && visible_ && (g.graphics_seen || g.vt->shows_change());
  f.focused = g.focused;
  f.painted_lately = g.last_paint_at && now - *g.last_paint_at < std::chrono::milliseconds(16);
  f.queue_empty = queue_empty;
  f.input_lately = g.last_input_at && now - *g.last_input_at < echo_window;
  f.input_answered = g.last_input_at && answered_input_at_ == g.last_input_at;
  f.small_plain = small_plain;
  f.applied_bytes = applied;
  f.held = held_before || g.vt->holding();
  f.now_ms = cx.app().clock().now_ms();
  f.repaint_at = repaint_at_;
  f.repaint_latest = repaint_latest_;
  const PacingDecision d = terminal::pace_repaint(f);
  using Kind = PacingDecision::Kind;
  switch (d.kind) {
    case Kind::None: return;
    case Kind::Now:
      repaint_at_.reset();
      repaint_task_.reset();
      // A stream that ended, changed hands or became ready shows more than
      // its canvas.
      if (forced)
        cx.notify();
      else
        show_output(cx);
      return;
    case Kind::Answer:
      // The user is waiting on this frame: no idle wait before it is drawn.
      repaint_at_.reset();
      repaint_task_.reset();
      answered_input_at_ = g.last_input_at;
      ui::paint_promptly(cx.app());
      show_output(cx);
      return;
    case Kind::Shared:
      // Unfocused views repaint at most about every 16 ms, all of them
      // together on one timer.
      shared_repaint(cx.app()).add(cx.executor(), cx.entity_id(), [weak = cx.weak_entity()] {
        weak.update([](TerminalView& v, ui::Context<TerminalView>& c) {
          if (v.visible_) v.show_output(c);
        });
      });
      return;
    case Kind::Defer:
      repaint_latest_ = d.latest;
      repaint_at_ = d.at;
      repaint_later(cx);
      return;
  }
}

void TerminalView::sync_scroll_restore(ui::Context<TerminalView>& cx) {
  const auto deadline = grid_->vt ? grid_->vt->restore_deadline() : std::nullopt;
  if (deadline == scroll_restore_deadline_) return;
  scroll_restore_deadline_ = deadline;
  if (!deadline) {
    scroll_restore_task_.reset();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(
      *deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
  scroll_restore_task_ = cx.spawn([executor = &cx.executor(), wait, at = *deadline](
                                      ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
    co_await executor->sleep(ui::Millis(wait.count()));
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      if (v.scroll_restore_deadline_ != at) return;
      v.scroll_restore_deadline_.reset();
      Grid& g = *v.grid_;
      if (g.vt && g.vt->restore_step(std::chrono::steady_clock::now())) {
        g.scroll_fraction = 0;
        g.hovered.reset();
        v.hover_key_.reset();
        if (v.visible_) c.notify();
      }
      // A restore still armed is scheduled again after this task ends
      // (replacing the task from inside it would destroy it mid-run).
      c.app().defer([weak] {
        weak.update(
            [](TerminalView& tv, ui::Context<TerminalView>& tc) { tv.sync_scroll_restore(tc); });
      });
    });
  });
}

void TerminalView::sync_render_hold(ui::Context<TerminalView>& cx) {
  const auto deadline = visible_ && grid_->vt ? grid_->vt->hold_deadline() : std::nullopt;
  if (deadline == render_hold_deadline_) return;
  render_hold_deadline_ = deadline;
  if (!deadline) {
    render_hold_task_.reset();
    return;
  }
  // The hold is measured on the window's clock, as the sleep below is.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
      std::max(*deadline - grid_->vt->now(), std::chrono::steady_clock::duration{}));
  render_hold_task_ = cx.spawn([executor = &cx.executor(), wait, at = *deadline](
                                   ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
    co_await executor->sleep(ui::Millis(wait.count()));
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      if (v.render_hold_deadline_ != at) return;
      v.render_hold_deadline_.reset();
      // The frame this repaint takes finds the hold run out and ends it.
      if (v.visible_) c.notify();
    });
  });
}

void TerminalView::repaint_later(ui::Context<TerminalView>& cx) {
  if (repaint_task_.valid() && !repaint_task_.done()) return;
  repaint_task_ = cx.spawn([executor = &cx.executor()](
                               ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
    for (;;) {
      std::optional<double> at;
      if (!weak.update([&](TerminalView& v, ui::Context<TerminalView>&) { at = v.repaint_at_; }))
        co_return;
      if (!at) co_return;
      const double now = executor->clock().now_ms();
      if (*at > now) {
        co_await executor->sleep(ui::Millis(static_cast<long>(std::ceil(*at - now))));
        continue;
      }
      weak.update([](TerminalView& v, ui::Context<TerminalView>& cx) {
        v.repaint_at_.reset();
        if (v.visible_ && (v.grid_->graphics_seen || v.grid_->vt->shows_change()))
          v.show_output(cx);
      });
      co_return;
    }
  });
}

void TerminalView::refresh_title(ui::Context<TerminalView>& cx) {
  std::string now = grid_->vt->title();
  if (now == title_) return;
  title_ = std::move(now);
  cx.emit(TerminalEvent{terminal_event::TitleChanged{title_}});
}

void TerminalView::report_focus() {
  Grid& g = *grid_;
  if (!g.channel || g.observe) return;
  const FocusSent want = g.focused ? FocusSent::On : FocusSent::Off;
  if (g.focus_sent == want) return;
  if (!g.client->focus(*g.channel, g.focused)) return;
  g.focus_sent = want;
  if (!g.focused) return;
  // A viewer that comes back to the keyboard takes the size back, once
  // the service has heard it is the one typing (before that, the size
  // would be refused as another viewer's).
  g.remote_sized = false;
  g.published_facts.reset();
  g.pending_resize.reset();
  g.publish_display();
  g.request_size();
}

bool TerminalView::owns_focus(ui::Window& window) const {
  return focus_handle_.is_focused(window) || search_input_.read().focus_handle.is_focused(window);
}

ui::Window* TerminalView::window() const {
  for (ui::Window* w : app_->windows())
    if (w == window_) return w;
  return nullptr;
}

void TerminalView::sync_focus(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  ui::Window* w = window();
  const bool now = w && focus_handle_.is_focused(*w) && w->is_active();
  const bool gained = now && !g.focused;
  const bool changed = now != g.focused;
  g.focused = now;
  if (gained) cx.emit(TerminalEvent{terminal_event::Selected{}});
  report_focus();
  if (!pending_pastes_.empty()) flush_paste(cx);
  if (changed) cx.notify();
}

std::expected<HandoffViewer, std::string> TerminalView::handoff_viewer(
    std::string_view launch_id) const {
  const Grid& g = *grid_;
  if (launch_id != launch_id_ || !g.ready || g.observe)
    return std::unexpected(std::string(handoff_target_not_live));
  if (g.client->generation() != g.generation ||
      g.client->connection_state() != client::ConnectionState::Ready)
    return std::unexpected(std::string(terminal_connection_changed));
  if (!g.channel) return std::unexpected(std::string(terminal_not_attached));
  return HandoffViewer{g.client, g.generation, *g.channel};
}

std::expected<void, std::string> TerminalView::focus_for_handoff(std::string_view launch_id,
                                                                 const HandoffViewer& viewer,
                                                                 ui::Context<TerminalView>& cx) {
  auto mine = handoff_viewer(launch_id);
  if (!mine) return std::unexpected(mine.error());
  if (mine->channel != viewer.channel || mine->generation != viewer.generation)
    return std::unexpected(std::string(terminal_viewer_changed));
  if (ui::Window* w = window()) focus_handle_.focus(*w);
  sync_focus(cx);
  const Grid& g = *grid_;
  if (g.ready && !g.observe && g.focused && g.focus_sent == FocusSent::On) return {};
  return std::unexpected(std::string(terminal_not_focused));
}

void TerminalView::set_turns(std::vector<turns::Turn> turns, ui::Context<TerminalView>& cx) {
  if (turns == grid_->turns) return;
  grid_->turns = std::move(turns);
  grid_->marks_dirty = true;
  grid_->marks_at.reset();
  cx.notify();
}

void TerminalView::set_visible(bool visible, ui::Context<TerminalView>& cx) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (visible) {
    shown_at_ = std::chrono::steady_clock::now();
    ready_when_shown_ = grid_->ready;
  }
  if (!visible) {
    repaint_at_.reset();
    repaint_task_.reset();
    clear_link_hover(true, cx);
  }
  sync_render_hold(cx);
  cx.notify();
}

void TerminalView::apply_settings(const protocol::Settings& settings, ui::Context<TerminalView>& cx,
                                  const fonts::InstalledFonts* installed) {
  settings_ = settings;
  Grid& g = *grid_;
  g.font_size = std::clamp(settings.terminal_font_size, 8.0f, 36.0f);
  g.line_height = std::clamp(settings.terminal_line_height, 1.0f, 1.8f);
  g.cell_width_factor = std::clamp(settings.terminal_cell_width, 0.85f, 1.25f);
  g.font_weight = std::clamp<std::uint16_t>(settings.terminal_font_weight, 100, 900);
  // A family the user named is taken only when it is installed; else the
  // system's monospace family (fontconfig) draws the terminal.
  g.font_family.reset();
  if (settings.terminal_font_family) {
    if (installed) {
      g.font_family = installed->installed_family(settings.terminal_font_family);
    } else {
      fonts::InstalledFonts own;
      own.refresh(app_->text_system());
      g.font_family = own.installed_family(settings.terminal_font_family);
    }
  }
  g.published_facts.reset();
  g.row_paint.clear();
  if (g.vt) g.vt->force_redraw();
  cx.notify();
}

void TerminalView::set_scheme(vt::Scheme scheme, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (g.scheme == scheme) return;
  g.scheme = scheme;
  if (g.vt) g.vt->set_scheme(scheme);
  g.published_facts.reset();
  g.publish_display();
  cx.notify();
}

bool TerminalView::type_text(std::string_view text, ui::Context<TerminalView>& cx) {
  const bool sent = grid_->type_text(text);
  if (sent) {
    draft_.append(typed_bytes(text, false));
    cx.notify();
  }
  return sent;
}

void TerminalView::text_input(const std::string& text, ui::Context<TerminalView>& cx) {
  sync_focus(cx);
  Grid& g = *grid_;
  if (g.reclaim_from_remote()) cx.notify();
  cx.emit(TerminalEvent{terminal_event::Interacted{}});
  if (!g.vt) return;
  hover_key_.reset();
  g.vt->clear_selection();
  g.vt->scroll_to_bottom();
  g.scroll_fraction = 0;
  g.blink_on = true;
  if (draft_.answers_choice(text) && g.ready && !g.observe && g.focused &&
      g.focus_sent == FocusSent::On && g.channel)
    (void)g.client->facts(*g.channel,
                          protocol::ViewerFact{protocol::InputFact{protocol::InputChoice{}}});
  // Committed text counts in the prompt being typed even when the
  // terminal could not take it now (the draft follows what the user
  // typed; Enter reads the screen when it is not exact).
  (void)send_typed(text, cx);
  // What the program reads with echo off is a secret, never a prompt.
  if (g.vt->password_input())
    draft_.forget_secret();
  else
    draft_.append(text);
}

void TerminalView::key_down(const ui::KeyDownEvent& event, ui::Window& window,
                            ui::Context<TerminalView>& cx) {
  sync_focus(cx);
  Grid& g = *grid_;
  if (g.reclaim_from_remote()) cx.notify();
  cx.emit(TerminalEvent{terminal_event::Interacted{}});
  // During a composition Enter, Backspace and the arrows belong to the
  // input method.
  if (!g.marked_text.empty()) return;
  if (!g.vt) return;
  const ui::Keystroke& k = event.keystroke;
  const ui::Modifiers& m = k.modifiers;

  hover_key_.reset();
  // Keys the find field leaves alone pass by the terminal: they are never
  // the program's while the field holds the keyboard.
  if (search_open_ && search_input_.read().focus_handle.is_focused(window)) return;
  // A held Ctrl shows the links of plain text under the pointer.
  if (k.key == "control") {
    hover_link(pointer_, true, cx);
    return;
  }
  // The terminal's own keys (Ctrl+Shift+C, V, A, F). The window's keys
  // reach their bindings before this handler, so a window key on the same
  // letter with more modifiers (Ctrl+Alt+Shift+C, "改动") is not taken
  // here; with Shift, F is the window's text search, never the find bar.
  if (m.platform && k.key.size() == 1) {
    if (k.key == "c") {
      copy_selection(cx);
      window.stop_propagation();
      return;
    }
    if (k.key == "a") {
      g.vt->select_all();
      cx.notify();
      window.stop_propagation();
      return;
    }
    if (k.key == "f" && !m.shift) {
      open_search(cx);
      window.stop_propagation();
      return;
    }
    if (k.key == "v") {
      paste_clipboard(cx);
      window.stop_propagation();
      return;
    }
  }
  if (m.shift && (k.key == "home" || k.key == "end" || k.key == "pageup" || k.key == "pagedown")) {
    hover_key_.reset();
    link_press_.reset();
    if (k.key == "home")
      g.vt->scroll_to_top();
    else if (k.key == "end")
      g.vt->scroll_to_bottom();
    else
      g.vt->scroll_by(k.key == "pageup" ? -std::int64_t(g.vt->rows()) : std::int64_t(g.vt->rows()));
    g.hovered.reset();
    window.stop_propagation();
    cx.notify();
    return;
  }
  // Every other key brings the terminal back to the live screen; a lone
  // modifier is only the start of a chord (Shift pressed on the way to
  // Ctrl+Shift+C must leave the selection there to be copied).
  if (!ui::is_modifier_key(k.key)) {
    g.vt->clear_selection();
    g.vt->scroll_to_bottom();
    g.scroll_fraction = 0;
    g.blink_on = true;
  }

  std::optional<std::uint32_t> code = key_code(k.key);
  if (!m.control && !m.alt && !m.platform && !m.function && !code) return;  // text comes as input
  if (auto bytes = edit_key(k)) {
    draft_.track(k);
    send_typed(*bytes, cx);
    window.stop_propagation();
    return;
  }
  if (m.platform) return;  // left to the window's bindings

  std::uint16_t mods = 0;
  if (m.shift) mods |= mod_shift;
  if (m.control) mods |= mod_control;
  if (m.alt) mods |= mod_alt;
  const bool submit = k.key == "enter" && !m.control && !m.alt && !m.shift && !event.is_held;
  const bool interrupt = !m.shift && !m.alt && !event.is_held &&
                         ((k.key == "c" && m.control) || (k.key == "escape" && !m.control));
  if (interrupt && g.ready && !g.observe && g.focused && g.focus_sent == FocusSent::On &&
      g.channel) {
    protocol::InputInterrupt fact{k.key == "c" ? protocol::InterruptKey::CtrlC
                                               : protocol::InterruptKey::Esc};
    (void)g.client->facts(*g.channel, protocol::ViewerFact{protocol::InputFact{fact}});
  }
  draft_.track(k);
  if (!code) code = printable_code(k.key);
  std::optional<std::string> text = k.key_char;
  if (!text && k.key == "space") text = " ";
  // A held Alt is the terminal's Alt (Meta) on the sides the user's
  // setting names; characters that need a third level come through AltGr,
  // which never sets it.
  const std::uint16_t consumed = mods & mod_shift;
  g.vt->set_option_as_alt(m.alt && platform::option_is_alt(window.app(), event.alt));
  std::optional<char32_t> unshifted;
  if (!k.key.empty()) unshifted = static_cast<unsigned char>(k.key[0]);
  std::string bytes = g.vt->key(*code, mods, consumed, text, unshifted);
  // A program in the Windows-style input mode reads Enter with a modifier
  // and Escape as key records (unless it asked for the kitty protocol).
  if (win32_.enabled() && g.vt->keyboard_flags() == 0) {
    if (k.key == "enter" && (m.shift || m.control || m.alt))
      bytes = win32::enter(m.shift, m.control, m.alt);
    else if (k.key == "escape")
      bytes = win32::escape(m.shift, m.control, m.alt);
  }
  if (bytes.empty()) return;
  if (submit) {
    if (g.ready && !g.observe && g.focused && g.focus_sent == FocusSent::On) {
      const std::string taken = std::exchange(draft_.text, std::string());
      std::string line;
      if (!draft_.exact && g.painted_cursor) {
        const vt::Scrollbar s = g.vt->scrollbar();
        const std::uint64_t base = s.total > s.visible ? s.total - s.visible : 0;
        line = g.vt->screen_line(base + g.painted_cursor->row);
      }
      const Submitted sub = submitted(draft_.exact, taken, line,
                                      draft_.exact ? unechoed(g, taken) : g.vt->password_input());
      if (g.channel)
        (void)g.client->facts(
            *g.channel,
            protocol::ViewerFact{protocol::InputFact{protocol::InputSubmit{sub.prompt}}});
      if (!text::trim_white_space(sub.text).empty())
        cx.emit(TerminalEvent{terminal_event::PromptSubmitted{sub.text}});
    }
    draft_.clear();
  }
  send_typed(bytes, cx);
  window.stop_propagation();
}

void TerminalView::give_back_when_quiet(ui::Context<TerminalView>& cx) {
  // A while after the last output, before the window hands its freed heap
  // back (two seconds after its last frame of a busy spell), so that what
  // goes here goes back with it: the engine's spare page (a written page
  // once the program printed one) and the pictures of rows more than a
  // screen back, kept for output that scrolls.
  static constexpr auto quiet = std::chrono::milliseconds(1500);
  quiet_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        auto wait = quiet;
        for (;;) {
          co_await executor->sleep(ui::Millis(
              std::max<long>(1, std::chrono::ceil<std::chrono::milliseconds>(wait).count())));
          bool quiet_now = false;
          const bool alive = weak.update([&](TerminalView& v, ui::Context<TerminalView>&) {
            Grid& g = *v.grid_;
            const auto since = g.last_output_at
                                   ? std::chrono::steady_clock::now() - *g.last_output_at
                                   : std::chrono::steady_clock::duration::max();
            if (since < quiet) {
              wait = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - since);
              return;
            }
            quiet_now = true;
            if (g.vt) {
              g.vt->give_back_spare_pages();
              g.row_layers.keep_newest(g.vt->rows());
            }
          });
          if (!alive || quiet_now) co_return;
        }
      });
}

void TerminalView::start_blink(ui::Context<TerminalView>& cx) {
  blink_task_ =
      cx.spawn([executor = &cx.executor()](ui::WeakEntity<TerminalView> weak) -> ui::Task<void> {
        for (;;) {
          co_await executor->sleep(ui::Millis(500));
          const bool alive = weak.update([](TerminalView& v, ui::Context<TerminalView>& c) {
            Grid& g = *v.grid_;
            if (g.vt && g.vt->holding()) return;
            const auto now = std::chrono::steady_clock::now();
            auto recent = [&](const std::optional<SteadyTime>& t) {
              return t && now - *t < std::chrono::milliseconds(500);
            };
            // The cursor stays lit while output or typing goes on.
            if (recent(g.last_output_at) || recent(g.last_input_at)) {
              if (!g.blink_on) {
                g.blink_on = true;
                if (v.visible_ && g.cursor_blinks) c.notify();
              }
              return;
            }
            g.blink_on = !g.blink_on;
            // Scrolled back, the pinned prompt is redrawn once its markers
            // moved, blinking cursor or not.
            const bool stale_marks =
                g.marks_dirty && !g.turns.empty() && g.vt &&
                g.vt->scrollbar().offset + g.vt->scrollbar().visible < g.vt->scrollbar().total;
            if (v.visible_ && (g.cursor_blinks || stale_marks)) c.notify();
          });
          if (!alive) co_return;
        }
      });
}

bool TerminalView::copy_selection(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return false;
  auto text = g.vt->selection_text();
  if (!text || text->empty()) return false;
  cx.app().write_to_clipboard(*text);
  return true;
}

void TerminalView::sync_modifiers(const ui::Modifiers& modifiers, ui::Context<TerminalView>& cx) {
  if (modifiers.control == command_held_) return;
  hover_key_.reset();
  hover_link(pointer_, modifiers.control, cx);
}

void TerminalView::show_notice(std::string text, ui::Context<TerminalView>& cx) {
  status_ = std::move(text);
  cx.notify();
}

void TerminalView::set_marked_text(std::string text, ui::Context<TerminalView>& cx) {
  if (grid_->marked_text == text) return;
  grid_->marked_text = std::move(text);
  cx.notify();
}

void TerminalView::paste_clipboard(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (g.observe) {
    show_notice("这个终端只能查看，不能粘贴。", cx);
    return;
  }
  hover_key_.reset();
  g.hovered.reset();
  // Files copied in a file manager paste as their paths.
  if (auto files = cx.app().read_clipboard_files(); !files.empty()) {
    files_dropped(files, cx);
    return;
  }
  if (auto text = cx.app().read_from_clipboard(); text && !text->empty()) {
    paste_text(std::move(*text), cx);
    return;
  }
  // An image on the clipboard is staged as a private file and its path
  // typed, for agents that take images as paths. Staging writes files: it
  // runs off the UI thread.
  auto image = cx.app().read_clipboard_image();
  if (!image || image->png.empty()) return;
  if (handles_clipboard_images_) return forward_image_paste(cx);
  stage_task_ = cx.spawn([executor = &cx.executor(), png = std::move(image->png)](
                             ui::WeakEntity<TerminalView> weak) mutable -> ui::Task<void> {
    // The layer hands the clipboard's image over as PNG bytes; one larger
    // than 2000 px a side is scaled down (and re-encoded) before staging.
    auto work = [png = std::move(png)]() mutable {
      const auto codec = media::qt_image_codec();
      return media::stage_clipboard_image({media::ImageFormat::Png, std::move(png)}, codec.get(),
                                          media::runtime_dir(), std::chrono::system_clock::now());
    };
    auto staging = executor->blocking(std::move(work));
    auto staged = co_await std::move(staging);
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      if (!staged) return v.show_notice(staged.error(), c);
      v.files_dropped({staged->string()}, c);
    });
  });
}

// Text from the clipboard or the primary selection, typed as one paste.
void TerminalView::paste_text(std::string text, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (auto refused = paste::oversized_paste(paste::paste_input(text, g.vt->bracketed_paste()))) {
    show_notice(std::move(*refused), cx);
    return;
  }
  // Without bracketed paste every line may run as a command: ask first.
  const bool multi_line = text.find_first_of("\r\n") != std::string::npos;
  if (multi_line && settings_.confirm_paste && !g.vt->bracketed_paste()) {
    ui::Prompt prompt;
    prompt.level = ui::PromptLevel::Warning;
    prompt.message = "将多行文本粘贴到终端？";
    prompt.detail = "当前程序没有开启粘贴保护，每一行都可能被当作命令立即执行。";
    prompt.answers = {"取消", "粘贴"};
    ui::Window* w = window();
    if (!w) return;
    w->prompt(prompt, [weak = cx.weak_entity(), text = text](std::optional<std::size_t> a) {
      if (a != std::size_t{1}) return;
      weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
        v.queue_paste(text, paste::kPasteFailure, c);
      });
    });
    return;
  }
  if (!deliver_paste(text)) show_notice(std::string(paste::kPasteFailure), cx);
}

// A middle click pastes the primary selection, as in every X terminal.
void TerminalView::paste_selection(ui::Context<TerminalView>& cx) {
  if (grid_->observe) {
    show_notice("这个终端只能查看，不能粘贴。", cx);
    return;
  }
  if (auto text = cx.app().read_from_selection(); text && !text->empty())
    paste_text(std::move(*text), cx);
}

// The program takes the image from the clipboard itself when it reads its
// paste key (Ctrl+V), encoded as the program asked for keys.
void TerminalView::forward_image_paste(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  clear_link_hover(false, cx);
  link_press_.reset();
  g.vt->clear_selection();
  g.vt->scroll_to_bottom();
  g.scroll_fraction = 0;
  const std::string bytes = g.vt->key(printable_code("v"), mod_control, 0, "v", U'v');
  if (!bytes.empty() && !g.send(bytes)) show_notice(std::string(paste::kPasteFailure), cx);
  cx.notify();
}

ui::Element TerminalView::render(ui::Window& window, ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  // A paste waits for the view to take input; every render looks again.
  if (!pending_pastes_.empty())
    window.app().defer([weak = cx.weak_entity()] {
      weak.update([](TerminalView& v, ui::Context<TerminalView>& c) { v.flush_paste(c); });
    });
  if (shown_at_ && g.ready) {
    timings::log("shown", [&] {
      return timings::shown(launch_id_, ready_when_shown_, focus_handle_.is_focused(window),
                            std::chrono::steady_clock::now() - *shown_at_);
    });
    shown_at_.reset();
  }
  g.scale = window.scale();
  const ui::Size cell = measure_cell(g, window.app().text_system());
  const bool focused = focus_handle_.is_focused(window);

  auto weak = cx.weak_entity();
  auto grid = grid_;
  auto input = input_;
  auto focus = focus_handle_;
  const float cell_width = cell.width;
  const Surroundings& around =
      drawn_around_.emplace(surroundings(focused, window.modifiers().shift));
  const vt::Rgb bg = around.background;

  // Where the turns' prompts stand (for the pinned header), looked for
  // again on any frame once they may have moved; then only the rows that
  // changed are painted again.
  g.update_marks(std::chrono::steady_clock::now());
  CanvasDamage damage = plan_damage(g, focused);
  auto canvas = ui::canvas(
      damage.key,
      [grid, cell_width, input, focus, weak](ui::Bounds bounds, ui::Window& w) {
        grid->fit(bounds, cell_width);
        const bool has_focus = focus.is_focused(w);
        // Text (typed characters and the input method's commits) comes to
        // the view while it holds the focus.
        if (has_focus) w.handle_input(focus, input, bounds);
        // A release away from the view still ends the press it began.
        w.on_window_mouse_up([weak, bounds](const ui::MouseUpEvent& e, ui::Window& win) {
          if (bounds.contains(e.position)) return;
          weak.update(
              [&](TerminalView& v, ui::Context<TerminalView>& c) { v.release_outside(e, win, c); });
        });
        // A focus given before the view was laid out shows only now (the
        // window's focus did not change since): catch up after the frame.
        if ((has_focus && w.is_active()) != grid->focused)
          w.app().defer([weak] {
            weak.update([](TerminalView& v, ui::Context<TerminalView>& c) { v.sync_focus(c); });
          });
      },
      [grid, focused](ui::Bounds bounds, ui::PaintContext& p, ui::Window& w) {
        paint(bounds, *grid, focused, p, w);
      });

  auto root =
      ui::div()
          .id(ui::ElementId("terminal-" + launch_id_))
          .size_full()
          .relative()
          .flex_col()
          .bg(ui::Rgba{bg.r / 255.f, bg.g / 255.f, bg.b / 255.f, 1})
          .rounded(12)
          .track_focus(focus_handle_)
          .key_context("Terminal")
          .cursor(around.cursor)
          .on_key_down([weak](const ui::KeyDownEvent& e, ui::Window& w) {
            weak.update(
                [&](TerminalView& v, ui::Context<TerminalView>& c) { v.key_down(e, w, c); });
          })
          .on_mouse_down(ui::MouseButton::Left, mouse_down_handler(weak))
          .on_mouse_down(ui::MouseButton::Right, mouse_down_handler(weak))
          .on_mouse_down(ui::MouseButton::Middle, mouse_down_handler(weak))
          .on_mouse_up(ui::MouseButton::Left, mouse_up_handler(weak))
          .on_mouse_up(ui::MouseButton::Right, mouse_up_handler(weak))
          .on_mouse_up(ui::MouseButton::Middle, mouse_up_handler(weak))
          .on_mouse_move([weak](const ui::MouseMoveEvent& e, ui::Window& w) {
            weak.update(
                [&](TerminalView& v, ui::Context<TerminalView>& c) { v.mouse_move(e, w, c); });
          })
          .on_drag_move([weak](const ui::MouseMoveEvent& e, ui::Bounds b, ui::Window& w) {
            // Over the view the move listener has it already.
            if (b.contains(e.position)) return;
            weak.update(
                [&](TerminalView& v, ui::Context<TerminalView>& c) { v.drag_outside(e, w, c); });
          })
          .on_mouse_leave([weak](ui::Window&) {
            weak.update([](TerminalView& v, ui::Context<TerminalView>& c) {
              // A selection drag that left the view still follows the
              // pointer (the auto-scroll reads it).
              v.clear_link_hover(!v.pressed_.holds(mouse::Button::Left), c);
            });
          })
          .on_modifiers_changed([weak](const ui::ModifiersChangedEvent& e, ui::Window&) {
            weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
              v.sync_modifiers(e.modifiers, c);
            });
          })
          .on_scroll_wheel([weak](const ui::ScrollWheelEvent& e, ui::Window& w) {
            weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) { v.scroll(e, w, c); });
          })
          // The edit menu's entries reach the focused terminal here; they
          // do what its own keys (Ctrl+Shift+C, V, A, F) do.
          .on_action("tarv::Copy",
                     [weak](ui::Window&) {
                       weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
                         (void)v.copy_selection(c);
                       });
                     })
          .on_action("tarv::Paste",
                     [weak](ui::Window&) {
                       weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
                         v.paste_clipboard(c);
                       });
                     })
          .on_action("tarv::SelectAll",
                     [weak](ui::Window&) {
                       weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
                         if (!v.grid_->vt) return;
                         v.grid_->vt->select_all();
                         c.notify();
                       });
                     })
          .on_action("tarv::Find",
                     [weak](ui::Window&) {
                       weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
                         v.open_search(c);
                       });
                     })
          .on_drop_files([weak](const std::vector<std::string>& paths, ui::Window&) {
            weak.update(
                [&](TerminalView& v, ui::Context<TerminalView>& c) { v.files_dropped(paths, c); });
          })
          .when(search_open_,
                [&](ui::Element e) { return std::move(e).child(render_find_bar(window, cx)); })
          .child(std::move(canvas)
                     .id(canvas_id())
                     .dirty_rects(std::move(damage.rects))
                     .opaque_canvas(corner_radius)
                     .w_full()
                     .flex_1()
                     .min_h(ui::px(0)));
  return add_overlays(std::move(root), around.overlays, overlay_actions(cx),
                      tarv::theme::palette(window.app()));
}

OverlayFacts TerminalView::overlay_facts() const {
  const Grid& g = *grid_;
  OverlayFacts f;
  f.launch_id = launch_id_;
  f.capture_hint = capture_hint_;
  f.remote_sized = g.remote_sized;
  f.status = status_;
  f.status_dismissable = g.ready && !g.observe;
  if (g.vt) {
    const vt::Scrollbar s = g.vt->scrollbar();
    f.jump_to_latest = jump_to_latest_shown(s.total, s.offset, s.visible);
  }
  if (g.hovered) {
    const std::uint16_t rows = g.vt ? g.vt->rows() : 0;
    const std::uint16_t near = rows >= 3 ? rows - 3 : 0;
    for (const auto& span : g.hovered->spans) f.hover_near_bottom |= span.row >= near;
    auto [label, hint] = links::link_hint_parts(*g.hovered, base_, home_);
    f.link = LinkHint{std::move(label), std::move(hint),
                      std::holds_alternative<links::MissingFile>(g.hovered->target)};
  }
  return f;
}

OverlayActions TerminalView::overlay_actions(ui::Context<TerminalView>& cx) {
  auto weak = cx.weak_entity();
  OverlayActions a;
  a.reclaim_size = [weak](ui::Window& w) {
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      v.focus_handle_.focus(w);
      v.sync_focus(c);
      v.grid_->reclaim_from_remote();
      c.notify();
    });
  };
  a.jump_to_latest = [weak](ui::Window& w) {
    weak.update([&](TerminalView& v, ui::Context<TerminalView>& c) {
      v.jump_to_latest(c);
      v.focus_handle_.focus(w);
      v.sync_focus(c);
    });
  };
  a.dismiss_status = [weak](ui::Window&) {
    weak.update([](TerminalView& v, ui::Context<TerminalView>& c) {
      v.status_.clear();
      c.notify();
    });
  };
  return a;
}

void TerminalView::jump_to_latest(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  if (!g.vt) return;
  hover_key_.reset();
  link_press_.reset();
  g.vt->scroll_to_bottom();
  g.scroll_fraction = 0;
  clear_link_hover(false, cx);
  cx.notify();
}

}  // namespace tarv::app::terminal
