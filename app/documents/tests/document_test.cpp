#include "documents/document.hpp"

#include <gtest/gtest.h>

namespace tarv::app::documents {
namespace {

protocol::FileDocument file(std::string content, std::string version) {
  protocol::FileDocument f;
  f.workspace = "/w";
  f.canonical_path = "/w/a.txt";
  f.path = "a.txt";
  f.size = content.size();
  f.content = std::move(content);
  f.version = std::move(version);
  return f;
}

TEST(DocumentKey, WorkspaceNulPath) {
  EXPECT_EQ(document_key("/w", "/w/a"), std::string("/w\0/w/a", 7));
}

TEST(Document, ReadOnlyRules) {
  struct Case {
    std::string content;
    bool truncated, binary, read_only;
  };
  const Case cases[] = {
      {std::string(65'536, 'x'), false, false, false},
      {std::string(65'537, 'x'), false, false, true},
      {"a\n" + std::string(65'537, 'x') + "\nb", false, false, true},
      {"short", true, false, true},
      {"", false, true, true},
      {"a\nb\n", false, false, false},
  };
  for (const auto& c : cases) {
    auto f = file(c.content, "v1");
    f.truncated = c.truncated;
    f.binary = c.binary;
    const auto d = Document::loaded(f);
    EXPECT_EQ(d.read_only, c.read_only) << c.content.size();
    EXPECT_EQ(d.cost(), 3 * c.content.size());
    EXPECT_FALSE(d.dirty());
  }
}

TEST(Document, ReloadRules) {
  struct Case {
    const char* name;
    std::string draft;       // the draft before the reply (base is "old")
    std::uint64_t revision;  // the document's revision now
    std::string version;     // the reply's version
    bool force;
    bool replaced, changed_on_disk;
  };
  const Case cases[] = {
      {"same version", "old", 0, "v1", false, false, false},
      {"newer, clean", "old", 0, "v2", false, true, false},
      {"newer, dirty", "mine", 1, "v2", false, false, true},
      {"edited since asked, clean again", "old", 2, "v2", false, false, false},
      {"edited since asked, forced", "mine", 3, "v2", true, false, true},
      {"forced, not edited since", "mine", 0, "v2", true, true, false},
  };
  for (const auto& c : cases) {
    auto d = Document::loaded(file("old", "v1"));
    d.draft = c.draft;
    d.revision = c.revision;
    const bool replaced = reload(d, file("new", c.version), 0, c.force);
    EXPECT_EQ(replaced, c.replaced) << c.name;
    EXPECT_EQ(d.changed_on_disk, c.changed_on_disk) << c.name;
    if (replaced) {
      EXPECT_EQ(d.draft, "new") << c.name;
      EXPECT_EQ(d.revision, 1u) << c.name;
    }
  }
}

TEST(Document, GoneFileTakesItsContentBackOnRead) {
  auto d = Document::loaded(file("old", "v1"));
  d.gone = true;
  d.version = std::string(missing_version);
  // The file reappears with the very content it had: the draft is current.
  EXPECT_TRUE(reload(d, file("old", "v1"), 0, false));
  EXPECT_FALSE(d.gone);
  EXPECT_EQ(d.version, "v1");
}

TEST(Document, WriteProof) {
  const std::string key = document_key("/w", "/w/a.txt");
  struct Case {
    const char* name;
    protocol::FileDocument reply;
    bool proves;
  };
  auto other = file("sent", "v2");
  other.canonical_path = "/w/b.txt";
  auto truncated = file("sent", "v2");
  truncated.truncated = true;
  const Case cases[] = {
      {"exact", file("sent", "v2"), true},     {"one byte differs", file("sEnt", "v2"), false},
      {"no version", file("sent", ""), false}, {"other file", other, false},
      {"truncated", truncated, false},
  };
  for (const auto& c : cases) EXPECT_EQ(proves_write(c.reply, key, "sent"), c.proves) << c.name;
}

}  // namespace
}  // namespace tarv::app::documents
