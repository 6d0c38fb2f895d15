/*
 * Supplies the material the update tests work on. A test makes a TempDir and builds its paths
 * beneath it, so that whatever put, make_release and write_archive create there goes away with the
 * object. TestKey signs through b64, which gives keys and signatures the text form that verified
 * reads. The functions are inline because several test files include this header.
 */
#pragma once
// Test helpers: a temporary folder removed afterwards, small file writes,
// signing with a test key, and release folders and archives made here.

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tarv::update::testing {

namespace fs = std::filesystem;

// Owns one folder for as long as the object lives. Copying is barred, since the first copy to go
// would delete the folder under the other.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarv-update-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, and a throw from a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates missing parent folders and replaces earlier content. Leaving executable false does not
// take the bit away from a file that already has it.
inline void put(const fs::path& path, std::string_view text, bool executable = false) {
  fs::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the text is written out before
  // anything runs or reads the file.
  std::ofstream(path, std::ios::binary) << text;
  if (executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

// A file that cannot be opened reads as empty text, which lets a test poll for one that is not
// there yet.
inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string b64(const unsigned char* bytes, std::size_t n) {
  // The length counts the closing NUL, which the resize below drops: 32 bytes need 45, of which 44
  // are text.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// An Ed25519 key pair from a fixed seed, so failures reproduce.
struct TestKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  explicit TestKey(unsigned char seed_byte = 7) {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(seed_byte);
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
  }
  std::string public_b64() const { return b64(pk.data(), pk.size()); }
  std::string sign(std::string_view message) const {
    // The signature is 64 bytes, which b64 turns into 88 characters. It stands apart from the
    // message, which is not copied into it.
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    return b64(sig.data(), sig.size());
  }
};

// A release folder as the packaging script lays it out.
inline void make_release(const fs::path& folder, std::string_view version,
                         std::string_view platform) {
  // Overwrites these two files and leaves others alone. The same arguments write the same bytes,
  // so a test can call this again to undo a change.
  put(folder / "release.json", std::string(R"({"name":"TARV-vezu","version":")") +
                                   std::string(version) + R"(","platform":")" +
                                   std::string(platform) + "\"}");
  put(folder / "bin" / "tarv", "#!/bin/sh\necho tarv " + std::string(version) + "\n", true);
}

// One entry of a crafted archive.
struct Entry {
  std::string name;
  enum Kind { File, Folder, Symlink, Hardlink, Fifo } kind = File;
  std::string content;  // file body, or a link's target
  // May carry more than the usual permission bits, for instance 06777 with both set-id bits.
  unsigned mode = 0644;
};

// Writes a gzip-compressed tar with exactly these entries, names as given.
inline void write_archive(const fs::path& path, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // ASSERT_ macros return from the function they stand in, so this one must return void. A failure
  // marks the test as failed, but the caller still goes on.
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case Entry::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // Tar stores the size in the header ahead of the body, so it must be known before the
        // header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case Entry::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::Hardlink:
        // A hard link is a regular file entry that names its target and gets no body here.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case Entry::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
    }
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    if (e.kind == Entry::File && !e.content.empty())
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the tar and of the gzip stream; until then the file is incomplete.
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace tarv::update::testing
