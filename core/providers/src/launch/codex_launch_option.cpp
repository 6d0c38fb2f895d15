/*
 * Adds --no-daemon to a launch's arguments when the program's own help lists it. The first
 * argument decides where the option goes and which help text to ask for. Answers are kept per
 * program path, subcommand and modification time, under a mutex, so a replaced program is asked
 * again.
 */
#include "tarv/providers/codex_launch_option.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "tarv/providers/agent_check.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::providers {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kHelpLimit = 262144;

// Holds the insertion index, and the subcommand whose help must list the option; without one the
// top-level help is asked.
struct Placement {
  std::size_t at = 0;
  std::optional<std::string> subcommand;
};

// A one-word lowercase prompt such as "hello" also passes this test, and placement then gives no
// position.
bool subcommand_word(std::string_view a) {
  return !a.empty() &&
         std::ranges::all_of(a, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// Where the option would go; none for a subcommand that takes no daemon
// choice (or an empty first argument).
std::optional<Placement> placement(const std::vector<std::string>& args) {
  if (args.empty() || args.front().starts_with('-')) return Placement{};
  const std::string& first = args.front();
  // The option goes behind the subcommand: {"resume", "x"} becomes {"resume", "--no-daemon", "x"}.
  if (first == "fork" || first == "resume") return Placement{1, first};
  if (first.empty() || subcommand_word(first)) return std::nullopt;
  return Placement{};  // a prompt text
}

std::optional<std::int64_t> modified(const std::filesystem::path& program) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

// Matches whole tokens only: "-n, --no-daemon" counts, "--no-daemon-x" does not.
bool lists_no_daemon(std::string_view help) {
  const std::u32string text = text::decode_utf8(help);
  std::u32string token;
  for (const char32_t c : text) {
    if (c == U',' || text::is_white_space(c)) {
      if (token == U"--no-daemon") return true;
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  // Covers help text that ends right after the option, with no separator to close the token.
  return token == U"--no-daemon";
}

bool CodexOptions::supported(const std::filesystem::path& program,
                             const std::optional<std::string>& subcommand) {
  Key key{program.string(), subcommand, modified(program)};
  {
    std::lock_guard lock(mutex_);
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
  }
  // Asked without the lock: two launches at once may both ask.
  std::vector<std::string> args;
  if (subcommand) args.push_back(*subcommand);
  args.emplace_back("--help");
  auto output = run(program, args, 5s, environment_, kHelpLimit);
  const bool yes = output && lists_no_daemon(output->out);
  std::lock_guard lock(mutex_);
  // If another thread stored an answer meanwhile, emplace keeps that one. A failed run is stored
  // as false and stands until the key changes.
  answers_.emplace(std::move(key), yes);
  return yes;
}

void own_codex_process(const std::filesystem::path& program, std::vector<std::string>& args,
                       CodexOptions& options) {
  // Checked first, so a second call or an option given by the user does not lead to a duplicate.
  if (std::ranges::find(args, "--no-daemon") != args.end()) return;
  const auto place = placement(args);
  if (!place || !options.supported(program, place->subcommand)) return;
  args.insert(args.begin() + static_cast<std::ptrdiff_t>(place->at), "--no-daemon");
}

}  // namespace tarv::providers
