#pragma once
// The runtime files that a launch's holder leaves in the data directory.

#include <filesystem>
#include <string_view>

namespace tarv::server {

// Deletes every holder file of a launch that the store has removed (its
// processes are provably gone). False when one of them could not be
// deleted; a file that does not exist is no failure.
bool purge_launch_files(const std::filesystem::path& data_dir, std::string_view launch_id);

}  // namespace tarv::server
