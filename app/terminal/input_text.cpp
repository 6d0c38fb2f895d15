/*
 * Converts text to terminal input in one of two ways, chosen by the caller's bracketed flag.
 * Bracketed text takes the same path for pastes and typed text; without brackets the two differ in
 * how they treat line ends and control characters.
 */
#include "terminal/input_text.hpp"

namespace tarv::app::terminal {

namespace {
std::string without_end_marks(std::string_view text) {
  std::string out(text);
  for (std::size_t at = out.find(paste_end); at != std::string::npos; at = out.find(paste_end, at))
    out.erase(at, paste_end.size());
  return out;
}

std::string bracketed_text(std::string_view text) {
  std::string out(paste_start);
  out += without_end_marks(text);
  out += paste_end;
  return out;
}
}  // namespace

std::string paste_bytes(std::string_view text, bool bracketed) {
  if (bracketed) return bracketed_text(text);
  std::string out;
  out.reserve(text.size());
  // "a\r\nb\nc" becomes "a\rb\rc": a CR LF pair yields one CR, and a lone CR passes through the
  // last branch.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back('\r');
      ++i;
    } else if (text[i] == '\n') {
      out.push_back('\r');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string typed_bytes(std::string_view text, bool bracketed) {
  if (bracketed) return bracketed_text(text);
  std::string out;
  out.reserve(text.size());
  // "ls\r\npwd\n" becomes "ls pwd ". The control test below casts to unsigned because UTF-8 bytes
  // from 0x80 up would be negative in a signed char and be dropped.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(' ');
    } else if (static_cast<unsigned char>(text[i]) < 0x20 && text[i] != '\t') {
      // Other control characters can submit too (bash's Ctrl-O runs the
      // line), so none of them is typed.
      continue;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace tarv::app::terminal
