/*
 * Keeps two lists of reversible edits, done and undone, with one byte count that covers both.
 * Recording an edit empties the undone list, then either extends the newest step or adds a step
 * and trims the oldest. Undo and redo move a step across and seal it, so the next edit starts a
 * new step.
 */
#include "text_input/edit_history.hpp"

namespace tarv::input {

namespace {
// Bounds on what the history keeps: the oldest steps go first.
constexpr std::size_t kMaxSteps = 500;
constexpr std::size_t kMaxBytes = 16u << 20;

std::size_t cost(const Edit& e) { return e.removed.size() + e.inserted.size() + 64; }
}  // namespace

void EditHistory::record(Edit e) {
  for (const auto& u : undone_) bytes_ -= cost(u);
  undone_.clear();
  if (!sealed_ && !done_.empty() && e.kind != EditKind::Other && done_.back().kind == e.kind) {
    Edit& last = done_.back();
    // The new text must continue the last insertion: a step at 5 holding "ab" takes only an edit
    // at 5 + 2 = 7.
    bool typing = e.kind == EditKind::Typing && e.removed.empty() && last.removed.empty() &&
                  e.start == last.start + last.inserted.size();
    bool backspacing = e.kind == EditKind::Deleting && e.inserted.empty() &&
                       e.start + e.removed.size() == last.start;
    bool forward_deleting =
        e.kind == EditKind::Deleting && e.inserted.empty() && e.start == last.start;
    if (typing) {
      bytes_ += e.inserted.size();
      last.inserted += e.inserted;
      // A space or line feed ends the merged run, so the next typed edit becomes its own step.
      sealed_ = e.inserted.find_first_of(" \n") != std::string::npos;
      return;
    }
    if (backspacing) {
      bytes_ += e.removed.size();
      last.removed.insert(0, e.removed);
      last.start = e.start;
      return;
    }
    if (forward_deleting) {
      bytes_ += e.removed.size();
      last.removed += e.removed;
      return;
    }
  }
  sealed_ = e.kind == EditKind::Other;
  bytes_ += cost(e);
  done_.push_back(std::move(e));
  trim();
}

std::optional<Edit> EditHistory::undo() {
  sealed_ = true;
  if (done_.empty()) return std::nullopt;
  Edit e = std::move(done_.back());
  done_.pop_back();
  undone_.push_back(e);
  return e;
}

std::optional<Edit> EditHistory::redo() {
  sealed_ = true;
  if (undone_.empty()) return std::nullopt;
  Edit e = std::move(undone_.back());
  undone_.pop_back();
  done_.push_back(e);
  return e;
}

void EditHistory::clear() {
  done_.clear();
  undone_.clear();
  bytes_ = 0;
  sealed_ = true;
}

void EditHistory::trim() {
  // A single step above the byte limit is dropped too, which leaves nothing to undo.
  while (!done_.empty() && (done_.size() > kMaxSteps || bytes_ > kMaxBytes)) {
    bytes_ -= cost(done_.front());
    done_.pop_front();
  }
}

}  // namespace tarv::input
