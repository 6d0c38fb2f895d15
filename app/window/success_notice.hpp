#pragma once
// A success notice in the status line has done its work once read: it goes
// after a few seconds, unless another text took its place meanwhile.
// Warnings and progress texts stay until something replaces them. It owns
// the wait for the text it will clear; the window lends its status line
// and the tone the text was given with.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "sidebar/status_vocabulary.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::window {

// The tone a status text was given with, for that very text.
using GivenTone = std::optional<std::pair<std::string, status::NoticeTone>>;

// Whether `text` goes a few seconds after it is shown: a success, by the
// tone it was given with (`given`, when it was given for this very text)
// or else by its wording, that is not the sentence of an undo offer still
// open (`undo_text`): the offer's own timer ends both.
bool dismissed_once_read(const std::string& text, const GivenTone& given,
                         const std::optional<std::string>& undo_text);

// Whether the status line reads as a success (or says nothing): a service
// warning may take its place.
bool reads_as_success(const std::string& text, const GivenTone& given);

inline constexpr ui::Millis success_notice_time{5000};

class SuccessNotice {
 public:
  template <class W>
  struct Host {
    std::function<SuccessNotice&(W&)> self;
    std::function<std::string&(W&)> status;
    std::function<GivenTone&(W&)> tone;
    std::function<std::optional<std::string>(W&)> undo_text;
  };

  // Called with every frame: arms the wait for a success now shown, and
  // drops it for anything else. The host is the window's static table.
  template <class W>
  void dismiss_later(const Host<W>& host, W& w, ui::Context<W>& cx);
  // The window cleared the status line itself: nothing waits on it.
  void forget() {
    text_.clear();
    task_.reset();
  }
  // The status line cleared now, with whatever waited on it.
  template <class W>
  static void clear(const Host<W>& host, W& w);

 private:
  ui::Task<> task_;
  std::string text_;
};

template <class W>
void SuccessNotice::dismiss_later(const Host<W>& host, W& w, ui::Context<W>& cx) {
  const auto& status = host.status(w);
  if (!dismissed_once_read(status, host.tone(w), host.undo_text(w))) {
    forget();
    return;
  }
  if (text_ == status && task_.valid() && !task_.done()) return;
  text_ = status;
  const auto* h = &host;
  task_ = cx.spawn([text = status, h](ui::WeakEntity<W> self) -> ui::Task<> {
    auto entity = self.upgrade();
    if (!entity) co_return;
    auto& executor =
        entity->update([](W&, ui::Context<W>& cx) -> ui::Executor& { return cx.executor(); });
    entity.reset();
    co_await executor.sleep(success_notice_time);
    self.update([&](W& w, ui::Context<W>& cx) {
      auto& status = h->status(w);
      if (status != text) return;
      status.clear();
      h->tone(w).reset();
      h->self(w).text_.clear();
      cx.notify();
    });
  });
}

template <class W>
void SuccessNotice::clear(const Host<W>& host, W& w) {
  host.status(w).clear();
  host.tone(w).reset();
  host.self(w).forget();
}

}  // namespace tarv::app::window
