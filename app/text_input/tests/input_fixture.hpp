/*
 * Hosts one focused input for a test and collects its events in a separate entity. open() creates
 * the input, the recorder subscribed to it and the window, so it must run before the other
 * helpers, which use those members. Calling it again replaces all three.
 */
#pragma once
// A text input in a real offscreen window, with the events it emitted.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/app.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/text_input.hpp"

namespace tarv::input::testing {

struct Recorder {
  std::vector<InputEvent> events;
  ui::Subscription subscription;
};

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override { ui::testing::ensure_qt(); }

  // Opens a window holding one input and focuses it.
  void open(std::string text, bool multiline, ui::Size size = {480, 240},
            std::string placeholder = "占位文字") {
    input = app->new_entity<TextInput>([&](TextInput::Cx& cx) {
      return TextInput(std::move(text), std::move(placeholder), multiline, cx.app());
    });
    // The subscription needs the input to exist, so the recorder is made second.
    recorder = app->new_entity<Recorder>([&](ui::Context<Recorder>& cx) {
      Recorder r;
      r.subscription = cx.subscribe<InputEvent>(
          input, [](Recorder& self, ui::Entity<TextInput>&, const InputEvent& e,
                    ui::Context<Recorder>&) { self.events.push_back(e); });
      return r;
    });
    // The view builder captures its own copy, so a window keeps the input it was opened with when
    // a later open() reassigns the member.
    auto in = input;
    // The input fills the window's padded box: a multi-line one scrolls in it.
    window.emplace(app.open(size, [in](ui::Window& w) {
      return ui::div().size_full().p(ui::px(10)).items_start().child(ui::view(in, w));
    }));
    window->find("native-input");
    focus();
  }

  void focus() {
    input.update([&](TextInput& t, TextInput::Cx&) { t.focus(window->window()); });
    window->find("native-input");
  }

  template <class F>
  void with(F f) {
    input.update([&](TextInput& t, TextInput::Cx& cx) { f(t, cx); });
    window->find("native-input");
  }

  const Buffer& buffer() { return *input.read().buffer; }
  std::string text() { return input.read().text(); }
  ByteRange selection() { return buffer().selection(); }
  // Returns a copy, so a stored result does not grow with later events.
  std::vector<InputEvent> events() { return recorder.read().events; }
  std::size_t count(InputEvent::Kind k) {
    std::size_t n = 0;
    for (const auto& e : events()) n += e.kind == k;
    return n;
  }

  // Members are destroyed in reverse order, so the app, from which the others are made, must stay
  // first.
  ui::testing::TestApp app;
  ui::Entity<TextInput> input;
  ui::Entity<Recorder> recorder;
  std::optional<ui::testing::TestWindow> window;
};

}  // namespace tarv::input::testing
