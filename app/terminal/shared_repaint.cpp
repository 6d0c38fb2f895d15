/*
 * Gathers repaint callbacks in one list and runs them together from a single timer, which the
 * first add to an empty list schedules.
 */
#include "terminal/shared_repaint.hpp"

#include <algorithm>

namespace tarv::app::terminal {

void SharedRepaint::add(ui::Executor& executor, ui::EntityId id, std::function<void()> repaint) {
  List& list = *list_;
  // A view that is already listed keeps its first callback; the new one is dropped.
  if (std::ranges::any_of(list, [id](const auto& entry) { return entry.first == id; })) return;
  list.emplace_back(id, std::move(repaint));
  if (list.size() > 1) return;
  executor.schedule(executor.clock().now_ms() + double(kPace.count()),
                    [weak = std::weak_ptr<List>(list_)] {
                      // The lock fails once no SharedRepaint holds the list any more, and then
                      // nothing repaints.
                      auto held = weak.lock();
                      if (!held) return;
                      // Taken whole first: a view repainted here may join
                      // the next round.
                      auto due = std::exchange(*held, {});
                      for (auto& [view, repaint] : due) repaint();
                    });
}

SharedRepaint& shared_repaint(ui::App& app) {
  if (auto* shared = app.try_global<SharedRepaint>()) return *shared;
  app.set_global(SharedRepaint{});
  return app.global<SharedRepaint>();
}

}  // namespace tarv::app::terminal
