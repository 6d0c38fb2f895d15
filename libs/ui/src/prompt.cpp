// In-window prompts: a card over the dimmed window, answered by a click
// or by keys; the answer reaches the caller from the loop.

#include "app_impl.hpp"
#include "tarv/ui/theme.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

Element Window::Impl::prompt_overlay() {
  if (prompts.empty()) return div().hidden();
  const Theme& th = app.theme();
  const OpenPrompt& op = prompts.front();
  const Prompt& p = op.prompt;
  Rgba mark = p.level == PromptLevel::Critical  ? th.danger
              : p.level == PromptLevel::Warning ? rgb(0xD97706)
                                                : th.accent;
  auto buttons = div().flex_row().justify_end().gap(px(8)).mt(px(8));
  for (std::size_t i = 0; i < p.answers.size(); ++i) {
    bool primary = int(i) == op.focus;
    buttons = std::move(buttons).child(
        div()
            .id(ElementId("prompt-answer", std::int64_t(i)))
            .p_x(px(14))
            .h(px(28))
            .flex_row()
            .items_center()
            .rounded(6)
            .border(1)
            .border_color(primary ? th.accent : th.border)
            .bg(primary ? th.accent : th.surface)
            .text_color(primary ? th.accent_text : th.text)
            .cursor_pointer()
            .role(Role::Button)
            .aria_label(p.answers[i])
            .aria_selected(primary)
            .on_click([i](const ClickEvent&, Window& w) { w.impl().answer_prompt(i); })
            .child(text(p.answers[i])));
  }
  auto card =
      div()
          .id("prompt-card")
          .w(px(380))
          .max_w(percent(90))
          .flex_col()
          .gap(px(6))
          .p(px(18))
          .bg(th.raised)
          .rounded(10)
          .border(1)
          .border_color(th.border)
          .shadow(shadow_large())
          .text_color(th.text)
          .text_size(px(13))
          .role(Role::Dialog)
          .aria_label(p.message)
          .child(div()
                     .flex_row()
                     .items_center()
                     .gap(px(8))
                     .child(div().size(px(10)).rounded(9999).bg(mark))
                     .child(div().font_weight(600).text_size(px(14)).child(text(p.message))));
  if (!p.detail.empty())
    card = std::move(card).child(div().text_color(th.text_muted).child(text(p.detail)));
  card = std::move(card).child(std::move(buttons));
  return div()
      .id("prompt")
      .absolute()
      .inset_0()
      .flex_col()
      .items_center()
      .justify_center()
      .bg(th.scrim)
      .occlude()
      .child(std::move(card));
}

void Window::Impl::answer_prompt(std::optional<std::size_t> answer) {
  if (prompts.empty()) return;
  auto done = std::move(prompts.front().done);
  prompts.pop_front();
  refresh();
  // From the loop, never from inside the event that answered.
  if (done) app.executor().post([done = std::move(done), answer] { done(answer); });
}

bool Window::Impl::prompt_key(const KeyDownEvent& ev) {
  if (prompts.empty()) return false;
  auto& op = prompts.front();
  int n = int(op.prompt.answers.size());
  const std::string& k = ev.keystroke.key;
  if (k == "escape") {
    answer_prompt(std::nullopt);
  } else if (k == "enter" || k == "space") {
    if (n > 0) answer_prompt(std::size_t(op.focus));
  } else if (n > 0 && (k == "left" || k == "right" || k == "tab")) {
    bool back = k == "left" || (k == "tab" && ev.keystroke.modifiers.shift);
    op.focus = (op.focus + (back ? n - 1 : 1)) % n;
    refresh();
  }
  return true;  // the window behind waits
}

void Window::prompt(const Prompt& p, std::function<void(std::optional<std::size_t>)> done) {
  impl_->prompts.push_back({p, std::move(done), 0});
  impl_->refresh();
}

bool Window::is_prompt_open() const { return !impl_->prompts.empty(); }

}  // namespace tarv::ui
