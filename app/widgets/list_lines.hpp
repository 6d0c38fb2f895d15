#pragma once
// A virtual list whose lines are worked out afresh each render: the list
// takes the new line ids only when they differ from the ones it holds, so
// the heights its last layout measured still apply, and lines never
// measured get their expected height.

#include <cstdint>
#include <functional>
#include <vector>

#include "tarv/ui/variable_list.hpp"

namespace tarv::app::widgets {

inline void set_lines(ui::ListState& list, std::vector<std::uint64_t> ids,
                      const std::function<float(std::size_t)>& expected) {
  bool same = list.count() == ids.size();
  for (std::size_t i = 0; same && i < ids.size(); ++i) same = list.id_at(i) == ids[i];
  if (!same) list.reset(std::move(ids));
  for (std::size_t i = 0; i < list.count(); ++i) list.estimate(i, expected(i));
}

}  // namespace tarv::app::widgets
