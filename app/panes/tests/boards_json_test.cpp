/*
 * Checks how the boards are written to and read from JSON. The first tests embed them in a
 * `ViewFile` beside a foreign key, as part of one object; the last gives raw text to
 * `read_saved_boards`, which hands back boards and an optional error together. Expected errors are
 * compared as full text, position included, so a change in wording or in where the parser stops
 * shows up here.
 */
#include <gtest/gtest.h>

#include "panes/boards.hpp"
#include "tarv/json/json.hpp"
#include "tarv/json/record.hpp"
#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;

// The view-state file as its reader sees it: other keys beside the panes'.
struct ViewFile {
  std::optional<std::string> launch_id;
  Boards panes;
  // Compares the panes by their JSON text, so a member that is not written out would go unnoticed.
  bool operator==(const ViewFile& o) const {
    return launch_id == o.launch_id && json::to_text(panes) == json::to_text(o.panes);
  }
};
// Built once and kept for the whole run, which keeps the returned reference valid. `embed` puts
// the boards' keys on the same level as `launch_id`.
const json::RecordDescriptor& json_record(json::Tag<ViewFile>) {
  static const auto d = json::Record<ViewFile>("ViewFile")
                            .field("launch_id", &ViewFile::launch_id)
                            .embed(&ViewFile::panes)
                            .build();
  return d;
}

TEST(BoardsJson, RoundTripBesideTheFilesOtherKeys) {
  ViewFile f;
  f.launch_id = "a";
  // "/q" goes in before "/p" so that the order check at the end cannot pass on insertion order.
  f.panes.layouts.set("/q", layout(row(leaf("x"), leaf("y")), "y"));
  f.panes.layouts.set("/p", layout(col(leaf("a"), leaf("b"), 0.25f), "a", true));
  f.panes.wall = layout(row(leaf("a"), leaf("x")), "x");
  f.panes.wall_open = true;
  f.panes.wall_return = "b";
  const std::string text = json::to_text(f, json::Style::Pretty);
  auto back = json::from_bytes<ViewFile>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, f);
  // Boards are written in the byte order of their keys.
  EXPECT_LT(text.find("\"/p\""), text.find("\"/q\""));
}

TEST(BoardsJson, MissingKeysReadAsNothingSaved) {
  // Covers both forms of absence: `wall` and `wall_return` are null, while `layouts` and
  // `wall_open` are left out.
  auto f = json::from_bytes<ViewFile>(R"({"launch_id":null,"wall":null,"wall_return":null})");
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_TRUE(f->panes.layouts.empty());
  EXPECT_FALSE(f->panes.wall);
  EXPECT_FALSE(f->panes.wall_open);
}

TEST(BoardsJson, ABadTreeFailsTheFileWithItsPosition) {
  const std::string text =
      "{\"launch_id\": \"a\",\n \"layouts\": {\"/p\": {\"root\": {\"kind\": \"tab\"}, \"focus\": "
      "\"a\"}},\n \"wall\": null}";
  auto f = json::from_bytes<ViewFile>(text);
  ASSERT_FALSE(f);
  // The embedded keys are read from the file's object taken whole, so the
  // position is where that object ends.
  EXPECT_EQ(f.error().text(),
            "unknown variant `tab`, expected `leaf` or `split` at line 3 column 14");
}

TEST(BoardsJson, SavedBoardsFallBackToNothingOnADamagedFile) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  };
  // Column 54 in the bad tree is the brace closing the split, where `ratio` is known to be
  // missing. The cut-off text is 13 characters long, so its error is at its very end.
  const Case cases[] = {
      {"good, other keys passed over",
       R"({"launch_id":"a","right_panels":{"wall":"files"},"layouts":{"/p":{"root":{"kind":"split",)"
       R"("axis":"row","ratio":0.5,"first":{"kind":"leaf","launch":"a"},"second":{"kind":"leaf",)"
       R"("launch":"b"}},"focus":"a"}},"wall":null,"wall_open":false,"wall_return":"x"})",
       ""},
      {"bad tree", R"({"layouts":{"/p":{"root":{"kind":"split","axis":"row"},"focus":"a"}}})",
       "missing field `ratio` at line 1 column 54"},
      {"not JSON", R"({"layouts": {)", "EOF while parsing an object at line 1 column 13"},
      {"empty file", "", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SavedBoards saved = read_saved_boards(c.text);
    if (c.error.empty()) {
      ASSERT_FALSE(saved.error) << saved.error->text();
      EXPECT_EQ(saved.boards.layouts.size(), 1u);
      EXPECT_FALSE(saved.boards.wall_return);  // the wall is not open
    } else {
      ASSERT_TRUE(saved.error);
      EXPECT_EQ(saved.error->text(), c.error);
      // A failed read must leave nothing half filled: the caller gets empty boards along with the
      // error.
      EXPECT_TRUE(saved.boards.layouts.empty());
      EXPECT_FALSE(saved.boards.wall);
      EXPECT_FALSE(saved.boards.wall_open);
    }
  }
}

}  // namespace
}  // namespace tarv::app::panes
