#pragma once
// Session texts for tests of the records that carry sessions.

#include <string>

namespace session_samples {

// A session with its seven required keys and, optionally, its details.
inline std::string session(const std::string& id, const std::string& title = "t",
                           const std::string& details = {}) {
  std::string s = R"({"session_id":")" + id + R"(","launch_id":"l-)" + id +
                  R"(","cwd":"/p","executable":"sh","args":[],"title":")" + title +
                  R"(","phase":"running")";
  if (!details.empty()) s += R"(,"details":)" + details;
  return s + "}";
}

inline std::string archived(const std::string& id) {
  return session(id, "t", R"({"archived":true,"archived_at_ms":5})");
}

}  // namespace session_samples
