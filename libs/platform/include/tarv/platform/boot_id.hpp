#pragma once
// The machine's boot id: tells records of an earlier boot from current ones.

#include <optional>
#include <string>
#include <string_view>

namespace tarv::platform {

// /proc/sys/kernel/random/boot_id as lower-case hyphenated UUID text;
// nothing when it cannot be read or is not a UUID.
std::optional<std::string> boot_id();

// The UUID in `text` (hyphenated or plain, any case, trailing NULs and line
// ends ignored) in lower-case hyphenated form.
std::optional<std::string> normalize_uuid(std::string_view text);

}  // namespace tarv::platform
