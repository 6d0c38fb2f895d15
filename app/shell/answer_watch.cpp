/*
 * Two optional times and a failure flag turn probe events into a verdict, with sent() expected
 * before returned().
 */
#include "shell/answer_watch.hpp"

namespace tarv::answers {

bool AnswerWatch::probe_due(double now_ms) const {
  if (waiting_since_) return false;
  return !last_sent_ || now_ms - *last_sent_ >= probe_every_ms;
}

void AnswerWatch::sent(double now_ms) {
  waiting_since_ = now_ms;
  last_sent_ = now_ms;
}

void AnswerWatch::returned(bool answered) {
  waiting_since_.reset();
  failed_ = !answered;
}

bool AnswerWatch::unresponsive(double now_ms) const {
  // Strictly more: a probe sent at 1000 is still in time at 4000 and late at 4001.
  if (waiting_since_ && now_ms - *waiting_since_ > answer_within_ms) return true;
  return failed_;
}

void AnswerWatch::reset() { *this = AnswerWatch{}; }

}  // namespace tarv::answers
