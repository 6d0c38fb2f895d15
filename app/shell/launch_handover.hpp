#pragma once
// A second `tarv` started for a session ("--cwd", "--command") hands the
// session to the window already open on the same data directory instead
// of opening a window of its own: the window listens on "desktop.sock" in
// the data directory, the second start sends what it was asked for as one
// line of JSON and ends once the window has taken it. Only the same user
// is heard; a window that does not answer in time is passed by and the
// second start opens its own window, as without one.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/platform/error.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::handover {

// What the running window opens: the program and its arguments, in the
// folder (absolute).
struct LaunchRequest {
  std::filesystem::path cwd;
  std::string command;
  std::vector<std::string> args;
  friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

std::filesystem::path endpoint(const std::filesystem::path& data_dir);

// The request as sent: one line of JSON; none when a text of it is not
// UTF-8 (the window could not pass it on; the second start opens its own
// window, which says so).
std::optional<std::string> encode(const LaunchRequest& request);
// The line a window read, back as a request; none when it is not one.
std::optional<LaunchRequest> decode(std::string_view line);

enum class Handed {
  Taken,     // the running window has it: this start ends
  NoWindow,  // none listens (or the request cannot be sent): open a window
};

// The second start's side. An error when a window listens but refused or
// did not answer within `patience`.
platform::Result<Handed> hand_over(const std::filesystem::path& data_dir,
                                   const LaunchRequest& request,
                                   std::chrono::milliseconds patience = std::chrono::seconds(10));

// The window's side: the listening socket (non-blocking); an error when
// another window listens there already.
platform::Result<platform::UniqueFd> listen(const std::filesystem::path& data_dir);
// The next caller waiting on `listener` when it is the same user (others
// are closed unheard); none when no one waits.
std::optional<platform::UniqueFd> accept_caller(int listener);
// Reads one caller's request (blocking, at most `patience`) and answers
// it: "ok" for a request taken, "refused" for anything else. Run off the
// UI thread.
std::optional<LaunchRequest> read_request(
    platform::UniqueFd caller, std::chrono::milliseconds patience = std::chrono::seconds(2));

}  // namespace tarv::handover
