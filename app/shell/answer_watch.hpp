#pragma once
// Whether the service still answers. A connected service can stop answering
// without the connection ending (stopped, swapped out, stuck): the window
// asks it something small every so often, and a question left unanswered
// longer than a few seconds means "not answering" until an answer comes.
// Pure: the caller sends the probes and gives the times.

#include <optional>

namespace tarv::answers {

// Milliseconds between probes, and how long one may wait before the
// service counts as not answering.
inline constexpr double probe_every_ms = 500;
inline constexpr double answer_within_ms = 3000;

inline constexpr const char* unresponsive_text = "后台没有响应，正在等待它恢复…";

class AnswerWatch {
 public:
  // Whether a probe should leave now: none is waiting and the last one
  // left at least `probe_every_ms` ago.
  bool probe_due(double now_ms) const;
  void sent(double now_ms);
  // The waiting probe came back; `answered` false when it came back with
  // an error (it is not an answer of a working service).
  void returned(bool answered);
  // A probe has waited longer than `answer_within_ms`, or the last one came
  // back with an error and none has been answered since.
  bool unresponsive(double now_ms) const;
  // The connection went away: nothing is waited for any more.
  void reset();

 private:
  std::optional<double> waiting_since_;
  std::optional<double> last_sent_;
  bool failed_ = false;
};

}  // namespace tarv::answers
