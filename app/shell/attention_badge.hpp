#pragma once
// The count of sessions that need the user, shown where Linux desktops
// show an application badge: "(N) " before the window title with an
// urgency hint when it rises while the window is inactive (both by the UI
// layer), and the launcher count of docks and panels that follow the
// com.canonical.Unity.LauncherEntry signal on the session bus, where a bus
// exists.

#include <optional>
#include <string>

namespace tarv::ui {
class Window;
}

namespace tarv::platform {

// "" for 0, the number up to 99, "99+" from 100.
std::string badge_label(int count);

class AttentionBadge {
 public:
  // `bus_address` empty: the user's session bus.
  explicit AttentionBadge(std::string desktop_id = "tarv.desktop", std::string bus_address = {});
  // Shows the count; nothing happens when it is the one already shown.
  void set(ui::Window& window, int count);
  std::optional<int> shown() const { return shown_; }

 private:
  void signal_launcher(int count);
  std::string desktop_id_;
  std::string bus_address_;
  std::optional<int> shown_;
};

}  // namespace tarv::platform
