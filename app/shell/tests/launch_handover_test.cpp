/*
 * Passes a start request to a window that is already running, first as text alone and then over a
 * socket in a temporary folder. The text is one line of JSON, which encode ends with a newline and
 * decode takes without it. On the socket, listen claims the folder's name, accept_caller picks up
 * a waiting caller and read_request reads what it sent, while hand_over waits on the other side
 * for the answer. Its result separates three outcomes: taken, no window there, or an error from a
 * window that stayed silent or refused.
 */
#include "shell/launch_handover.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "shell/tests/temp_dir.hpp"

namespace tarv::handover {
namespace {

using namespace std::chrono_literals;

// The space, the quotes, the non-ASCII letters and above all the line break inside an argument are
// what could spoil a format of one line per request.
LaunchRequest sample() {
  return {"/home/u/项目 one", "/usr/bin/env", {"-i", "a \"quoted\" arg", "行\n二"}};
}

TEST(LaunchHandover, ARequestReadsBackAsSent) {
  auto line = encode(sample());
  ASSERT_TRUE(line);
  ASSERT_EQ(line->back(), '\n');
  EXPECT_EQ(line->find('\n'), line->size() - 1) << "one line";
  EXPECT_EQ(decode(line->substr(0, line->size() - 1)), sample());
}

TEST(LaunchHandover, TextsThatAreNoRequestAreRefused) {
  struct Case {
    const char* name;
    std::string_view line;
  };
  const Case cases[] = {
      {"not json", "cwd=/tmp"},
      {"not an object", R"(["/tmp","sh",[]])"},
      {"a relative folder", R"({"cwd":"tmp","command":"sh","args":[]})"},
      {"no program", R"({"cwd":"/tmp","command":"","args":[]})"},
      {"no arguments", R"({"cwd":"/tmp","command":"sh"})"},
      {"an argument that is no text", R"({"cwd":"/tmp","command":"sh","args":[1]})"},
      {"a folder that is no text", R"({"cwd":7,"command":"sh","args":[]})"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode(c.line)) << c.name;
}

// The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The arguments and the folder are tried
// apart, so a check on one of them alone would not pass.
TEST(LaunchHandover, TextsThatAreNotUtf8AreNotSent) {
  auto bad = sample();
  bad.args.push_back("\xff");
  EXPECT_FALSE(encode(bad));
  bad = sample();
  bad.cwd = "/tmp/\xfe";
  EXPECT_FALSE(encode(bad));
}

TEST(LaunchHandover, WithNoWindowListeningTheStartOpensItsOwn) {
  app::testing::TempDir dir;
  EXPECT_EQ(hand_over(dir.path(), sample()), Handed::NoWindow);
}

TEST(LaunchHandover, AListeningWindowTakesTheRequest) {
  app::testing::TempDir dir;
  auto listener = listen(dir.path());
  ASSERT_TRUE(listener) << listener.error().chain();
  // The window's side needs its own thread, because hand_over blocks this one until it is
  // answered. Polling 2000 times at 5 ms bounds the wait to about ten seconds, so a lost request
  // fails the test and does not hang it.
  auto taken = std::async(std::launch::async, [&]() -> std::optional<LaunchRequest> {
    for (int i = 0; i < 2000; ++i) {
      if (auto caller = accept_caller(listener->get())) return read_request(std::move(*caller));
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  });
  EXPECT_EQ(hand_over(dir.path(), sample()), Handed::Taken);
  EXPECT_EQ(taken.get(), sample());
  // A second window finds the name taken by a live listener.
  EXPECT_FALSE(listen(dir.path()));
}

TEST(LaunchHandover, AWindowThatNeverAnswersIsPassedBy) {
  app::testing::TempDir dir;
  auto listener = listen(dir.path());
  ASSERT_TRUE(listener);
  // Listening, but nobody accepts: the request waits in the queue unread.
  auto handed = hand_over(dir.path(), sample(), 200ms);
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error().message, "the running window did not answer");
}

TEST(LaunchHandover, ARefusedRequestIsAnError) {
  app::testing::TempDir dir;
  auto listener = listen(dir.path());
  ASSERT_TRUE(listener);
  auto answered = std::async(std::launch::async, [&] {
    for (int i = 0; i < 2000; ++i) {
      // MSG_NOSIGNAL keeps a caller that has already gone from ending the test process with
      // SIGPIPE.
      if (auto caller = accept_caller(listener->get())) {
        // What a window of another build would say to a request it cannot read.
        ::send(caller->get(), "refused\n", 8, MSG_NOSIGNAL);
        return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  });
  auto handed = hand_over(dir.path(), sample());
  ASSERT_TRUE(answered.get());
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error().message, "the running window refused the request");
}

TEST(LaunchHandover, AStaleSocketOfAnEndedWindowIsReplaced) {
  app::testing::TempDir dir;
  {
    // The listener closes at the end of this block, which is what makes the socket stale for the
    // checks below.
    auto gone = listen(dir.path());
    ASSERT_TRUE(gone);
  }
  // The file is left behind, nobody listens: the next window takes the name.
  EXPECT_EQ(hand_over(dir.path(), sample()), Handed::NoWindow);
  EXPECT_TRUE(listen(dir.path()));
}

}  // namespace
}  // namespace tarv::handover
