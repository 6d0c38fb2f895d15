#pragma once
// Actions by name, key bindings with optional key contexts, and the menu
// bar's model.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/keystroke.hpp"

namespace tarv::ui {

struct KeyBinding {
  std::string keystroke;  // "cmd-shift-t"
  std::string action;     // registered action name
  std::string context;    // "" for a global binding
};

struct BindingError {
  std::string code;  // "invalid_keystroke", "unknown_action", "chord_taken"
  std::string text;
};

struct MenuItem;
struct Menu {
  std::string name;
  std::vector<MenuItem> items;
};
struct MenuItem {
  enum class Kind : unsigned char { Action, Separator, Submenu } kind = Kind::Action;
  std::string label;
  std::string action;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuItem> submenu;
  // The key shown when no binding carries the action: one the focused
  // element answers itself (a terminal's Ctrl+Shift+C), in keystroke text.
  std::string own_key;

  static MenuItem action_item(std::string label, std::string action, bool checked = false) {
    MenuItem m;
    m.label = std::move(label);
    m.action = std::move(action);
    m.checked = checked;
    return m;
  }
  static MenuItem keyed_item(std::string label, std::string action, std::string own_key) {
    MenuItem m = action_item(std::move(label), std::move(action));
    m.own_key = std::move(own_key);
    return m;
  }
  static MenuItem separator() {
    MenuItem m;
    m.kind = Kind::Separator;
    return m;
  }
  static MenuItem sub(std::string label, std::vector<MenuItem> items) {
    MenuItem m;
    m.kind = Kind::Submenu;
    m.label = std::move(label);
    m.submenu = std::move(items);
    return m;
  }
};

// The state a target entry's dot shows: none (an idle or unknown state
// shows no dot), the user is waited for, work goes on, work finished or
// failed. The application says which of its states is which.
enum class DotTone : unsigned char { None, Attention, Working, Done, Failed };

// An entry of a context menu. Blocked entries show but do nothing; notes
// are plain text; destructive entries are drawn in the theme's danger
// colour. `command` runs when chosen, else `action` is dispatched. A
// target stands for something the choice goes to (a session, say): its
// `label` is the title, `icon` the glyph of what it is, `detail` its state
// in words and `tone` its dot; one without a command is shown but cannot
// be chosen.
struct ContextMenuItem {
  enum class Kind : unsigned char { Item, Separator, Note, Submenu, Target } kind = Kind::Item;
  std::string label;
  std::string icon;    // SVG asset path or bytes; empty: none
  std::string detail;  // a second, muted line
  std::string hint;    // right-aligned (a keystroke or a count)
  std::string action;
  std::function<void()> command;
  bool destructive = false;
  bool enabled = true;
  bool checked = false;
  DotTone tone = DotTone::None;
  std::vector<ContextMenuItem> submenu;

  static ContextMenuItem item(std::string label, std::function<void()> command) {
    ContextMenuItem m;
    m.label = std::move(label);
    m.command = std::move(command);
    return m;
  }
  static ContextMenuItem separator() {
    ContextMenuItem m;
    m.kind = Kind::Separator;
    return m;
  }
  static ContextMenuItem target(std::string title, std::string icon, std::string detail,
                                DotTone tone, std::function<void()> command) {
    ContextMenuItem m;
    m.kind = Kind::Target;
    m.label = std::move(title);
    m.icon = std::move(icon);
    m.detail = std::move(detail);
    m.tone = tone;
    m.command = std::move(command);
    return m;
  }
  static ContextMenuItem note(std::string text) {
    ContextMenuItem m;
    m.kind = Kind::Note;
    m.label = std::move(text);
    return m;
  }
  static ContextMenuItem sub(std::string label, std::vector<ContextMenuItem> items) {
    ContextMenuItem m;
    m.kind = Kind::Submenu;
    m.label = std::move(label);
    m.submenu = std::move(items);
    return m;
  }
};

class Keymap {
 public:
  void register_action(std::string name);
  bool has_action(const std::string& name) const;
  // The canonical name, or an error for an unknown one.
  std::expected<std::string, BindingError> build_action(const std::string& name) const;

  // Adds bindings in order. A chord already bound in the same context keeps
  // its first action and reports "chord_taken"; a bad keystroke text reports
  // "invalid_keystroke". The other bindings are added.
  std::vector<BindingError> add(const std::vector<KeyBinding>& bindings);
  void clear();

  struct Bound {
    Chord chord;
    Keystroke keystroke;
    std::string action;
    std::string context;
  };
  // Bindings for a chord given the key contexts from the focused element
  // outwards: deepest context first, global bindings last.
  std::vector<const Bound*> match(const Chord& chord,
                                  const std::vector<std::string>& contexts) const;
  // First keystroke bound to an action, for labels.
  std::optional<Keystroke> keystroke_for(const std::string& action) const;
  const std::vector<Bound>& bindings() const { return bindings_; }

 private:
  std::vector<std::string> actions_;
  std::vector<Bound> bindings_;
};

}  // namespace tarv::ui
