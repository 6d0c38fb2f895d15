#pragma once
// The terminal view: one run (launch) of a session shown as a live
// terminal. The view attaches to the run's terminal stream through the
// shared core client on a thread of its own, applies the stream to its
// emulator on the UI thread in time-boxed batches (returning credit for
// every byte applied), paints the emulator's screen on a canvas, turns keys
// and text into input on the same stream, and tells the window what it must
// act on through `TerminalEvent`.
//
//   auto view = TerminalView::create(window, {.launch_id = id, .client = client});
//   cx.subscribe<TerminalEvent>(*view, [](Desktop&, auto&, const TerminalEvent& e, auto&) {...});
//   ... .child(ui::cached_view(*view))
//
// A closed or broken stream is never attached again by the view: it emits
// `RebuildNeeded` or `StreamLost` and the window builds a fresh view.
//
// Still to come with the complete view: the cursor blink loop, selection
// (Ctrl+Shift+A/C are taken but do nothing yet), search, mouse reporting,
// wheel scrolling, links, the paste queue with its confirmation, input
// method preedit, turn markers, hand-off requests, and one shared repaint
// timer for all unfocused views (each view keeps its own for now).

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/client/core_client.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/grid.hpp"
#include "terminal/keys.hpp"
#include "terminal/terminal_event.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal {

// Columns and rows of the emulator a new view starts with, before the
// attach tells it the terminal's real size.
inline constexpr std::uint16_t initial_cols = 100, initial_rows = 30;

struct TerminalOptions {
  std::string launch_id;
  std::shared_ptr<client::CoreClient> client;
  // Read-only: never sends input, size, focus or facts (an ended run).
  bool observe = false;
  // Take keyboard focus at once.
  bool focus = false;
  vt::Scheme scheme = vt::Scheme::Dark;
};

// Status texts the view shows over the terminal.
inline constexpr std::string_view status_connecting = "正在连接原运行…";
inline constexpr std::string_view status_rebuilding = "正在重建终端画面…";

class TerminalView {
 public:
  // A view with a fresh 100 x 30 emulator; fails only when the emulator
  // cannot be made ("Virarez {label} failed ({code})").
  static std::expected<ui::Entity<TerminalView>, std::string> create(ui::Window& window,
                                                                     TerminalOptions options);

  TerminalView(ui::Context<TerminalView>& cx, ui::Window& window, TerminalOptions options,
               std::unique_ptr<vt::Vt> emulator);
  ~TerminalView();
  TerminalView(TerminalView&&) noexcept = default;
  TerminalView& operator=(TerminalView&&) = delete;

  ui::Element render(ui::Window& window, ui::Context<TerminalView>& cx);

  const std::string& launch_id() const { return launch_id_; }
  // The notice over the terminal; empty while the terminal is live.
  const std::string& status() const { return status_; }
  // The title the program set (OSC 0/2); empty when none.
  const std::string& title() const { return title_; }
  bool ready() const { return grid_->ready; }
  bool visible() const { return visible_; }
  const ui::FocusHandle& focus_handle() const { return focus_handle_; }
  // The shared grid (the painter's and tests' view of the emulator).
  const std::shared_ptr<Grid>& grid() const { return grid_; }
  // The prompt being typed, as far as the view can follow it.
  const PromptDraft& draft() const { return draft_; }

  // A pane shows the view (true at creation) or no longer does.
  void set_visible(bool visible, ui::Context<TerminalView>& cx);
  // Terminal font and theme settings; clipboard writes follow the setting.
  void apply_settings(const protocol::Settings& settings, ui::Context<TerminalView>& cx);
  void set_scheme(vt::Scheme scheme, ui::Context<TerminalView>& cx);
  // Types text on the user's behalf (a queued command, a snippet): it goes
  // as a bracketed paste when the program asked for one, otherwise with
  // its line ends taken out, so it never submits by itself. False when the
  // terminal cannot take input now.
  bool type_text(std::string_view text, ui::Context<TerminalView>& cx);

  // Input handlers of the element tree (public for the panes and tests).
  void key_down(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<TerminalView>& cx);
  void text_input(const std::string& text, ui::Context<TerminalView>& cx);
  void sync_focus(ui::Context<TerminalView>& cx);

  struct Pump;
  struct PendingAttach;

 private:
  static ui::Task<void> attach_and_pump(ui::WeakEntity<TerminalView> weak, ui::Executor* executor,
                                        std::shared_ptr<client::CoreClient> client,
                                        std::string launch_id, bool observe);
  // False when no emulator could be made for the stream (a failed attach).
  bool attach_done(const client::TerminalStream& stream, ui::Context<TerminalView>& cx);
  void attach_failed(const std::string& error, ui::Context<TerminalView>& cx);
  void stream_ended(ui::Context<TerminalView>& cx);
  // One time-boxed batch; false once the service closed the stream.
  bool run_batch(Pump& pump, ui::Context<TerminalView>& cx);
  void pace_repaint(bool applied, bool forced, bool small_plain, bool held_before, bool queue_empty,
                    ui::Context<TerminalView>& cx);
  void repaint_later(ui::Context<TerminalView>& cx);
  void refresh_title(ui::Context<TerminalView>& cx);
  // Tells the service whether this viewer holds the keyboard.
  void report_focus();
  bool clipboard_writes_allowed() const;

  std::string launch_id_;
  std::shared_ptr<Grid> grid_;
  ui::Window* window_;
  ui::FocusHandle focus_handle_;
  std::shared_ptr<ui::InputHandler> input_;
  std::string status_;
  std::string title_;
  protocol::Settings settings_;
  PromptDraft draft_;
  bool visible_ = true;
  std::uint64_t rebuild_bytes_ = 0;
  SteadyTime created_at_;
  // Deferred repaint: when to repaint (clock ms) and the latest allowed.
  std::optional<double> repaint_at_;
  double repaint_latest_ = 0;
  ui::Task<void> repaint_task_;
  // Last: cancelled first when the view goes, which releases the stream.
  ui::Task<void> attach_task_;
};

}  // namespace tarv::app::terminal
