#pragma once
// Showing a file or folder in the desktop's file manager: the file
// manager's own "show items" call on the session bus when one answers
// there, else its parent folder opened with the system's handler.

#include <expected>
#include <string>

namespace tarv::platform {

std::expected<void, std::string> reveal_in_file_manager(const std::string& path);

}  // namespace tarv::platform
