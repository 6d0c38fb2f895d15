#pragma once
// The scheme every view draws with, following the theme setting and the
// window's appearance: a theme that follows the system switches the scheme
// while the window runs; a fixed one keeps its scheme, and the window's own
// chrome with it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tarv/ui/app.hpp"

namespace tarv::theme {

class AppearanceSync {
 public:
  // Starts from the theme setting last saved in `data_dir` and observes
  // the window's appearance; `changed` runs when the scheme should follow.
  template <class W>
  void watch(ui::Context<W>& cx, const std::filesystem::path& data_dir,
             std::function<void(W&, ui::Appearance, ui::Context<W>&)> changed) {
    start(data_dir);
    auto weak = cx.weak_entity();
    subscription_ = cx.app().observe_appearance([weak, changed](ui::Appearance appearance) {
      weak.update([&](W& w, ui::Context<W>& wcx) { changed(w, appearance, wcx); });
    });
  }
  // A newer theme setting ("system", "light", "dark", "black", ...):
  // whether it differs from the one the scheme follows.
  bool set_preference(const std::string& preference);
  // The scheme for `appearance`, stored as the one displayed: none when it
  // is the one shown already, or when a fixed theme puts the window's
  // appearance back (which comes back here with the chosen one).
  struct Scheme {
    std::uint8_t scheme = 0;
    bool translucent = false;
  };
  std::optional<Scheme> follow(ui::Appearance appearance, ui::App& app) const;

 private:
  void start(const std::filesystem::path& data_dir);

  std::string preference_ = "system";
  std::optional<ui::Subscription> subscription_;
};

}  // namespace tarv::theme
