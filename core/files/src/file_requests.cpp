// Dispatch of the file methods and the editor choice of open_external.

#include "tarv/files/file_requests.hpp"

#include "tarv/files/workspace_paths.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/open_with_system.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::files {

namespace {

template <class P>
Outcome<P> params_of(const json::Value& params) {
  auto read = json::from_value<P>(params);
  if (!read) return fail(protocol::parameter_refusal(read.error()));
  return *read;
}

template <class R>
Outcome<json::Value> answer(const Outcome<R>& r) {
  if (!r) return fail(r.error());
  return json::to_value(*r);
}

Outcome<void> start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  auto started = platform::spawn_reaped(argv, env);
  if (!started) return fail("unable_to_open_external_editor: " + started.error());
  return {};
}

Outcome<void> start_system(const std::string& target) {
  if (!platform::safe_for_system_handler(target))
    return fail(
        "unable_to_open_external_editor: executables and launchers are not handed to the system "
        "handler");
  auto opened = platform::open_with_system(target);
  if (!opened) return fail("unable_to_open_external_editor: " + opened.error());
  return {};
}

}  // namespace

Outcome<protocol::Opened> open_external(const protocol::OpenExternal& params,
                                        const OpenContext& context) {
  auto root = workspace(params.cwd);
  if (!root) return fail(root.error());
  auto resolved = resolve(*root, params.path, false);
  if (!resolved) return fail(resolved.error());
  if (!resolved->is_absolute()) return fail("external_path_must_be_absolute");
  const std::string target = resolved->native();
  Outcome<void> started;
  if (params.editor) {
    const std::string& e = *params.editor;
    if (e == "system")
      started = start_system(target);
    else if (e == "zed" || e == "code" || e == "cursor")
      started = start({e, target}, context.environment);
    else
      return fail("unconfigured_editor");
  } else if (context.external_editor) {
    std::vector<std::string> argv{context.external_editor->executable};
    for (auto& a : protocol::editor_arguments(*context.external_editor, target))
      argv.push_back(std::move(a));
    started = start(argv, context.environment);
  } else {
    started = start_system(target);
  }
  if (!started) return fail(started.error());
  return protocol::Opened{true};
}

Outcome<json::Value> handle_file_request(FileService& service, std::string_view method,
                                         const json::Value& params, const OpenContext& context) {
  if (method == "files.list" || method == "files.read") {
    auto p = params_of<protocol::FilePath>(params);
    if (!p) return fail(p.error());
    if (method == "files.list") return answer(service.list(p->cwd, p->path));
    return answer(service.read(p->cwd, p->path));
  }
  if (method == "files.write") {
    auto p = params_of<protocol::FileWrite>(params);
    if (!p) return fail(p.error());
    return answer(service.write(p->cwd, p->path, p->content, p->expected_version));
  }
  if (method == "files.watch" || method == "files.unwatch") {
    auto p = params_of<protocol::FileWatch>(params);
    if (!p) return fail(p.error());
    if (method == "files.unwatch") {
      service.unwatch_owned(p->owner_id, p->cwd, p->path);
      return json::to_value(protocol::Watching{false});
    }
    if (auto ok = service.watch_owned(p->owner_id, p->cwd, p->path); !ok) return fail(ok.error());
    return json::to_value(protocol::Watching{true});
  }
  if (method == "files.open_external") {
    auto p = params_of<protocol::OpenExternal>(params);
    if (!p) return fail(p.error());
    return answer(open_external(*p, context));
  }
  // A misrouted method must never start a program.
  return fail("method_not_found");
}

}  // namespace tarv::files
