#pragma once
// The one text-editing widget of the desktop: a single-line field or a
// multi-line editor that takes keys, pointer selection, the clipboard and
// input-method text, and tells its owner about edits through InputEvent.
// Owners create an input once (ui::App::new_entity), subscribe to its
// events, set its flags, and embed it with ui::view.
//
// Keys: Ctrl is the primary modifier (Ctrl+A, C, X, V, Z, Y, S, Enter);
// Ctrl or Alt with Left and Right moves by words, Home and End go to the
// line's ends and Ctrl with Home, End, Up and Down to the text's; Shift
// extends the selection. The edit menu's copy, paste and select all reach
// the focused input as actions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/ui/app.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/input.hpp"
#include "text_input/buffer.hpp"
#include "text_input/edit_history.hpp"

namespace tarv::input {

// The edit menu's entries an input answers while it holds the keyboard.
enum class EditAction : unsigned char { Copy, Paste, SelectAll };

struct InputEvent {
  enum class Kind : unsigned char { Changed, Submit, Cancel, Rejected };
  Kind kind = Kind::Changed;
  // Changed and Submit: the whole text; Rejected: the refusal; Cancel: empty.
  std::string text;
};

inline constexpr std::size_t kMultiLineBudget = 2'097'152;
inline constexpr std::size_t kSingleLineBudget = 16'384;
inline constexpr std::string_view kBudgetRefusal = "输入超过当前编辑预算，未替换已有内容";

// The selected text and the 1-based numbers of its first and last lines.
struct Selection {
  std::string text;
  std::uint32_t first_line = 0, last_line = 0;
};

class TextInput {
 public:
  using Cx = ui::Context<TextInput>;

  TextInput(std::string text, std::string placeholder, bool multiline, ui::App& app);

  std::string placeholder;
  ui::FocusHandle focus_handle;
  std::shared_ptr<Buffer> buffer;
  ui::ScrollHandle scroll;
  bool multiline = false;
  bool wrap = false;
  bool pass_tab = false;
  bool read_only = false;
  bool plain = false;
  // The element's id; "native-input" unless the owner names it.
  ui::ElementId id = "native-input";

  std::string text() const { return buffer->text; }
  std::size_t budget() const { return multiline ? kMultiLineBudget : kSingleLineBudget; }

  // Replaces the whole text without an event, a budget or undo history.
  void set_text(std::string_view text, Cx& cx);
  void set_placeholder(std::string text, Cx& cx);
  // Types text at the composition or the selection, within the budget.
  void insert(std::string_view text, Cx& cx);
  // Emits Changed with the text and repaints.
  void edited(Cx& cx);
  std::optional<Selection> selection() const;
  // Selects logical line n (1-based; 0 and 1 are the first) and shows it
  // a third of the way down.
  void go_to_line(std::uint32_t n, Cx& cx);
  void set_wrap(bool on, Cx& cx);
  // Moves keyboard focus here and reveals the caret.
  void focus(ui::Window& w);

  // One key press while focused; true when the input handled it.
  bool key(const ui::KeyDownEvent& ev, ui::Window& w, Cx& cx);
  void mouse_down(const ui::MouseDownEvent& ev, ui::Window& w, Cx& cx);
  void mouse_drag(const ui::MouseMoveEvent& ev, Cx& cx);

  bool undo(Cx& cx);
  bool redo(Cx& cx);

  // The selection to the clipboard; the clipboard's text in; everything
  // selected.
  void copy(Cx& cx) const;
  void paste(Cx& cx);
  void select_all();
  // One of the edit menu's entries while focused: as its key, and repaints.
  void edit_action(EditAction action, ui::Window& w, Cx& cx);

  ui::Element render(ui::Window& w, Cx& cx);

  // The input-method side (UTF-16 ranges), used by its handler.
  void ime_replace(std::optional<ByteRange> range, std::string text, Cx& cx);
  void ime_mark(std::optional<ByteRange> range, std::string text,
                std::optional<ui::InputHandler::Range> inner, Cx& cx);
  void ime_unmark(Cx& cx);

 private:
  // Replaces `range` by `with` if the budget allows: records the step,
  // runs the bookkeeping with the caret after the text, emits Changed.
  bool apply(ByteRange range, std::string_view with, EditKind kind, Cx& cx);
  void reject(Cx& cx);
  void move_to(std::size_t target, bool extend);
  void vertical(bool up, bool extend);
  void delete_range(ByteRange range, EditKind kind, Cx& cx);
  void revert(const Edit& e, bool undoing, Cx& cx);

  EditHistory history_;
  // What a composition replaced when it began, for its undo step.
  struct CompositionOrigin {
    std::size_t start;
    std::string removed;
    std::size_t anchor, cursor;
  };
  std::optional<CompositionOrigin> composing_;
};

}  // namespace tarv::input
