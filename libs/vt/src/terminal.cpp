// The byte loop, printing, C0 controls, ESC sequences, resets and resize.
// CSI functions, modes, SGR, OSC and replies have their own files.

#include "tarv/vt/terminal.hpp"

#include "kitty_graphics.hpp"
#include "tarv/vt/char_width.hpp"
#include "tarv/vt/formatter.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarv::vt {
namespace {

// DEC special graphics for 0x5F..0x7E (line drawing and a few symbols).
constexpr char32_t kDecSpecial[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

// End of the run of printable ASCII (0x20..0x7E) starting at p; checks
// eight bytes at a time, since long runs are the common case, and finds
// the first other byte in a block without a byte loop (whose exit would
// mispredict on every run).
const std::uint8_t* printable_run_end(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    // Borrows and carries only run upwards, so the lowest flagged byte is
    // always a real one.
    const std::uint64_t below_space = (x - 0x20 * kOnes) & ~x & kHigh;
    const std::uint64_t del_or_high = ((x + kOnes) | x) & kHigh;
    if (const std::uint64_t other = below_space | del_or_high; other != 0)
      return p + std::countr_zero(other) / 8;
    p += 8;
  }
  while (p < end && *p >= 0x20 && *p < 0x7F) ++p;
  return p;
}

// End of the run of bytes from 0x20 up (any byte but a C0 control)
// starting at p, eight bytes at a time as above.
const std::uint8_t* control_run_end(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if (const std::uint64_t c0 = (x - 0x20 * kOnes) & ~x & kHigh; c0 != 0)
      return p + std::countr_zero(c0) / 8;
    p += 8;
  }
  while (p < end && *p >= 0x20) ++p;
  return p;
}

// Whether the 15 bytes at p are five three-byte UTF-8 forms (a lead byte
// 0xE0..0xEF and two continuation bytes each), as CJK text mostly is; if
// so, fills `out` with the values they spell (overlong forms and surrogates
// included: the caller's table refuses them). Needs 16 bytes before `end`.
bool three_byte_five(const std::uint8_t* p, const std::uint8_t* end, char32_t (&out)[5]) {
  if (end - p < 16) return false;
  constexpr unsigned kLeads = 0x1249;  // bytes 0, 3, 6, 9 and 12
  constexpr unsigned kConts = 0x7FFF & ~kLeads;
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto leads = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xF0))), _mm_set1_epi8(char(0xE0)))));
  const auto conts = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)))));
  if ((leads & 0x7FFF) != kLeads || (conts & 0x7FFF) != kConts) return false;
#else
  for (unsigned k = 0; k < 15; ++k) {
    const bool lead = (p[k] & 0xF0) == 0xE0, cont = (p[k] & 0xC0) == 0x80;
    if (((kLeads >> k) & 1) ? !lead : !cont) return false;
  }
#endif
  for (unsigned k = 0; k < 5; ++k) {
    const std::uint8_t* c = p + 3 * k;
    out[k] = char32_t(c[0] & 0x0F) << 12 | char32_t(c[1] & 0x3F) << 6 | char32_t(c[2] & 0x3F);
  }
  return true;
}

// Length of the SGR reset ESC [ m or ESC [ 0 m at p (which is ESC), or 0.
std::size_t sgr_reset_length(const std::uint8_t* p, const std::uint8_t* end) {
  if (end - p < 3 || p[1] != '[') return 0;
  if (p[2] == 'm') return 3;
  if (end - p >= 4 && p[2] == '0' && p[3] == 'm') return 4;
  return 0;
}

ScrollbackLimits no_scrollback() {
  ScrollbackLimits limits;
  limits.max_lines = 0;
  return limits;
}

}  // namespace

Terminal::Terminal(const TerminalOptions& options)
    : cols_(std::max<std::uint16_t>(options.cols, 1)),
      rows_(std::max<std::uint16_t>(options.rows, 1)),
      scrollback_limits_(options.scrollback),
      primary_(cols_, rows_, scrollback_limits_) {
  reset_region();
  reset_tabs();
  parser_.set_osc_limit(clipboard_budget_ / 3 * 4 + 4096);
  for (auto& g : graphics_) g.reset(new KittyGraphics());
}

void KittyGraphicsDeleter::operator()(KittyGraphics* graphics) const { delete graphics; }

// --- input ------------------------------------------------------------------

void Terminal::write(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    if (parser_.idle() && *p >= 0x20 && *p < 0x7F) {
      // Plain ASCII is most of what programs write: hand whole runs to the
      // screen instead of going through the state machine byte by byte.
      const std::uint8_t* q = printable_run_end(p + 1, end);
      print_ascii_run(p, q);
      p = q;
      continue;
    }
    if (parser_.state() == ParserState::SosPmApcString && parser_.string_kind() == 0x5F) {
      // Image data comes in long APC strings: every byte up to a C0 control
      // is payload (ESC, CAN and SUB end the string; the parser takes the
      // others), so take the run at once instead of byte by byte.
      const std::uint8_t* q = control_run_end(p, end);
      if (q != p) {
        apc_put(p, q);
        p = q;
        continue;
      }
    }
    if (*p == 0x1B) {
      // The reset that ends nearly every coloured span needs neither the
      // parameter scan nor the SGR dispatch (nothing reads the parameters
      // of a sequence after its dispatch).
      if (const std::size_t n = sgr_reset_length(p, end); n != 0 && parser_.idle()) {
        previous_printed_ = false;
        screen().cursor().pen = Style{};
        p += n;
        continue;
      }
      if (parser_.idle() && screen().cursor().pen.is_default()) {
        if (const SgrMemo::Key key = SgrMemo::key_at(p, end); key.length != 0) {
          sgr_on_default_pen(key, p);
          p += key.length;
          continue;
        }
      }
      if (const auto n = parser_.complete_csi({p, static_cast<std::size_t>(end - p)})) {
        previous_printed_ = false;
        csi_dispatch_fast(p[n - 1]);
        p += n;
        continue;
      }
    }
    if (*p >= 0xC2 && parser_.idle()) {
      // A whole multi-byte character in the buffer skips the state machine;
      // anything unusual (cut off, invalid) takes the normal path below.
      if (const Utf8Char c = decode_complete(p, end); c.valid) {
        p = print_wide_run(c.codepoint, p + c.length, end);
        continue;
      }
    }
    const Action action = parser_.advance(*p);
    if (action.kind != ActionKind::None) run_action(action);
    if (!action.reprocess) ++p;
  }
}

void Terminal::sgr_on_default_pen(const SgrMemo::Key& key, const std::uint8_t* p) {
  previous_printed_ = false;
  Screen& s = screen();
  if (const SgrMemo::Entry* known = sgr_memo_.find(key, s.pen_hint())) {
    s.cursor().pen = known->pen;
    s.offer_pen_hint(known->hint);
    return;
  }
  // The first time: the ordinary way (the sequence is complete and plain,
  // so the parser takes all of it), then kept for the next.
  parser_.complete_csi({p, key.length});
  select_graphic_rendition(parser_.params());
  sgr_memo_.remember(key, s.cursor().pen);
}

void Terminal::run_action(const Action& a) {
  if (a.kind == ActionKind::Print) {
    print(static_cast<char32_t>(a.value));
    return;
  }
  previous_printed_ = false;
  switch (a.kind) {
    case ActionKind::Execute: execute(static_cast<std::uint8_t>(a.value)); break;
    case ActionKind::EscDispatch: esc_dispatch(static_cast<std::uint8_t>(a.value)); break;
    case ActionKind::CsiDispatch: csi_dispatch(static_cast<std::uint8_t>(a.value)); break;
    case ActionKind::OscDispatch: osc_dispatch(static_cast<std::uint8_t>(a.value)); break;
    case ActionKind::DcsHook: dcs_hook(static_cast<std::uint8_t>(a.value)); break;
    case ActionKind::DcsPut: dcs_put(static_cast<std::uint8_t>(a.value)); break;
    case ActionKind::DcsUnhook: dcs_unhook(a.value != 0); break;
    case ActionKind::ApcStart:
      apc_.clear();
      apc_overflow_ = false;
      break;
    case ActionKind::ApcPut: {
      const auto byte = static_cast<std::uint8_t>(a.value);
      apc_put(&byte, &byte + 1);
      break;
    }
    case ActionKind::ApcEnd: apc_end(a.value != 0); break;
    case ActionKind::Print:
    case ActionKind::None: break;
  }
}

// --- printing ---------------------------------------------------------------

char32_t Terminal::map_charset(char32_t cp) {
  auto& cs = screen().charsets();
  // No charset maps anything above ASCII, and most printed non-ASCII text
  // (CJK, emoji) would otherwise pay for the table lookups on every character.
  if (cp >= 0x80 && !cs.single_shift) return cp;
  const CharsetSlot slot = cs.single_shift.value_or(cs.gl);
  cs.single_shift.reset();
  switch (cs.g[static_cast<std::size_t>(slot)]) {
    case Charset::DecSpecial:
      if (cp >= 0x5F && cp <= 0x7E) return kDecSpecial[cp - 0x5F];
      return cp;
    case Charset::British: return cp == '#' ? char32_t{0x00A3} : cp;
    case Charset::Ascii:
    case Charset::Latin1: return cp;
  }
  return cp;
}

inline void Terminal::after_print(char32_t last, bool restart_cluster) {
  previous_char_ = last;
  last_cp_ = last;
  previous_printed_ = true;
  if (restart_cluster) {
    grapheme_state_ = 0;
    // Prime the break state with this code point as the start of a cluster;
    // the table knows the answer for ASCII and the plain wide characters,
    // which is nearly everything printed.
    if (modes_.get(Mode::GraphemeCluster)) {
      const AsciiClusterStart& ascii = ascii_cluster_start();
      const bool plain = last < 0x80 ? last - 0x20u < 0x7Fu - 0x20u && ascii.uniform
                                     : PlainWideTable::get().surely_plain_wide(last);
      grapheme_state_ = plain ? ascii.state : grapheme_start_state(last);
    }
  }
}

void Terminal::print(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return;  // stray C1 code points
  cp = map_charset(cp);
  const bool clustering = modes_.get(Mode::GraphemeCluster);
  const int width = std::clamp(char_width(cp), 0, 2);

  if (previous_printed_ && last_cp_ != 0) {
    bool joins = false;
    if (clustering) {
      joins =
          !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(last_cp_),
                                            static_cast<utf8proc_int32_t>(cp), &grapheme_state_);
    } else {
      joins = width == 0;
    }
    if (joins) {
      // VS16 asks for emoji presentation, and a pair of regional indicators
      // is a flag: both are two cells wide.
      const bool widen = clustering && (cp == 0xFE0F || (cp >= 0x1F1E6 && cp <= 0x1F1FF));
      if (screen().append_to_previous(cp, widen, region_, print_modes())) {
        // REP repeats the base character, so previous_char_ stays.
        last_cp_ = cp;
        return;
      }
    }
  } else {
    reset_grapheme();
  }
  if (width == 0) return;  // a combining mark with nothing to combine with

  // Without autowrap a wide character has no room in the last column and
  // is dropped; what follows must not join a cluster it never started.
  const auto& cursor = screen().cursor();
  const std::uint16_t right = cursor.x <= region_.right ? region_.right : cols_ - 1;
  const bool dropped = width == 2 && !modes_.get(Mode::Autowrap) && cursor.x >= right;
  screen().print(cp, width, region_, print_modes());
  if (dropped) {
    previous_printed_ = false;
    return;
  }
  after_print(cp, clustering);
}

void Terminal::print_ascii_run(const std::uint8_t* begin, const std::uint8_t* end) {
  const auto& cs = screen().charsets();
  const bool plain = !cs.single_shift && cs.g[static_cast<std::size_t>(cs.gl)] == Charset::Ascii;
  if (!plain) {
    for (const auto* p = begin; p < end; ++p) print(*p);
    return;
  }
  screen().print_ascii(
      {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)}, region_,
      print_modes());
  after_print(end[-1], true);
}

const std::uint8_t* Terminal::print_wide_run(char32_t first, const std::uint8_t* p,
                                             const std::uint8_t* end) {
  // Only where a wide character can neither join a cluster, be remapped nor
  // be dropped does the run match printing each character on its own.
  const WideTable& wide = WideTable::get();
  const bool clustering = modes_.get(Mode::GraphemeCluster);
  // Only looked up with clustering on, which builds it.
  const PlainWideTable* plain_wide = clustering ? &PlainWideTable::get() : nullptr;
  const bool simple = modes_.get(Mode::Autowrap) && !screen().charsets().single_shift &&
                      first >= 0xA0 &&
                      (clustering ? plain_wide->surely_plain_wide(first)
                                  : wide.surely_wide(first) || char_width(first) == 2);
  if (!simple) {
    print(first);
    return p;
  }
  // A printable ASCII byte between two multi-byte characters (the space
  // between words) stays in the run when the charset prints it as itself,
  // just as the ASCII path would print it.
  const auto& cs = screen().charsets();
  const bool ascii_plain = cs.g[static_cast<std::size_t>(cs.gl)] == Charset::Ascii &&
                           (!clustering || ascii_cluster_start().uniform);
  constexpr std::size_t kChunk = 128;
  char32_t run[kChunk];
  std::size_t n = 0;
  if (clustering) {
    // The first character may join the cluster before it (after a prepend
    // mark, say): that is print()'s to decide. From then on every character
    // of the run has break class Other after one of class Other, which
    // always breaks, and leaves the state where it was.
    print(first);
    if (grapheme_state_ != ascii_cluster_start().state || !previous_printed_) return p;
  } else {
    if (!previous_printed_ || last_cp_ == 0) reset_grapheme();
    run[n++] = first;
  }
  bool had_ascii = false;
  // The table of the characters a run may hold: with clustering on, only
  // those that never join their neighbours.
  const auto accepts_wide = [&](char32_t cp) {
    return clustering ? plain_wide->surely_plain_wide(cp) : wide.surely_wide(cp);
  };
  while (p < end) {
    if (char32_t five[5]; three_byte_five(p, end, five)) {
      // Five characters in one step: where the loop below waits on each
      // character's length before it can read the next, these are all at
      // known places. Taken only when the table accepts all five, which
      // the loop below would do one by one.
      bool all = true;
      for (char32_t cp : five) all &= cp >= 0x800 && accepts_wide(cp);
      if (all) {
        if (n + 5 > kChunk) {
          screen().print_wide_run(run, n, region_, print_modes());
          n = 0;
        }
        std::memcpy(run + n, five, sizeof five);
        n += 5;
        p += 15;
        continue;
      }
    }
    // Decided without branching on what the character is: in mixed text
    // that would be mispredicted once every few characters.
    const auto [cp, length, well_formed, valid] = decode_complete(p, end);
    const unsigned after = end - p >= 2 ? p[1] : 0;
    const unsigned ascii_ok = ascii_plain & (p[0] - 0x20u < 0x7Fu - 0x20u) & (after >= 0xC2);
    // The table holds no surrogates and nothing above U+10FFFF, so a well
    // formed sequence it calls wide is a valid character.
    const unsigned wide_ok = well_formed & unsigned(accepts_wide(cp));
    // A sum rather than `ascii_ok | wide_ok`, which g++ 12 at -O2 turned
    // into two branches, the second mispredicted at every space; bench/vt's
    // cjk_and_emoji_lines stream shows whether that still holds.
    const unsigned accept = ascii_ok + 2 * wide_ok;
    if (accept == 0) [[unlikely]] {
      // C1 controls (U+0080..U+009F) are not printed; anything narrow,
      // invalid or cut off is left to the byte loop.
      if (clustering || !valid || cp < 0xA0 || char_width(cp) != 2) break;
    }
    had_ascii |= ascii_ok != 0;
    p += length;
    if (n == kChunk) {
      screen().print_wide_run(run, n, region_, print_modes());
      n = 0;
    }
    run[n++] = cp;
  }
  if (n == 0) return p;
  screen().print_wide_run(run, n, region_, print_modes());
  // Without clustering only ASCII in the run (printed on its own, it would
  // have restarted the break state) makes a difference; with it, every
  // character of the run started a cluster of its own.
  after_print(run[n - 1], had_ascii || clustering);
  return p;
}

void Terminal::repeat_previous(std::uint16_t n) {
  if (!previous_char_) return;
  const char32_t cp = *previous_char_;
  const int width = std::clamp(char_width(cp), 1, 2);
  // More repetitions than cells cannot change what is shown beyond one
  // screenful of scrolling; the cap keeps a hostile count cheap.
  const std::uint32_t cap = std::uint32_t{cols_} * rows_ * 2;
  const std::uint32_t count = std::min<std::uint32_t>(n, cap);
  for (std::uint32_t i = 0; i < count; ++i) screen().print(cp, width, region_, print_modes());
}

// --- C0 controls ------------------------------------------------------------

void Terminal::execute(std::uint8_t c0) {
  switch (c0) {
    case 0x07:
      if (callbacks_.bell) callbacks_.bell();
      break;
    case 0x08: backspace(); break;
    case 0x09: tab_forward(1); break;
    case 0x0A:
    case 0x0B:
    case 0x0C: line_feed(); break;
    case 0x0D: screen().carriage_return(region_); break;
    case 0x0E:  // SO: G1 into GL
      screen().charsets().gl = CharsetSlot::G1;
      break;
    case 0x0F:  // SI: G0 into GL
      screen().charsets().gl = CharsetSlot::G0;
      break;
    default: break;
  }
}

void Terminal::line_feed() {
  screen().index(region_);
  if (modes_.get(Mode::Linefeed)) screen().carriage_return(region_);
}

void Terminal::backspace() {
  auto& c = screen().cursor();
  const std::uint16_t left = c.x >= region_.left ? region_.left : 0;
  if (c.x > left) {
    screen().move_to(c.x - 1, c.y);
    return;
  }
  // Reverse wrap: from the left edge back to the end of the row above.
  if (modes_.get(Mode::ReverseWrap) && modes_.get(Mode::Autowrap)) {
    const std::uint16_t top = c.y >= region_.top ? region_.top : 0;
    if (c.y > top) {
      screen().move_to(c.x >= region_.left ? region_.right : cols_ - 1, c.y - 1);
    } else if (modes_.get(Mode::ReverseWrapExtended)) {
      const std::uint16_t bottom = c.y <= region_.bottom ? region_.bottom : rows_ - 1;
      screen().move_to(region_.right, bottom);
    } else {
      screen().move_to(c.x, c.y);
    }
    return;
  }
  screen().move_to(c.x, c.y);  // clears a pending wrap
}

// --- ESC sequences ----------------------------------------------------------

void Terminal::designate(std::uint8_t inter, std::uint8_t final) {
  std::size_t slot = 0;
  bool set96 = false;
  switch (inter) {
    case '(': slot = 0; break;
    case ')': slot = 1; break;
    case '*': slot = 2; break;
    case '+': slot = 3; break;
    case '-':
      slot = 1;
      set96 = true;
      break;
    case '.':
      slot = 2;
      set96 = true;
      break;
    case '/':
      slot = 3;
      set96 = true;
      break;
    default: return;
  }
  std::optional<Charset> set;
  if (set96) {
    if (final == 'A') set = Charset::Latin1;
  } else {
    switch (final) {
      case '0': set = Charset::DecSpecial; break;
      case 'B': set = Charset::Ascii; break;
      case 'A': set = Charset::British; break;
      default: break;
    }
  }
  if (set) screen().charsets().g[slot] = *set;
}

void Terminal::esc_dispatch(std::uint8_t final) {
  const auto inter = parser_.intermediates();
  if (inter.size() == 1) {
    if (inter[0] == '#' && final == '8') {
      decaln();
    } else {
      designate(static_cast<std::uint8_t>(inter[0]), final);
    }
    return;
  }
  if (!inter.empty()) return;
  auto& cs = screen().charsets();
  switch (final) {
    case '6': back_index(); break;
    case '9': forward_index(); break;
    case '7': save_cursor(); break;
    case '8': restore_cursor(); break;
    case 'D': screen().index(region_); break;
    case 'E':
      screen().index(region_);
      screen().carriage_return(region_);
      break;
    case 'H': tabs_[screen().cursor().x] = true; break;
    case 'M': screen().reverse_index(region_); break;
    case 'N': cs.single_shift = CharsetSlot::G2; break;
    case 'O': cs.single_shift = CharsetSlot::G3; break;
    case 'Z': device_attributes_reply(0); break;
    case 'c': full_reset(); break;
    case '=': modes_.set(Mode::KeypadApplication, true); break;
    case '>': modes_.set(Mode::KeypadApplication, false); break;
    case 'n': cs.gl = CharsetSlot::G2; break;
    case 'o': cs.gl = CharsetSlot::G3; break;
    case '|': cs.gr = CharsetSlot::G3; break;
    case '}': cs.gr = CharsetSlot::G2; break;
    case '~': cs.gr = CharsetSlot::G1; break;
    case 'V':  // SPA: start of an ISO protected area
      screen().cursor().protect = true;
      screen().set_protection_mode(ProtectionMode::Iso);
      break;
    case 'W':  // EPA
      screen().cursor().protect = false;
      screen().set_protection_mode(ProtectionMode::Iso);
      break;
    default: break;
  }
}

void Terminal::decaln() {
  reset_region();
  screen().fill('E');
  screen().move_to(0, 0);
}

// --- DCS (only DECRQSS is answered) -------------------------------------------

void Terminal::dcs_hook(std::uint8_t final) {
  dcs_active_ = parser_.intermediates() == "$" && final == 'q';
  dcs_data_.clear();
}

void Terminal::dcs_put(std::uint8_t byte) {
  if (dcs_active_ && dcs_data_.size() < 16) dcs_data_.push_back(static_cast<char>(byte));
}

void Terminal::dcs_unhook(bool aborted) {
  if (!dcs_active_) return;
  dcs_active_ = false;
  if (aborted) return;
  const auto& c = screen().cursor();
  std::string answer;
  if (dcs_data_ == "m") {
    std::string sgr = sgr_for(c.pen);  // "\x1b[0;...m"
    answer = sgr.substr(2, sgr.size() - 3) + "m";
  } else if (dcs_data_ == "r") {
    answer = std::to_string(region_.top + 1) + ";" + std::to_string(region_.bottom + 1) + "r";
  } else if (dcs_data_ == "s") {
    answer = std::to_string(region_.left + 1) + ";" + std::to_string(region_.right + 1) + "s";
  } else if (dcs_data_ == " q") {
    int n = 1;
    switch (c.shape) {
      case CursorShape::Block:
      case CursorShape::HollowBlock: n = 1; break;
      case CursorShape::Underline: n = 3; break;
      case CursorShape::Bar: n = 5; break;
    }
    if (!modes_.get(Mode::CursorBlink)) ++n;
    answer = std::to_string(n) + " q";
  } else if (dcs_data_ == "\"q") {
    answer = c.protect && screen().protection_mode() == ProtectionMode::Dec ? "1\"q" : "0\"q";
  }
  if (answer.empty()) {
    reply("\x1bP0$r\x1b\\");
  } else {
    reply("\x1bP1$r" + answer + "\x1b\\");
  }
}

// --- screens, size and resets -----------------------------------------------

Screen& Terminal::ensure_alternate() {
  if (!alternate_) alternate_ = std::make_unique<Screen>(cols_, rows_, no_scrollback());
  return *alternate_;
}

void Terminal::set_active_screen(ScreenKey key) {
  if (key == ScreenKey::Alternate) ensure_alternate();
  active_ = key;
  screen().mark_all_dirty();
}

void Terminal::reset_tabs() {
  tabs_.assign(cols_, false);
  for (std::size_t x = 8; x < cols_; x += 8) tabs_[x] = true;
}

void Terminal::set_tab_stops(std::vector<bool> stops) {
  stops.resize(cols_, false);
  tabs_ = std::move(stops);
}

void Terminal::set_scrolling_region(const Region& r) {
  if (r.top <= r.bottom && r.bottom < rows_ && r.left <= r.right && r.right < cols_) {
    region_ = r;
  } else {
    reset_region();
  }
}

void Terminal::set_default_cursor(CursorShape shape, CursorBlinkDefault blink) {
  default_cursor_shape_ = shape;
  default_cursor_blink_ = blink;
}

void Terminal::set_scrollback_limits(const ScrollbackLimits& limits) {
  scrollback_limits_ = limits;
  primary_.set_scrollback_limits(limits);
}

void Terminal::set_clipboard_budget(std::uint64_t bytes) {
  clipboard_budget_ = bytes;
  // Room for the base64 form of a full-budget payload plus its selector.
  const std::uint64_t limit = bytes / 3 * 4 + 4096;
  parser_.set_osc_limit(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 64u << 20)));
}

void Terminal::resize(std::uint16_t cols, std::uint16_t rows, std::uint32_t cell_width,
                      std::uint32_t cell_height) {
  cols = std::max<std::uint16_t>(cols, 1);
  rows = std::max<std::uint16_t>(rows, 1);
  const bool size_changed = cols != cols_ || rows != rows_;
  const bool pixels_changed = (cell_width != 0 && cell_width != cell_width_) ||
                              (cell_height != 0 && cell_height != cell_height_);
  if (cell_width != 0) cell_width_ = cell_width;
  if (cell_height != 0) cell_height_ = cell_height;
  if (size_changed) {
    // Images stay with the text they were placed on.
    auto resize_screen = [&](Screen& screen, ScreenKey key, bool reflow) {
      KittyGraphics& images = graphics(key);
      std::vector<std::uint64_t> anchors = images.anchor_rows(PinResolver(screen.pages()));
      screen.resize(cols, rows, reflow, anchors);
      images.reanchor(PinResolver(screen.pages()), anchors, cols);
    };
    resize_screen(primary_, ScreenKey::Primary, true);
    if (alternate_) resize_screen(*alternate_, ScreenKey::Alternate, false);
    const auto old_cols = cols_;
    cols_ = cols;
    rows_ = rows;
    tabs_.resize(cols_, false);
    for (std::size_t x = (old_cols + 7u) / 8u * 8u; x < cols_; x += 8) tabs_[x] = true;
    reset_region();
    previous_printed_ = false;
  }
  if ((size_changed || pixels_changed) && modes_.get(Mode::InBandResize)) size_report_in_band();
}

void Terminal::soft_reset() {
  static constexpr Mode kReset[] = {Mode::Insert,         Mode::Origin,     Mode::Autowrap,
                                    Mode::CursorVisible,  Mode::CursorKeys, Mode::KeypadApplication,
                                    Mode::KeyboardAction, Mode::ReverseWrap};
  for (Mode m : kReset) modes_.set(m, default_modes_.get(m));
  reset_region();
  auto& s = screen();
  s.set_pen(Style{});
  s.cursor().protect = false;
  s.set_protection_mode(ProtectionMode::Off);
  s.charsets() = CharsetState{};
  s.saved_cursor().reset();
  s.move_to(s.cursor().x, s.cursor().y);  // drops a pending wrap
  modify_other_keys_2_ = false;
  previous_printed_ = false;
}

// --- kitty graphics ---------------------------------------------------------

void Terminal::apc_put(const std::uint8_t* begin, const std::uint8_t* end) {
  if (apc_overflow_ || begin == end) return;
  // Only graphics commands are kept, and only up to what a budget-sized
  // image needs in base64; anything longer is dropped whole.
  if (apc_.empty() && *begin != 'G') {
    apc_overflow_ = true;
    return;
  }
  const std::uint64_t budget = graphics_[0]->budget();
  const std::uint64_t limit = std::min<std::uint64_t>(budget / 3 * 4 + 65536, 64u << 20);
  const auto n = static_cast<std::size_t>(end - begin);
  if (apc_.size() + n > limit) {
    apc_overflow_ = true;
    apc_.clear();
    apc_.shrink_to_fit();
    return;
  }
  apc_.append(reinterpret_cast<const char*>(begin), n);
}

void Terminal::apc_end(bool aborted) {
  std::string payload = std::move(apc_);
  apc_.clear();
  if (aborted || apc_overflow_ || payload.empty()) return;
  graphics_command(std::string_view(payload).substr(1));
}

void Terminal::graphics_command(std::string_view payload) {
  const auto cmd = parse_kitty_command(payload);
  if (!cmd) return;
  Screen& s = screen();
  KittyGraphics& store = graphics(active_);
  const PinResolver pins(s.pages());
  store.prune(pins);
  KittyContext ctx;
  ctx.pins = &pins;
  ctx.active_top = s.total_rows() - rows_;
  ctx.cursor = {ctx.active_top + s.cursor().y, s.cursor().x};
  ctx.cell_width = cell_width_;
  ctx.cell_height = cell_height_;
  ctx.decode_png = &callbacks_.decode_png;
  // After an image the cursor sits on its last row, just right of it.
  ctx.advance_cursor = [this](std::uint32_t cols, std::uint32_t rows) {
    for (std::uint32_t i = 1; i < rows && i <= rows_; ++i) line_feed();
    const auto x = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{screen().cursor().x} + cols, cols_ - 1u));
    move_cursor(CursorOffset::unchanged(), CursorOffset::absolute(static_cast<int>(x)), false);
  };
  const std::string answer = store.execute(*cmd, ctx);
  if (!answer.empty()) reply(answer);
}

void Terminal::set_image_budget(std::uint64_t bytes) {
  for (auto& g : graphics_) g->set_budget(bytes);
}

void Terminal::full_reset() {
  if (modes_.get(Mode::SynchronizedOutput) && callbacks_.render_hold) callbacks_.render_hold(false);
  active_ = ScreenKey::Primary;
  alternate_.reset();
  for (auto& g : graphics_) g->clear();
  primary_.clear_history();
  primary_.clear();
  auto& c = primary_.cursor();
  c = Cursor{};
  c.shape = default_cursor_shape_;
  primary_.set_pen(Style{});
  primary_.set_hyperlink(std::nullopt);
  primary_.charsets() = CharsetState{};
  primary_.set_protection_mode(ProtectionMode::Off);
  primary_.keyboard_stack().fill(0);
  primary_.set_keyboard_index(0);
  primary_.saved_cursor().reset();
  primary_.mark_all_dirty();

  modes_ = default_modes_;
  saved_modes_ = ModeSet{};
  reset_region();
  reset_tabs();
  mouse_tracking_ = MouseTracking::Off;
  mouse_format_ = MouseFormat::X10;
  mouse_shift_capture_.reset();
  mouse_shape_ = MouseShape::Text;
  modify_other_keys_2_ = false;
  cursor_style_reset_ = false;
  palette_.reset_all();
  foreground_.override_value.reset();
  background_.override_value.reset();
  cursor_color_.override_value.reset();
  const bool had_title = !title_.empty();
  title_.clear();
  title_stack_.clear();
  pwd_.clear();
  previous_char_.reset();
  previous_printed_ = false;
  status_display_ = 0;
  prompt_redraw_ = PromptRedraw::True;
  prompt_click_[0] = prompt_click_[1] = PromptClick{};
  reset_grapheme();
  dcs_active_ = false;
  if (had_title && callbacks_.title_changed) callbacks_.title_changed();
}

void Terminal::set_focused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (modes_.get(Mode::FocusEvents)) reply(focused ? "\x1b[I" : "\x1b[O");
}

void Terminal::color_scheme_changed() {
  if (modes_.get(Mode::ColorSchemeReport)) color_scheme_report();
}

void Terminal::give_back_spare_pages() {
  primary_.pages().give_back_spares();
  if (alternate_) alternate_->pages().give_back_spares();
}

void Terminal::pack_history() {
  primary_.pages().pack_history();
  if (alternate_) alternate_->pages().pack_history();
}

}  // namespace tarv::vt
