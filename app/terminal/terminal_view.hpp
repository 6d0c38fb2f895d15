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
// The pointer selects (drag, double click for words, triple for lines,
// Alt for a block), is reported to programs that track the mouse, follows
// links (underlined on hover; Ctrl+click, or a plain click on a program's
// hyperlink, opens them) and scrolls the scrollback with sub-row
// smoothness. Ctrl+Shift+C copies the selection, Ctrl+Shift+A selects
// everything, Ctrl+Shift+V pastes text or stages a clipboard image and
// types its path; dropped files arrive as quoted paths.
//
// Ctrl+Shift+F opens the find bar and focuses its field: its text is the
// needle, Enter goes to the next older match, Shift+Enter to the newer one,
// Escape closes and gives the keyboard back to the terminal.
//
// While scrolled back, the current turn's prompt is pinned in a header at
// the top; a click on it scrolls back to that prompt. A program that turns
// on the Windows-style input mode reads Enter with a modifier and Escape as
// key records.
//
// Pastes, dropped paths and saved snippets wait in order until the
// terminal takes input; a command queued for a new session is typed once
// the program's output has settled.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/client/core_client.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/echo_watch.hpp"
#include "terminal/fonts.hpp"
#include "terminal/grid.hpp"
#include "terminal/handoff_viewer.hpp"
#include "terminal/keys.hpp"
#include "terminal/link_resolve.hpp"
#include "terminal/mouse_rules.hpp"
#include "terminal/overlays.hpp"
#include "terminal/paste.hpp"
#include "terminal/terminal_event.hpp"
#include "terminal/vt.hpp"
#include "text_input/text_input.hpp"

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
  // The run's folder: relative paths in the output are links into it.
  std::string cwd{};
  // The program reads clipboard images itself: an image paste sends it the
  // paste key instead of a staged file's path.
  bool handles_clipboard_images = false;
  // Input the run's previous view held while its stream was away (keys
  // typed during a reconnection, pastes): delivered first, in order.
  std::deque<paste::PendingPaste> waiting_input{};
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
  // The notice over the terminal: why it is not live, or what the user
  // asked that did not happen (a refused paste, drop or snippet), until
  // the next output or the user dismisses it.
  const std::string& status() const { return status_; }
  // The title the program set (OSC 0/2); empty when none.
  const std::string& title() const { return title_; }
  bool ready() const { return grid_->ready; }
  bool visible() const { return visible_; }
  const ui::FocusHandle& focus_handle() const { return focus_handle_; }
  // The keyboard is the view's or its find field's.
  bool owns_focus(ui::Window& window) const;
  // The shared grid (the painter's and tests' view of the emulator).
  const std::shared_ptr<Grid>& grid() const { return grid_; }
  // The folder relative paths in the output resolve against; none when
  // the run's folder is unknown.
  const std::optional<links::BaseFolder>& base_folder() const { return base_; }
  // The prompt being typed, as far as the view can follow it.
  const PromptDraft& draft() const { return draft_; }
  // Whether the program turned on the Windows-style input mode.
  bool win32_input() const { return win32_.enabled(); }

  // A pane shows the view (true at creation) or no longer does.
  void set_visible(bool visible, ui::Context<TerminalView>& cx);
  // Follows the run's launcher: its program reads clipboard images itself.
  void set_handles_clipboard_images(bool on) { handles_clipboard_images_ = on; }
  bool handles_clipboard_images() const { return handles_clipboard_images_; }
  // Terminal font and theme settings; clipboard writes follow the setting.
  // A named family is looked up in `installed` (listed once for all views
  // by their owner); without it the view lists the families itself.
  void apply_settings(const protocol::Settings& settings, ui::Context<TerminalView>& cx,
                      const fonts::InstalledFonts* installed = nullptr);
  void set_scheme(vt::Scheme scheme, ui::Context<TerminalView>& cx);
  // The run's turn prompts, marked where they stand in the scrollback; an
  // equal list changes nothing.
  void set_turns(std::vector<turns::Turn> turns, ui::Context<TerminalView>& cx);
  const std::vector<turns::Turn>& turns() const { return grid_->turns; }
  // Types text on the user's behalf (a queued command, a snippet): it goes
  // as a bracketed paste when the program asked for one, otherwise with
  // its line ends taken out, so it never submits by itself. False when the
  // terminal cannot take input now.
  bool type_text(std::string_view text, ui::Context<TerminalView>& cx);

  // The attached stream lent to a hand-off into this view's run; refused
  // ("handoff_target_not_live", "terminal_connection_changed",
  // "terminal_not_attached") unless the view shows that run live on the
  // client's current connection.
  std::expected<HandoffViewer, std::string> handoff_viewer(std::string_view launch_id) const;
  // Gives this view the keyboard before a hand-off commits, so the service
  // sees the target focused; refused with the codes above,
  // "terminal_viewer_changed" when the view no longer holds `viewer`'s
  // stream, or "terminal_not_focused" when the focus did not take.
  std::expected<void, std::string> focus_for_handoff(std::string_view launch_id,
                                                     const HandoffViewer& viewer,
                                                     ui::Context<TerminalView>& cx);

  // Input handlers of the element tree (public for the panes and tests).
  void key_down(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<TerminalView>& cx);
  void text_input(const std::string& text, ui::Context<TerminalView>& cx);
  void sync_focus(ui::Context<TerminalView>& cx);
  void mouse_down(const ui::MouseDownEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  void mouse_up(const ui::MouseUpEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  void mouse_move(const ui::MouseMoveEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  void scroll(const ui::ScrollWheelEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  // Pointer moves and releases away from the view while one of its
  // presses is held: a selection drag goes on, a release ends it.
  void drag_outside(const ui::MouseMoveEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  void release_outside(const ui::MouseUpEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  // Dropped or copied files typed as quoted paths; the number typed (or
  // waiting for the terminal to take input).
  std::size_t files_dropped(const std::vector<std::string>& paths, ui::Context<TerminalView>& cx);
  // Delivers the pastes waiting for the terminal to take input, in the
  // order they came, or gives each up 5 s after it came with its failure
  // shown.
  void flush_paste(ui::Context<TerminalView>& cx);
  bool paste_pending() const { return !pending_pastes_.empty(); }
  // Hands over the input still waiting (for the run's next view).
  std::deque<paste::PendingPaste> take_waiting_input() {
    return std::exchange(pending_pastes_, {});
  }
  std::size_t pastes_waiting() const { return pending_pastes_.size(); }
  // A saved snippet's text, without its trailing line breaks (so it never
  // runs by itself): true when it was typed now, false when it waits for
  // the terminal to take input (behind earlier pastes), or the refusal
  // shown to the user (read-only view, not connected, several lines for a
  // program without bracketed paste, or the client did not take it).
  std::expected<bool, std::string> paste_saved(std::string_view text,
                                               ui::Context<TerminalView>& cx);
  // A command to type once the program is ready: when the terminal takes
  // input, no paste waits before it and the output has been quiet for
  // 400 ms. Given up after 20 s with `PrefillFailed`. A new one replaces
  // the one waiting.
  void queue_prefill(std::string text, ui::Context<TerminalView>& cx);
  const std::optional<std::string>& prefill() const { return prefill_; }
  // The held modifiers changed (heard by the window for every visible
  // view): a link under the pointer follows Ctrl at once.
  void sync_modifiers(const ui::Modifiers& modifiers, ui::Context<TerminalView>& cx);
  // Link hover at a window position with Ctrl held or not; none clears it.
  void hover_link(std::optional<ui::Point> position, bool command, ui::Context<TerminalView>& cx);
  void clear_link_hover(bool forget_pointer, ui::Context<TerminalView>& cx);
  // The pointer is elsewhere in the window (a leave the view did not hear).
  void clear_hover_if_outside(ui::Point position, ui::Context<TerminalView>& cx);
  // Opens a link: a URL with the desktop's opener, a file or folder
  // through the window (`OpenPath`).
  void activate_link(const links::TerminalLink& link, ui::Context<TerminalView>& cx);
  // Copies the selection; false when there is none.
  bool copy_selection(ui::Context<TerminalView>& cx);
  // Pastes the clipboard as the paste key does (text, or a staged image).
  void paste_clipboard(ui::Context<TerminalView>& cx);
  void paste_selection(ui::Context<TerminalView>& cx);
  // Search: the find bar and its needle.
  void open_search(ui::Context<TerminalView>& cx);
  const ui::Entity<input::TextInput>& search_input() const { return search_input_; }
  void close_search(ui::Context<TerminalView>& cx);
  void set_search_needle(std::string needle, ui::Context<TerminalView>& cx);
  void search_next(bool older, ui::Context<TerminalView>& cx);
  bool search_open() const { return search_open_; }
  const std::string& search_needle() const { return search_needle_; }
  // Shows an input failure in the status.
  void show_notice(std::string text, ui::Context<TerminalView>& cx);
  // The input method's composition (drawn at the cursor); empty ends it.
  void set_marked_text(std::string text, ui::Context<TerminalView>& cx);
  // The geometry the pointer rules work on.
  mouse::GridGeometry geometry() const;
  bool program_takes_mouse() const;
  // Whether a press of the pointer is still held (or an auto-scroll runs).
  bool pointer_pressed() const {
    return !pressed_.empty() || (mouse_task_.valid() && !mouse_task_.done());
  }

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
  void pace_repaint(std::uint64_t applied, bool forced, bool small_plain, bool held_before,
                    bool queue_empty, ui::Context<TerminalView>& cx);
  void repaint_later(ui::Context<TerminalView>& cx);
  // What the last render drew around the canvas. Output that leaves all of
  // it as it was changes only the canvas's picture: the window paints the
  // canvas again in the frame it shows, without a render or a layout.
  struct Surroundings {
    bool focused = false;
    bool shift = false;
    vt::Rgb background;
    ui::Cursor cursor = ui::Cursor::Arrow;
    OverlayFacts overlays;
    friend bool operator==(const Surroundings&, const Surroundings&) = default;
  };
  Surroundings surroundings(bool focused, bool shift) const;
  // Shows output: the canvas alone when nothing around it changed, else a
  // render as usual.
  void show_output(ui::Context<TerminalView>& cx);
  std::optional<Surroundings> drawn_around_;
  ui::ElementId canvas_id() const { return ui::ElementId("terminal-canvas-" + launch_id_); }
  // Runs the emulator's scroll restore when it is due.
  void sync_scroll_restore(ui::Context<TerminalView>& cx);
  // Repaints a visible view when a synchronized update that never ended
  // runs out, so the held screen is given back on time.
  void sync_render_hold(ui::Context<TerminalView>& cx);
  void refresh_title(ui::Context<TerminalView>& cx);
  // Tells the service whether this viewer holds the keyboard.
  void report_focus();
  bool clipboard_writes_allowed() const;
  void start_blink(ui::Context<TerminalView>& cx);
  // Once output has stopped, lets go of what was kept only for more of it.
  void give_back_when_quiet(ui::Context<TerminalView>& cx);
  // The openable link under a cell, if any (a context click's).
  std::optional<links::TerminalLink> link_under(std::optional<vt::CellPos> cell,
                                                ui::Context<TerminalView>& cx);
  // The link under a cell from the hover or the cache of path checks;
  // never waits on the file system.
  std::optional<links::HoverChoice> link_at(vt::CellPos cell, bool with_text,
                                            ui::Context<TerminalView>& cx);
  void check_paths(std::vector<links::PathCheck> checks, ui::Context<TerminalView>& cx);
  void queue_paste(std::string text, std::string_view failure, ui::Context<TerminalView>& cx);
  // Sends a user's paste now and adds it to the prompt draft.
  bool deliver_paste(const std::string& text);
  void paste_text(std::string text, ui::Context<TerminalView>& cx);
  void forward_image_paste(ui::Context<TerminalView>& cx);
  // Gives up pastes past their time while any wait.
  void watch_paste_expiry(ui::Context<TerminalView>& cx);
  // One look at the queued command; true once it is typed or given up.
  bool step_prefill(ui::Context<TerminalView>& cx);
  bool can_take_input() const;
  // A key or typed text: sent now when the terminal takes input and
  // nothing waits before it; held in order while the stream is being
  // attached (again) for a view that has the keyboard; false when dropped.
  bool send_typed(std::string_view bytes, ui::Context<TerminalView>& cx);
  void report_mouse(vt::Vt::MouseAction action, int button, ui::Point position,
                    const ui::Modifiers& m);

  // The view's window while it is open, else null.
  ui::Window* window() const;
  OverlayFacts overlay_facts() const;
  OverlayActions overlay_actions(ui::Context<TerminalView>& cx);
  // Back to the live screen from the scrollback.
  void jump_to_latest(ui::Context<TerminalView>& cx);

  std::string launch_id_;
  std::shared_ptr<Grid> grid_;
  std::unique_ptr<EchoWatch> echo_;
  // The window the view was made for; it may close while the view lives
  // on (an entity outlives its window), so it is reached through window().
  ui::App* app_;
  ui::Window* window_;
  ui::FocusHandle focus_handle_;
  std::shared_ptr<ui::InputHandler> input_;
  std::string status_;
  std::string title_;
  protocol::Settings settings_;
  PromptDraft draft_;
  bool visible_ = true;
  bool handles_clipboard_images_ = false;
  std::uint64_t rebuild_bytes_ = 0;
  SteadyTime created_at_;
  // When a pane last began to show the view (none once its timing is
  // written) and whether the screen was ready then; the slowest batch
  // before the screen was ready.
  std::optional<SteadyTime> shown_at_;
  bool ready_when_shown_ = false;
  SteadyTime::duration slowest_batch_{};
  // Deferred repaint: when to repaint (clock ms) and the latest allowed.
  std::optional<double> repaint_at_;
  double repaint_latest_ = 0;
  // The input whose answer was last drawn at once.
  std::optional<SteadyTime> answered_input_at_;
  ui::Task<void> repaint_task_;
  ui::Task<void> blink_task_, check_task_, stage_task_, quiet_task_;
  std::optional<std::chrono::steady_clock::time_point> scroll_restore_deadline_;
  win32::Watcher win32_;
  std::deque<paste::PendingPaste> pending_pastes_;
  ui::Task<void> paste_expiry_task_;
  std::optional<std::string> prefill_;
  SteadyTime prefill_queued_at_;
  ui::Task<void> prefill_task_;
  bool search_open_ = false;
  std::string search_needle_;
  ui::Task<void> search_task_;
  ui::Entity<input::TextInput> search_input_;
  ui::Subscription search_subscription_;
  void progress_search(ui::Context<TerminalView>& cx);
  void search_field_event(const input::InputEvent& event, ui::Context<TerminalView>& cx);
  ui::Element render_find_bar(ui::Window& window, ui::Context<TerminalView>& cx);

  // Pointer state.
  struct HoverKey {
    vt::CellPos cell;
    bool command = false, reported = false;
    friend bool operator==(const HoverKey&, const HoverKey&) = default;
  };
  std::optional<ui::Point> pointer_;
  bool command_held_ = false;
  std::optional<HoverKey> hover_key_;
  std::optional<std::pair<ui::Point, links::TerminalLink>> link_press_;
  mouse::Owner press_owner_ = mouse::Owner::None;
  mouse::PressedButtons pressed_;
  // Where on the scrollbar's thumb a drag holds it, while one goes on.
  std::optional<float> scrollbar_grab_;
  // A local selection drag past the grid's edge scrolls every 50 ms.
  ui::Task<void> mouse_task_;
  bool drag_alt_ = false;
  // A press reported to the program, until a drag from it shows the hint.
  std::optional<ui::Point> press_point_;
  // "The program took the mouse" shows for a few seconds, at most once a
  // minute.
  bool capture_hint_ = false;
  std::optional<std::chrono::steady_clock::time_point> hint_shown_at_;
  ui::Task<void> hint_task_;
  void show_capture_hint(ui::Context<TerminalView>& cx);
  void start_auto_scroll(ui::Context<TerminalView>& cx);
  void right_press(const ui::MouseDownEvent& e, ui::Window& w, ui::Context<TerminalView>& cx);
  // A closed stream ends every press, drag and hover of the old one.
  void forget_pointer_state(ui::Context<TerminalView>& cx);
  bool auto_scroll_step(ui::Context<TerminalView>& cx);
  void drag_scrollbar(ui::Point position, ui::Context<TerminalView>& cx);
  links::LinkChecks link_checks_;
  std::optional<links::BaseFolder> base_;
  std::optional<std::string> home_;
  ui::Task<void> scroll_restore_task_;
  std::optional<std::chrono::steady_clock::time_point> render_hold_deadline_;
  ui::Task<void> render_hold_task_;
  // Last: cancelled first when the view goes, which releases the stream.
  ui::Task<void> attach_task_;
};

}  // namespace tarv::app::terminal
