#pragma once
// One repaint shared by every unfocused terminal view with new output.
// A window full of printing terminals would otherwise run a timer per view;
// here the first view that has something new starts one 16 ms timer for
// the window's thread, later ones only join its list (each view once), and
// when it fires every listed view repaints in the same turn of the loop.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tarv/ui/app.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::app::terminal {

class SharedRepaint {
 public:
  static constexpr ui::Millis kPace{16};

  // Lists `id` with its repaint unless it is listed already; the first
  // entry of a round starts the timer.
  void add(ui::Executor& executor, ui::EntityId id, std::function<void()> repaint);
  std::size_t waiting() const { return list_->size(); }

 private:
  using List = std::vector<std::pair<ui::EntityId, std::function<void()>>>;
  // The timer holds the list weakly: whichever of the application's
  // executor and its globals goes first, nothing dangles.
  std::shared_ptr<List> list_ = std::make_shared<List>();
};

// The application's shared repaint (made on first use).
SharedRepaint& shared_repaint(ui::App& app);

}  // namespace tarv::app::terminal
