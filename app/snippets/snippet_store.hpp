#pragma once
// Saved snippets: short named texts the user keeps per project, either a
// command run in a new shell terminal or a text pasted into the current
// one. One store per application (an application global), backed by
// "desktop-snippets.json" in the data folder and replaced atomically.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings_file.hpp"
#include "tarv/json/json.hpp"

namespace tarv::ui {
class App;
}

namespace tarv::snippets {

inline constexpr std::string_view snippets_file = "desktop-snippets.json";
// Thirty full snippets for each of a dozen projects, with room for JSON
// escapes; a larger file was not written by the window.
inline constexpr std::size_t snippets_file_max_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t max_title = 40;
inline constexpr std::size_t max_text = 8000;
inline constexpr std::size_t max_command = 2000;
inline constexpr std::size_t max_per_project = 30;

enum class Kind : unsigned char { Command, Text };
const json::EnumDescriptor& json_enum(json::Tag<Kind>);

struct Snippet {
  std::string id;
  std::string project;  // the project folder, matched exactly
  Kind kind = Kind::Command;
  std::string title;
  std::string body;
  friend bool operator==(const Snippet&, const Snippet&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Snippet>);

// The snippet as stored (title trimmed, a command's body trimmed), or the
// user-facing reason it cannot be.
std::expected<Snippet, std::string> checked(Snippet snippet);

class Store {
 public:
  // Remembers the folder (the first one only) and loads the file from this
  // one; bad entries are dropped, and a file that cannot be used reads as
  // no snippets and is moved aside (returned).
  std::optional<settings_file::SetAside> install(const std::filesystem::path& data_dir);
  const std::vector<Snippet>& all() const { return list_; }
  std::optional<Snippet> find(std::string_view id) const;
  // The project's commands, then its texts, each in stored order.
  std::vector<Snippet> for_project(std::string_view project) const;
  std::expected<void, std::string> save(const Snippet& snippet);
  std::expected<void, std::string> remove(std::string_view id);

 private:
  std::expected<void, std::string> write(std::vector<Snippet> list);
  std::optional<std::filesystem::path> data_dir_;
  std::vector<Snippet> list_;
};

// The application's store (created empty on first use).
Store& store(ui::App& app);

}  // namespace tarv::snippets
