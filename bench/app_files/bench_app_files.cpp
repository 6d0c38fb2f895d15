// The work the files and changes panels repeat on every frame or keystroke,
// on inputs at the sizes the service allows: collecting the tree rows of a
// folder of 5,000 entries (sorted naturally, hidden entries dropped), the
// rows of a 5,000-line diff side by side, and the document model's part of
// a keystroke in a 1 MB draft (the edit, the dirty check and the budget).

#include <benchmark/benchmark.h>

#include <string>

#include "changes/diff_rows.hpp"
#include "documents/document.hpp"
#include "files/tree_entries.hpp"

namespace {

using namespace tarv::app;

void TreeRowsOfALargeFolder(benchmark::State& state) {
  files::Listings listings;
  auto& root = listings[""];
  for (int i = 0; i < 5000; ++i) {
    tarv::protocol::FileEntry e;
    e.name = (i % 10 == 0 ? "dir" : "file") + std::to_string(5000 - i) + (i % 7 ? ".rs" : "");
    e.path = e.name;
    e.is_dir = i % 10 == 0;
    e.modified = static_cast<std::uint64_t>(i);
    root.push_back(e);
  }
  for (auto _ : state) {
    std::vector<files::TreeRow> rows;
    benchmark::DoNotOptimize(files::collect_rows(listings, {""}, false, false, "", 0, rows));
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(TreeRowsOfALargeFolder)->Unit(benchmark::kMillisecond);

void SideBySideRowsOfALongDiff(benchmark::State& state) {
  std::vector<tarv::protocol::DiffLine> lines;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const auto kind = i % 50 == 0  ? changes::DiffLineKind::Hunk
                      : i % 3 == 0 ? changes::DiffLineKind::Removed
                      : i % 3 == 1 ? changes::DiffLineKind::Added
                                   : changes::DiffLineKind::Context;
    lines.push_back({kind, i, i, "\tlet value = compute(" + std::to_string(i) + ");"});
  }
  for (auto _ : state) {
    auto rows = changes::diff_body(lines, true);
    // What one frame of the list draws: the text of the rows in view.
    std::size_t drawn = 0;
    for (std::size_t i = 2000; i < 2040 && i < rows.size(); ++i)
      if (rows[i].right) drawn += changes::expand_tabs(lines[*rows[i].right].text).size();
    benchmark::DoNotOptimize(drawn);
  }
}
BENCHMARK(SideBySideRowsOfALongDiff)->Unit(benchmark::kMicrosecond);

void KeystrokeInAMegabyteDraft(benchmark::State& state) {
  tarv::protocol::FileDocument file;
  file.content.reserve(1 << 20);
  while (file.content.size() < (1u << 20)) file.content += "a line of a large document 中文\n";
  file.version = "v1";
  auto doc = documents::Document::loaded(file);
  std::string text = doc.draft;
  for (auto _ : state) {
    text.insert(text.size() / 2, "x");
    // The store takes the editor's whole text, checks the budget and
    // whether the draft is still saved.
    doc.draft = text;
    ++doc.revision;
    benchmark::DoNotOptimize(doc.cost() <= documents::max_budget);
    benchmark::DoNotOptimize(doc.dirty());
  }
}
BENCHMARK(KeystrokeInAMegabyteDraft)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
