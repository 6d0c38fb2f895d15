#include "engine_terminal.hpp"

#include <string_view>

#include "tarv/vt/terminal.hpp"

namespace tarv::vt::bench {

EngineTerminal::EngineTerminal(int rows, int cols, int scrollback) {
  TerminalOptions options;
  options.cols = static_cast<std::uint16_t>(cols);
  options.rows = static_cast<std::uint16_t>(rows);
  options.scrollback.max_lines = static_cast<std::uint64_t>(scrollback);
  term_ = std::make_unique<Terminal>(options);
  // The host answers queries; the streams here ask none, but a real host
  // always has the callback set.
  term_->callbacks().write_pty = [](std::string_view) {};
}

EngineTerminal::~EngineTerminal() = default;

void EngineTerminal::write(const char* bytes, std::size_t len) {
  term_->write(std::string_view(bytes, len));
}

std::size_t EngineTerminal::scrollback_lines() const {
  return static_cast<std::size_t>(term_->primary().history_rows());
}

std::size_t EngineTerminal::page_bytes() const { return term_->primary().pages().resident_bytes(); }

}  // namespace tarv::vt::bench
