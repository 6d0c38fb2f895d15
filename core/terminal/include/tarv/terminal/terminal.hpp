#pragma once
// The system's own model of one session's terminal, over the terminal
// engine's C interface. The holder feeds it every byte its program writes;
// the service keeps one per live launch, restored from the holder's
// snapshot. Besides emulating it keeps a recovery baseline and a bounded
// journal (the recovery envelope), answers automatic replies, scans for
// program-status sequences and tracks the title.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/protocol/facts.hpp"
#include "tarv/terminal/journal.hpp"
#include "tarv/terminal/packed_bytes.hpp"
#include "tarv/terminal/program_status.hpp"
#include "tarv/terminal/session_log.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::terminal {

struct Error {
  std::string message;
};
template <class T>
using Result = std::expected<T, Error>;
using Bytes = std::string;  // raw bytes

using protocol::DisplayFacts;

// Budgets of the recovery envelope.
inline constexpr std::uint64_t max_replies = 65'536;
inline constexpr std::uint64_t max_journal = 8'388'608;
inline constexpr std::uint64_t max_baseline_and_journal = 16'773'104;
inline constexpr std::uint64_t max_baseline = 12'582'912;
inline constexpr std::uint64_t max_envelope = 16'777'216;
inline constexpr std::uint64_t max_envelope_facts = 4'096;
inline constexpr std::size_t max_output_slice = 16'384;
inline constexpr std::string_view envelope_magic = "TARVVTS3";
// The largest columns or rows a terminal is resized to (a holder refuses more).
inline constexpr std::uint16_t max_journal_size = 1000;

// Display facts a record without them stands for: cells of 10 x 20, no
// scale, foreground (245, 245, 245) on (0, 0, 0).
DisplayFacts default_display_facts();

// What the engine's callbacks write into; its address is fixed for the
// terminal's life.
struct CallbackState {
  Bytes replies;
  DisplayFacts facts = default_display_facts();
  bool replies_overflowed = false;
  bool title_reported = false;
  // Where the engine's warnings go; none drops them.
  std::shared_ptr<SessionLog> log;
};

class Terminal {
 public:
  static Result<Terminal> new_with_facts(std::uint16_t cols, std::uint16_t rows,
                                         const DisplayFacts& facts);
  // A terminal rebuilt from a recovery envelope.
  static Result<Terminal> restore(std::string_view envelope);
  // The service's restore of a holder's envelope: the terminal with the
  // viewer's display facts applied, and its title when one is waiting.
  struct ForController;
  static Result<ForController> restore_for_controller(std::string_view envelope,
                                                      const DisplayFacts& facts);
  // The same for the envelope of a terminal that has taken nothing since
  // it was made with `new_with_facts(cols, rows, made_with)` (a new
  // launch's first attach): that terminal is made again here, which costs
  // no decoding and is the very state the envelope decodes to. Nothing
  // when the envelope is any other, to be restored as usual.
  static std::optional<ForController> fresh_for_controller(std::string_view envelope,
                                                           std::uint16_t cols, std::uint16_t rows,
                                                           const DisplayFacts& made_with,
                                                           const DisplayFacts& facts);
  // The service's restore of a new launch's envelope onto `made`, a
  // terminal made with `new_with_facts` and given nothing since (made
  // while the holder started): when the envelope's baseline and facts are
  // that terminal's own, only its journal is replayed onto it, which is
  // the state `restore_for_controller` decodes. Nothing for any other
  // envelope, to be restored as usual.
  static std::optional<ForController> restore_onto(std::string_view envelope, Terminal made,
                                                   const DisplayFacts& facts);
  // A terminal decoded from a binary snapshot (the envelope's baseline).
  static Result<Terminal> restore_binary(std::string_view baseline);

  Terminal(Terminal&&) noexcept;
  Terminal& operator=(Terminal&&) noexcept;
  ~Terminal();

  // Feeds program output; returns the automatic replies to write back.
  Result<Bytes> write(std::span<const std::uint8_t> output);
  Result<Bytes> write(std::string_view output) {
    return write({reinterpret_cast<const std::uint8_t*>(output.data()), output.size()});
  }
  Result<Bytes> resize(std::uint16_t cols, std::uint16_t rows);
  Result<Bytes> configure_display(const DisplayFacts& facts);
  Result<void> restore_display_metrics(const DisplayFacts& facts);
  Result<Bytes> handoff_paste_bytes(std::string_view text);

  // Plain text of the whole terminal, trailing white space removed.
  Result<std::string> text();
  // Screen contents through the engine's formatters (0 plain, 1 VT, 2 VT
  // with the whole state), optionally with the scrollback.
  Result<std::string> format(int kind, bool scrollback);
  Result<std::uint32_t> history_rows();

  // Formatting of a part of the terminal: plain text or VT sequences, of a
  // selection (else the whole terminal), with the state a viewer needs to
  // look the same (`extras`: cursor, pen, modes, margins, tab stops, the
  // program's colours, title...; never the host's palette).
  enum class Emit { plain = 0, vt = 1 };
  Result<Bytes> format(Emit emit, const std::optional<VirarezSelection>& selection, bool extras);
  // Where selection rows count from: the active screen, or the scrollback
  // above it (from its oldest row).
  enum class Rows { active, history };
  // The rows first_row..last_row from column 0 to last_column.
  Result<VirarezSelection> selection(Rows kind, std::uint32_t first_row, std::uint16_t last_column,
                                     std::uint32_t last_row);
  std::optional<std::string> read_title();

  // The recovery envelope: magic, baseline length, facts length, facts
  // JSON, baseline, journal frames.
  Result<Bytes> snapshot() const;

  // Journals one event before it is applied.
  void record(std::uint8_t kind, std::string_view payload);

  // A copy of a terminal kept elsewhere (the service's model of a launch
  // nobody watches) needs neither its recovery journal nor its baseline:
  // both are dropped and nothing is journaled until `resume_journal`,
  // which starts them again from the state at that moment. A paused
  // terminal's envelope and image replay are unavailable.
  void pause_journal();
  Result<void> resume_journal();
  bool journal_paused() const { return journal_paused_; }
  // Keeps at most `lines` rows of scrollback from now on (older rows are
  // dropped at once); none restores the usual limit.
  void limit_history(std::optional<std::uint64_t> lines);
  // Moves the engine's state into a new engine terminal of the same
  // content, leaving behind the memory the old one keeps for growth (its
  // spare pages); the model's own state (replies, facts, pre-scan) stays.
  // The usual history limit applies again afterwards.
  Result<void> compact();
  // Gives back the memory the engine keeps for the next pages of output
  // (a written page's worth once a program has printed a page): for when
  // the output has gone quiet.
  void give_back_spare_pages();

  std::uint16_t cols() const;
  std::uint16_t rows() const;
  const std::vector<Signal>& signals() const { return signals_; }
  bool take_title_dirty() { return std::exchange(title_dirty_, false); }
  const std::optional<std::string>& title() const { return title_; }
  bool win32_input() const { return win32_input_; }
  bool journal_broken() const { return journal_broken_; }
  // The program has shown an image (kitty graphics) at some point.
  bool has_images() const { return has_images_; }
  std::uint64_t journal_bytes() const { return journal_bytes_; }
  // Events 0 output, 3 size, 5 display facts.
  const Journal& journal() const { return journal_; }
  const DisplayFacts& baseline_facts() const { return baseline_facts_; }
  const DisplayFacts& facts() const { return callbacks_->facts; }
  // The engine's warnings (sequences it refused) go to `log` from now on;
  // none drops them.
  void log_to(std::shared_ptr<SessionLog> log) { callbacks_->log = std::move(log); }
  // The baseline as taken (kept packed: read back for each call).
  Bytes baseline() const {
    Bytes raw;
    return baseline_.append_to(raw) ? raw : Bytes();
  }
  std::size_t baseline_size() const { return baseline_.size(); }
  VirarezTerminal* handle() const { return vt_; }

 private:
  Terminal();
  // Options and callbacks on a new (fresh) or decoded engine terminal,
  // then the first baseline.
  Result<void> wrap(bool fresh);
  // Applies an envelope's journal frames, as they were recorded.
  Result<void> replay(std::string_view journal);
  Result<Bytes> binary_snapshot() const;
  void apply_display_colors(const DisplayFacts& facts);
  // Sets has_images_ once the library holds an image.
  void note_images();
  Result<Bytes> take_replies();
  void release();

  PackedBytes baseline_;
  Journal journal_;
  std::uint64_t journal_bytes_ = 0;
  Scanner scanner_;
  std::vector<Signal> signals_;
  std::optional<std::string> title_;
  DisplayFacts baseline_facts_ = default_display_facts();
  std::unique_ptr<CallbackState> callbacks_;
  VirarezTerminal* vt_ = nullptr;
  bool has_images_ = false;
  bool journal_broken_ = false;
  bool title_dirty_ = false;
  bool win32_input_ = false;
  bool journal_paused_ = false;
};

struct Terminal::ForController {
  Terminal terminal;
  std::optional<std::string> title;
};

// Relative luminance test of a background: light when at least 0.4.
bool is_light(const std::array<std::uint8_t, 3>& rgb);

}  // namespace tarv::terminal
