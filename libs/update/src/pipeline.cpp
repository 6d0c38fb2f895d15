/*
 * Takes an update from the signed feed to an unpacked version folder that is ready to install.
 * run_pipeline fetches and verifies the feed, compares versions, clears out other staged versions,
 * and then either reuses a finished folder or has stage build a new one. The state between runs
 * lives on disk: a version folder counts as finished when it has its marker file and still passes
 * accept. accept is also called again at quit time, just before the hand-over.
 */
#include "tarv/update/pipeline.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tarv/platform/private_files.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/update/fetch.hpp"
#include "tarv/update/manifest.hpp"
#include "tarv/update/release_info.hpp"
#include "tarv/update/tree_digest.hpp"
#include "tarv/update/unpack.hpp"
#include "tarv/update/version.hpp"

namespace tarv::updates {

using update::Error;
using update::Result;

namespace {

// These names sit directly in a version folder, beside app. The tree digest file therefore lies
// outside the folder it describes and does not change that folder's digest.
constexpr std::string_view kArchiveName = "download.tar.gz";
constexpr std::string_view kTreeFileName = "tree.sha256";
constexpr std::string_view kMarkerName = "ready";
// The feed is a few hundred bytes; anything near this is not a feed.
constexpr std::uint64_t kFeedLimit = 1 << 20;

// Error texts give the file name without its folder.
Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(Error(std::string("cannot read ") + path.filename().string()));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(Error("cannot read " + path.filename().string()));
  return text.str();
}

Result<void> write_whole(const fs::path& path, std::string_view text) {
  return platform::write_private_file_atomic(path, text);
}

void remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Fetches a feed file under the fixed size limit. The code for a payload mismatch would mislead
// here, as no payload is involved yet, so it is replaced with a message about the feed.
Result<void> fetch_feed_file(const std::string& url, const fs::path& dest,
                             const update::Feed& feed) {
  auto r = platform::updates::fetch(url, dest, {feed.ca_file, kFeedLimit});
  if (!r && update::code_of(r.error()) == "update_payload_mismatch")
    return std::unexpected(Error("update_fetch_failed: the feed is too large"));
  return r;
}

// Steps up to an accepted, marked version folder, from a verified payload.
Result<void> stage(const PipelineInputs& in, const update::Manifest& manifest,
                   const update::Payload& payload, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(Error(ec.message()));
  auto url = payload_url(in.feed.url, payload.url);
  if (!url) return std::unexpected(url.error());

  const fs::path archive = dir / kArchiveName;
  // The signed size is also the download limit, so an oversized answer fails in the fetch itself.
  auto got = platform::updates::fetch(*url, archive, {in.feed.ca_file, payload.size});
  if (!got) {
    if (update::code_of(got.error()) == "update_payload_mismatch") remove_tree(dir);
    return got;
  }
  auto sum = update::digest_file(archive.string());
  if (!sum) return std::unexpected(sum.error());
  // Size and digest must match before the archive is opened, so unpack works on bytes the signed
  // manifest vouches for.
  if (!update::matches(payload, sum->size, sum->sha256)) {
    remove_tree(dir);
    return std::unexpected(Error("update_payload_mismatch"));
  }
  if (auto r = platform::updates::unpack(archive, dir / "app"); !r) return r;
  // The archive is no longer needed after unpacking; failing to delete it does not fail the
  // update.
  fs::remove(archive, ec);

  const fs::path app = staged_app(dir);
  auto tree = update::tree_digest(app);
  // A failed digest is not reported here. The tree file is then missing, and accept below refuses
  // the folder.
  if (tree) {
    if (auto w = write_whole(dir / kTreeFileName, *tree); !w) return w;
  }
  if (auto r = accept(app, manifest.version, in.platform); !r) {
    remove_tree(dir);
    return r;
  }
  // The marker is written last, so a run that stops earlier leaves a folder that run_pipeline will
  // not reuse.
  return write_whole(dir / kMarkerName, manifest.version);
}

}  // namespace

fs::path staged_app(const fs::path& version_dir) { return version_dir / "app" / "tarv"; }

// Checks that a staged folder is the expected version for the expected platform, has a program its
// owner may execute, and is unchanged since unpacking. It hashes the whole folder anew, so its
// cost grows with the size of the app.
Result<void> accept(const fs::path& app, std::string_view version, std::string_view platform) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is refused too.
  if (!fs::is_directory(fs::symlink_status(app, ec)))
    return std::unexpected(Error("update_app_missing"));
  const auto info = update::read_release(app);
  if (!info || info->version != version) return std::unexpected(Error("update_version_mismatch"));
  if (info->platform != platform)
    return std::unexpected(update::fail("update_team_mismatch", "built for " + info->platform));
  const fs::path program = app / update::kProgramPath;
  struct stat st {};
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
    return std::unexpected(update::fail("update_team_mismatch", "the program is missing"));
  // The digest taken from the verified archive's contents must still hold.
  auto recorded = read_whole(app.parent_path().parent_path() / kTreeFileName);
  auto now = update::tree_digest(app);
  if (!recorded || !now || *recorded != *now)
    return std::unexpected(update::fail("update_team_mismatch", "the staged folder has changed"));
  return {};
}

// Deletes staged version folders except the one named by keep; with no keep they all go.
void forget_others(const fs::path& root, const std::optional<std::string>& keep) {
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code type_ec;
    if (!fs::is_directory(it->path(), type_ec)) continue;
    const std::string name = text::valid_utf8(it->path().filename().native());
    // Names that are no version are left alone, such as the "previous" folder that backup_dir puts
    // under the same root.
    if (!update::version(name)) continue;
    if (keep && *keep == name) continue;
    remove_tree(it->path());
  }
}

Result<Found> run_pipeline(const PipelineInputs& in) {
  const fs::path& root = in.cache_dir;
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return std::unexpected(Error(ec.message()));
  // Both files go before the first fetch, so that a feed and a signature from different checks are
  // not paired.
  fs::remove(root / "latest.json", ec);
  fs::remove(root / "latest.json.sig", ec);

  if (auto r = fetch_feed_file(in.feed.url, root / "latest.json", in.feed); !r)
    return std::unexpected(r.error());
  if (auto r = fetch_feed_file(in.feed.url + ".sig", root / "latest.json.sig", in.feed); !r)
    return std::unexpected(r.error());
  auto manifest_bytes = read_whole(root / "latest.json");
  if (!manifest_bytes) return std::unexpected(manifest_bytes.error());
  auto signature = read_whole(root / "latest.json.sig");
  if (!signature) return std::unexpected(signature.error());

  auto manifest = update::verified(*manifest_bytes, *signature, in.feed.public_key);
  if (!manifest) return std::unexpected(manifest.error());
  // An equal or older version ends as Current, so an old feed with a valid signature cannot cause
  // a downgrade.
  auto newer = update::is_newer(manifest->version, in.current_version);
  if (!newer) return std::unexpected(newer.error());
  const update::Payload* payload = manifest->platforms.find(update::platform_key());
  if (!*newer || payload == nullptr) {
    forget_others(root, std::nullopt);
    return Found{Current{}};
  }
  forget_others(root, manifest->version);

  const fs::path dir = root / manifest->version;
  Ready ready{manifest->version, manifest->notes, staged_app(dir)};
  // A folder finished by an earlier run is used again without a download, and progress is not
  // called in that case.
  if (fs::is_regular_file(dir / kMarkerName, ec) && fs::is_directory(ready.app, ec) &&
      accept(ready.app, manifest->version, in.platform))
    return Found{std::move(ready)};

  if (in.progress) in.progress(manifest->version);
  // Whatever is left here is unfinished or was refused, so stage starts from an empty place.
  remove_tree(dir);
  if (auto r = stage(in, *manifest, *payload, dir); !r) return std::unexpected(r.error());
  return Found{std::move(ready)};
}

}  // namespace tarv::updates
