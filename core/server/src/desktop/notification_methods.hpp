#pragma once
// System notifications in the service: the notification driver with its
// click path, started with the service, and the "notification.runtime",
// "notification.permission" and "notification.test" arms of the services
// dispatcher. Every other method goes on to the dispatcher they wrap.

#include <filesystem>
#include <memory>

#include "tarv/server/services.hpp"

namespace tarv::server {

// Opens the preferences into `services.settings` when nobody has, connects
// to the desktop's notification server on `main_loop` (none without a
// loop) and starts the driver into `services.notifications`, so that the
// dispatcher built afterwards can reach both.
void start_notifications(Services& services, const std::filesystem::path& data_dir,
                         std::shared_ptr<repository::Repository> repo,
                         platform::MainLoop* main_loop);

// Wraps `services.dispatcher` with the notification methods.
void add_notification_methods(Services& services, platform::MainLoop* main_loop);

}  // namespace tarv::server
