#pragma once
// The processes above a hook, as routing sees them. The live table reads
// /proc; tests hand in a table of their own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarv::providers {

struct Process {
  std::string start_key;  // the same form the session store records
  std::optional<std::filesystem::path> path;
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  friend bool operator==(const Process&, const Process&) = default;
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  virtual std::uint32_t self() const = 0;
  // None when the process is gone, belongs to another user or cannot be read.
  virtual std::optional<Process> process(std::uint32_t pid) const = 0;
  virtual std::optional<std::vector<std::string>> arguments(std::uint32_t pid) const = 0;
};

// /proc: stat (parent and start time, fields counted after the last ")"),
// status (the effective user must be ours), exe and cmdline.
class LiveProcessTable final : public ProcessTable {
 public:
  std::uint32_t self() const override;
  std::optional<Process> process(std::uint32_t pid) const override;
  std::optional<std::vector<std::string>> arguments(std::uint32_t pid) const override;
};

}  // namespace tarv::providers
