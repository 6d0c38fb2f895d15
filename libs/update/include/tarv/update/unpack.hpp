#pragma once
// Unpacks a release archive (tar, gzip-compressed or not) into a folder.
// An archive is only believed after its signed digest matched, but the
// unpacking still refuses whatever could write outside the folder: absolute
// names, ".." anywhere in a name, links whose target leaves the folder,
// and devices, pipes and sockets. Set-id bits and group or other write
// bits are dropped.

#include <filesystem>

#include "tarv/update/error.hpp"

namespace tarv::platform::updates {

// "update_unpack_failed" with the reason as its cause. `dest` must not
// exist yet or be empty.
update::Result<void> unpack(const std::filesystem::path& archive,
                            const std::filesystem::path& dest);

}  // namespace tarv::platform::updates
