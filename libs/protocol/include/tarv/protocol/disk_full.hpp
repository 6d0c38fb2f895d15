#pragma once
// A failure caused by a full disk, told apart by its text wherever it
// arose: the store's "database or disk is full" or the system's "No space
// left on device". The service logs such a failure and the window says
// "disk full" instead of a generic refusal.

#include <string_view>

namespace tarv::protocol {

bool says_disk_full(std::string_view message);

}  // namespace tarv::protocol
