#pragma once
// A scrolling list of rows of one height that builds only the rows in view.

#include <cstddef>
#include <functional>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"

namespace tarv::ui {

// `render(first, last)` returns the elements of rows [first, last); each is
// given the row height. The list scrolls with `scroll`; its size comes from
// the caller's styles on the returned element.
Element uniform_list(ElementId id, std::size_t count, float row_height, const ScrollHandle& scroll,
                     const std::function<std::vector<Element>(std::size_t, std::size_t)>& render);

// Scrolls the least distance that shows row i of a uniform list.
void scroll_uniform_list_to(const ScrollHandle& scroll, std::size_t i, float row_height);

}  // namespace tarv::ui
