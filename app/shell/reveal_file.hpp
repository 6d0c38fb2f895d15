#pragma once
// Shows a file in the user's file manager: the freedesktop FileManager1
// ShowItems call on the session bus, else the file's folder opened with
// the system handler. Blocking: call off the UI thread.

#include <expected>
#include <string>

namespace tarv::platform {

std::expected<void, std::string> reveal_file(const std::string& path);

}  // namespace tarv::platform
