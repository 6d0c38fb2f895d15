#pragma once
// The gallery page: every capability of the UI layer on one scrollable page.

#include <set>

#include "tarv/ui/app.hpp"
#include "tarv/ui/document.hpp"
#include "tarv/ui/variable_list.hpp"
#include "tarv/ui/window.hpp"

namespace gallery {

// Registers the gallery's actions, key bindings and menus on the app.
void install(tarv::ui::App& app);

struct Gallery {
  tarv::ui::ScrollHandle scroll;
  tarv::ui::FocusHandle first, second, third;
  int clicks = 0;
  bool sidebar = true;
  // The newer components' state.
  tarv::ui::ListState feed{22};
  // A long document: its blocks open to twice their text when clicked.
  tarv::ui::DocumentState reading;
  std::set<std::size_t> opened;
  std::string answer = "未回答";
  std::string chosen = "无";
  bool pointer_in = false;
  int ticks = 0;  // the small terminal's changed row
  tarv::ui::Element render(tarv::ui::Window& w, tarv::ui::Context<Gallery>& cx);
};

tarv::ui::Entity<Gallery> make(tarv::ui::App& app);

}  // namespace gallery
