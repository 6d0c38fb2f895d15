#pragma once
// The rename editor: one input serves the session and the project name,
// and a new rename takes it over with its own starting name. It owns what
// is being renamed, the name it started from, the text typed so far and
// the input with its events; the window decides what a commit sends.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"
#include "text_input/text_input.hpp"

namespace tarv::input {

class RenameEditor {
 public:
  // What the window does with the input's events: a submit with the text
  // typed, an Esc, and a refusal of the input's own (its edit budget).
  template <class W>
  struct Host {
    std::function<RenameEditor&(W&)> self;
    std::function<void(W&, std::string, ui::Context<W>&)> commit;
    std::function<void(W&, ui::Context<W>&)> cancel;
    std::function<void(W&, std::string, ui::Context<W>&)> refused;
  };

  // The session (by id) or the project (by folder) being renamed.
  const std::optional<std::string>& session() const { return session_; }
  const std::optional<std::string>& project() const { return project_; }
  bool editing() const { return session_ || project_; }
  // The text typed so far.
  const std::string& text() const { return text_; }
  // Whether `typed` leaves the name as it started (spaces aside).
  bool unchanged(const std::string& typed) const {
    return tarv::text::trim_white_space(typed) == tarv::text::trim_white_space(original_);
  }

  template <class W>
  void rename_session(std::string id, std::string name, const Host<W>& host, ui::Context<W>& cx) {
    project_.reset();
    session_ = std::move(id);
    open(std::move(name), "会话名称", host, cx);
  }
  template <class W>
  void rename_project(std::string path, std::string name, const Host<W>& host, ui::Context<W>& cx) {
    session_.reset();
    project_ = std::move(path);
    open(std::move(name), "项目名称", host, cx);
  }

  // Stops renaming a project (a session rename may follow).
  void drop_project() { project_.reset(); }
  // Ends the edit; nothing is sent.
  void close() {
    session_.reset();
    project_.reset();
    text_.clear();
  }
  // Ends the edit for a commit: the typed text is dropped, the project
  // (when a project was renamed) or else the session is handed back.
  std::optional<std::string> take_project() {
    text_.clear();
    return std::exchange(project_, std::nullopt);
  }
  std::optional<std::string> take_session() {
    text_.clear();
    return std::exchange(session_, std::nullopt);
  }

  // The input, focused whenever it is drawn, in the accent-framed box.
  ui::Element render(ui::Window& window, std::uint32_t accent, std::uint32_t text_colour) {
    auto field = ui::div();
    if (input_) {
      input_->update([&](TextInput& t, TextInput::Cx&) {
        if (!t.focus_handle.is_focused(window)) t.focus(window);
      });
      field = ui::div().flex_1().child(ui::cached_view(*input_));
    }
    return ui::div()
        .id("rename-input")
        .relative()
        .min_w(ui::px(220))
        .p_x(ui::px(6))
        .p_y(ui::px(2))
        .rounded(4)
        .border(1)
        .border_color(ui::rgb(accent))
        .text_color(ui::rgb(text_colour))
        .child(std::move(field));
  }

 private:
  template <class W>
  void open(std::string name, std::string placeholder, const Host<W>& host, ui::Context<W>& cx) {
    original_ = std::move(name);
    text_ = original_;
    input_ = cx.app().template new_entity<TextInput>([&](TextInput::Cx&) {
      TextInput t(original_, std::move(placeholder), false, cx.app());
      t.id = "rename-field";
      t.plain = true;
      return t;
    });
    events_ = cx.template subscribe<InputEvent>(
        *input_, [host](W& w, ui::Entity<TextInput>&, const InputEvent& e, ui::Context<W>& wcx) {
          using Kind = InputEvent::Kind;
          auto& me = host.self(w);
          if (!me.editing()) return;
          if (e.kind == Kind::Changed) {
            me.text_ = e.text;
          } else if (e.kind == Kind::Submit) {
            host.commit(w, e.text, wcx);
          } else if (e.kind == Kind::Cancel) {
            host.cancel(w, wcx);
          } else {
            host.refused(w, e.text, wcx);
          }
        });
    cx.notify();
  }

  std::optional<std::string> session_;
  std::optional<std::string> project_;
  std::string original_;
  std::string text_;
  std::optional<ui::Entity<TextInput>> input_;
  std::optional<ui::Subscription> events_;
};

}  // namespace tarv::input
