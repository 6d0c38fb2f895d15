// What a real program receives from our encoders. A tmux client runs on a
// PTY whose other end is our terminal: tmux's output goes into the engine
// (so the modes tmux asks of its terminal are ours too), and key and mouse
// events encoded from those modes go back to tmux. tmux has to recognise
// each sequence to pass the key on to its pane, where a raw `cat` writes
// every byte it receives to a file.

#include "tarv/vt/virarez.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool have_tmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

using tarv::vt::testing::read_file;

void write_all(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

class TmuxInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/tarv-vt-tmux-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    out_ = dir_ / "out";
    sock_ = dir_ / "sock";

    ASSERT_EQ(virarez_terminal_new(nullptr, &term_, 80, 24), VIRAREZ_SUCCESS);
    ASSERT_EQ(virarez_terminal_resize(term_, 80, 24, 10, 20), VIRAREZ_SUCCESS);
    // Answers to tmux's queries go back to it.
    ASSERT_EQ(virarez_terminal_set(term_, VIRAREZ_OPT_USERDATA, this), VIRAREZ_SUCCESS);
    auto reply = [](VirarezTerminal*, void* ud, const uint8_t* b, size_t n) {
      static_cast<TmuxInput*>(ud)->pending_replies_.append(reinterpret_cast<const char*>(b), n);
    };
    ASSERT_EQ(
        virarez_terminal_set(term_, VIRAREZ_OPT_WRITE_PTY, reinterpret_cast<const void*>(+reply)),
        VIRAREZ_SUCCESS);
    ASSERT_EQ(virarez_key_encoder_new(nullptr, &keys_), VIRAREZ_SUCCESS);
    ASSERT_EQ(virarez_key_event_new(nullptr, &key_event_), VIRAREZ_SUCCESS);
    ASSERT_EQ(virarez_mouse_encoder_new(nullptr, &mouse_), VIRAREZ_SUCCESS);
    ASSERT_EQ(virarez_mouse_event_new(nullptr, &mouse_event_), VIRAREZ_SUCCESS);

    // The pane asks for SGR mouse reports, then copies its raw input.
    const std::string pane =
        "printf '\\033[?1000h\\033[?1006h'; stty raw -echo; exec cat > '" + out_.string() + "'";
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::unsetenv("TMUX");
      ::execlp("tmux", "tmux", "-S", sock_.c_str(), "-f", "/dev/null", "new-session", "-x", "80",
               "-y", "24", pane.c_str(), ";", "set", "-s", "escape-time", "20", ";", "set", "-g",
               "status", "off", nullptr);
      ::_exit(127);
    }
    // Ready once cat runs and tmux has switched our terminal's mouse on.
    ASSERT_TRUE(pump_until([&] { return fs::exists(out_) && mouse_tracking(); }))
        << "tmux did not start its pane";
    pump_for(std::chrono::milliseconds(200));
  }

  void TearDown() override {
    if (pid_ > 0) {
      const pid_t killer = ::fork();
      if (killer == 0) {
        ::execlp("tmux", "tmux", "-S", sock_.c_str(), "kill-server", nullptr);
        ::_exit(127);
      }
      if (killer > 0) ::waitpid(killer, nullptr, 0);
      pump_for(std::chrono::milliseconds(50));
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    virarez_mouse_event_free(mouse_event_);
    virarez_mouse_encoder_free(mouse_);
    virarez_key_event_free(key_event_);
    virarez_key_encoder_free(keys_);
    virarez_terminal_free(term_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  bool mouse_tracking() {
    bool on = false;
    virarez_terminal_get(term_, VIRAREZ_KEY_MOUSE_TRACKING, &on);
    return on;
  }

  // Feeds tmux's output into the engine for up to `timeout`.
  void pump(std::chrono::milliseconds timeout) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) virarez_terminal_vt_write(term_, reinterpret_cast<const uint8_t*>(buf), n);
    if (!pending_replies_.empty()) {
      write_all(master_, pending_replies_);
      pending_replies_.clear();
    }
  }
  void pump_for(std::chrono::milliseconds d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) pump(std::chrono::milliseconds(10));
  }
  template <class F>
  bool pump_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (done()) return true;
      pump(std::chrono::milliseconds(10));
    }
    return done();
  }

  // Sends `bytes` and returns what the pane's program read because of them.
  std::string round_trip(const std::string& bytes, std::size_t expect) {
    const std::size_t before = read_file(out_).size();
    write_all(master_, bytes);
    pump_until([&] { return read_file(out_).size() >= before + expect; }, std::chrono::seconds(3));
    pump_for(std::chrono::milliseconds(30));  // anything extra arrives too
    return read_file(out_).substr(before);
  }

  std::string encode_key(uint32_t key, uint16_t mods, const std::string& text, uint32_t unshifted) {
    virarez_key_encoder_setopt_from_terminal(keys_, term_);
    virarez_key_event_set_key(key_event_, key);
    virarez_key_event_set_mods(key_event_, mods);
    // As a desktop does: Shift is consumed by the text it produced.
    virarez_key_event_set_consumed_mods(key_event_, text.empty() ? 0 : mods & VIRAREZ_MODS_SHIFT);
    virarez_key_event_set_utf8(key_event_, reinterpret_cast<const uint8_t*>(text.data()),
                               text.size());
    virarez_key_event_set_unshifted_codepoint(key_event_, unshifted);
    uint8_t buf[64];
    size_t len = 0;
    EXPECT_EQ(virarez_key_encoder_encode(keys_, key_event_, buf, sizeof buf, &len),
              VIRAREZ_SUCCESS);
    return std::string(reinterpret_cast<const char*>(buf), len);
  }

  std::string encode_mouse(int action, int button, int col, int row) {
    virarez_mouse_encoder_setopt_from_terminal(mouse_, term_);
    VirarezMouseEncoderSize s{};
    s.size = sizeof s;
    s.screen_width = 800;
    s.screen_height = 480;
    s.cell_width = 10;
    s.cell_height = 20;
    virarez_mouse_encoder_setopt(mouse_, VIRAREZ_MOUSE_ENCODER_SIZE, &s);
    virarez_mouse_event_set_action(mouse_event_, action);
    virarez_mouse_event_set_button(mouse_event_, button);
    virarez_mouse_event_set_position(mouse_event_, col * 10.0f + 3, row * 20.0f + 3);
    uint8_t buf[64];
    size_t len = 0;
    EXPECT_EQ(virarez_mouse_encoder_encode(mouse_, mouse_event_, buf, sizeof buf, &len),
              VIRAREZ_SUCCESS);
    return std::string(reinterpret_cast<const char*>(buf), len);
  }

  fs::path dir_, out_, sock_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string pending_replies_;
  VirarezTerminal* term_ = nullptr;
  VirarezKeyEncoder* keys_ = nullptr;
  VirarezKeyEvent* key_event_ = nullptr;
  VirarezMouseEncoder* mouse_ = nullptr;
  VirarezMouseEvent* mouse_event_ = nullptr;
};

std::string visible(const std::string& s) {
  std::string out;
  for (const unsigned char c : s) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7F) {
      out += "^" + std::string(1, static_cast<char>(c ^ 0x40));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST_F(TmuxInput, KeysReachTheProgramAsTmuxRecognisedThem) {
  constexpr uint16_t S = VIRAREZ_MODS_SHIFT, C = VIRAREZ_MODS_CTRL, A = VIRAREZ_MODS_ALT;
  struct Row {
    uint32_t key;
    uint16_t mods;
    std::string text;
    uint32_t unshifted;
    std::string pane;  // what the program in the pane reads
  };
  // tmux forwards keys in its own xterm-style encoding; where it spells a
  // key differently from what it received, the row says so.
  const std::vector<Row> rows = {
      {VIRAREZ_KEYCODE_A, 0, "a", 'a', "a"},
      {VIRAREZ_KEYCODE_A, S, "A", 'a', "A"},
      {VIRAREZ_KEYCODE_A, C, "", 'a', "\x01"},
      {VIRAREZ_KEYCODE_A, A, "a", 'a',
       "\x1b"
       "a"},
      {VIRAREZ_KEYCODE_A + 25, C | A, "", 'z', "\x1b\x1a"},
      {VIRAREZ_KEYCODE_ENTER, 0, "", 0, "\r"},
      {VIRAREZ_KEYCODE_TAB, 0, "", 0, "\t"},
      {VIRAREZ_KEYCODE_TAB, S, "", 0, "\x1b[Z"},
      {VIRAREZ_KEYCODE_BACKSPACE, 0, "", 0, "\x7f"},
      {VIRAREZ_KEYCODE_ARROW_UP, 0, "", 0, "\x1b[A"},
      {VIRAREZ_KEYCODE_ARROW_LEFT, C, "", 0, "\x1b[1;5D"},
      {VIRAREZ_KEYCODE_ARROW_RIGHT, S, "", 0, "\x1b[1;2C"},
      {VIRAREZ_KEYCODE_ARROW_DOWN, A, "", 0, "\x1b[1;3B"},
      {VIRAREZ_KEYCODE_ARROW_UP, C | S, "", 0, "\x1b[1;6A"},
      {VIRAREZ_KEYCODE_DELETE, 0, "", 0, "\x1b[3~"},
      {VIRAREZ_KEYCODE_PAGE_UP, 0, "", 0, "\x1b[5~"},
      {VIRAREZ_KEYCODE_PAGE_DOWN, C, "", 0, "\x1b[6;5~"},
      {VIRAREZ_KEYCODE_INSERT, 0, "", 0, "\x1b[2~"},
      {VIRAREZ_KEYCODE_HOME, 0, "", 0, "\x1b[1~"},
      {VIRAREZ_KEYCODE_END, 0, "", 0, "\x1b[4~"},
      {VIRAREZ_KEYCODE_F1, 0, "", 0, "\x1bOP"},
      {VIRAREZ_KEYCODE_F1 + 3, C, "", 0, "\x1b[1;5S"},
      {VIRAREZ_KEYCODE_F1 + 4, 0, "", 0, "\x1b[15~"},
      {VIRAREZ_KEYCODE_F1 + 11, S, "", 0, "\x1b[24;2~"},
      {VIRAREZ_KEYCODE_UNIDENTIFIED, 0, "汉", 0, "汉"},
  };
  for (const auto& r : rows) {
    const std::string sent = encode_key(r.key, r.mods, r.text, r.unshifted);
    ASSERT_FALSE(sent.empty()) << r.key;
    EXPECT_EQ(visible(round_trip(sent, r.pane.size())), visible(r.pane))
        << "key " << r.key << " mods " << r.mods << " sent " << visible(sent);
  }
}

TEST_F(TmuxInput, MouseReportsReachTheProgram) {
  // tmux turned SGR reports on in our terminal because its pane asked.
  // (tmux keeps the right button for its own menu, so it is left out.)
  uint8_t format = 0;
  ASSERT_EQ(virarez_terminal_get(term_, VIRAREZ_KEY_MOUSE_FORMAT, &format), VIRAREZ_SUCCESS);
  EXPECT_EQ(format, 2);
  struct Row {
    int action, button, col, row;
    std::string pane;
  };
  const std::vector<Row> rows = {
      {VIRAREZ_MOUSE_PRESS, VIRAREZ_MOUSE_BUTTON_LEFT, 5, 3, "\x1b[<0;6;4M"},
      {VIRAREZ_MOUSE_RELEASE, VIRAREZ_MOUSE_BUTTON_LEFT, 5, 3, "\x1b[<0;6;4m"},
      {VIRAREZ_MOUSE_PRESS, VIRAREZ_MOUSE_BUTTON_LEFT, 70, 20, "\x1b[<0;71;21M"},
      {VIRAREZ_MOUSE_PRESS, VIRAREZ_MOUSE_BUTTON_FOUR, 1, 1, "\x1b[<64;2;2M"},
  };
  for (const auto& r : rows) {
    const std::string sent = encode_mouse(r.action, r.button, r.col, r.row);
    EXPECT_EQ(visible(round_trip(sent, r.pane.size())), visible(r.pane)) << visible(sent);
  }
}

}  // namespace
