#pragma once
// Project files: listing a directory, reading and writing a text file,
// watching paths, finding files by name and lines by content, and the
// notification of an outside change. Paths travel relative to the project
// folder `cwd`, an absolute path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/codec.hpp"
#include "tarv/protocol/rpc_method.hpp"

namespace tarv::protocol {

// Params of "files.list" and "files.read"; the empty path is the folder itself.
struct FilePath {
  std::string cwd;
  std::string path;
  friend bool operator==(const FilePath&, const FilePath&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FilePath>);

// Params of "files.watch" and "files.unwatch". Owner, folder and path
// together name a watch.
struct FileWatch {
  std::string owner_id;  // 1 to 128 bytes
  std::string cwd;
  std::string path;
  friend bool operator==(const FileWatch&, const FileWatch&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FileWatch>);

struct Watching {
  bool watching = false;
  friend bool operator==(const Watching&, const Watching&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Watching>);

// Params of "files.write"; written only while the file still has the
// version the edit started from ("missing" for a new file).
struct FileWrite {
  std::string cwd;
  std::string path;
  std::string content;
  std::string expected_version;
  friend bool operator==(const FileWrite&, const FileWrite&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FileWrite>);

// Result of "files.read" and "files.write".
struct FileDocument {
  std::string canonical_path;
  std::string workspace;
  std::string path;
  std::string content;  // empty when binary; the first part when truncated
  std::string version;  // SHA-256 hex, or "truncated:<size>:<mtime ns>"
  bool truncated = false;
  bool binary = false;
  std::uint64_t size = 0;
  friend bool operator==(const FileDocument&, const FileDocument&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FileDocument>);

struct FileEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // nanoseconds since the Unix epoch
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FileEntry>);

// Result of "files.list".
struct FileList {
  std::string workspace;
  std::vector<FileEntry> entries;
  bool truncated = false;
  std::string revision;  // SHA-256 hex of the entries' compact JSON array
  friend bool operator==(const FileList&, const FileList&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FileList>);

// The listing's revision: SHA-256 of the entries written as one compact
// JSON array, in 64 lowercase hexadecimal digits. Equal entries give equal
// revisions, so a watcher can tell an unchanged directory without a diff.
std::string listing_revision(std::span<const FileEntry> entries);

// Params of "files.find" and "files.search".
struct SearchQuery {
  std::string cwd;
  std::string query;  // at most 256 characters
  std::optional<std::uint64_t> limit;
  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<SearchQuery>);

struct FoundFile {
  std::string path;
  std::vector<std::uint64_t> positions;  // matched character positions in path
  friend bool operator==(const FoundFile&, const FoundFile&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FoundFile>);

// Result of "files.find".
struct FindResult {
  std::string workspace;
  std::vector<FoundFile> matches;
  bool truncated = false;
  friend bool operator==(const FindResult&, const FindResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FindResult>);

// One matching line, cut to a window around the match (see `hit_window`).
struct TextHit {
  std::string path;
  std::uint32_t line = 0;  // from 1
  std::string text;
  std::uint64_t start = 0;  // in characters of `text`
  std::uint64_t end = 0;
  friend bool operator==(const TextHit&, const TextHit&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<TextHit>);

// Result of "files.search".
struct GrepResult {
  std::string workspace;
  std::vector<TextHit> matches;
  bool truncated = false;
  bool timed_out = false;
  std::uint64_t searched = 0;
  friend bool operator==(const GrepResult&, const GrepResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<GrepResult>);

// Params of "files.changed": a change carries cwd, path and revision; a
// loss of changes carries only `resync`.
struct FileChange {
  std::optional<std::string> cwd;
  std::optional<std::string> path;
  std::optional<std::uint64_t> revision;
  bool resync = false;
  friend bool operator==(const FileChange&, const FileChange&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<FileChange>);

// ---- typed descriptors ----

struct FilesList : RpcMethod<FilePath, FileList> {
  static constexpr std::string_view name = "files.list";
  static constexpr MethodTraits traits = desktop_query;
};
struct FilesRead : RpcMethod<FilePath, FileDocument> {
  static constexpr std::string_view name = "files.read";
  static constexpr MethodTraits traits = desktop_query;
};
struct FilesWrite : RpcMethod<FileWrite, FileDocument> {
  static constexpr std::string_view name = "files.write";
  static constexpr MethodTraits traits = desktop_operation;
};
struct FilesFind : RpcMethod<SearchQuery, FindResult> {
  static constexpr std::string_view name = "files.find";
  static constexpr MethodTraits traits = desktop_query;
};
struct FilesSearch : RpcMethod<SearchQuery, GrepResult> {
  static constexpr std::string_view name = "files.search";
  static constexpr MethodTraits traits = desktop_query;
};
struct FilesWatch : RpcMethod<FileWatch, Watching> {
  static constexpr std::string_view name = "files.watch";
  static constexpr MethodTraits traits = desktop_query;
};
struct FilesUnwatch : RpcMethod<FileWatch, Watching> {
  static constexpr std::string_view name = "files.unwatch";
  static constexpr MethodTraits traits = desktop_query;
};

}  // namespace tarv::protocol
