#pragma once
// Writing a whole buffer to a descriptor: a write may take only part of it,
// and a signal may interrupt it before it takes anything.

#include <string_view>

namespace tarv::platform {

// Every byte written, or false with errno telling why.
bool write_all(int fd, std::string_view bytes);

}  // namespace tarv::platform
