/*
 * Prepares what a client call sends: a random request id, params that carry receipt keys for that
 * id, and the params that open a session. The id comes from the kernel's random bytes and goes
 * into the other two as plain text. Nothing here sends anything or keeps state between calls;
 * failures from the protocol helper come back as client errors.
 */
#include "tarv/client/operations.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace tarv::api {
namespace {

// getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped; a
// signal just retries. Other errors abort, so no id is built from a partly filled buffer.
void fill_random(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // the kernel's generator is always there on Linux
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string request_id() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random(bytes.data(), bytes.size());
  // The low four bits stay random: 0xff becomes 0x4f, so the 13th hex digit is always 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  // Two bits are fixed here: 0xff becomes 0xbf, and the digit is 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters with the
    // dashes.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(hex[bytes[i] >> 4]);
    text.push_back(hex[bytes[i] & 0x0f]);
  }
  return text;
}

Result<json::Value> keyed_params(std::string_view method, json::Value params,
                                 std::string_view request_id) {
  // A look-up names the operation it looks for; keying it with a fresh id
  // would look up nothing.
  if (method == protocol::OperationGet::name) {
    if (!params.is_object()) return client::fail(std::string(protocol::params_not_object_text));
    return params;
  }
  auto keyed = protocol::with_receipt_keys(std::move(params), request_id);
  if (!keyed) return client::fail(std::move(keyed.error()));
  return std::move(*keyed);
}

protocol::OpenParams session_open_request(std::string request_id, std::string cwd,
                                          std::string command, std::vector<std::string> args,
                                          std::optional<std::string> launcher_id,
                                          std::optional<std::string> title) {
  protocol::OpenParams params;
  params.caller_id = std::string(caller_id);
  params.request_id = std::move(request_id);
  params.cwd = std::move(cwd);
  // A launcher id wins: the command and args passed along with it are dropped.
  if (launcher_id) {
    params.executable.clear();
    params.args.clear();
  } else {
    params.executable = std::move(command);
    params.args = std::move(args);
  }
  params.launcher_id = std::move(launcher_id);
  params.title = std::move(title);
  params.cols = protocol::desktop_open_cols;
  params.rows = protocol::desktop_open_rows;
  return params;
}

}  // namespace tarv::api
