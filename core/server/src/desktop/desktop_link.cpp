#include "tarv/server/desktop_link.hpp"

namespace tarv::server {

DesktopLink::Window::Window(std::shared_ptr<std::atomic<std::size_t>> count)
    : count_(std::move(count)) {
  count_->fetch_add(1, std::memory_order_acq_rel);
}

DesktopLink::Window::~Window() {
  if (count_) count_->fetch_sub(1, std::memory_order_acq_rel);
}

DesktopLink::Window DesktopLink::register_window() { return Window(windows_); }

std::size_t DesktopLink::windows() const { return windows_->load(std::memory_order_acquire); }

void DesktopLink::record_presence(const protocol::DesktopPresenceParams& report) {
  std::vector<PresenceListener> listeners;
  {
    std::lock_guard lock(mutex_);
    presence_ = Presence{report.active, report.idle_secs, report.viewing_session,
                         std::chrono::steady_clock::now()};
    listeners = listeners_;
  }
  // Outside the lock: a listener may take locks of its own.
  for (const auto& listener : listeners) listener(report);
}

std::optional<DesktopLink::Presence> DesktopLink::presence() const {
  std::lock_guard lock(mutex_);
  return presence_;
}

void DesktopLink::on_presence(PresenceListener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void DesktopLink::set_navigator(std::shared_ptr<Navigator> navigator) {
  std::lock_guard lock(mutex_);
  navigator_ = std::move(navigator);
}

std::shared_ptr<Navigator> DesktopLink::navigator() const {
  std::lock_guard lock(mutex_);
  return navigator_;
}

}  // namespace tarv::server
