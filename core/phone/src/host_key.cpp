#include "tarv/phone/host_key.hpp"

#include <cerrno>

#include "tarv/phone/private_file.hpp"
#include "tarv/remote/base64.hpp"

namespace tarv::phone {
namespace {

constexpr std::string_view kUnreadable = "remote host key unreadable";

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\f\v";
  auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

Result<remote::Key> load_host_key(const std::filesystem::path& folder) {
  const auto path = folder / kHostKeyFileName;
  // A key is one line of base64; anything much larger is not a key.
  auto text = read_whole(path, 4096);
  if (!text) {
    if (!text.error().missing) return fail(std::string(kUnreadable), text.error().reason);
    auto key = remote::Key::generate();
    if (!key) return std::unexpected(key.error());
    std::string line = remote::b64(key->secret()) + "\n";
    auto written = write_private(path, line, true);
    remote::wipe(line.data(), line.size());
    if (!written) return std::unexpected(written.error());
    return key;
  }
  auto secret = remote::unb64(trim(*text));
  remote::wipe(text->data(), text->size());
  if (!secret) return fail(std::string(kUnreadable), secret.error().code);
  remote::Key key(*secret);
  remote::wipe(secret->data(), secret->size());
  return key;
}

}  // namespace tarv::phone
