// The desktop's client library against a real service: the bridge starts
// the service when none runs and hands its connection over, a shell session
// is opened and its stream read and typed into, and a service killed with
// SIGKILL is found again by the client's own recovery (or refused when it
// comes back as another host); a service restart and a bridge that ends
// reconnect the same way.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processes_in.hpp"
#include "service_test.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/hello.hpp"
#include "wait_until.hpp"

namespace tarv::client {
namespace {

using e2e::all_gone;
using e2e::processes_in;
using e2e::wait_until;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void kill_all(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
}

// The connection events queued so far, for a failure message.
std::string connection_story(Receiver<ConnectionEvent>& events) {
  std::string story;
  while (auto e = events.try_recv())
    story += std::to_string(e->generation) + ":" + std::to_string(static_cast<int>(e->state)) +
             " " + e->reason.value_or("") + "\n";
  return story;
}

class ClientAgainstService : public e2e::ServiceTest {
 protected:
  ClientAgainstService() : ServiceTest("client-e2e") {}

  void TearDown() override {
    if (client_) client_->close();
    client_.reset();
    ServiceTest::TearDown();
  }

  void connect() {
    auto connected = CoreClient::connect(core_, data_dir_);
    ASSERT_TRUE(connected) << connected.error().message();
    client_ = *connected;
  }

  std::vector<pid_t> services() const { return processes_in("serve", data_dir_); }
  std::vector<pid_t> bridges() const { return processes_in("connect", data_dir_); }

  // A session whose program echoes every byte it reads unchanged, once
  // `ready` shows.
  TerminalStream open_echo(const std::string& request_id) {
    protocol::OpenParams params;
    params.caller_id = "client-e2e";
    params.request_id = request_id;
    params.cwd = root_.string();
    params.executable = "/bin/sh";
    params.args = {"-c", "stty raw -echo; echo echo-ready; exec cat"};
    params.cols = 80;
    params.rows = 24;
    auto opened = client_->call<protocol::SessionOpen>(params);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    auto stream = client_->attach(opened ? opened->session.launch_id : "", 80, 24, false);
    EXPECT_TRUE(stream) << (stream ? "" : stream.error().message());
    if (!stream) return TerminalStream{};
    read_rebuild(*stream, "echo-ready");
    return std::move(*stream);
  }

  // One key after another, each waited for in its echo: every echo comes
  // back whole and in order.
  void round_trips(TerminalStream& stream, int count) {
    std::string all;
    std::string seen;
    for (int i = 0; i < count; ++i) {
      const std::string key = "<" + std::to_string(i) + ">";
      all += key;
      ASSERT_TRUE(type(stream.handle, key));
      ASSERT_TRUE(read_until(stream, seen, key)) << "key " << i << ": " << seen.substr(0, 200);
      ASSERT_EQ(seen, all.substr(all.size() - seen.size())) << "key " << i;
      // Only the end that a key's echo can still land in is kept.
      if (seen.size() > 64) seen.erase(0, seen.size() - 64);
    }
  }

  protocol::Launched open_shell() {
    protocol::OpenParams params;
    params.caller_id = "client-e2e";
    params.request_id = "open-shell";
    params.cwd = root_.string();
    params.executable = "/bin/bash";
    params.args = {"--norc", "--noprofile", "-i"};
    params.cols = 80;
    params.rows = 24;
    auto opened = client_->call<protocol::SessionOpen>(params);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : protocol::Launched{};
  }

  Result<void> type(std::uint32_t handle, std::string_view text) {
    return client_->input(
        handle,
        protocol::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  // Output of a stream, gathered and credited back as a view does, until
  // `needle` shows up or time runs out.
  bool read_until(TerminalStream& stream, std::string& seen, const std::string& needle,
                  std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen.find(needle) == std::string::npos) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      auto event = stream.events.recv_for(deadline - now);
      if (!event) return false;
      if (auto* out = std::get_if<stream_event::Output>(&*event)) {
        seen.append(reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
        (void)client_->credit(stream.handle, out->bytes.size());
      }
      if (auto* closed = std::get_if<stream_event::Closed>(&*event)) {
        seen += "\n[closed: " + closed->reason + "]";
        return false;
      }
    }
    return true;
  }

  // Reads the rebuilt screen a new viewer gets first, up to `needle` (the
  // shell's prompt) and whatever follows within a moment: the service takes
  // input only once the viewer has credited its whole rebuild.
  void read_rebuild(TerminalStream& stream, const std::string& needle = "bash") {
    std::string seen;
    ASSERT_TRUE(read_until(stream, seen, needle)) << seen;
    (void)read_until(stream, seen, "\x01never\x01", 300ms);
  }

  // Kills the running service and waits until it is gone. A second one may
  // be on its way out (it found the lock held and gives way): it goes too.
  void kill_service() {
    auto pids = services();
    ASSERT_FALSE(pids.empty());
    kill_all(pids);
    ASSERT_TRUE(wait_until([&] { return all_gone(pids); }, 5s));
  }

  std::shared_ptr<CoreClient> client_;
};

TEST_F(ClientAgainstService, TheBridgeStartsTheServiceWhenNoneRuns) {
  ASSERT_TRUE(services().empty());
  connect();
  ASSERT_EQ(client_->connection_state(), ConnectionState::Ready);
  ASSERT_TRUE(client_->hello());
  EXPECT_FALSE(client_->hello()->host_id.empty());
  EXPECT_EQ(services().size(), 1u);

  auto status = client_->call<CoreStatus>({});
  ASSERT_TRUE(status) << status.error().message();

  auto unknown = client_->request("no.such.method", json::Value(json::Object()));
  EXPECT_FALSE(unknown);
}

// After the hello the window's client reads and writes the service's socket
// itself: the bridge is still there, its output closed, and keys and their
// echoes keep their order over 10,000 round trips.
TEST_F(ClientAgainstService, TheStreamGoesOverTheHandedSocketInOrder) {
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  const auto bridge = bridges();
  ASSERT_EQ(bridge.size(), 1u);
  // It closes its output just after it sent the socket: perhaps a moment
  // after the client has it.
  const auto output = [pid = bridge.front()] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", ec);
  };
  EXPECT_TRUE(wait_until([&] { return output() == "/dev/null"; }, 30s)) << output();

  auto stream = open_echo("open-echo");
  ASSERT_NE(stream.handle, 0u);
  ASSERT_NO_FATAL_FAILURE(round_trips(stream, 10'000));
  EXPECT_EQ(client_->connection_state(), ConnectionState::Ready);
  EXPECT_TRUE(client_->detach(stream.handle));
}

// A restart of the service (as the window asks for one) and a bridge that
// ends both bring the connection back over a handed socket, and the session
// is read and typed into again.
TEST_F(ClientAgainstService, AServiceRestartAndABridgeEndReconnectOverAHandedSocket) {
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  auto first = open_echo("open-restarted");
  ASSERT_NE(first.handle, 0u);
  ASSERT_NO_FATAL_FAILURE(round_trips(first, 20));
  const std::string launch = first.launch_id;
  const std::string instance = client_->hello()->core_instance_id;

  const auto old_services = services();
  json::Object stop;
  stop.set("stop_sessions", false);
  ASSERT_TRUE(client_->request("core.shutdown", json::Value(std::move(stop))));
  ASSERT_TRUE(wait_until([&] { return all_gone(old_services); }, 10s));
  ASSERT_TRUE(client_->reconnect());
  EXPECT_NE(client_->hello()->core_instance_id, instance);
  EXPECT_TRUE(client_->link_is_direct());
  {
    auto stream = client_->attach(launch, 80, 24, false);
    ASSERT_TRUE(stream) << stream.error().message();
    read_rebuild(*stream, "<19>");
    ASSERT_NO_FATAL_FAILURE(round_trips(*stream, 20));
    EXPECT_TRUE(client_->detach(stream->handle));
  }

  auto events = client_->subscribe_connection();
  const std::uint64_t generation = client_->generation();
  const std::string restarted = client_->hello()->core_instance_id;
  const auto bridge = bridges();
  ASSERT_EQ(bridge.size(), 1u);
  kill_all(bridge);
  // Back once the client told the link's loss and then a ready link: the
  // generation moves on as the old link is let go, before the state says so.
  std::string story;
  bool lost = false, back = false;
  ASSERT_TRUE(wait_until(
      [&] {
        while (auto e = events.try_recv()) {
          story += std::to_string(e->generation) + ":" +
                   std::to_string(static_cast<int>(e->state)) + " " + e->reason.value_or("") + "\n";
          if (e->generation > generation && e->state != ConnectionState::Ready) lost = true;
          if (lost && e->state == ConnectionState::Ready) back = true;
        }
        return back;
      },
      30s))
      << story;
  // The same service, found again through a new bridge.
  EXPECT_EQ(client_->hello()->core_instance_id, restarted);
  EXPECT_TRUE(client_->link_is_direct());
  auto stream = client_->attach(launch, 80, 24, false);
  ASSERT_TRUE(stream) << stream.error().message();
  read_rebuild(*stream, "<19>");
  ASSERT_NO_FATAL_FAILURE(round_trips(*stream, 20));
}

TEST_F(ClientAgainstService, AShellSessionIsReadAndTypedInto) {
  connect();
  const auto launched = open_shell();
  ASSERT_FALSE(launched.session.launch_id.empty());

  auto stream = client_->attach(launched.session.launch_id, 80, 24, false);
  ASSERT_TRUE(stream) << stream.error().message();
  read_rebuild(*stream);
  std::string seen;
  ASSERT_TRUE(type(stream->handle, "echo client-$((6*7))\n"));
  ASSERT_TRUE(read_until(*stream, seen, "client-42")) << seen;
  EXPECT_TRUE(client_->detach(stream->handle));
}

// Keys sent faster than the writer drains them, then a 1 MB paste, all
// without a pause: the program receives every byte in order and the view
// stays attached.
TEST_F(ClientAgainstService, AKeyBurstAndALargePasteArriveWholeAndInOrder) {
  connect();
  const fs::path received = root_ / "received";
  std::string sent;
  for (int i = 0; i < 300; ++i) sent += static_cast<char>('a' + i % 26);
  std::string paste;
  for (int i = 0; i < 1'000'000; ++i) paste += static_cast<char>('A' + (i * 7) % 26);
  const std::size_t total = sent.size() + paste.size();

  protocol::OpenParams params;
  params.caller_id = "client-e2e";
  params.request_id = "open-reader";
  params.cwd = root_.string();
  params.executable = "/bin/sh";
  // Raw mode: no line editing caps a line at the line discipline's buffer.
  params.args = {"-c", "stty raw -echo; echo reader-ready; head -c " + std::to_string(total) +
                           " > '" + received.string() + "'; echo reader-done; sleep 30"};
  params.cols = 80;
  params.rows = 24;
  auto opened = client_->call<protocol::SessionOpen>(params);
  ASSERT_TRUE(opened) << opened.error().message();

  auto stream = client_->attach(opened->session.launch_id, 80, 24, false);
  ASSERT_TRUE(stream) << stream.error().message();
  read_rebuild(*stream, "reader-ready");

  for (char key : sent) ASSERT_TRUE(type(stream->handle, std::string_view(&key, 1)));
  ASSERT_TRUE(type(stream->handle, paste));
  std::string seen;
  ASSERT_TRUE(read_until(*stream, seen, "reader-done", 30s)) << seen.substr(0, 400);
  EXPECT_EQ(client_->connection_state(), ConnectionState::Ready);

  std::ifstream file(received, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(got.size(), total);
  EXPECT_TRUE(got == sent + paste) << "the bytes arrived out of order";
  EXPECT_TRUE(client_->detach(stream->handle));
}

TEST_F(ClientAgainstService, AKilledServiceIsFoundAgainAndItsSessionReattached) {
  connect();
  const auto launched = open_shell();
  ASSERT_FALSE(launched.session.launch_id.empty());
  const std::string host = client_->hello()->host_id;
  const std::string instance = client_->hello()->core_instance_id;
  {
    auto before = client_->attach(launched.session.launch_id, 80, 24, false);
    ASSERT_TRUE(before) << before.error().message();
    read_rebuild(*before);
    std::string seen;
    ASSERT_TRUE(type(before->handle, "echo before-$((6*7))\n"));
    ASSERT_TRUE(read_until(*before, seen, "before-42")) << seen;
  }
  auto events = client_->subscribe_connection();

  ASSERT_NO_FATAL_FAILURE(kill_service());
  // The client notices, waits its back-off and starts a new service
  // through a new bridge by itself.
  ASSERT_TRUE(wait_until(
      [&] {
        return client_->connection_state() == ConnectionState::Ready &&
               client_->hello()->core_instance_id != instance;
      },
      15s))
      << connection_story(events);
  EXPECT_EQ(client_->hello()->host_id, host);
  EXPECT_FALSE(client_->recovery_state().blocked);

  // The session's holder outlived the service and was taken over again.
  auto stream = client_->attach(launched.session.launch_id, 80, 24, false);
  ASSERT_TRUE(stream) << stream.error().message();
  // The screen comes back as it was: the earlier command and its output.
  read_rebuild(*stream, "before-42");
  std::string seen;
  ASSERT_TRUE(type(stream->handle, "echo again-$((7*6))\n"));
  ASSERT_TRUE(read_until(*stream, seen, "again-42")) << seen;
}

TEST_F(ClientAgainstService, AServiceOfAnotherHostBlocksRecovery) {
  connect();
  const std::string host = client_->hello()->host_id;
  auto events = client_->subscribe_connection();

  // A store made anew has a new host identity. Its files go before the kill,
  // so the service the client starts at once after it already makes a new one.
  for (const char* name : {"sessions.sqlite3", "sessions.sqlite3-wal", "sessions.sqlite3-shm"})
    fs::remove(data_dir_ / name);
  ASSERT_NO_FATAL_FAILURE(kill_service());

  // The block, the state and the event are published one after another.
  ASSERT_TRUE(wait_until(
      [&] {
        return client_->recovery_state().blocked &&
               client_->connection_state() == ConnectionState::Disconnected;
      },
      15s));
  EXPECT_EQ(client_->hello()->host_id, host);
  bool told = false;
  ASSERT_TRUE(wait_until(
      [&] {
        while (auto e = events.try_recv())
          told = told || e->reason == std::string(protocol::host_changed_text);
        return told;
      },
      15s))
      << "no connection event carried the host-changed text";

  // An explicit reconnection is refused the same way while the other host
  // answers.
  auto again = client_->reconnect();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), std::string(protocol::host_changed_text));
}

// ---- direct paths: a viewer on the service's own socket reads (and types
// into) its holder's stream straight from the holder ----

// One viewer's stream as the tests read it: everything it got, and where
// its rebuild ends; crediting back what it read unless told not to.
struct Watched {
  TerminalStream stream;
  std::string all;
  std::optional<std::string> closed;
  bool credits = true;

  std::string live() const {
    return all.size() > stream.rebuild_bytes ? all.substr(stream.rebuild_bytes) : "";
  }
};

// A program that prints numbered lines, `lines` at a time, each batch
// after a line of input ("pause-N" after batch N), then a last line, then
// echoes what it reads.
protocol::OpenParams counting_program(const fs::path& cwd, int lines, int batches = 1) {
  protocol::OpenParams params;
  params.caller_id = "client-e2e";
  params.request_id = "open-count";
  params.cwd = cwd.string();
  params.executable = "/bin/sh";
  std::string script = "stty -echo; echo count-ready; i=0";
  for (int b = 1; b <= batches; ++b)
    script += "; read x; while [ $i -lt " + std::to_string(b * lines) +
              " ]; do echo line-$i; i=$((i+1)); done; echo pause-" + std::to_string(b);
  script += "; echo count-done; exec cat";
  params.args = {"-c", script};
  params.cols = 80;
  params.rows = 24;
  return params;
}

class DirectPaths : public ClientAgainstService {
 protected:
  std::optional<Watched> watch(const std::string& launch, bool observe) {
    auto stream = client_->attach(launch, 80, 24, observe);
    EXPECT_TRUE(stream) << (stream ? "" : stream.error().message());
    if (!stream) return std::nullopt;
    return Watched{std::move(*stream), {}, std::nullopt, true};
  }

  // Reads every stream a moment, crediting what each read in one grant
  // per look, as a view credits what one frame of its painted.
  void pump(std::vector<Watched*> all, std::chrono::milliseconds each = 5ms) {
    for (Watched* w : all) {
      if (w->closed) continue;
      std::uint64_t read = 0;
      while (auto event = w->stream.events.recv_for(each)) {
        if (auto* out = std::get_if<stream_event::Output>(&*event)) {
          w->all.append(reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
          read += out->bytes.size();
          if (read >= 131'072) break;
        } else if (auto* closed = std::get_if<stream_event::Closed>(&*event)) {
          w->closed = closed->reason;
          break;
        }
      }
      if (w->credits && read > 0) (void)client_->credit(w->stream.handle, read);
    }
  }

  bool pump_until(std::vector<Watched*> all, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pump(all);
    }
    return true;
  }
};

bool shows(const Watched& w, std::string_view text) {
  return w.all.find(text) != std::string::npos;
}

// The holder's stream reaches every viewer byte for byte as the service
// relays it: a viewer that attached before the output, one that came
// between two batches of it, one that left and came back, each on its own
// direct path (typing there the line that starts the next batch), against
// an observer the service relays to. (The marker in the middle of flowing
// output is the holder's own test.)
TEST_F(DirectPaths, EveryViewerGetsTheRelayedBytesOnceAndInOrder) {
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  auto opened = client_->call<protocol::SessionOpen>(counting_program(root_, 50'000, 3));
  ASSERT_TRUE(opened) << opened.error().message();
  const std::string launch = opened->session.launch_id;

  auto observer = watch(launch, true);
  auto first = watch(launch, false);
  ASSERT_TRUE(observer && first);
  ASSERT_TRUE(pump_until({&*observer, &*first}, [&] {
    return shows(*observer, "count-ready") && shows(*first, "count-ready") &&
           client_->stream_is_direct(first->stream.handle);
  })) << first->all;
  EXPECT_FALSE(client_->stream_is_direct(observer->stream.handle));

  // Typed on the direct path, right after its fence.
  ASSERT_TRUE(type(first->stream.handle, "\n"));
  ASSERT_TRUE(pump_until({&*observer, &*first}, [&] { return shows(*first, "pause-1"); }));
  auto middle = watch(launch, false);
  ASSERT_TRUE(middle);
  // A viewer types once its rebuild is in (the screen it ends with), as a
  // window does: a key while it still receives the rebuild is refused.
  ASSERT_TRUE(pump_until({&*observer, &*first, &*middle}, [&] {
    return client_->stream_is_direct(middle->stream.handle) && shows(*middle, "pause-1");
  })) << middle->closed.value_or("");
  ASSERT_TRUE(type(middle->stream.handle, "\n"));
  ASSERT_TRUE(pump_until({&*observer, &*first, &*middle}, [&] { return shows(*first, "pause-2"); }))
      << middle->closed.value_or("");
  // The first viewer leaves and comes back.
  ASSERT_TRUE(client_->detach(first->stream.handle));
  auto again = watch(launch, false);
  ASSERT_TRUE(again);
  ASSERT_TRUE(pump_until({&*observer, &*middle, &*again}, [&] {
    return client_->stream_is_direct(again->stream.handle) && shows(*again, "pause-2");
  })) << again->closed.value_or("");
  ASSERT_TRUE(type(again->stream.handle, "\n"));
  ASSERT_TRUE(pump_until({&*observer, &*middle, &*again},
                         [&] {
                           return shows(*observer, "count-done") && shows(*middle, "count-done") &&
                                  shows(*again, "count-done");
                         }))
      << middle->closed.value_or("") << again->closed.value_or("");
  EXPECT_TRUE(client_->stream_is_direct(middle->stream.handle)) << middle->closed.value_or("");
  EXPECT_TRUE(client_->stream_is_direct(again->stream.handle)) << again->closed.value_or("");

  // The observer's live output is everything the program wrote after its
  // attach; each viewer's is the end of it, from where that viewer came in.
  const std::string relayed = observer->live();
  ASSERT_NE(relayed.find("line-0\r\n"), std::string::npos);
  for (const Watched* w : {&*middle, &*again}) {
    const std::string direct = w->live();
    ASSERT_NE(direct.find("line-149999\r\n"), std::string::npos);
    EXPECT_TRUE(relayed.ends_with(direct)) << "a direct stream differs from the relayed one";
  }
  // The first viewer's stream up to its leaving is the relayed one from
  // before the program's first line (the two rebuilds may part at the
  // program's first words, which one of them may have had live).
  const std::string before_leaving = first->live().substr(0, first->live().find("pause-2"));
  const auto at = relayed.find(before_leaving);
  ASSERT_NE(at, std::string::npos) << "the first direct stream differs from the relayed one";
  EXPECT_LE(at, relayed.find("line-0\r\n"));

  // Keys on a direct path reach the program in order with those before.
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "<" + std::to_string(i) + ">";
  keys += "\n";  // the program reads whole lines
  for (std::size_t at = 0; at < keys.size(); at += 7)
    ASSERT_TRUE(type(again->stream.handle, std::string_view(keys).substr(at, 7)));
  ASSERT_TRUE(pump_until({&*observer, &*middle, &*again}, [&] { return shows(*again, "<199>"); }));
  EXPECT_NE(again->live().find(keys.substr(0, keys.size() - 1) + "\r\n"), std::string::npos);
}

// A viewer that takes output without ever crediting it holds the program
// (as a slow terminal would), until the holder closes its path: its stream
// takes no more input (its view holds the keys), it re-attaches from the
// service's model, which kept being fed, and the program goes on.
TEST_F(DirectPaths, AViewerThatGrantsNoCreditIsClosedAndReattachesFromTheModel) {
  connect();
  auto opened = client_->call<protocol::SessionOpen>(counting_program(root_, 300'000));
  ASSERT_TRUE(opened) << opened.error().message();
  const std::string launch = opened->session.launch_id;
  auto slow = watch(launch, false);
  ASSERT_TRUE(slow);
  ASSERT_TRUE(pump_until({&*slow}, [&] {
    return shows(*slow, "count-ready") && client_->stream_is_direct(slow->stream.handle);
  }));
  EXPECT_TRUE(client_->stream_takes_input(slow->stream.handle));
  slow->credits = false;
  ASSERT_TRUE(type(slow->stream.handle, "\n"));
  ASSERT_TRUE(pump_until(
      {&*slow}, [&] { return slow->closed.has_value(); }, 60s));
  EXPECT_NE(slow->closed->find("resync_required"), std::string::npos) << *slow->closed;
  EXPECT_FALSE(client_->stream_takes_input(slow->stream.handle));
  // What it was sent stayed within its credit window.
  EXPECT_LT(slow->live().size(), 2u * 262'144);
  EXPECT_FALSE(shows(*slow, "count-done"));

  auto back = watch(launch, false);
  ASSERT_TRUE(back);
  ASSERT_TRUE(pump_until(
      {&*back}, [&] { return shows(*back, "count-done"); }, 120s))
      << back->closed.value_or("");
}

// Every core kept busy beside a test, each loop ended by its pid.
class BusyCores {
 public:
  BusyCores() {
    const long n = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile std::uint64_t x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// The end of a program reaches a viewer the same way whichever path its
// bytes take: a program that ends leaves every byte once and in order,
// then its exit as the stream's close; a stop asked while the viewer lags
// far behind (the program held for it) is confirmed, not left unknown.
TEST_F(DirectPaths, AProgramsEndReachesADirectViewerAsItReachesARelayedOne) {
  struct Case {
    const char* name;
    bool direct;
    bool stop;
    bool kill = false;  // the holder is killed once everything was shown
  };
  const Case cases[] = {{"ends, relayed", false, false},
                        {"ends, direct", true, false},
                        {"holder killed, relayed", false, false, true},
                        {"holder killed, direct", true, false, true},
                        {"stopped while behind, relayed", false, true},
                        {"stopped while behind, direct", true, true}};
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  BusyCores busy;
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int lines = c.stop ? 400'000 : 100'000;
    protocol::OpenParams params = counting_program(root_, 0);
    params.request_id = "open-end-" + std::to_string(++run);
    params.args = {"-c", "stty -echo; echo count-ready; read x; seq 1 " + std::to_string(lines) +
                             "; echo count-done; " +
                             (c.stop || c.kill ? "exec sleep 600" : "exit 7")};
    auto opened = client_->call<protocol::SessionOpen>(params);
    ASSERT_TRUE(opened) << opened.error().message();
    const std::string launch = opened->session.launch_id;
    // An observer is relayed; an interactive viewer takes the direct path.
    auto viewer = watch(launch, !c.direct);
    ASSERT_TRUE(viewer);
    Watched* typist = &*viewer;
    std::optional<Watched> keys;
    if (!c.direct) {
      keys = watch(launch, false);
      ASSERT_TRUE(keys);
      typist = &*keys;
    }
    ASSERT_TRUE(pump_until({&*viewer, typist}, [&] {
      return shows(*viewer, "count-ready") && shows(*typist, "count-ready") &&
             (!c.direct || client_->stream_is_direct(viewer->stream.handle));
    })) << viewer->all;
    EXPECT_EQ(client_->stream_is_direct(viewer->stream.handle), c.direct);
    const std::size_t credited = viewer->all.size();
    if (c.stop) viewer->credits = false;
    ASSERT_TRUE(type(typist->stream.handle, "\n"));
    std::vector<Watched*> all{&*viewer};
    if (keys) all.push_back(&*keys);
    if (c.kill) {
      ASSERT_TRUE(pump_until(
          all, [&] { return shows(*viewer, "count-done\r\n"); }, 60s));
      const auto holders = processes_in("holder", data_dir_);
      ASSERT_FALSE(holders.empty());
      for (const pid_t pid : holders) ::kill(pid, SIGKILL);
    }
    if (!c.stop) {
      ASSERT_TRUE(pump_until(
          all, [&] { return viewer->closed.has_value(); }, 60s))
          << viewer->all.substr(0, 300) << typist->closed.value_or("");
      if (c.kill) {
        // The stream ends with the hint to re-attach, whichever way it came.
        EXPECT_TRUE(viewer->closed->find("relay_lost") != std::string::npos ||
                    viewer->closed->find("resync_required") != std::string::npos)
            << *viewer->closed;
      } else {
        EXPECT_EQ(*viewer->closed, "{\"exit_code\":7}");
      }
      std::string expected;
      for (int i = 1; i <= lines; ++i) expected += std::to_string(i) + "\r\n";
      expected += "count-done\r\n";
      const std::string live = viewer->live();
      const auto at = live.find("1\r\n2\r\n");
      ASSERT_NE(at, std::string::npos);
      EXPECT_TRUE(live.substr(at) == expected) << live.size() - at << " of " << expected.size();
      continue;
    }
    // The viewer reads without crediting until it is far behind.
    ASSERT_TRUE(pump_until(
        all, [&] { return viewer->live().size() >= 200'000 || viewer->closed; }, 30s));
    std::this_thread::sleep_for(300ms);
    auto answer = client_->request("session.stop", json::to_value(protocol::StopParams{
                                                       "client-e2e", "stop-" + launch, launch}));
    ASSERT_TRUE(answer) << answer.error().message();
    auto stopped = json::from_value<protocol::Launched>(*answer);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->operation_state, protocol::OperationState::Succeeded)
        << json::to_text(*answer);
    // Once it reads on, the viewer's stream ends after what it lagged behind.
    viewer->credits = true;
    (void)client_->credit(viewer->stream.handle, viewer->all.size() - credited);
    ASSERT_TRUE(pump_until(
        all, [&] { return viewer->closed.has_value(); }, 30s));
  }
}

// A key on a direct path obeys the relay's rules: once a newer viewer owns
// the terminal's size, the older one's key is refused as the relay refuses
// it (its stream closes with the reason) and never reaches the program;
// the size owner's keys still go straight through.
TEST_F(DirectPaths, AKeyOfAViewerThatLostTheSizeIsRefusedOnItsDirectPathToo) {
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  BusyCores busy;
  protocol::OpenParams params = counting_program(root_, 0);
  params.request_id = "open-rules";
  params.args = {"-c", "stty raw -echo; echo echo-ready; exec cat"};
  auto opened = client_->call<protocol::SessionOpen>(params);
  ASSERT_TRUE(opened) << opened.error().message();
  const std::string launch = opened->session.launch_id;
  auto older = watch(launch, false);
  ASSERT_TRUE(older);
  ASSERT_TRUE(pump_until({&*older}, [&] {
    return shows(*older, "echo-ready") && client_->stream_is_direct(older->stream.handle);
  }));
  ASSERT_TRUE(type(older->stream.handle, "<first>"));
  ASSERT_TRUE(pump_until({&*older}, [&] { return shows(*older, "<first>"); }))
      << "closed: " << older->closed.value_or("no") << ", direct "
      << client_->stream_is_direct(older->stream.handle) << ", saw: " << older->all;
  auto newer = watch(launch, false);
  ASSERT_TRUE(newer);
  ASSERT_TRUE(pump_until({&*older, &*newer}, [&] {
    return shows(*newer, "<first>") && client_->stream_is_direct(newer->stream.handle);
  }));
  ASSERT_TRUE(type(older->stream.handle, "<not-owner>"));
  ASSERT_TRUE(pump_until({&*older, &*newer}, [&] { return older->closed.has_value(); }));
  EXPECT_EQ(*older->closed, "{\"reason\":\"inactive_viewer\"}");
  ASSERT_TRUE(type(newer->stream.handle, "<owner>"));
  ASSERT_TRUE(pump_until({&*newer}, [&] { return shows(*newer, "<owner>"); }));
  EXPECT_FALSE(shows(*newer, "<not-owner>"));
  EXPECT_TRUE(client_->stream_is_direct(newer->stream.handle));
}

// A stopped service holds only what it relays: the direct viewer's keys
// reach the program and their echo comes back to it meanwhile, while the
// observer the service relays to sees nothing of them until the service
// goes on; then both have every byte once, in order.
TEST_F(DirectPaths, AStoppedServiceHoldsOnlyTheRelayedViewer) {
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  BusyCores busy;
  protocol::OpenParams params = counting_program(root_, 0);
  params.request_id = "open-service-stopped";
  params.args = {"-c", "stty raw -echo; echo echo-ready; exec cat"};
  auto opened = client_->call<protocol::SessionOpen>(params);
  ASSERT_TRUE(opened) << opened.error().message();
  const std::string launch = opened->session.launch_id;
  auto direct = watch(launch, false);
  auto relayed = watch(launch, true);
  ASSERT_TRUE(direct && relayed);
  ASSERT_TRUE(pump_until({&*direct, &*relayed}, [&] {
    return shows(*direct, "echo-ready") && shows(*relayed, "echo-ready") &&
           client_->stream_is_direct(direct->stream.handle);
  }));
  EXPECT_FALSE(client_->stream_is_direct(relayed->stream.handle));
  // The first key opens the direct path's input.
  ASSERT_TRUE(type(direct->stream.handle, "<before>"));
  ASSERT_TRUE(pump_until({&*direct, &*relayed},
                         [&] { return shows(*direct, "<before>") && shows(*relayed, "<before>"); }))
      << direct->closed.value_or("open") << " / " << relayed->closed.value_or("open");
  const auto running = services();
  ASSERT_EQ(running.size(), 1u);
  ASSERT_EQ(::kill(running[0], SIGSTOP), 0);
  struct GoOn {
    pid_t pid;
    ~GoOn() { ::kill(pid, SIGCONT); }
  } go_on{running[0]};
  // A thread running elsewhere stops a moment after the signal is sent:
  // every thread of the service is seen stopped first.
  const auto all_stopped = [&] {
    const fs::path tasks = fs::path("/proc") / std::to_string(running[0]) / "task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      std::ifstream in(task.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
      const auto after_name = stat.rfind(')');
      if (after_name == std::string::npos || stat.size() < after_name + 3 ||
          stat[after_name + 2] != 'T')
        return false;
    }
    return !ec;
  };
  ASSERT_TRUE(e2e::wait_until(all_stopped, 10s));
  ASSERT_TRUE(type(direct->stream.handle, "<while-stopped>"));
  const bool echoed =
      pump_until({&*direct, &*relayed}, [&] { return shows(*direct, "<while-stopped>"); });
  const bool relayed_meanwhile = shows(*relayed, "<while-stopped>");
  ::kill(running[0], SIGCONT);
  EXPECT_TRUE(echoed) << direct->all;
  EXPECT_FALSE(relayed_meanwhile);
  ASSERT_TRUE(type(direct->stream.handle, "<after>"));
  ASSERT_TRUE(pump_until({&*direct, &*relayed},
                         [&] { return shows(*direct, "<after>") && shows(*relayed, "<after>"); }))
      << direct->closed.value_or("open") << " / " << relayed->closed.value_or("open");
  for (const Watched* w : {&*direct, &*relayed}) {
    const std::string& all = w->all;
    const auto first = all.find("<before>"), second = all.find("<while-stopped>"),
               third = all.find("<after>");
    EXPECT_TRUE(first < second && second < third) << all;
    EXPECT_EQ(all.find("<while-stopped>", second + 1), std::string::npos) << all;
  }
}

// A key typed on a direct path before the view's credit for its rebuild
// reached the service waits for that credit, however long a loaded
// machine keeps it on the way, and is not refused for it.
TEST_F(DirectPaths, AKeyWaitsForTheViewsLateCreditForItsRebuild) {
  connect();
  ASSERT_TRUE(client_->link_is_direct());
  protocol::OpenParams params = counting_program(root_, 0);
  params.request_id = "open-late-credit";
  params.args = {"-c", "stty raw -echo; echo echo-ready; exec cat"};
  auto opened = client_->call<protocol::SessionOpen>(params);
  ASSERT_TRUE(opened) << opened.error().message();
  // The program's first line is on the screen before the viewer comes, so
  // that it arrives in the rebuild: live output would wait for the credit
  // this viewer holds back.
  {
    auto first = watch(opened->session.launch_id, true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(pump_until({&*first}, [&] { return shows(*first, "echo-ready"); }));
    ASSERT_TRUE(client_->detach(first->stream.handle));
  }
  auto viewer = watch(opened->session.launch_id, false);
  ASSERT_TRUE(viewer);
  viewer->credits = false;
  ASSERT_TRUE(pump_until({&*viewer}, [&] {
    return shows(*viewer, "echo-ready") && client_->stream_is_direct(viewer->stream.handle);
  }));
  ASSERT_TRUE(type(viewer->stream.handle, "<late>"));
  // Longer than a write to the holder may take.
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) pump({&*viewer});
  ASSERT_FALSE(viewer->closed) << *viewer->closed;
  ASSERT_TRUE(client_->credit(viewer->stream.handle, viewer->all.size()));
  viewer->credits = true;
  EXPECT_TRUE(pump_until({&*viewer}, [&] { return shows(*viewer, "<late>"); }))
      << "closed: " << viewer->closed.value_or("no") << ", saw: " << viewer->all;
}

}  // namespace
}  // namespace tarv::client
