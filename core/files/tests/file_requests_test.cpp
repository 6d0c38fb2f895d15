// The file methods' request body: parameter errors, dispatch, and opening
// files in editors started as real detached processes.

#include "tarv/files/file_requests.hpp"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "scratch.hpp"
#include "tarv/json/json.hpp"

namespace tarv::files {
namespace {

using namespace std::chrono_literals;
using testing::Scratch;
namespace fs = std::filesystem;

json::Value params(std::string_view text) { return *json::parse(text); }

class FileRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::move(*FileService::create());
    project.write("a.txt", "alpha\n");
    cwd = project.str();
  }
  std::string p(const std::string& body) { return "{\"cwd\":\"" + cwd + "\"" + body + "}"; }
  Outcome<json::Value> call(std::string_view method, const std::string& body,
                            const OpenContext& ctx = {}) {
    return handle_file_request(*service, method, params(body), ctx);
  }
  // A stand-in editor that records its arguments, one per line.
  std::string fake_editor() {
    const auto script = tools.write(
        "editor.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  std::string recorded_args() {
    for (int i = 0; i < 100 && !fs::exists(tools.root() / "editor.sh.args"); ++i)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(50ms);
    return tools.read("editor.sh.args");
  }
  Scratch project;
  Scratch tools;
  std::string cwd;
  std::unique_ptr<FileService> service;
};

TEST_F(FileRequests, DispatchAndParameterErrors) {
  auto list = call("files.list", p(""));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->as_object().find("entries")->as_array().size(), 1u);
  EXPECT_EQ(call("files.read", p("")).error(), "not_a_regular_file");
  EXPECT_EQ(call("files.watch", p("")).error(), "owner_id_required");
  EXPECT_EQ(call("files.watch", p(",\"owner_id\":\"\"")).error(), "invalid_file_watch_owner");
  EXPECT_EQ(json::to_text(*call("files.unwatch", p(",\"owner_id\":\"x\""))),
            "{\"watching\":false}");
  EXPECT_EQ(json::to_text(*call("files.watch", p(",\"owner_id\":\"x\""))), "{\"watching\":true}");
  EXPECT_TRUE(call("files.read", "{\"cwd\":1}").error().starts_with("invalid_params: "));
  auto written = call("files.write",
                      p(",\"path\":\"b.txt\",\"content\":\"b\",\"expected_version\":\"missing\""));
  ASSERT_TRUE(written);
  EXPECT_EQ(project.read("b.txt"), "b");
  // A method this body does not know never falls through to opening files.
  EXPECT_EQ(call("files.delete", p(",\"path\":\"a.txt\"")).error(), "method_not_found");
}

TEST_F(FileRequests, EditorChoice) {
  EXPECT_EQ(call("files.open_external", p(",\"path\":\"a.txt\",\"editor\":\"vim\"")).error(),
            "unconfigured_editor");
  EXPECT_EQ(call("files.open_external", p(",\"path\":\"nope\",\"editor\":\"code\"")).error(),
            "No such file or directory");
  EXPECT_EQ(call("files.open_external", p(",\"path\":\"../x\"")).error(), "path_outside_workspace");

  OpenContext ctx;
  ctx.external_editor = protocol::ExternalEditor{fake_editor(), {"-g", "{path}:12"}};
  ASSERT_TRUE(call("files.open_external", p(",\"path\":\"a.txt\""), ctx));
  EXPECT_EQ(recorded_args(), "-g\n" + cwd + "/a.txt:12\n");
  fs::remove(tools.root() / "editor.sh.args");
  ctx.external_editor->args = {"--wait"};
  ASSERT_TRUE(call("files.open_external", p(",\"path\":\"a.txt\""), ctx));
  EXPECT_EQ(recorded_args(), "--wait\n" + cwd + "/a.txt\n");

  ctx.external_editor->executable = (tools.root() / "missing-editor").string();
  EXPECT_TRUE(call("files.open_external", p(",\"path\":\"a.txt\""), ctx)
                  .error()
                  .starts_with("unable_to_open_external_editor"));
}

TEST_F(FileRequests, NamedEditorsAreFoundOnTheGivenEnvironmentsPath) {
  // "code" lives only in a folder of the login shell's PATH, not the
  // service's own, and records its arguments and a variable it was given.
  const auto bin = tools.root() / "login-bin";
  fs::create_directories(bin);
  const auto code = bin / "code";
  {
    std::ofstream f(code);
    f << "#!/bin/sh\n{ echo \"$TARV_TEST_MARK\"; for a in \"$@\"; do echo \"$a\"; done; } > "
      << (tools.root() / "editor.sh.args").string() << "\n";
  }
  fs::permissions(code, fs::perms::owner_all);
  OpenContext ctx;
  ctx.environment = {"PATH=relative-bin:" + bin.string() + ":/usr/bin:/bin",
                     "TARV_TEST_MARK=login"};
  ASSERT_TRUE(call("files.open_external", p(",\"path\":\"a.txt\",\"editor\":\"code\""), ctx));
  EXPECT_EQ(recorded_args(), "login\n" + cwd + "/a.txt\n");

  ctx.environment = {"PATH=/usr/bin:/bin", "TARV_TEST_MARK=login"};
  EXPECT_TRUE(call("files.open_external", p(",\"path\":\"a.txt\",\"editor\":\"code\""), ctx)
                  .error()
                  .starts_with("unable_to_open_external_editor"));
}

TEST_F(FileRequests, SystemHandlerRefusesLaunchersAndExecutables) {
  project.write("run.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
  const auto tool = project.write("tool.sh", "#!/bin/sh\n");
  fs::permissions(tool, fs::perms::owner_all);
  for (const char* name : {"run.desktop", "tool.sh"})
    EXPECT_TRUE(call("files.open_external",
                     p(",\"path\":\"" + std::string(name) + "\",\"editor\":\"system\""))
                    .error()
                    .starts_with("unable_to_open_external_editor"))
        << name;
}

}  // namespace
}  // namespace tarv::files
