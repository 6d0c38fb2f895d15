#include "tarv/protocol/disk_full.hpp"

namespace tarv::protocol {

bool says_disk_full(std::string_view message) {
  return message.find("database or disk is full") != std::string_view::npos ||
         message.find("No space left on device") != std::string_view::npos;
}

}  // namespace tarv::protocol
