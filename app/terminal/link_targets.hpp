#pragma once
// What a terminal cell links to: the ordered candidate links under a
// viewport cell, from the OSC 8 hyperlink that covers it (followed across
// up to four rows above and below) and from the plain text around it. The
// list holds candidates only; the resolver tries them in order and keeps
// the first that resolves.
//
// Runs on the UI thread on a frame taken for the call; nothing is kept.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/link_text.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal::links {

struct LinkScreen {
  const std::vector<vt::Row>* rows = nullptr;  // viewport rows, top to bottom
  std::uint16_t cols = 0;                      // the terminal's column count
  // The OSC 8 URI bytes of a viewport cell, undecoded; none without a link.
  std::function<std::optional<std::string>(std::uint16_t col, std::uint16_t row)> hyperlink;
};

// The OSC 8 URI of one viewport cell, read from the engine (at most 65536 bytes).
std::optional<std::string> hyperlink_bytes(VirarezTerminal* terminal, std::uint16_t col,
                                           std::uint16_t row);

// A screen over a frame of `vt`, its hyperlinks read from the engine. The
// frame must outlive the screen.
LinkScreen link_screen(vt::Vt& vt, const vt::Frame& frame);

// Candidates under (col, row). `with_text` adds plain-text detection when
// the cell has no hyperlink or one of no recognised scheme.
std::vector<Hit> targets_at(const LinkScreen& screen, std::uint16_t col, std::uint16_t row,
                            bool with_text);

}  // namespace tarv::app::terminal::links
