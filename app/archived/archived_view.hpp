#pragma once
// The archived sessions page in place of the pane area: a header with the
// count and the page's actions, one row per archived record with its pick
// box, its open and restore controls, and a footer that pages by 32.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archived/archived_page.hpp"
#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::archived {

// What each control asks of the window.
struct ArchivedActions {
  std::function<void(std::uint64_t offset)> load;
  std::function<void()> pick_page;
  std::function<void(const std::string& session_id)> toggle_pick;
  std::function<void()> remove_picked;
  std::function<void(const std::string& session_id)> restore;
  std::function<void(const std::string& launch_id)> open;
  std::function<void(const std::string& launch_id, ui::Point at, ui::Window&)> menu;
};

struct ArchivedRowText {
  std::string title;
  std::string project;
};

// `texts` holds each row's title and project name, in row order.
ui::Element archived_view(const ArchivedPage& page, const std::vector<ArchivedRowText>& texts,
                          bool loading, theme::Scheme scheme, const ArchivedActions& actions);

}  // namespace tarv::app::archived
