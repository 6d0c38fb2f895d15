// OSC 7501: the payload grammar, probe answers and the report a host gets
// through the C interface.

#include "program_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarv/vt/virarez.h"

namespace tarv::vt {
namespace {

static_assert(sizeof(VirarezProgramStatusReport) == 88);

struct Report {
  std::uint32_t state, kind;
  std::uint8_t progress;
  std::string id, app, title, message;
};

struct Host {
  VirarezTerminal* t = nullptr;
  std::vector<Report> reports;
  std::string replies;
  std::vector<std::string> log;  // "<level> <scope>: <message>"

  explicit Host(bool with_callback = true) {
    EXPECT_EQ(virarez_terminal_new(nullptr, &t, 20, 4), 0);
    virarez_terminal_set(t, VIRAREZ_OPT_USERDATA, this);
    virarez_terminal_set(t, VIRAREZ_OPT_WRITE_PTY, reinterpret_cast<const void*>(&Host::on_reply));
    virarez_terminal_set(t, VIRAREZ_OPT_LOG, reinterpret_cast<const void*>(&Host::on_log));
    if (with_callback)
      virarez_terminal_set(t, VIRAREZ_OPT_PROGRAM_STATUS,
                           reinterpret_cast<const void*>(&Host::on_report));
  }
  ~Host() { virarez_terminal_free(t); }
  void write(std::string_view s) {
    virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  // One report sequence ended by BEL; the report it gave, if any.
  std::optional<Report> send(std::string_view payload) {
    reports.clear();
    write("\x1b]7501;" + std::string(payload) + "\x07");
    if (reports.empty()) return std::nullopt;
    return reports.back();
  }

  static std::string str(VirarezString s) {
    EXPECT_NE(s.ptr, nullptr);
    return std::string(reinterpret_cast<const char*>(s.ptr), s.len);
  }
  static void on_report(VirarezTerminal*, void* self, const VirarezProgramStatusReport* r) {
    EXPECT_EQ(r->size, sizeof(VirarezProgramStatusReport));
    static_cast<Host*>(self)->reports.push_back(
        {r->state, r->kind, r->progress, str(r->id), str(r->app), str(r->title), str(r->message)});
  }
  static void on_log(VirarezTerminal*, void* self, uint8_t level, VirarezString scope,
                     VirarezString message) {
    static_cast<Host*>(self)->log.push_back(std::to_string(level) + " " + str(scope) + ": " +
                                            str(message));
  }
  static void on_reply(VirarezTerminal*, void* self, const uint8_t* bytes, size_t len) {
    static_cast<Host*>(self)->replies.append(reinterpret_cast<const char*>(bytes), len);
  }
};

TEST(ProgramStatus, ProbeIsAnsweredWithItsOwnTerminator) {
  Host h;
  h.write("\x1b]7501;?\x07");
  EXPECT_EQ(h.replies.size(), 79u);
  EXPECT_EQ(
      h.replies,
      "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth\x07");
  h.replies.clear();
  h.write("\x1b]7501;?\x1b\\");
  EXPECT_EQ(h.replies.size(), 80u);
  EXPECT_TRUE(h.replies.ends_with("auth\x1b\\"));
  h.replies.clear();
  h.write("\x1b]7501; ?\x07");  // not a probe: a payload without a state
  EXPECT_EQ(h.replies, "");
  // Without a program-status callback nothing is answered.
  Host quiet(false);
  quiet.write("\x1b]7501;?\x07");
  EXPECT_EQ(quiet.replies, "");
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ProgramStatus, Reports) {
  Host h;
  const auto r = h.send("state=working");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, 1u);
  EXPECT_EQ(r->kind, 0u);
  EXPECT_EQ(r->progress, 255);
  EXPECT_EQ(r->id + r->app + r->title + r->message, "");

  struct Case {
    const char* name;
    std::string payload;
    std::optional<std::uint32_t> state;  // nullopt: no report
  };
  const std::vector<Case> cases = {
      {"clear is a state", "state=clear", 5},
      {"case matters", "state=Working", std::nullopt},
      {"unknown word", "state=busy", std::nullopt},
      {"last state wins", "state=idle:state=done", 2},
      {"a state with a bad byte is skipped", "state=done:state=idle%", 2},
      {"key of 17 bytes", "state=idle:abcdefghijklmnopq=1", std::nullopt},
      {"key of 16 bytes", "state=idle:abcdefghijklmnop=1", 0},
      {"eight id segments", "state=idle:id=a/b/c/d/e/f/g/h", 0},
      {"nine id segments", "state=idle:id=a/b/c/d/e/f/g/h/i", std::nullopt},
      {"empty id segment", "state=idle:id=a//b", std::nullopt},
      {"empty id", "state=idle:id=", std::nullopt},
      {"id with a comma", "state=idle:id=a,b", std::nullopt},
      {"id with a space is skipped", "state=idle:id=a b", 0},
      {"title of 192 decoded bytes", "state=idle:title=" + repeat("YWFh", 64), 0},
      {"title over 256 bytes", "state=idle:title=" + repeat("YWFh", 64) + "YQ", std::nullopt},
      {"title with a tab", "state=idle:title=CWI=", std::nullopt},
      {"title with U+0085", "state=idle:title=woU=", std::nullopt},
      {"unpadded title of 4n+1", "state=idle:title=QUJDR", std::nullopt},
      {"fields without = are ignored", "hello:state=done:x", 2},
      {"whitespace trimmed", " state = error ", 4},
  };
  for (const auto& c : cases) {
    const auto got = h.send(c.payload);
    EXPECT_EQ(got.has_value(), c.state.has_value()) << c.name;
    if (got && c.state) {
      EXPECT_EQ(got->state, *c.state) << c.name;
    }
  }
}

TEST(ProgramStatus, PayloadLengthLimit) {
  Host h;
  const std::string base = "state=idle:x=";
  EXPECT_TRUE(h.send(base + std::string(4087 - base.size(), 'a')));
  EXPECT_FALSE(h.send(base + std::string(4088 - base.size(), 'a')));
}

TEST(ProgramStatus, ReportFields) {
  Host h;
  struct Case {
    const char* name;
    std::string payload;
    std::uint32_t kind;
    std::uint8_t progress;
  };
  const std::vector<Case> cases = {
      {"progress while working", "state=working:progress=100", 0, 100},
      {"progress over 100", "state=working:progress=101", 0, 255},
      {"progress with a percent sign", "state=working:progress=50%", 0, 255},
      {"progress with a plus sign", "state=working:progress=+5", 0, 255},
      {"progress when done", "state=done:progress=5", 0, 255},
      {"blocked on auth", "state=blocked:kind=auth:progress=7", 3, 7},
      {"blocked on something else", "state=blocked:kind=other", 0, 255},
      {"a kind while working", "state=working:kind=auth", 0, 255},
  };
  for (const auto& c : cases) {
    const auto r = h.send(c.payload);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->kind, c.kind) << c.name;
    EXPECT_EQ(r->progress, c.progress) << c.name;
  }
  const auto r = h.send("state=done:id=agent/one:app=my,app:title=SGVsbG8=:msg=5LiW55WM");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, "agent/one");
  EXPECT_EQ(r->app, "");  // passes the parser, but is no identifier
  EXPECT_EQ(r->title, "Hello");
  EXPECT_EQ(r->message, "\xe4\xb8\x96\xe7\x95\x8c");
}

TEST(ProgramStatus, WithoutCallbackTheSequenceGoesToTheOscHook) {
  struct Seen {
    std::uint32_t number = 0;
  } seen;
  VirarezTerminal* t = nullptr;
  ASSERT_EQ(virarez_terminal_new(nullptr, &t, 20, 4), 0);
  virarez_terminal_set(t, VIRAREZ_OPT_USERDATA, &seen);
  VirarezOscFn hook = [](VirarezTerminal*, void* self, uint32_t number, const uint8_t*, size_t,
                         uint8_t) { static_cast<Seen*>(self)->number = number; };
  virarez_terminal_set(t, VIRAREZ_OPT_OSC, reinterpret_cast<const void*>(hook));
  const std::string seq = "\x1b]7501;state=idle\x07";
  virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(seq.data()), seq.size());
  EXPECT_EQ(seen.number, 7501u);
  virarez_terminal_free(t);
}

// A refused sequence leaves its reason in the host's log, whether or not
// the host takes reports; an accepted one, a probe and an empty one leave
// nothing.
TEST(ProgramStatus, RefusalsAreLogged) {
  struct Case {
    std::string payload;
    std::optional<std::string> logged;
  };
  const std::string invalid = "1 osc_program_status: invalid OSC 7501 report err=error.";
  const Case cases[] = {
      {"state=working", std::nullopt},
      {"?", std::nullopt},
      {"", std::nullopt},
      {"state=idle:x=" + std::string(4087 - 13, 'a'), std::nullopt},
      {"state=idle:x=" + std::string(4088 - 13, 'a'),
       "1 osc_program_status: OSC 7501 sequence too long len=4088"},
      {"state=Working", invalid + "InvalidState"},
      {" ?", invalid + "InvalidState"},
      {"state=idle:" + std::string(17, 'k') + "=v", invalid + "TooLong"},
      {"state=idle:id=a//b", invalid + "InvalidId"},
      {"state=idle:id=a,b", invalid + "InvalidId"},
      {"state=idle:title=AAAAA", invalid + "InvalidText"},
  };
  for (const bool takes_reports : {true, false}) {
    Host host(takes_reports);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.payload.substr(0, 40) + (takes_reports ? " with reports" : " without"));
      host.log.clear();
      host.send(c.payload);
      if (c.logged)
        EXPECT_EQ(host.log, std::vector<std::string>{*c.logged});
      else
        EXPECT_TRUE(host.log.empty()) << host.log.front();
    }
  }
}

// Without a log callback a refusal goes nowhere, and the terminal goes on.
TEST(ProgramStatus, RefusalsWithoutALogAreDropped) {
  VirarezTerminal* t = nullptr;
  ASSERT_EQ(virarez_terminal_new(nullptr, &t, 20, 4), 0);
  const std::string seq = "\x1b]7501;state=Working\x07ok";
  virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(seq.data()), seq.size());
  std::uint16_t x = 0;
  ASSERT_EQ(virarez_terminal_get(t, VIRAREZ_KEY_CURSOR_X, &x), 0);
  EXPECT_EQ(x, 2);
  virarez_terminal_free(t);
}

TEST(ProgramStatus, TextDecoding) {
  EXPECT_EQ(decode_program_status_text("").value(), "");
  EXPECT_EQ(decode_program_status_text("YWI").value(), "ab");
  EXPECT_EQ(decode_program_status_text("YWI=").value(), "ab");
  EXPECT_EQ(decode_program_status_text("YW=I").error(), ProgramStatusError::InvalidText);
  EXPECT_EQ(decode_program_status_text("YWI*").error(), ProgramStatusError::InvalidText);
  EXPECT_EQ(decode_program_status_text(std::string(2736, 'Q')).error(),
            ProgramStatusError::TooLong);
}

}  // namespace
}  // namespace tarv::vt
