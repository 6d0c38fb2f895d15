#pragma once
// Undo and redo of a text input's edits. Each step keeps only what an edit
// replaced and what it put in its place (never whole copies of the text),
// so a 2 MiB document costs what its edits cost. Consecutive typing, and
// consecutive deleting, merge into one step until the caret jumps or a
// different kind of edit comes.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace tarv::input {

enum class EditKind : unsigned char { Typing, Deleting, Other };

struct Edit {
  std::size_t start = 0;
  std::string removed;
  std::string inserted;
  std::size_t anchor_before = 0, cursor_before = 0;
  EditKind kind = EditKind::Other;
};

class EditHistory {
 public:
  void record(Edit e);
  // The step to revert, moved to the redo list.
  std::optional<Edit> undo();
  // The step to apply again, moved back to the undo list.
  std::optional<Edit> redo();
  // A caret jump ends the merging of typing.
  void seal() { sealed_ = true; }
  void clear();
  std::size_t undo_depth() const { return done_.size(); }

 private:
  void trim();
  std::deque<Edit> done_, undone_;
  std::size_t bytes_ = 0;
  bool sealed_ = true;
};

}  // namespace tarv::input
