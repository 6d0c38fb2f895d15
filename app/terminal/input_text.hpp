#pragma once
// Text that goes into a terminal as input, made safe for the program.

#include <string>
#include <string_view>

namespace tarv::app::terminal {

inline constexpr std::string_view paste_start = "\x1b[200~";
inline constexpr std::string_view paste_end = "\x1b[201~";

// A user's paste: wrapped once in bracketed-paste marks (any end mark in
// the text removed) when the program asked for them; otherwise CR LF and
// LF become CR, as a keyboard would type them.
std::string paste_bytes(std::string_view text, bool bracketed);

// Text the desktop types on the user's behalf. It must never submit by
// itself: bracketed when the program asked, otherwise every CR and LF
// becomes a space and other control characters (TAB aside) are
// dropped, so the user still presses Enter.
std::string typed_bytes(std::string_view text, bool bracketed);

}  // namespace tarv::app::terminal
