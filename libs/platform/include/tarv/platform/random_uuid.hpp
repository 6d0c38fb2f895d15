#pragma once
// Fresh identifiers for records, requests and temporary file names.

#include <string>

namespace tarv::platform {

// A version-4 UUID from the kernel's random source, lower-case hyphenated
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string random_uuid();

}  // namespace tarv::platform
