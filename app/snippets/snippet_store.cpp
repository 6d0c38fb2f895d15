/*
 * Validates snippets and keeps them in memory in step with one JSON file. Loading and saving both
 * pass entries through checked, so the list holds only snippets that meet its rules. save and
 * remove edit a copy of the list and hand it to write, which replaces the list in memory only once
 * the disk has taken the change. install has to run first, because write refuses while no folder
 * is known.
 */
#include "snippets/snippet_store.hpp"

#include <algorithm>
#include <system_error>

#include "tarv/platform/private_files.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::snippets {
namespace {

// The file's shape: {"snippets": [...]}.
struct Saved {
  std::vector<Snippet> snippets;
};
const json::RecordDescriptor& json_record(json::Tag<Saved>) {
  static const auto d = json::Record<Saved>("SavedSnippets")
                            .field("snippets", &Saved::snippets, json::defaulted)
                            .build();
  return d;
}

// Counts decoded characters, not bytes: "字" is three bytes in UTF-8 but counts as one, so forty of
// them still fit max_title.
std::size_t characters(std::string_view text) { return text::decode_utf8(text).size(); }

// `format` must contain "{}": without it find returns npos and replace throws. "名称最多 {} 个字" with
// 40 gives "名称最多 40 个字".
std::string with_number(std::string_view format, std::size_t n) {
  std::string out(format);
  out.replace(out.find("{}"), 2, std::to_string(n));
  return out;
}

}  // namespace

const json::EnumDescriptor& json_enum(json::Tag<Kind>) {
  static const auto d = json::Enum<Kind>("SnippetKind")
                            .value(Kind::Command, "command")
                            .value(Kind::Text, "text")
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Snippet>) {
  static const auto d = json::Record<Snippet>("Snippet")
                            .field("id", &Snippet::id)
                            .field("project", &Snippet::project)
                            .field("kind", &Snippet::kind)
                            .field("title", &Snippet::title)
                            .field("body", &Snippet::body)
                            .build();
  return d;
}

std::expected<Snippet, std::string> checked(Snippet s) {
  // Trimmed before it is measured, so surrounding spaces neither count towards the limit nor make
  // a blank title pass.
  s.title = std::string(text::trim_white_space(s.title));
  if (s.title.empty()) return std::unexpected("请填写名称");
  if (characters(s.title) > max_title)
    return std::unexpected(with_number("名称最多 {} 个字", max_title));
  if (s.project.empty() || s.id.empty()) return std::unexpected("没有对应的项目");
  if (s.kind == Kind::Text) {
    // Only the test for emptiness trims. The body is stored as typed, since its spaces and line
    // breaks are part of what gets pasted, and they count towards the limit.
    if (text::trim_white_space(s.body).empty()) return std::unexpected("请填写要粘贴的文字");
    if (characters(s.body) > max_text)
      return std::unexpected(with_number("文字最多 {} 个字", max_text));
    return s;
  }
  // Trimming comes before the line break test, so "make test\n" is accepted as "make test" while
  // "make\nrun" is refused.
  s.body = std::string(text::trim_white_space(s.body));
  if (s.body.empty()) return std::unexpected("请填写要运行的命令");
  if (s.body.find_first_of("\r\n") != std::string::npos)
    return std::unexpected("命令只能写一行；多条命令可以用 && 连起来");
  if (characters(s.body) > max_command)
    return std::unexpected(with_number("命令最多 {} 个字", max_command));
  return s;
}

std::optional<settings_file::SetAside> Store::install(const std::filesystem::path& data_dir) {
  if (!data_dir_) data_dir_ = data_dir;
  // Emptied before reading, so each early return below leaves no snippets from a previous load.
  list_.clear();
  auto loaded = settings_file::read(data_dir, snippets_file, snippets_file_max_bytes);
  if (!loaded.bytes) return std::move(loaded.set_aside);
  auto saved = json::from_bytes<Saved>(*loaded.bytes);
  if (!saved) return settings_file::damaged(data_dir, snippets_file, saved.error().text());
  // Entries are checked one by one, and a failing one does not affect the rest. Repeated ids and
  // the per-project bound are not looked at here.
  for (auto& s : saved->snippets)
    if (auto ok = checked(std::move(s))) list_.push_back(std::move(*ok));
  return std::nullopt;
}

std::optional<Snippet> Store::find(std::string_view id) const {
  // Should a loaded file repeat an id, the first entry is the one found.
  auto it = std::ranges::find(list_, id, &Snippet::id);
  if (it == list_.end()) return std::nullopt;
  return *it;
}

std::vector<Snippet> Store::for_project(std::string_view project) const {
  std::vector<Snippet> out;
  // One pass over the list per kind puts commands first and keeps the stored order within each
  // kind.
  for (Kind kind : {Kind::Command, Kind::Text})
    for (const auto& s : list_)
      if (s.project == project && s.kind == kind) out.push_back(s);
  return out;
}

std::expected<void, std::string> Store::save(const Snippet& snippet) {
  auto list = list_;
  auto ok = checked(snippet);
  if (!ok) return std::unexpected(ok.error());
  // A known id is replaced in place, before the bound is considered, so a full project can still
  // be edited.
  if (auto it = std::ranges::find(list, ok->id, &Snippet::id); it != list.end()) {
    *it = std::move(*ok);
  } else {
    auto same = std::ranges::count(list, ok->project, &Snippet::project);
    // Counted before the new one is added: with 30 stored, the 31st is refused.
    if (static_cast<std::size_t>(same) >= max_per_project)
      return std::unexpected(with_number("每个项目最多保存 {} 条", max_per_project));
    list.push_back(std::move(*ok));
  }
  return write(std::move(list));
}

std::expected<void, std::string> Store::remove(std::string_view id) {
  if (!find(id)) return std::unexpected("这一条已经不在了");
  auto list = list_;
  std::erase_if(list, [&](const Snippet& s) { return s.id == id; });
  return write(std::move(list));
}

std::expected<void, std::string> Store::write(std::vector<Snippet> list) {
  if (!data_dir_) return std::unexpected("常用命令还没有读入");
  auto path = *data_dir_ / snippets_file;
  if (list.empty()) {
    // An empty list is stored as no file at all. Removing a file that is already absent sets no
    // error, so that counts as success.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) return std::unexpected("没能保存：" + ec.message());
  } else {
    Saved saved{list};
    auto bytes = json::write(json::to_value(saved), json::Style::Pretty);
    if (auto r = platform::write_private_file_atomic(path, bytes); !r)
      return std::unexpected("没能保存：" + r.error().chain());
  }
  // Reached only after the disk step succeeded; a failed write leaves the list as it was.
  list_ = std::move(list);
  return {};
}

Store& store(ui::App& app) {
  // The store made here has no folder yet, so it can be read at once but not saved to until
  // install has run.
  if (!app.try_global<Store>()) app.set_global(Store{});
  return app.global<Store>();
}

}  // namespace tarv::snippets
