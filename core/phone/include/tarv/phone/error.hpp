#pragma once
// Errors of the preferences and paired phones: the phone link's error value
// (a snake_case code, or the operating system's text, with an optional
// cause).

#include <string>
#include <string_view>

#include "tarv/remote/error.hpp"

namespace tarv::phone {

using remote::Error;
using remote::fail;
using remote::Result;

// The operating system's text for `err` ("No such file or directory").
Error os_error(int err);

}  // namespace tarv::phone
