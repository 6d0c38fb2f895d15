/*
 * Downloads one address to a file by running curl as a child process. fetch checks the scheme,
 * finds the program on PATH, runs it under a time limit and, when a size was given, a file limit,
 * then turns the exit status and the file's length into an error code. curl's own message travels
 * inside that error, where failure() later looks for its status number.
 */
#include "tarv/update/fetch.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tarv/platform/detached.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::platform::updates {

namespace fs = std::filesystem;
using update::Error;

namespace {

// curl's exit status for a body larger than --max-filesize.
constexpr int kCurlFileTooLarge = 63;

std::optional<fs::path> find_curl() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry would depend on the working directory, so a curl lying there is
    // never picked.
    if (dir.empty() || dir.front() != '/') continue;
    const fs::path candidate = fs::path(dir) / "curl";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::string trimmed_text(std::string_view bytes) {
  std::string text = tarv::text::valid_utf8(bytes);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<std::string> curl_arguments(std::string_view url, const fs::path& dest,
                                        const FetchOptions& options) {
  // -q first: a ~/.curlrc could otherwise add options to every download.
  std::vector<std::string> args = {
      "-q",     "--fail",        "--silent", "--show-error",      "--location", "--proto",
      "=https", "--proto-redir", "=https",   "--connect-timeout", "15",         "--max-time",
      "900"};
  if (options.ca_file) {
    args.push_back("--cacert");
    args.push_back(*options.ca_file);
  }
  if (options.max_size) {
    args.push_back("--max-filesize");
    args.push_back(std::to_string(*options.max_size));
  }
  args.push_back("--output");
  args.push_back(dest.string());
  // fetch has already required the https prefix, so this last argument cannot be taken for an
  // option.
  args.emplace_back(url);
  return args;
}

update::Result<void> fetch(std::string_view url, const fs::path& dest,
                           const FetchOptions& options) {
  if (!url.starts_with("https://"))
    return std::unexpected(Error("update_fetch_failed: only https addresses are fetched"));
  const auto curl = find_curl();
  if (!curl) return std::unexpected(update::fail("update_fetch_failed", "curl was not found"));
  Command c;
  c.program = *curl;
  c.args = curl_arguments(url, dest, options);
  // One byte past the signed length is enough to know it is too long.
  std::optional<std::uint64_t> file_limit;
  if (options.max_size) file_limit = *options.max_size + 1;
  // curl gives up after 900 s by itself; the limit only catches a curl
  // that does not.
  auto run = run_helper(c, std::chrono::seconds(960), 64 * 1024, file_limit);
  // Two layers: an error here means the run itself failed, an empty optional below means time ran
  // out.
  if (!run) return std::unexpected(std::move(run.error()).context("update_fetch_failed"));
  if (!*run) return std::unexpected(Error("update_fetch_failed: curl did not finish in time"));
  const Helper& h = **run;
  // Tested before the general status check, because an oversized body also makes curl fail and
  // would otherwise be reported as a plain fetch failure.
  if (options.max_size) {
    std::error_code ec;
    const auto got = fs::file_size(dest, ec);
    // On error file_size returns the largest value, so without !ec a missing file would count as
    // too long. With max_size 100, a file of 101 bytes is refused and one of 100 passes.
    const bool too_long = (WIFEXITED(h.status) && WEXITSTATUS(h.status) == kCurlFileTooLarge) ||
                          (!ec && got > *options.max_size);
    if (too_long)
      return std::unexpected(
          update::fail("update_payload_mismatch", "longer than the signed size"));
  }
  // WEXITSTATUS means something only after a normal exit, hence the order.
  if (!WIFEXITED(h.status) || WEXITSTATUS(h.status) != 0)
    return std::unexpected(Error("update_fetch_failed: " + trimmed_text(h.err)));
  // A body shorter than max_size still succeeds here.
  return {};
}

}  // namespace tarv::platform::updates
