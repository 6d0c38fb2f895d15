// The C interface, used the way a C host uses it.

#include "tarv/vt/virarez.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Host {
  std::string replies;
  std::string clipboard;
  int titles = 0;
  int allocations = 0;
};

void on_write(VirarezTerminal*, void* userdata, const uint8_t* bytes, size_t len) {
  static_cast<Host*>(userdata)->replies.append(reinterpret_cast<const char*>(bytes), len);
}

void on_title(VirarezTerminal*, void* userdata) { ++static_cast<Host*>(userdata)->titles; }

void on_clipboard(VirarezTerminal*, void* userdata, const VirarezClipboardRequest* request) {
  ASSERT_EQ(request->item_count, 1u);
  static_cast<Host*>(userdata)->clipboard.assign(
      reinterpret_cast<const char*>(request->items[0].data), request->items[0].data_len);
}

void* counting_alloc(void* ctx, size_t len) {
  ++static_cast<Host*>(ctx)->allocations;
  return std::malloc(len);
}

void counting_free(void* ctx, void* ptr, size_t) {
  --static_cast<Host*>(ctx)->allocations;
  std::free(ptr);
}

void write_bytes(VirarezTerminal* t, const std::string& bytes) {
  virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Virarez, LifecycleOptionsAndQueries) {
  Host host;
  const VirarezAllocator allocator{&host, counting_alloc, counting_free};
  VirarezTerminal* t = nullptr;
  ASSERT_EQ(virarez_terminal_new(&allocator, &t, 0, 0), VIRAREZ_SUCCESS);
  EXPECT_EQ(host.allocations, 1);
  uint16_t cols = 0, rows = 0;
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_COLS, &cols), VIRAREZ_SUCCESS);
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_ROWS, &rows), VIRAREZ_SUCCESS);
  EXPECT_EQ(cols, 1);
  EXPECT_EQ(rows, 1);
  ASSERT_EQ(virarez_terminal_resize(t, 20, 5, 8, 16), VIRAREZ_SUCCESS);

  EXPECT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_USERDATA, &host), VIRAREZ_SUCCESS);
  EXPECT_EQ(
      virarez_terminal_set(t, VIRAREZ_OPT_WRITE_PTY, reinterpret_cast<const void*>(&on_write)),
      VIRAREZ_SUCCESS);
  EXPECT_EQ(
      virarez_terminal_set(t, VIRAREZ_OPT_TITLE_CHANGED, reinterpret_cast<const void*>(&on_title)),
      VIRAREZ_SUCCESS);
  EXPECT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_CLIPBOARD_WRITE,
                                 reinterpret_cast<const void*>(&on_clipboard)),
            VIRAREZ_SUCCESS);
  const VirarezModeSetting clustering{2027, true};
  EXPECT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_MODE_DEFAULT, &clustering), VIRAREZ_SUCCESS);
  const uint64_t lines = 100;
  EXPECT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_SCROLLBACK_LINES, &lines), VIRAREZ_SUCCESS);
  const VirarezRgb bg{0x10, 0x20, 0x30};
  EXPECT_EQ(virarez_terminal_set(t, VIRAREZ_OPT_BACKGROUND, &bg), VIRAREZ_SUCCESS);
  EXPECT_EQ(virarez_terminal_set(t, 9999, &lines), VIRAREZ_INVALID_VALUE);

  write_bytes(t, "\x1b]2;hi\x07\x1b[6n\x1b]11;?\x07\x1b]52;c;eHl6\x07\x1b[?2004h");
  EXPECT_EQ(host.replies, "\x1b[1;1R\x1b]11;rgb:1010/2020/3030\x07");
  EXPECT_EQ(host.titles, 1);
  EXPECT_EQ(host.clipboard, "xyz");
  VirarezString title{};
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_TITLE, &title), VIRAREZ_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.ptr), title.len), "hi");
  bool paste = false;
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_BRACKETED_PASTE, &paste), VIRAREZ_SUCCESS);
  EXPECT_TRUE(paste);
  VirarezModeSetting query{2027, false};
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_MODE, &query), VIRAREZ_SUCCESS);
  EXPECT_TRUE(query.enabled);
  uint32_t width = 0;
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_WIDTH_PX, &width), VIRAREZ_SUCCESS);
  EXPECT_EQ(width, 160u);

  // Defaults set through the mode-default option survive a full reset.
  write_bytes(t,
              "\x1b"
              "c");
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_MODE, &query), VIRAREZ_SUCCESS);
  EXPECT_TRUE(query.enabled);

  write_bytes(t, "abc");
  uint8_t* text = nullptr;
  size_t len = 0;
  ASSERT_EQ(virarez_terminal_format_alloc(t, &allocator, VIRAREZ_FORMAT_PLAIN, false, &text, &len),
            VIRAREZ_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), len), "abc");
  virarez_free(&allocator, text, len);

  uint64_t scrollbar[3] = {};
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_SCROLLBAR, scrollbar), VIRAREZ_SUCCESS);
  EXPECT_EQ(scrollbar[2], 5u);

  virarez_terminal_free(t);
  EXPECT_EQ(host.allocations, 0);
}

TEST(Virarez, NullArguments) {
  EXPECT_EQ(virarez_terminal_new(nullptr, nullptr, 80, 24), VIRAREZ_INVALID_VALUE);
  EXPECT_EQ(virarez_terminal_resize(nullptr, 1, 1, 0, 0), VIRAREZ_INVALID_VALUE);
  EXPECT_EQ(virarez_terminal_set(nullptr, VIRAREZ_OPT_USERDATA, nullptr), VIRAREZ_INVALID_VALUE);
  uint16_t v = 0;
  EXPECT_EQ(virarez_terminal_get(nullptr, VIRAREZ_KEY_COLS, &v), VIRAREZ_INVALID_VALUE);
  virarez_terminal_free(nullptr);
  virarez_terminal_vt_write(nullptr, nullptr, 0);
  virarez_free(nullptr, nullptr, 0);

  VirarezTerminal* t = nullptr;
  ASSERT_EQ(virarez_terminal_new(nullptr, &t, 80, 24), VIRAREZ_SUCCESS);
  VirarezKittyGraphics* images = nullptr;
  EXPECT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_IMAGE_STORAGE, &images), VIRAREZ_SUCCESS);
  EXPECT_NE(images, nullptr);
  EXPECT_EQ(virarez_terminal_format_alloc(t, nullptr, VIRAREZ_FORMAT_VT, false, nullptr, nullptr),
            VIRAREZ_INVALID_VALUE);
  uint8_t* text = reinterpret_cast<uint8_t*>(1);
  size_t len = 7;
  EXPECT_EQ(virarez_terminal_format_alloc(t, nullptr, VIRAREZ_FORMAT_PLAIN, false, &text, &len),
            VIRAREZ_SUCCESS);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(len, 0u);
  virarez_terminal_free(t);
}

}  // namespace
