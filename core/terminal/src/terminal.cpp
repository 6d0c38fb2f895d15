/*
 * Wraps an engine terminal together with a record from which it can be rebuilt: a packed baseline
 * snapshot plus a journal of the output, resizes and display facts that came after it. Output,
 * resizes and fact changes are journaled first and applied to the engine second. A snapshot joins
 * baseline, facts and journal into one envelope; restoring decodes the baseline and feeds the
 * journal back through the same public methods. Engine callbacks only leave replies and flags in a
 * shared CallbackState, which the methods collect once the engine call is over. A terminal has to
 * pass through wrap before other use, because that creates the callback state and the first
 * baseline.
 */
#include "tarv/terminal/terminal.hpp"

#include "tarv/terminal/images.hpp"

#include <cmath>
#include <cstring>

#include "tarv/display/palette.hpp"
#include "tarv/domain/title_text.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::terminal {

namespace {

// wrap hands these limits to the engine by address, so their 64-bit type matters as much as their
// value.
constexpr std::uint64_t image_budget = 33'554'432;
constexpr std::uint64_t scrollback_lines = 10'000;
constexpr std::uint64_t scrollback_bytes = 8'388'608;
constexpr std::uint64_t continuation_limit = 65'536;

std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}
std::unexpected<Error> fail_code(std::string_view what, int code) {
  return fail(std::string(what) + std::to_string(code));
}

CallbackState* state_of(void* userdata) { return static_cast<CallbackState*>(userdata); }

// A reply goes in whole or not at all. One that would pass max_replies is dropped and flagged, and
// take_replies then discards the entire batch and reports the failure.
void on_write_pty(VirarezTerminal*, void* userdata, const uint8_t* bytes, size_t len) {
  auto* s = state_of(userdata);
  if (!s) return;
  if (s->replies.size() + len > max_replies) {
    s->replies_overflowed = true;
    return;
  }
  s->replies.append(reinterpret_cast<const char*>(bytes), len);
}

// Only sets a flag, as the engine is still in the middle of its work; write reads the title after
// the last slice.
void on_title_changed(VirarezTerminal*, void* userdata) {
  if (auto* s = state_of(userdata)) s->title_reported = true;
}

void on_log(VirarezTerminal*, void* userdata, uint8_t, VirarezString scope, VirarezString message) {
  auto* s = state_of(userdata);
  if (!s || !s->log) return;
  auto text = [](VirarezString v) {
    return std::string_view(reinterpret_cast<const char*>(v.ptr), v.len);
  };
  s->log->warn(text(scope), text(message));
}

// Answers 1 for a dark background and 2 for a light one, the same digits configure_display sends
// when the scheme changes. Without state it answers dark.
bool on_color_scheme(VirarezTerminal*, void* userdata, uint8_t* out) {
  auto* s = state_of(userdata);
  *out = (!s || !is_light(s->facts.background)) ? 1 : 2;
  return true;
}

// The answer is fixed and uses no terminal state. feature_count has to match the number of entries
// filled in features.
bool on_device_attributes(VirarezTerminal*, void*, VirarezDeviceAttributes* out) {
  *out = VirarezDeviceAttributes{};
  out->conformance_level = 62;
  out->features[0] = 22;
  out->feature_count = 1;
  out->device_type = 1;
  out->firmware_version = 1;
  out->rom_cartridge = 0;
  out->unit_id = 0;
  return true;
}

// Takes the grid size from the engine itself, so it is right even during a resize, and the cell
// size from the current facts. The fallback of 10 by 20 matches default_display_facts.
bool on_size_report(VirarezTerminal* vt, void* userdata, VirarezSizeReport* out) {
  std::uint16_t cols = 0, rows = 0;
  if (virarez_terminal_get(vt, VIRAREZ_KEY_COLS, &cols) != 0 ||
      virarez_terminal_get(vt, VIRAREZ_KEY_ROWS, &rows) != 0)
    return false;
  auto* s = state_of(userdata);
  out->cols = cols;
  out->rows = rows;
  out->cell_width = s ? s->facts.cell_width : 10;
  out->cell_height = s ? s->facts.cell_height : 20;
  return true;
}

VirarezRgb rgb(const std::array<std::uint8_t, 3>& c) { return VirarezRgb{c[0], c[1], c[2]}; }

void set_palette(VirarezTerminal* vt, const display::Palette& palette) {
  VirarezRgb colours[256];
  for (std::size_t i = 0; i < 256; ++i)
    colours[i] = VirarezRgb{palette[i].r, palette[i].g, palette[i].b};
  virarez_terminal_set(vt, VIRAREZ_OPT_PALETTE, colours);
}

// Writes the low byte first whatever the machine's byte order: 300 is 0x012C and becomes 2C 01.
// The resize case in replay reads the bytes back in that order.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Reverses put_u32. The caller must have checked that four bytes exist at the offset; the cast to
// unsigned char keeps bytes above 0x7F from being sign-extended into the result.
std::uint32_t get_u32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xE2 shifted right by 4 is 14, so three bytes. A
    // stray continuation byte such as 0x82 matches no pattern and gets 0, which marks it invalid.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test comes first, so the loop below never reads past the end on a sequence that
    // is cut off.
    bool ok = n != 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Only one byte is skipped, so that valid text right after a broken sequence survives: E2 82
      // 41 becomes two replacement characters followed by "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Removes trailing characters with the White_Space property.
void trim_trailing_space(std::string& s) {
  // Runs until a pass removes nothing, because one-byte and multi-byte spaces can follow each
  // other in any order at the end of the text.
  for (;;) {
    if (!s.empty()) {
      const auto c = static_cast<unsigned char>(s.back());
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        s.pop_back();
        continue;
      }
    }
    static constexpr std::string_view wide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
                                                "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                                "\xE2\x81\x9F", "\xE3\x80\x80"};
    // A removal here leads to another pass, which starts again with the one-byte spaces.
    bool removed = false;
    for (auto w : wide) {
      if (s.ends_with(w)) {
        s.resize(s.size() - w.size());
        removed = true;
      }
    }
    // U+2000..U+200A
    if (!removed && s.size() >= 3 && s.compare(s.size() - 3, 2, "\xE2\x80") == 0 &&
        static_cast<unsigned char>(s.back()) >= 0x80 &&
        static_cast<unsigned char>(s.back()) <= 0x8A) {
      s.resize(s.size() - 3);
      removed = true;
    }
    if (!removed) return;
  }
}

}  // namespace

DisplayFacts default_display_facts() {
  DisplayFacts f;
  f.cell_width = 10;
  f.cell_height = 20;
  f.foreground = {245, 245, 245};
  f.background = {0, 0, 0};
  return f;
}

// Computes relative luminance: each sRGB channel is made linear, then weighted, with the weights
// adding up to 1. The threshold lies well above mid grey: a grey of 128 gives about 0.22 and is
// dark, 169 gives about 0.397 and is still dark, 170 gives about 0.402 and is light.
bool is_light(const std::array<std::uint8_t, 3>& rgb) {
  auto channel = [](std::uint8_t v) {
    const float c = static_cast<float>(v) / 255.0F;
    return c <= 0.03928F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
  };
  const float l = 0.2126F * channel(rgb[0]) + 0.7152F * channel(rgb[1]) + 0.0722F * channel(rgb[2]);
  return l >= 0.4F;
}

Terminal::Terminal() = default;
// Goes through move assignment, which releases vt_ before taking the other one, so a
// default-constructed vt_ must already hold a value that release can pass on.
Terminal::Terminal(Terminal&& o) noexcept { *this = std::move(o); }
Terminal& Terminal::operator=(Terminal&& o) noexcept {
  if (this == &o) return *this;
  release();
  baseline_ = std::move(o.baseline_);
  journal_ = std::move(o.journal_);
  journal_bytes_ = o.journal_bytes_;
  scanner_ = std::move(o.scanner_);
  signals_ = std::move(o.signals_);
  title_ = std::move(o.title_);
  baseline_facts_ = o.baseline_facts_;
  // Moving the unique_ptr keeps the CallbackState at its heap address, so the userdata pointer
  // held by the engine stays valid. The source is left without callbacks and must not be used
  // until it is assigned again.
  callbacks_ = std::move(o.callbacks_);
  // Nulling the source's pointer leaves this object as the single owner, so the engine terminal is
  // freed once.
  vt_ = std::exchange(o.vt_, nullptr);
  has_images_ = o.has_images_;
  journal_broken_ = o.journal_broken_;
  title_dirty_ = o.title_dirty_;
  win32_input_ = o.win32_input_;
  journal_paused_ = o.journal_paused_;
  return *this;
}
// The engine terminal is freed in the destructor body, before the members go, so callbacks_
// outlives the engine that points to it.
Terminal::~Terminal() { release(); }

void Terminal::release() {
  virarez_terminal_free(vt_);
  vt_ = nullptr;
}

// The status is not reported: a failed query shows as 0, as it does in rows.
std::uint16_t Terminal::cols() const {
  std::uint16_t v = 0;
  virarez_terminal_get(vt_, VIRAREZ_KEY_COLS, &v);
  return v;
}
std::uint16_t Terminal::rows() const {
  std::uint16_t v = 0;
  virarez_terminal_get(vt_, VIRAREZ_KEY_ROWS, &v);
  return v;
}

Result<Terminal> Terminal::new_with_facts(std::uint16_t cols, std::uint16_t rows,
                                          const DisplayFacts& facts) {
  if (!facts.validate()) return fail("invalid display facts");
  Terminal t;
  if (int rc = virarez_terminal_new(nullptr, &t.vt_, cols, rows); rc != 0)
    return fail_code("VT allocation failed: ", rc);
  // wrap must come before the facts are applied, since it creates callbacks_. It also takes the
  // baseline, which therefore does not contain the colours set below; they travel separately as
  // baseline_facts_, and restore applies them after decoding.
  if (auto w = t.wrap(true); !w) return std::unexpected(w.error());
  t.baseline_facts_ = facts;
  t.apply_display_colors(facts);
  t.callbacks_->facts = facts;
  return t;
}

// Connects a new or decoded engine terminal to this object and takes its first baseline. The
// callbacks are installed only here, so events raised while a snapshot is being decoded do not
// reach them.
Result<void> Terminal::wrap(bool fresh) {
  images::install();  // before the first terminal takes output
  callbacks_ = std::make_unique<CallbackState>();
  const std::uint64_t images = image_budget;
  virarez_terminal_set(vt_, VIRAREZ_OPT_IMAGE_BUDGET, &images);
  // The engine keeps this raw pointer and passes it to every callback below, so whenever
  // callbacks_ or vt_ is replaced separately the userdata must be set again, as compact does.
  virarez_terminal_set(vt_, VIRAREZ_OPT_USERDATA, callbacks_.get());
  virarez_terminal_set(vt_, VIRAREZ_OPT_WRITE_PTY, reinterpret_cast<const void*>(&on_write_pty));
  virarez_terminal_set(vt_, VIRAREZ_OPT_TITLE_CHANGED,
                       reinterpret_cast<const void*>(&on_title_changed));
  virarez_terminal_set(vt_, VIRAREZ_OPT_COLOR_SCHEME,
                       reinterpret_cast<const void*>(&on_color_scheme));
  virarez_terminal_set(vt_, VIRAREZ_OPT_DEVICE_ATTRIBUTES,
                       reinterpret_cast<const void*>(&on_device_attributes));
  virarez_terminal_set(vt_, VIRAREZ_OPT_SIZE_REPORT,
                       reinterpret_cast<const void*>(&on_size_report));
  virarez_terminal_set(vt_, VIRAREZ_OPT_LOG, reinterpret_cast<const void*>(&on_log));
  set_palette(vt_, display::palette());
  const std::uint64_t lines = scrollback_lines, bytes = scrollback_bytes,
                      continuation = continuation_limit;
  virarez_terminal_set(vt_, VIRAREZ_OPT_SCROLLBACK_LINES, &lines);
  virarez_terminal_set(vt_, VIRAREZ_OPT_SCROLLBACK_BYTES, &bytes);
  virarez_terminal_set(vt_, VIRAREZ_OPT_CONTINUATION_LIMIT, &continuation);
  // Starting values for a new terminal. A decoded one skips them, so that its mode stays as the
  // snapshot left it.
  if (fresh) {
    const VirarezModeSetting graphemes{2027, true};
    virarez_terminal_set(vt_, VIRAREZ_OPT_MODE, &graphemes);
    const VirarezRgb fg{245, 245, 245}, bg{0, 0, 0};
    virarez_terminal_set(vt_, VIRAREZ_OPT_FOREGROUND, &fg);
    virarez_terminal_set(vt_, VIRAREZ_OPT_BACKGROUND, &bg);
    virarez_terminal_set(vt_, VIRAREZ_OPT_CURSOR_COLOR, &fg);
  }
  // Comes last so that the snapshot is taken from a fully configured terminal. Events recorded
  // from here on are relative to it.
  auto base = binary_snapshot();
  if (!base) return std::unexpected(base.error());
  baseline_ = PackedBytes::pack(*base);
  return {};
}

// The cursor takes the foreground colour, and the palette follows the lightness of the background.
// This changes the engine only; callers update callbacks_->facts and the journal themselves.
void Terminal::apply_display_colors(const DisplayFacts& facts) {
  const VirarezRgb fg = rgb(facts.foreground), bg = rgb(facts.background);
  virarez_terminal_set(vt_, VIRAREZ_OPT_FOREGROUND, &fg);
  virarez_terminal_set(vt_, VIRAREZ_OPT_BACKGROUND, &bg);
  virarez_terminal_set(vt_, VIRAREZ_OPT_CURSOR_COLOR, &fg);
  set_palette(vt_, display::palette_for(is_light(facts.background)));
}

// The buffer belongs to the engine's allocator, so it is returned through virarez_free on both the
// size failure and the normal path.
Result<Bytes> Terminal::binary_snapshot() const {
  uint8_t* out = nullptr;
  size_t len = 0;
  if (int rc = virarez_snapshot_encode_alloc(vt_, nullptr, &out, &len); rc != 0)
    return fail_code("VT snapshot failed: ", rc);
  if (len > max_baseline) {
    virarez_free(nullptr, out, len);
    return fail("VT snapshot exceeds recovery budget");
  }
  Bytes bytes(reinterpret_cast<const char*>(out), len);
  virarez_free(nullptr, out, len);
  return bytes;
}

// Must be called before the event is applied to the engine. If the journal is full, the new
// baseline then shows the state just before the event, and the event becomes the first journal
// entry; called afterwards, a replay would apply it twice.
void Terminal::record(std::uint8_t kind, std::string_view payload) {
  if (journal_broken_ || journal_paused_) return;
  // Every event is charged 9 bytes on top of its payload, so 100 bytes of output cost 109. resize
  // subtracts the same sum when it takes an event back.
  const std::uint64_t cost = payload.size() + 9;
  if (journal_bytes_ + cost > max_journal ||
      baseline_.size() + journal_bytes_ + cost > max_baseline_and_journal) {
    // A full journal starts again from a fresh baseline. For a terminal
    // that has shown images this gives up replaying them (they are no
    // longer rebuilt for new viewers) rather than refusing every later
    // snapshot, so attach, checkpoints and the exit record keep working.
    auto base = binary_snapshot();
    journal_.clear();
    if (!base) {
      // From here on events are ignored and snapshot fails, until a pause followed by a resume
      // sets up a new baseline.
      journal_broken_ = true;
      return;
    }
    baseline_ = PackedBytes::pack(*base);
    // The facts must change together with the baseline. configure_display records before it
    // replaces the facts, so these are still the ones the snapshot was taken under.
    baseline_facts_ = callbacks_->facts;
    journal_bytes_ = 0;
    // Even an empty journal may have no room for this event beside a large baseline.
    if (baseline_.size() + cost > max_baseline_and_journal) {
      journal_broken_ = true;
      return;
    }
  }
  journal_.push(kind, payload);
  journal_bytes_ += cost;
}

// The terminal itself keeps working while paused, but record ignores its events and snapshot
// refuses, since there is nothing left to rebuild from.
void Terminal::pause_journal() {
  journal_paused_ = true;
  // Released, not only cleared: the point is the memory.
  journal_.clear();
  journal_bytes_ = 0;
  baseline_ = PackedBytes();
}

// Whatever happened during the pause is covered by the new baseline, and the journal is still
// empty. If the snapshot fails the journal stays paused, so a later call can try again.
Result<void> Terminal::resume_journal() {
  if (!journal_paused_) return {};
  auto base = binary_snapshot();
  if (!base) return std::unexpected(base.error());
  baseline_ = PackedBytes::pack(*base);
  baseline_facts_ = callbacks_->facts;
  journal_broken_ = false;
  journal_paused_ = false;
  return {};
}

// No value means the default of 10,000 lines. The limit is not journaled, so a restored terminal
// starts with the default that wrap sets.
void Terminal::limit_history(std::optional<std::uint64_t> lines) {
  const std::uint64_t limit = lines.value_or(scrollback_lines);
  virarez_terminal_set(vt_, VIRAREZ_OPT_SCROLLBACK_LINES, &limit);
}

void Terminal::give_back_spare_pages() { virarez_terminal_give_back_spare_pages(vt_); }

// Encodes the engine terminal and decodes it into a new one that takes its place. Baseline and
// journal stay as they are, because they still describe the same screen. Nothing is swapped unless
// both steps succeed.
Result<void> Terminal::compact() {
  auto base = binary_snapshot();
  if (!base) return std::unexpected(base.error());
  auto fresh = restore_binary(*base);
  if (!fresh) return std::unexpected(fresh.error());
  // The new engine terminal answers to this model's callbacks; the old
  // one goes with `fresh`.
  std::swap(vt_, fresh->vt_);
  virarez_terminal_set(vt_, VIRAREZ_OPT_USERDATA, callbacks_.get());
  // wrap gave the new engine terminal the plain palette, so the colours of the current facts are
  // applied again.
  apply_display_colors(callbacks_->facts);
  return {};
}

// After an overflow the replies that did fit are thrown away as well, because a batch with gaps
// would leave the program reading answers to the wrong questions. The flag is cleared, so the next
// call starts with an empty buffer.
Result<Bytes> Terminal::take_replies() {
  if (callbacks_->replies_overflowed) {
    callbacks_->replies_overflowed = false;
    callbacks_->replies.clear();
    return fail("automatic_reply_budget_exceeded: terminal synchronization lost");
  }
  return std::exchange(callbacks_->replies, Bytes());
}

// Journals output and feeds it to the engine slice by slice, then returns the replies it caused.
// signals_ holds what this call found and is emptied at the start of the next one.
Result<Bytes> Terminal::write(std::span<const std::uint8_t> output) {
  signals_.clear();
  std::size_t offset = 0;
  while (offset < output.size()) {
    // Slicing bounds the payload of a single journal event and lets record start a new baseline
    // between slices, when the earlier ones have already been applied.
    const std::size_t n = std::min(max_output_slice, output.size() - offset);
    auto slice = output.subspan(offset, n);
    offset += n;
    const std::string_view text(reinterpret_cast<const char*>(slice.data()), slice.size());
    record(0, text);
    while (!slice.empty()) {
      // The scan stops at a probe that is answered here. The engine gets the bytes up to that
      // point first, so its replies to earlier queries stand before probe_answer, in the order the
      // program asked.
      const auto scanned = scanner_.scan_to_probe(slice, signals_);
      virarez_terminal_vt_write(vt_, slice.data(), scanned.consumed);
      if (scanned.probe) {
        auto& replies = callbacks_->replies;
        // Applies the same budget as on_write_pty. The subtraction relies on max_replies being at
        // least as large as the probe answer.
        if (replies.size() <= max_replies - probe_answer.size())
          replies.append(probe_answer);
        else
          callbacks_->replies_overflowed = true;
      }
      slice = slice.subspan(scanned.consumed);
    }
    note_images();
  }
  // Without a switch in this output the previous setting stays in force.
  if (auto found = scanner_.take_win32_switch()) win32_input_ = *found;
  bool reset = false;
  for (const auto& s : signals_) reset = reset || s.kind == SignalKind::reset;
  // The exchange stands on the left so that it always runs; behind the reset test it could be
  // skipped and leave the flag set for the next call. A reset forces a fresh read even if no title
  // change was reported.
  if (std::exchange(callbacks_->title_reported, false) || reset) {
    auto now = read_title();
    // Programs often set the same title again, so only a real difference marks it as dirty.
    if (now != title_) {
      title_ = std::move(now);
      title_dirty_ = true;
    }
  }
  return take_replies();
}

// Once set, the flag stays set even if the images are deleted later, and the engine is no longer
// asked.
void Terminal::note_images() {
  if (has_images_) return;
  VirarezKittyGraphics* store = nullptr;
  size_t count = 0;
  if (virarez_terminal_get(vt_, VIRAREZ_KEY_IMAGE_STORAGE, &store) == 0 && store &&
      virarez_kitty_graphics_get(store, VIRAREZ_KITTY_GRAPHICS_IMAGE_COUNT, &count) == 0)
    has_images_ = count != 0;
}

Result<Bytes> Terminal::resize(std::uint16_t cols, std::uint16_t rows) {
  // A journal of a size without cells could never be replayed: every later
  // snapshot, the checkpoint of an ended holder's screen among them, would
  // fail.
  if (cols == 0 || rows == 0) return fail("invalid terminal size");
  Bytes payload;
  put_u16(payload, cols);
  put_u16(payload, rows);
  // Remembered so that the event can be taken back if the engine refuses the size.
  const auto events = journal_.size();
  const auto cost = journal_bytes_;
  record(3, payload);
  const auto& f = callbacks_->facts;
  if (int rc = virarez_terminal_resize(vt_, cols, rows, f.cell_width, f.cell_height); rc != 0) {
    // A refused resize changed nothing, so a replay must not apply it.
    if (journal_.size() == events + 1 && !journal_broken_) {
      // The usual case: record added exactly one event, so the old byte count is right again.
      journal_.pop_last();
      journal_bytes_ = cost;
    } else if (journal_.last_is(3, payload)) {
      // Here record started the journal over, so the saved count belongs to the old journal. Only
      // this event's cost is subtracted: 4 payload bytes plus 9 make 13.
      journal_bytes_ -= payload.size() + 9;
      journal_.pop_last();
    }
    return fail_code("VT resize failed: ", rc);
  }
  // The resize itself can make the engine send replies, which go to the caller just like those
  // from write.
  return take_replies();
}

Result<Bytes> Terminal::configure_display(const DisplayFacts& facts) {
  if (!facts.validate()) return fail("invalid display facts");
  // Recorded while the old facts are still in place, because a new baseline started by record must
  // be paired with them.
  record(5, protocol::display_facts_text(facts));
  const bool was_light = is_light(callbacks_->facts.background);
  callbacks_->facts = facts;
  apply_display_colors(facts);
  const bool light = is_light(facts.background);
  // The mode number goes in with the struct and the engine fills in enabled. The program is told
  // only if it switched mode 2031 on and the background really crossed between dark and light; a
  // change from one dark colour to another returns nothing.
  VirarezModeSetting scheme{2031, false};
  if (light != was_light && virarez_terminal_get(vt_, VIRAREZ_KEY_MODE, &scheme) == 0 &&
      scheme.enabled)
    return Bytes(light ? "\x1b[?997;2n" : "\x1b[?997;1n");
  return Bytes();
}

// Unlike configure_display, this journals nothing and sends no notification. It fits a restored
// terminal to its viewer without making that an event in the terminal's history.
Result<void> Terminal::restore_display_metrics(const DisplayFacts& facts) {
  if (!facts.validate()) return fail("invalid display facts");
  apply_display_colors(facts);
  callbacks_->facts = facts;
  return {};
}

Result<Bytes> Terminal::handoff_paste_bytes(std::string_view text) {
  bool bracketed = false;
  if (virarez_terminal_get(vt_, VIRAREZ_KEY_BRACKETED_PASTE, &bracketed) != 0 || !bracketed)
    return fail("handoff_bracketed_paste_unavailable");
  // An ESC in the text could end the bracketed paste early. The explicit length of 3 is needed
  // because the NUL would otherwise cut the set short.
  if (text.find_first_of(std::string_view("\x1b\r\0", 3)) != std::string_view::npos)
    return fail("handoff_unsafe_control_character");
  return "\x1b[200~" + Bytes(text) + "\x1b[201~";
}

Result<std::string> Terminal::format(int kind, bool scrollback) {
  uint8_t* out = nullptr;
  size_t len = 0;
  if (int rc = virarez_terminal_format_alloc(vt_, nullptr, kind, scrollback, &out, &len); rc != 0)
    return fail_code("VT formatting failed: ", rc);
  std::string text(reinterpret_cast<const char*>(out), len);
  virarez_free(nullptr, out, len);
  return text;
}

Result<Bytes> Terminal::format(Emit emit, const std::optional<VirarezSelection>& selection,
                               bool extras) {
  VirarezFormatterTerminalOptions options{};
  options.size = sizeof options;
  options.format = emit == Emit::plain ? VIRAREZ_FORMAT_PLAIN : VIRAREZ_FORMAT_VT;
  // Plain text joins wrapped lines and drops trailing blanks; VT output keeps the rows as they are
  // on the screen.
  options.unwrap = options.trim = emit == Emit::plain;
  // The extra state belongs to a screen; without a selection that is the
  // active one.
  options.content = extras && !selection ? 1 : 0;
  // Points into the caller's optional, which lives until this call returns and so outlasts the
  // formatter.
  options.selection = selection ? &*selection : nullptr;
  VirarezFormatter* formatter = nullptr;
  if (int rc = virarez_formatter_terminal_new(nullptr, &formatter, vt_, &options); rc != 0)
    return fail_code("VT formatter creation failed: ", rc);
  // Frees the formatter on every return below, including the failures.
  const std::unique_ptr<VirarezFormatter, void (*)(VirarezFormatter*)> owned(
      formatter, virarez_formatter_free);
  if (extras) {
    // The host's palette is the viewer's own (its display facts); only
    // what the program changed travels.
    const std::uint32_t screen = VIRAREZ_EXTRA_SCREEN_ALL;
    const std::uint32_t terminal = VIRAREZ_EXTRA_TERMINAL_ALL & ~VIRAREZ_EXTRA_TERMINAL_PALETTE;
    int rc = virarez_formatter_set(formatter, VIRAREZ_FORMATTER_EXTRA_SCREEN, &screen);
    if (rc == 0) rc = virarez_formatter_set(formatter, VIRAREZ_FORMATTER_EXTRA_TERMINAL, &terminal);
    if (rc != 0) return fail_code("VT formatter creation failed: ", rc);
  }
  uint8_t* out = nullptr;
  size_t len = 0;
  if (int rc = virarez_formatter_format_alloc(formatter, nullptr, &out, &len); rc != 0)
    return fail_code("VT formatting failed: ", rc);
  Bytes bytes(reinterpret_cast<const char*>(out), len);
  virarez_free(nullptr, out, len);
  return bytes;
}

// Covers whole lines: it starts at column 0 of the first row and ends at last_column of the last.
// Rows count from the top of the history or of the active area, depending on kind.
Result<VirarezSelection> Terminal::selection(Rows kind, std::uint32_t first_row,
                                             std::uint16_t last_column, std::uint32_t last_row) {
  const std::int32_t tag = kind == Rows::history ? VIRAREZ_POINT_HISTORY : VIRAREZ_POINT_ACTIVE;
  VirarezSelection s{};
  s.size = sizeof s;
  s.start.size = s.end.size = sizeof(VirarezGridRef);
  if (int rc = virarez_terminal_grid_ref(vt_, VirarezPoint{tag, 0, first_row}, &s.start); rc != 0)
    return fail_code("VT range query failed: ", rc);
  if (int rc = virarez_terminal_grid_ref(vt_, VirarezPoint{tag, last_column, last_row}, &s.end);
      rc != 0)
    return fail_code("VT range query failed: ", rc);
  s.rectangle = false;
  return s;
}

Result<std::string> Terminal::text() {
  auto plain = format(VIRAREZ_FORMAT_PLAIN, true);
  if (!plain) return plain;
  // Invalid bytes are replaced before trimming, because the trimming compares complete UTF-8
  // sequences.
  std::string text = lossy_utf8(*plain);
  trim_trailing_space(text);
  return text;
}

Result<std::uint32_t> Terminal::history_rows() {
  std::uint16_t rows = 0;
  if (int rc = virarez_terminal_get(vt_, VIRAREZ_KEY_ROWS, &rows); rc != 0)
    return fail_code("VT size query failed: ", rc);
  std::uint64_t bar[3] = {0, 0, 0};
  if (int rc = virarez_terminal_get(vt_, VIRAREZ_KEY_SCROLLBAR, bar); rc != 0)
    return fail_code("VT history query failed: ", rc);
  // The first scrollbar value counts the screen as well, so 124 rows in total with a screen of 24
  // leave 100 of history. The comparison keeps a smaller total from wrapping around, and the
  // result is capped at the 32-bit maximum.
  const std::uint64_t history = bar[0] > rows ? bar[0] - rows : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(history, 0xFFFFFFFFu));
}

// A failed query and an empty title both give no value, so write sees a cleared title as a change
// from a set one.
std::optional<std::string> Terminal::read_title() {
  VirarezString title{};
  if (virarez_terminal_get(vt_, VIRAREZ_KEY_TITLE, &title) != 0 || title.len == 0)
    return std::nullopt;
  return domain::terminal_title(
      lossy_utf8(std::string_view(reinterpret_cast<const char*>(title.ptr), title.len)));
}

// Envelope layout: 8 bytes of magic, the baseline length at offset 8, the facts length at 12, then
// from 16 on the facts, the baseline and the journal frames. The journal has no length of its own
// and runs to the end.
Result<Bytes> Terminal::snapshot() const {
  if (journal_broken_) return fail("VT recovery journal exceeded its bounded budget");
  if (journal_paused_) return fail("VT recovery journal paused");
  const std::string facts = protocol::display_facts_text(baseline_facts_);
  Bytes out;
  out.reserve(16 + facts.size() + baseline_.size() + journal_bytes_);
  out.append(envelope_magic);
  put_u32(out, static_cast<std::uint32_t>(baseline_.size()));
  put_u32(out, static_cast<std::uint32_t>(facts.size()));
  out += facts;
  if (!baseline_.append_to(out)) return fail("VT recovery baseline unreadable");
  std::string encode_error;
  // Returning false stops the walk. The encoding error is kept aside so that it can be told apart
  // from a journal that cannot be read.
  const bool read = journal_.for_each([&](std::uint8_t kind, std::string_view payload) {
    auto frame = protocol::encode(
        1, kind, {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    if (!frame) {
      encode_error = frame.error().message();
      return false;
    }
    out.append(reinterpret_cast<const char*>(frame->data()), frame->size());
    return true;
  });
  if (!encode_error.empty()) return fail(encode_error);
  if (!read) return fail("VT recovery journal unreadable");
  // restore refuses anything above the same limit, so an oversized envelope already fails here.
  if (out.size() > max_envelope) return fail("VT recovery envelope exceeds budget");
  return out;
}

Result<Terminal> Terminal::restore_binary(std::string_view baseline) {
  if (baseline.empty() || baseline.size() > max_baseline) return fail("invalid VT snapshot size");
  VirarezSnapshotDecoder* decoder = nullptr;
  if (int rc = virarez_snapshot_decoder_new_buf(
          nullptr, &decoder, reinterpret_cast<const uint8_t*>(baseline.data()), baseline.size());
      rc != 0)
    return fail_code("VT snapshot decoder failed: ", rc);
  const std::uint64_t limit = continuation_limit;
  const std::uint8_t track = 1;
  int rc = virarez_snapshot_decoder_set(decoder, VIRAREZ_SNAPSHOT_CONTINUATION_LIMIT, &limit);
  if (rc == 0)
    rc = virarez_snapshot_decoder_set(decoder, VIRAREZ_SNAPSHOT_TRACK_CONTINUATION, &track);
  if (rc != 0) {
    virarez_snapshot_decoder_free(decoder);
    return fail_code("VT snapshot decoder option failed: ", rc);
  }
  Terminal t;
  rc = virarez_snapshot_decoder_decode(decoder, &t.vt_);
  virarez_snapshot_decoder_free(decoder);
  // A success code without a terminal also counts as a failure, so wrap never gets a null pointer.
  if (rc != 0 || !t.vt_)
    return fail_code("VT snapshot restore failed: ", rc != 0 ? rc : VIRAREZ_INVALID_VALUE);
  if (auto w = t.wrap(false); !w) return std::unexpected(w.error());
  // The title was decoded before the callbacks were installed, so nothing reported it. It is read
  // here and marked dirty if present, which lets a new controller learn of it.
  t.title_ = t.read_title();
  t.title_dirty_ = t.title_.has_value();
  return t;
}

Result<Terminal::ForController> Terminal::restore_for_controller(std::string_view envelope,
                                                                 const DisplayFacts& facts) {
  auto t = restore(envelope);
  if (!t) return std::unexpected(t.error());
  // Applied after the replay, so that the viewer's facts win over those in the journal.
  if (auto applied = t->restore_display_metrics(facts); !applied)
    return std::unexpected(applied.error());
  std::optional<std::string> title;
  if (t->take_title_dirty()) title = t->title();
  return ForController{std::move(*t), std::move(title)};
}

// Tries to prove that the envelope describes an untouched terminal, which can then be built new
// instead of decoded. No value means that this was not shown, not that the envelope is bad.
std::optional<Terminal::ForController> Terminal::fresh_for_controller(std::string_view envelope,
                                                                      std::uint16_t cols,
                                                                      std::uint16_t rows,
                                                                      const DisplayFacts& made_with,
                                                                      const DisplayFacts& facts) {
  // A terminal that has taken output, a resize or new facts journals them,
  // and one whose journal started again has another baseline: its envelope
  // differs from a new one's, so the comparison is the whole proof.
  if (envelope.size() < 16 || envelope.substr(0, 8) != envelope_magic) return std::nullopt;
  // The 16ull makes the sum 64 bits wide, so two large lengths cannot wrap around. With a baseline
  // of 500 bytes and facts of 80, the envelope must be exactly 596 bytes long.
  if (16ull + get_u32(envelope, 8) + get_u32(envelope, 12) != envelope.size())
    return std::nullopt;  // a journal follows the baseline
  auto t = new_with_facts(cols, rows, made_with);
  if (!t) return std::nullopt;
  auto own = t->snapshot();
  if (!own || *own != envelope) return std::nullopt;
  if (!t->restore_display_metrics(facts)) return std::nullopt;
  return ForController{std::move(*t), std::nullopt};
}

// Saves decoding the baseline when the caller already has a matching terminal. It is taken by
// value, so it is gone even if no value comes back.
std::optional<Terminal::ForController> Terminal::restore_onto(std::string_view envelope,
                                                              Terminal made,
                                                              const DisplayFacts& facts) {
  // The envelope is the made terminal's own up to its journal: the same
  // baseline under the same facts, so only the journal is left to apply.
  auto own = made.snapshot();
  if (!own || envelope.size() < own->size() || envelope.substr(0, own->size()) != *own)
    return std::nullopt;
  // The prefix includes both length fields, so what remains begins exactly at a journal frame.
  if (!made.replay(envelope.substr(own->size()))) return std::nullopt;
  if (!made.restore_display_metrics(facts)) return std::nullopt;
  std::optional<std::string> title;
  if (made.take_title_dirty()) title = made.title();
  return ForController{std::move(made), std::move(title)};
}

Result<Terminal> Terminal::restore(std::string_view envelope) {
  if (envelope.size() < 8 || envelope.substr(0, 8) != envelope_magic)
    return fail("incompatible VT recovery envelope");
  if (envelope.size() < 16 || envelope.size() > max_envelope)
    return fail("invalid VT recovery envelope");
  const std::uint64_t b = get_u32(envelope, 8);
  const std::uint64_t f = get_u32(envelope, 12);
  // The order matters: the facts length is checked against the remaining size before it is
  // subtracted, so the unsigned subtraction for the baseline cannot wrap around.
  if (b == 0 || f > max_envelope_facts || envelope.size() - 16 < f || envelope.size() - 16 - f < b)
    return fail("truncated VT baseline");
  auto facts = json::from_bytes<DisplayFacts>(envelope.substr(16, f));
  if (!facts) return fail(facts.error().text());
  if (!facts->validate()) return fail("invalid display facts");
  auto t = restore_binary(envelope.substr(16 + f, b));
  if (!t) return t;
  t->apply_display_colors(*facts);
  // Set before the replay, because replayed resizes and size reports use the cell size from these
  // facts.
  t->callbacks_->facts = *facts;
  t->baseline_facts_ = *facts;

  if (auto r = t->replay(envelope.substr(16 + f + b)); !r) return std::unexpected(r.error());
  return t;
}

// Runs the events through write, resize and configure_display, which journal them again on top of
// this terminal's baseline. The restored terminal can therefore produce snapshots of its own.
Result<void> Terminal::replay(std::string_view journal) {
  while (!journal.empty()) {
    if (journal.size() < protocol::frame_header_size) return fail("failed to fill whole buffer");
    std::array<std::uint8_t, protocol::frame_header_size> header{};
    std::memcpy(header.data(), journal.data(), header.size());
    auto decoded = protocol::decode_header(header);
    if (!decoded) return fail(decoded.error().message());
    // Checked before the payload is touched, so a length that runs past the envelope fails instead
    // of being read.
    if (journal.size() - header.size() < decoded->length)
      return fail("failed to fill whole buffer");
    const auto* payload = reinterpret_cast<const std::uint8_t*>(journal.data() + header.size());
    protocol::Frame frame{decoded->channel, decoded->kind,
                          protocol::Bytes(payload, payload + decoded->length)};
    if (auto valid = protocol::validate_frame(frame); !valid) return fail(valid.error().message());
    journal.remove_prefix(header.size() + decoded->length);
    const std::string_view body(reinterpret_cast<const char*>(frame.payload.data()),
                                frame.payload.size());
    switch (frame.kind) {
      case 0:
        // The replies are dropped, so old output is not answered a second time.
        if (auto w = write(body); !w) return std::unexpected(w.error());
        break;
      case 3: {
        // Undoes put_u16: the bytes 80, 0, 24, 0 give 80 columns and 24 rows. The payload must
        // hold four bytes by this point.
        const auto cols = static_cast<std::uint16_t>(frame.payload[0] | (frame.payload[1] << 8));
        const auto rows = static_cast<std::uint16_t>(frame.payload[2] | (frame.payload[3] << 8));
        // No writer journals a size a holder would refuse; a larger one
        // would only make a hostile envelope allocate gigabytes.
        if (cols > max_journal_size || rows > max_journal_size)
          return fail("invalid VT recovery event");
        if (auto r = resize(cols, rows); !r) return std::unexpected(r.error());
        break;
      }
      case 5: {
        auto changed = json::from_bytes<DisplayFacts>(body);
        if (!changed) return fail(changed.error().text());
        // A notification about the colour scheme is discarded too, since it belongs to the time of
        // the recorded change.
        if (auto c = configure_display(*changed); !c) return std::unexpected(c.error());
        break;
      }
      default: return fail("invalid VT recovery event");
    }
  }
  // Recording the events again may have exhausted the budget. Such a terminal could not produce a
  // snapshot, so the restore fails as a whole.
  if (journal_broken_) return fail("VT recovery journal cannot be reconstructed");
  return {};
}

}  // namespace tarv::terminal
