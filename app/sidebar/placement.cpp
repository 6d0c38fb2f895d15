/*
 * Tests the width first, so column and overlay are never both set.
 */
#include "sidebar/placement.hpp"

namespace tarv::app::sidebar {

Placement place_sidebar(float width, bool visible, bool overlay_open) {
  if (width >= narrow_window_width) return {visible, false};
  return {false, overlay_open};
}

}  // namespace tarv::app::sidebar
