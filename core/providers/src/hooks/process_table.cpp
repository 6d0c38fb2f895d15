#include "tarv/providers/process_table.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tarv/platform/process_identity.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::providers {

namespace {

std::optional<std::string> read_small(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out;
  out.resize(limit + 1);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > limit) return std::nullopt;
  out.resize(got);
  return out;
}

std::optional<std::uint32_t> parent_from_stat(std::string_view stat) {
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::istringstream rest{std::string(stat.substr(close + 1))};
  std::string state;
  std::uint32_t ppid = 0;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return ppid;
}

bool owned_by_us(std::string_view status) {
  const auto at = status.find("\nUid:");
  if (at == std::string_view::npos) return false;
  std::istringstream fields{std::string(status.substr(at + 5, 64))};
  unsigned long real = 0, effective = 0;
  if (!(fields >> real >> effective)) return false;
  return effective == ::geteuid();
}

}  // namespace

std::uint32_t LiveProcessTable::self() const { return static_cast<std::uint32_t>(::getpid()); }

std::optional<Process> LiveProcessTable::process(std::uint32_t pid) const {
  const std::string dir = "/proc/" + std::to_string(pid);
  auto status = read_small(dir + "/status", 1 << 16);
  if (!status || !owned_by_us("\n" + *status)) return std::nullopt;
  auto stat = read_small(dir + "/stat", 1 << 12);
  if (!stat) return std::nullopt;
  auto key = platform::start_key_from_stat(*stat, ::sysconf(_SC_CLK_TCK));
  auto ppid = parent_from_stat(*stat);
  if (!key || !ppid) return std::nullopt;
  Process p{std::move(*key), std::nullopt, pid, *ppid};
  char buf[4096];
  const auto n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf &&
      text::is_valid_utf8({buf, static_cast<std::size_t>(n)})) {
    std::filesystem::path raw(std::string(buf, static_cast<std::size_t>(n)));
    std::error_code ec;
    auto canonical = std::filesystem::canonical(raw, ec);
    p.path = ec ? raw : canonical;
  }
  return p;
}

std::optional<std::vector<std::string>> LiveProcessTable::arguments(std::uint32_t pid) const {
  auto text = read_small("/proc/" + std::to_string(pid) + "/cmdline", 4u << 20);
  if (!text || text->empty()) return std::nullopt;
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text->size() && out.size() < 4096) {
    auto end = text->find('\0', start);
    if (end == std::string::npos) end = text->size();
    out.emplace_back(text->substr(start, end - start));
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace tarv::providers
