/*
 * Chooses how long to wait before the next recovery attempt, or that there is none, from the
 * attempt number and the last error.
 */
#include "tarv/client/recovery_policy.hpp"

#include <iterator>
#include <string_view>

namespace tarv::client {
namespace {

bool says(const Error& error, std::string_view text) {
  // Substring match, so wording around the phrase does no harm; the causes count too.
  if (error.message().find(text) != std::string::npos) return true;
  for (const auto& cause : error.causes())
    if (cause.find(text) != std::string::npos) return true;
  return false;
}

constexpr std::string_view passing[] = {
    "No space left on device",
    "database or disk is full",
    "core startup timed out",
    "connection_limit",
};

}  // namespace

bool failure_passes_by_itself(const Error& error) {
  for (const auto text : passing)
    if (says(error, text)) return true;
  return false;
}

std::optional<std::chrono::milliseconds> recovery_delay(std::size_t attempt, const Error* last) {
  // Attempts count from 0. Past the table, only a passing failure earns further tries, at one
  // fixed interval.
  if (attempt < std::size(recovery_backoff)) return recovery_backoff[attempt];
  if (last && failure_passes_by_itself(*last)) return passing_failure_retry;
  return std::nullopt;
}

}  // namespace tarv::client
