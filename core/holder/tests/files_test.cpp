#include "tarv/holder/files.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace tarv::holder {
namespace {

using testing::TempDir;

Spec spec_in(const TempDir& dir) {
  Spec s;
  s.host_id = "host";
  s.session_id = "session";
  s.launch_id = "8F14E45F-CEEA-467F-A0E6-2F5B0C5B7A11";
  s.auth_token = std::string(32, 'k');
  auto p = paths(dir.path(), s.launch_id);
  s.endpoint = p.socket;
  s.ready = p.ready;
  s.cols = 80;
  s.rows = 24;
  return s;
}

Welcome welcome_for(const Spec& s, std::string_view snapshot) {
  Welcome w;
  w.host_id = s.host_id;
  w.session_id = s.session_id;
  w.launch_id = s.launch_id;
  w.auth_token = s.auth_token;
  w.pid = 10;
  w.holder_pid = 11;
  w.cols = 80;
  w.rows = 24;
  w.snapshot_bytes = snapshot.size();
  w.snapshot_sha256 = sha256_hex(snapshot);
  return w;
}

void write_raw(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le64(std::uint64_t n) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return s;
}

TEST(FileKey, UuidFormsShareOneKeyAndOtherIdsHash) {
  EXPECT_EQ(file_key("8F14E45F-CEEA-467F-A0E6-2F5B0C5B7A11"), "8f14e45fceea");
  EXPECT_EQ(file_key("8f14e45fceea467fa0e62f5b0c5b7a11"), "8f14e45fceea");
  EXPECT_EQ(file_key("{8f14e45f-ceea-467f-a0e6-2f5b0c5b7a11}"), "8f14e45fceea");
  EXPECT_EQ(file_key("urn:uuid:8f14e45f-ceea-467f-a0e6-2f5b0c5b7a11"), "8f14e45fceea");
  EXPECT_EQ(file_key("launch"), sha256_hex("launch").substr(0, 12));
  auto p = paths("/data", "launch");
  EXPECT_EQ(p.socket, "/data/h-" + file_key("launch") + ".sock");
  EXPECT_EQ(sibling(p.ready, "exit.json"), "/data/h-" + file_key("launch") + ".exit.json");
}

TEST(ReadFile, GivesEveryByteWhateverTheSize) {
  TempDir dir;
  for (const std::size_t size : {0, 1, 8191, 8192, 8193, 70'000, 300'001}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    const auto path = dir.file("h-read-" + std::to_string(size));
    ASSERT_TRUE(atomic_file(path, bytes));
    auto read = read_file(path);
    ASSERT_TRUE(read) << size;
    EXPECT_EQ(*read, bytes) << size;
  }
  EXPECT_EQ(read_file(dir.file("h-none")).error(), ENOENT);
}

TEST(AtomicFile, ReplacesWithAPrivateFile) {
  TempDir dir;
  const auto path = dir.file("h-abc.owner");
  ASSERT_TRUE(atomic_file(path, "one"));
  ASSERT_TRUE(atomic_file(path, "two"));
  EXPECT_EQ(*read_file(path), "two");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Checkpoint, RoundTripAndDamage) {
  TempDir dir;
  const Spec s = spec_in(dir);
  EXPECT_FALSE(*checkpoint(s));
  const std::string snapshot = "snapshot-bytes";
  ASSERT_TRUE(write_checkpoint(s, welcome_for(s, snapshot), snapshot));
  auto saved = checkpoint(s);
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->snapshot, snapshot);

  const std::string path = sibling(s.ready, "checkpoint");
  const std::string json = write_welcome(welcome_for(s, snapshot));
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"short header", "1234567", "checkpoint header missing"},
      {"huge length", le64(~0ull) + "x", "checkpoint header truncated"},
      {"length past the end", le64(json.size() + 1) + json, "checkpoint header truncated"},
      {"extra snapshot byte", le64(json.size()) + json + snapshot + "!",
       "checkpoint snapshot mismatch"},
      {"other digest", le64(json.size()) + json + "snapshot-byteX", "checkpoint snapshot mismatch"},
  };
  for (const auto& c : cases) {
    write_raw(path, c.bytes);
    auto r = checkpoint(s);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
  write_raw(path, le64(0));
  EXPECT_FALSE(checkpoint(s));  // an empty welcome text: the reader's error
}

TEST(AtomicFile, AFailedWriteOrRenameLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const auto path = dir.file("h-abc.exit.json");
  ASSERT_TRUE(atomic_file(path, "one"));
  // A full disk, as a write sees it: the file size limit fails the write
  // with EFBIG once the first byte is in.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  struct rlimit was {};
  ::getrlimit(RLIMIT_FSIZE, &was);
  struct rlimit small = was;
  small.rlim_cur = 1;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto full = atomic_file(path, "a longer text");
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(full);
  // A folder at the target's name cannot be replaced by a file.
  const auto folder = dir.file("h-abc.vt");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(atomic_file(folder, "x"));
  EXPECT_EQ(*read_file(path), "one");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(Checkpoint, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const Spec s = spec_in(dir);
  // A non-empty directory at the checkpoint's name cannot be replaced.
  const std::string target = sibling(s.ready, "checkpoint");
  std::filesystem::create_directory(target);
  write_raw(target + "/inside", "x");
  auto r = write_checkpoint(s, welcome_for(s, "second"), "second");
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::filesystem::exists(target + "/inside"));
  // No temporary sibling is left behind either.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(Completed, NeedsExitEvidenceAndAMatchingSnapshot) {
  TempDir dir;
  const Spec s = spec_in(dir);
  EXPECT_FALSE(*completed(s));
  Welcome w = welcome_for(s, "final");
  ASSERT_TRUE(atomic_file(sibling(s.ready, "exit.json"), write_welcome(w)));
  auto r = completed(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "checkpoint has no physical exit evidence");
  w.exit_code = 3;
  ASSERT_TRUE(atomic_file(sibling(s.ready, "exit.json"), write_welcome(w)));
  EXPECT_FALSE(completed(s));  // no .vt yet: its read error
  ASSERT_TRUE(atomic_file(sibling(s.ready, "vt"), "final"));
  auto done = completed(s);
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->welcome.exit_code, 3);
  ASSERT_TRUE(atomic_file(sibling(s.ready, "vt"), "finaL"));
  EXPECT_EQ(completed(s).error().message, "checkpoint snapshot mismatch");
}

TEST(StartedMarker, ClaimsALaunchOnce) {
  TempDir dir;
  const Spec s = spec_in(dir);
  const auto path = sibling(s.ready, "started");
  const auto marker = started_marker(s, 42, std::nullopt);
  EXPECT_EQ(marker, R"({"host_id":"host","session_id":"session","launch_id":")" + s.launch_id +
                        R"(","auth_token":")" + s.auth_token +
                        R"(","holder_pid":42,"boot_id":null,"holder_start_key":null})");
  ASSERT_TRUE(create_private_exclusive(path, marker));
  EXPECT_FALSE(create_private_exclusive(path, marker));
}

}  // namespace
}  // namespace tarv::holder
