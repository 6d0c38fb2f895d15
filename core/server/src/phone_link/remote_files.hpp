#pragma once
// Files a phone may read: project files by their folder and relative path,
// and files outside the projects through time-limited grants (only below
// the user's Desktop and Download folders, never hidden names). Reads go
// through a descriptor opened without following links whose real path is
// checked again, so a link swapped in after the check reads nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tarv/protocol/phone_link.hpp"
#include "tarv/server/error.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::server {

std::string detect_mime(const std::filesystem::path& file);
// Whether a canonical path outside the projects may be granted.
bool is_safe_external_output(const std::filesystem::path& canonical);

class RemoteFileStore {
 public:
  static constexpr std::size_t grant_limit = 128;

  Result<protocol::RemoteFileInfo> resolve(repository::Repository& repo, const std::string& caller,
                                           const protocol::RemoteFileResolveParams& params);
  Result<protocol::RemoteFileInfo> stat(repository::Repository& repo, const std::string& caller,
                                        const protocol::RemoteFileRef& ref);
  Result<protocol::RemoteFileChunk> read_chunk(repository::Repository& repo,
                                               const std::string& caller,
                                               const protocol::RemoteFileReadChunkParams& params);

  struct Reference {
    std::filesystem::path file;
    std::string kind;  // "workspace" or "grant"
    std::string cwd;
    std::string shown;
    std::string grant_id;
  };

 private:
  using Instant = std::chrono::steady_clock::time_point;
  struct Grant {
    std::string caller;
    std::filesystem::path path;
    Instant expires_at;
    Instant last_used;
  };
  struct Preview {
    std::vector<std::uint8_t> jpeg;
    Instant last_used;
  };

  Result<Reference> resolve_ref(repository::Repository& repo, const std::string& caller,
                                const std::optional<std::string>& cwd,
                                const std::optional<std::string>& path,
                                const std::optional<std::string>& grant_id);
  Result<std::string> grant(const std::string& caller, const std::filesystem::path& file);
  std::optional<std::vector<std::uint8_t>> preview(const std::filesystem::path& file,
                                                   std::uint64_t modified_ms,
                                                   const std::string& mime, int fd,
                                                   std::uint64_t size);

  std::mutex grants_mutex_;
  std::map<std::string, Grant> grants_;
  std::mutex previews_mutex_;
  std::map<std::pair<std::string, std::uint64_t>, Preview> previews_;
};

}  // namespace tarv::server
