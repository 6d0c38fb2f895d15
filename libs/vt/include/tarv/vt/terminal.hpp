#pragma once
// The terminal: feeds program output through the parser and carries out
// every control function on the active Screen. Holds the terminal-wide
// state (modes, margins, tab stops, colours, title, mouse and keyboard
// protocol settings) as plain fields so that it can be captured and
// restored exactly; the per-screen state (cursor, charsets, saved cursor,
// keyboard flag stack) lives in each Screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/vt/color.hpp"
#include "tarv/vt/log.hpp"
#include "tarv/vt/modes.hpp"
#include "tarv/vt/parser.hpp"
#include "tarv/vt/screen.hpp"
#include "tarv/vt/sgr_memo.hpp"

namespace tarv::vt {

enum class ColorScheme : std::uint8_t { Dark = 1, Light = 2 };

// What the terminal answers to DA1, DA2 and DA3.
struct DeviceAttributes {
  std::uint16_t conformance_level = 62;
  std::vector<std::uint16_t> features{22};
  std::uint16_t device_type = 1;
  std::uint16_t firmware_version = 1;
  std::uint16_t rom_cartridge = 0;
  std::uint32_t unit_id = 0;
};

// Sizes for XTWINOPS and in-band resize reports.
struct SizeReport {
  std::uint16_t rows = 0, cols = 0;
  std::uint32_t cell_width = 0, cell_height = 0;  // pixels
};

// One OSC 52 request, already base64-decoded.
struct ClipboardWrite {
  std::uint32_t kind = 0;  // 0 the clipboard ('c'), 1 the primary selection ('p' or 's')
  std::string mime = "text/plain";
  std::string data;
};

// --- kitty graphics --------------------------------------------------------
// Decodes a PNG for an image a program sent: fills the size and the
// pixels as 8-bit RGBA and returns true, or returns false.
using PngDecodeFn = std::function<bool(std::span<const std::uint8_t> png, std::uint32_t& width,
                                       std::uint32_t& height, std::vector<std::uint8_t>& rgba)>;
class KittyGraphics;
// Defined with the store, so this header needs only its name.
struct KittyGraphicsDeleter {
  void operator()(KittyGraphics* graphics) const;
};
// --- end of kitty graphics -------------------------------------------------

// The host's hooks. All optional; they run synchronously inside write().
struct TerminalCallbacks {
  // Bytes the terminal sends back to the program (replies to queries).
  std::function<void(std::string_view)> write_pty;
  std::function<void()> bell;
  std::function<void()> title_changed;
  std::function<void()> pwd_changed;
  std::function<std::optional<ColorScheme>()> color_scheme;
  std::function<std::optional<DeviceAttributes>()> device_attributes;
  std::function<std::optional<SizeReport>()> size_report;
  std::function<void(const ClipboardWrite&)> clipboard_write;
  // Synchronized output (mode 2026) began (true) or ended (false).
  std::function<void(bool)> render_hold;
  // OSC sequences the terminal does not handle itself, by number. The
  // terminator is 0x07 (BEL) or 0x1B (ST), so an answer can match it.
  std::function<void(std::uint32_t number, std::string_view payload, std::uint8_t terminator)> osc;
  // OSC 7501 program-status reports: the whole payload (valid during the
  // call) and the state's number. With this set the terminal also answers
  // probes; without it OSC 7501 goes to `osc` like any other number. A
  // sequence the terminal refuses is named in `log` either way.
  std::function<void(std::string_view payload, std::uint32_t state)> program_status;
  // The terminal's warnings; without it they are dropped.
  LogSink log;
  // PNG images of the kitty graphics protocol; without it they are refused.
  PngDecodeFn decode_png;
};

// What the shell announced with OSC 133 about prompt clicks.
struct PromptClick {
  PromptClickKind kind = PromptClickKind::None;
  std::uint8_t value = 0;
  friend bool operator==(const PromptClick&, const PromptClick&) = default;
};

// How a cursor move changes one coordinate: not at all, to a 0-based
// position, or by a signed distance.
struct CursorOffset {
  enum class Kind : std::uint8_t { Unchanged, Absolute, Relative };
  Kind kind = Kind::Unchanged;
  int value = 0;
  static constexpr CursorOffset unchanged() { return {}; }
  static constexpr CursorOffset absolute(int v) { return {Kind::Absolute, v}; }
  static constexpr CursorOffset relative(int v) { return {Kind::Relative, v}; }
};

struct TerminalOptions {
  std::uint16_t cols = 80, rows = 24;
  ScrollbackLimits scrollback;
};

class Terminal {
 public:
  explicit Terminal(const TerminalOptions& options = {});
  Terminal(std::uint16_t cols, std::uint16_t rows) : Terminal(TerminalOptions{cols, rows, {}}) {}

  // --- input ------------------------------------------------------------
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes) {
    write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  const Parser& parser() const { return parser_; }

  // --- size -------------------------------------------------------------
  // Zero columns or rows count as 1. Cell pixel sizes of 0 keep the old ones.
  void resize(std::uint16_t cols, std::uint16_t rows, std::uint32_t cell_width = 0,
              std::uint32_t cell_height = 0);
  std::uint16_t cols() const { return cols_; }
  std::uint16_t rows() const { return rows_; }
  std::uint32_t cell_width() const { return cell_width_; }
  std::uint32_t cell_height() const { return cell_height_; }
  // Restores the cell pixel size without reporting it (snapshots).
  void restore_cell_size(std::uint32_t width, std::uint32_t height) {
    cell_width_ = width;
    cell_height_ = height;
  }

  // --- screens ------------------------------------------------------------
  Screen& screen() { return active_ == ScreenKey::Alternate ? *alternate_ : primary_; }
  const Screen& screen() const { return active_ == ScreenKey::Alternate ? *alternate_ : primary_; }
  // Packs the scrollback of both screens again (see PageList::pack_history).
  void pack_history();
  // Gives back the memory both screens keep for their next pages, once
  // output has gone quiet (see PageList::give_back_spares).
  void give_back_spare_pages();
  Screen& primary() { return primary_; }
  const Screen& primary() const { return primary_; }
  Screen* alternate() { return alternate_.get(); }
  const Screen* alternate() const { return alternate_.get(); }
  ScreenKey active_screen() const { return active_; }
  // Creates the alternate screen if it does not exist yet (restores).
  Screen& ensure_alternate();
  void set_active_screen(ScreenKey key);

  // --- modes --------------------------------------------------------------
  bool mode(Mode m) const { return modes_.get(m); }
  // Sets a mode with all its effects, as if the program had asked for it.
  void set_mode(Mode m, bool on);
  ModeSet modes() const { return modes_; }
  ModeSet saved_modes() const { return saved_modes_; }
  ModeSet default_modes() const { return default_modes_; }
  // Restores mode words without side effects (snapshots).
  void restore_modes(ModeSet current, ModeSet saved, ModeSet defaults);
  void set_default_modes(ModeSet defaults) { default_modes_ = defaults; }

  MouseTracking mouse_tracking() const { return mouse_tracking_; }
  MouseFormat mouse_format() const { return mouse_format_; }
  std::optional<bool> mouse_shift_capture() const { return mouse_shift_capture_; }
  MouseShape mouse_shape() const { return mouse_shape_; }
  bool modify_other_keys_2() const { return modify_other_keys_2_; }
  std::uint8_t keyboard_flags() const { return screen().keyboard_flags(); }
  bool focused() const { return focused_; }
  // The host gained or lost focus; reported to the program under mode 1004.
  void set_focused(bool focused);
  // Restores the focus flag without reporting it (snapshots).
  void restore_focused(bool focused) { focused_ = focused; }

  void set_mouse_tracking(MouseTracking t) { mouse_tracking_ = t; }
  void set_mouse_format(MouseFormat f) { mouse_format_ = f; }
  void set_mouse_shift_capture(std::optional<bool> v) { mouse_shift_capture_ = v; }
  void set_mouse_shape(MouseShape s) { mouse_shape_ = s; }
  void set_modify_other_keys_2(bool on) { modify_other_keys_2_ = on; }

  // --- margins and tabs -----------------------------------------------
  const Region& scrolling_region() const { return region_; }
  void set_scrolling_region(const Region& region);
  const std::vector<bool>& tab_stops() const { return tabs_; }
  void set_tab_stops(std::vector<bool> stops);

  // --- cursor style -------------------------------------------------------
  bool cursor_style_reset() const { return cursor_style_reset_; }
  CursorShape default_cursor_shape() const { return default_cursor_shape_; }
  CursorBlinkDefault default_cursor_blink() const { return default_cursor_blink_; }
  void set_cursor_style_reset(bool v) { cursor_style_reset_ = v; }
  void set_default_cursor(CursorShape shape, CursorBlinkDefault blink);

  // --- colours ------------------------------------------------------------
  Palette& palette() { return palette_; }
  const Palette& palette() const { return palette_; }
  DynamicColor& foreground() { return foreground_; }
  DynamicColor& background() { return background_; }
  DynamicColor& cursor_color() { return cursor_color_; }
  const DynamicColor& foreground() const { return foreground_; }
  const DynamicColor& background() const { return background_; }
  const DynamicColor& cursor_color() const { return cursor_color_; }
  // The host's colour scheme changed; reported to the program under mode 2031.
  void color_scheme_changed();

  // --- strings -----------------------------------------------------------
  const std::string& title() const { return title_; }
  const std::string& pwd() const { return pwd_; }
  void set_title(std::string title) { title_ = std::move(title); }
  void set_pwd(std::string pwd) { pwd_ = std::move(pwd); }

  // --- other state a snapshot carries -----------------------------------
  std::optional<char32_t> previous_char() const { return previous_char_; }
  void set_previous_char(std::optional<char32_t> cp) { previous_char_ = cp; }
  std::uint8_t status_display() const { return status_display_; }
  void set_status_display(std::uint8_t v) { status_display_ = v; }
  PromptRedraw prompt_redraw() const { return prompt_redraw_; }
  void set_prompt_redraw(PromptRedraw v) { prompt_redraw_ = v; }
  PromptClick prompt_click(ScreenKey key) const { return prompt_click_[static_cast<int>(key)]; }
  void set_prompt_click(ScreenKey key, PromptClick v) { prompt_click_[static_cast<int>(key)] = v; }

  // --- host configuration -----------------------------------------------
  TerminalCallbacks& callbacks() { return callbacks_; }
  void set_scrollback_limits(const ScrollbackLimits& limits);
  const ScrollbackLimits& scrollback_limits() const { return scrollback_limits_; }
  // Largest decoded OSC 52 payload passed on; larger ones are dropped.
  void set_clipboard_budget(std::uint64_t bytes);
  std::uint64_t clipboard_budget() const { return clipboard_budget_; }

  // --- kitty graphics: one image store per screen ---------------------------
  KittyGraphics& graphics(ScreenKey key) { return *graphics_[static_cast<int>(key)]; }
  const KittyGraphics& graphics(ScreenKey key) const { return *graphics_[static_cast<int>(key)]; }
  // Bytes of pixels each screen's store may hold (10,000,000 by default).
  void set_image_budget(std::uint64_t bytes);
  // --- end of kitty graphics -------------------------------------------------

  // --- resets -------------------------------------------------------------
  void soft_reset();  // DECSTR
  void full_reset();  // RIS

 private:
  // Byte loop pieces.
  void run_action(const Action& action);
  void print(char32_t cp);
  void print_ascii_run(const std::uint8_t* begin, const std::uint8_t* end);
  // Prints `first` and the wide characters, with single printable ASCII
  // bytes between them, that directly follow it in [p, end); returns where
  // the run stopped.
  const std::uint8_t* print_wide_run(char32_t first, const std::uint8_t* p,
                                     const std::uint8_t* end);
  // What every way of printing leaves behind: `last` is the character REP
  // repeats and the next one may join; with `restart_cluster` the break
  // state starts over at `last` (primed with it under mode 2027).
  void after_print(char32_t last, bool restart_cluster);
  // An SGR sequence the memo keeps (`key`, at `p`) on a default pen.
  void sgr_on_default_pen(const SgrMemo::Key& key, const std::uint8_t* p);
  void execute(std::uint8_t c0);
  void esc_dispatch(std::uint8_t final);
  // csi_dispatch() with the most frequent sequences tested first.
  void csi_dispatch_fast(std::uint8_t final);
  void csi_dispatch(std::uint8_t final);
  void osc_dispatch(std::uint8_t terminator);
  void dcs_hook(std::uint8_t final);
  void dcs_put(std::uint8_t byte);
  void dcs_unhook(bool aborted);

  // Control functions (terminal_csi.cpp).
  void csi_plain(std::uint8_t final, const Params& p);
  void csi_private(std::uint8_t marker, std::uint8_t final, const Params& p);
  void csi_intermediate(std::uint8_t marker, std::string_view inter, std::uint8_t final,
                        const Params& p);
  // Every cursor move (CUU, CUD, CUF, CUB, CNL, CPL, CUP, HVP, CHA, HPA,
  // HPR, VPA, VPR). Absolute positions count from the margins in origin
  // mode and stay within them. With `clamp_in_margins` a coordinate stops
  // at a margin unless it started beyond that margin; otherwise, and
  // always at the end, it stays on the screen. Clears a pending wrap.
  void move_cursor(CursorOffset row, CursorOffset col, bool clamp_in_margins);
  // CUP: 1-based, origin aware.
  void cursor_position(std::uint16_t row1, std::uint16_t col1) {
    move_cursor(CursorOffset::absolute(row1 - 1), CursorOffset::absolute(col1 - 1), false);
  }
  void tab_forward(std::uint16_t n);
  void tab_backward(std::uint16_t n);
  void backspace();
  void line_feed();
  void set_margins_tb(std::uint16_t top1, std::uint16_t bottom1);
  void set_margins_lr(std::uint16_t left1, std::uint16_t right1);
  void save_cursor();
  void restore_cursor();
  void repeat_previous(std::uint16_t n);
  // Column editing (DECIC, DECDC, SL, SR, DECBI, DECFI): inserts (or with
  // `insert` false deletes) n columns at column x within the margins, on
  // every row of the region.
  void edit_columns(std::uint16_t x, std::uint16_t n, bool insert);
  void back_index();
  void forward_index();
  void set_cursor_style(std::uint16_t ps);
  void keyboard_push(std::uint8_t flags);
  void keyboard_pop(std::uint16_t n);
  void keyboard_set(std::uint8_t flags, std::uint16_t how);
  void designate(std::uint8_t inter, std::uint8_t final);
  char32_t map_charset(char32_t cp);
  void decaln();
  bool erase_selective(bool dec_selective) const;

  // Modes (terminal_modes.cpp).
  void mode_request(std::uint16_t number, bool ansi);
  void save_modes(const Params& p);
  void restore_saved_modes(const Params& p);
  void switch_screen(ScreenKey key, bool clear_alternate);
  void apply_mouse_modes(Mode m, bool on);

  // SGR (terminal_sgr.cpp).
  void select_graphic_rendition(const Params& p);

  // OSC (terminal_osc.cpp).
  void osc_title(std::string_view payload);
  void osc_hyperlink(std::string_view payload);
  void osc_palette(std::string_view payload, std::uint8_t terminator);
  void osc_palette_reset(std::string_view payload);
  void osc_dynamic(std::uint32_t first, std::string_view payload, std::uint8_t terminator);
  void osc_dynamic_reset(std::uint32_t number);
  void osc_clipboard(std::string_view payload);
  void osc_semantic_prompt(std::string_view payload);
  void osc_pointer_shape(std::string_view payload);
  void osc_program_status(std::string_view payload, std::uint8_t terminator);

  // Replies (terminal_replies.cpp).
  void reply(std::string_view bytes);
  void device_attributes_reply(std::uint8_t which);
  void status_report(std::uint16_t ps, bool dec);
  void window_report(const Params& p);
  void size_report_in_band();
  void color_scheme_report();
  SizeReport current_size() const;

  PrintModes print_modes() const { return {modes_.get(Mode::Autowrap), modes_.get(Mode::Insert)}; }
  void reset_region() { region_ = Region::full(cols_, rows_); }
  void reset_tabs();
  void reset_grapheme() { grapheme_state_ = 0; }

  Parser parser_;
  SgrMemo sgr_memo_;
  TerminalCallbacks callbacks_;

  std::uint16_t cols_, rows_;
  std::uint32_t cell_width_ = 0, cell_height_ = 0;
  ScrollbackLimits scrollback_limits_;
  Screen primary_;
  std::unique_ptr<Screen> alternate_;
  ScreenKey active_ = ScreenKey::Primary;

  ModeSet modes_ = ModeSet::defaults();
  ModeSet saved_modes_;
  ModeSet default_modes_ = ModeSet::defaults();
  Region region_;
  std::vector<bool> tabs_;

  MouseTracking mouse_tracking_ = MouseTracking::Off;
  MouseFormat mouse_format_ = MouseFormat::X10;
  std::optional<bool> mouse_shift_capture_;
  MouseShape mouse_shape_ = MouseShape::Text;
  bool modify_other_keys_2_ = false;
  bool focused_ = false;

  bool cursor_style_reset_ = false;
  CursorShape default_cursor_shape_ = CursorShape::Block;
  CursorBlinkDefault default_cursor_blink_ = CursorBlinkDefault::NotConfigured;

  Palette palette_;
  DynamicColor foreground_, background_, cursor_color_;

  std::string title_, pwd_;
  std::optional<char32_t> previous_char_;
  std::uint8_t status_display_ = 0;
  PromptRedraw prompt_redraw_ = PromptRedraw::True;
  PromptClick prompt_click_[2];
  std::uint64_t clipboard_budget_ = 1u << 20;

  // Grapheme clustering (mode 2027): break state between the last printed
  // code point and the next one.
  std::int32_t grapheme_state_ = 0;
  char32_t last_cp_ = 0;           // last code point printed or joined
  bool previous_printed_ = false;  // the last thing done was printing

  // Titles saved with XTWINOPS 22 and brought back with 23 (programs like
  // editors put the shell's title back on exit); bounded like xterm's.
  std::vector<std::string> title_stack_;

  // Kitty graphics: the APC string being received (bounded like DCS) and
  // the image stores of the primary and the alternate screen.
  void apc_put(const std::uint8_t* begin, const std::uint8_t* end);
  void apc_end(bool aborted);
  void graphics_command(std::string_view payload);
  std::string apc_;
  bool apc_overflow_ = false;
  std::unique_ptr<KittyGraphics, KittyGraphicsDeleter> graphics_[2];

  // DCS being received (DECRQSS); bounded, since a program may send any amount.
  std::string dcs_data_;
  bool dcs_active_ = false;
};

}  // namespace tarv::vt
