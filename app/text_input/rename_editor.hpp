#pragma once
// The rename editor: one input serves the session and the project name,
// and a new rename takes it over with its own starting name. It owns what
// is being renamed, the name it started from, the text typed so far and
// the input with its events, and the steps of a rename: opening it for the
// selected session or a project, a commit (an unchanged name only closes
// it; a refused operation leaves it open with its text) and an Esc. The
// window lends a `Host`: its operation check, the selected session, the
// status line, and the requests a commit sends through its mutation path.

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
  template <class W>
  struct Host {
    std::function<RenameEditor&(W&)> self;
    // Whether an operation may start now; a refusal is said by the window.
    std::function<bool(W&, ui::Context<W>&)> ready;
    // The selected session's id and its name as the window shows it.
    std::function<std::optional<std::pair<std::string, std::string>>(const W&)> selected;
    // The status line, which also takes the input's own refusals (its
    // edit budget).
    std::function<std::string&(W&)> status;
    // The keyboard goes back to the selected terminal.
    std::function<void(W&)> focus_terminal;
    // The new name of a session (by id) or a project (by folder), sent.
    std::function<void(W&, std::string id, std::string name, ui::Context<W>&)> send_session;
    std::function<void(W&, std::string path, std::string name, ui::Context<W>&)> send_project;
    // The frame's accent and text colours.
    std::function<std::pair<std::uint32_t, std::uint32_t>(W&)> colours;
  };

  // The hosts are the window's static tables.

  // Renames the selected session; said when none is selected.
  template <class W>
  void start(const Host<W>& host, W& w, ui::Context<W>& cx) {
    if (!host.ready(w, cx)) return;
    const auto selected = host.selected(w);
    drop_project();
    if (!selected) {
      host.status(w) = "请先选择要重命名的会话。";
      cx.notify();
      return;
    }
    rename_session(selected->first, selected->second, host, cx);
  }
  template <class W>
  void start_project(const std::string& path, const std::string& name, const Host<W>& host, W& w,
                     ui::Context<W>& cx) {
    if (!host.ready(w, cx)) return;
    rename_project(path, name, host, cx);
  }
  template <class W>
  void cancel(const Host<W>& host, W& w, ui::Context<W>& cx) {
    close();
    host.focus_terminal(w);
    cx.notify();
  }
  template <class W>
  void commit(std::string text, const Host<W>& host, W& w, ui::Context<W>& cx) {
    if (!editing()) return;
    if (unchanged(text)) {
      cancel(host, w, cx);
      return;
    }
    if (!host.ready(w, cx)) return;  // the editor stays open with its text
    host.focus_terminal(w);
    if (auto path = take_project()) {
      host.send_project(w, std::move(*path), std::move(text), cx);
      return;
    }
    // As typed, spaces included.
    host.send_session(w, *take_session(), std::move(text), cx);
  }
  // The input of the session's (or with `project`, the project's) rename,
  // where a press outside the editor keeps what it holds.
  template <class W>
  ui::Element field(bool project, const Host<W>& host, W& w, ui::Window& window,
                    ui::Context<W>& cx) {
    const auto [accent, text_colour] = host.colours(w);
    return render(window, accent, text_colour)
        .on_mouse_down_out(
            [project, h = &host, self = cx.weak_entity()](const ui::MouseDownEvent&, ui::Window&) {
              self.update([&](W& w, ui::Context<W>& cx) {
                auto& me = h->self(w);
                if (project ? me.project().has_value() : me.session().has_value())
                  me.commit(me.text(), *h, w, cx);
              });
            });
  }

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
            me.commit(e.text, host, w, wcx);
          } else if (e.kind == Kind::Cancel) {
            me.cancel(host, w, wcx);
          } else {
            host.status(w) = e.text;
            wcx.notify();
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
