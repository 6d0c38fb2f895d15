#pragma once
// Scanning program output for the OSC 7501 program-status sequence (a
// report or the probe), the OSC 133;A prompt mark and the full reset
// (ESC c). The scanner keeps its state between chunks, so a sequence split
// across reads is still found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarv::terminal {

// The 80-byte answer to a probe, always ended by ST.
inline constexpr std::string_view probe_answer =
    "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth\x1b\\";

inline constexpr std::size_t max_status_body = 4092;

enum class SignalKind : std::uint8_t { probe, report, prompt_start, reset };

// Kind codes: permission 0, question 1, auth 2, none 3. State codes: idle 0,
// working 1, done 2, blocked 3, error 4, clear 5.
struct StatusReport {
  std::optional<std::string> id;
  std::optional<std::string> app;
  std::optional<std::string> message;
  std::uint8_t kind = 3;
  std::uint8_t state = 5;
  friend bool operator==(const StatusReport&, const StatusReport&) = default;
};

struct Signal {
  SignalKind kind = SignalKind::probe;
  StatusReport report;  // for SignalKind::report
  friend bool operator==(const Signal&, const Signal&) = default;
};

struct ScanResult {
  std::size_t consumed = 0;
  bool probe = false;
};

// The one look at output before the terminal parses it: program status
// signals, probes to answer, and the mode-9001 (win32 input) switches.
// Plain text is skipped to the next escape at memory speed.
class Scanner {
 public:
  // Scans until the end of `bytes` or through the byte that completes a probe.
  ScanResult scan_to_probe(std::span<const std::uint8_t> bytes, std::vector<Signal>& out);
  // The last mode-9001 switch seen since the previous call: true on, false
  // off, none when there was none.
  std::optional<bool> take_win32_switch() { return std::exchange(win32_switch_, std::nullopt); }
  // Parses the collected body into at most one signal; back to ground.
  void finish(std::vector<Signal>& out);

 private:
  enum State : std::uint8_t {
    ground,
    escape,
    candidate,
    ignored,
    candidate_escape,
    ignored_escape,
    mode_switch  // after ESC [, matching "?9001" and then h or l
  };
  void after_escape(std::uint8_t byte, std::vector<Signal>& out);
  void append(std::uint8_t byte);

  std::string buffer_;
  State state_ = ground;
  std::uint8_t mode_at_ = 0;
  std::optional<bool> win32_switch_;
};

// Parses one OSC body ("7501;..." or "133;A...") into a signal, if any.
std::optional<Signal> parse_status_body(std::string_view body);

}  // namespace tarv::terminal
