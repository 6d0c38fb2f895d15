/*
 * Turns one command line into requests to the service and shows the outcome. client_command picks
 * a handler by the first word; the handler takes its operand and options from the same argument
 * span, builds a JSON object of parameters and hands it to client::call, which makes a connection
 * for that request. Results go to standard output, while failures go back to the caller as errors.
 * The handlers share no state: a stop and a later receipt are tied together by caller id and
 * request id alone.
 */
#include "tarv/server/client_commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "client/client_link.hpp"
#include "service/core.hpp"
#include "tarv/json/json.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::server {

namespace {

// The first match wins, and the value is the next word, whatever it is. A name standing last has
// no value and counts as not given. Writing the bound as i + 1 < size keeps args[i + 1] inside the
// span and, unlike size - 1, does not wrap for an empty span.
std::optional<std::string> option(std::span<const std::string> args, std::string_view name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return std::nullopt;
}

// Position 0 is the command word, so the operand must follow it directly, ahead of the options:
// "stop L1 --caller me" gives L1.
std::optional<std::string> operand(std::span<const std::string> args) {
  if (args.size() < 2) return std::nullopt;
  return args[1];
}

// The flush hands the text to the system now, instead of leaving it in stdio's buffer.
void print_result(const json::Value& value) {
  std::string text = json::write(value, json::Style::Pretty);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Result<void> call_and_print(const std::filesystem::path& dir, const std::string& method,
                            json::Value params) {
  auto result = client::call(dir, method, std::move(params));
  if (!result) return std::unexpected(result.error());
  print_result(*result);
  return {};
}

// The default matters for lookups: a stop and a receipt that both omit --caller use the same id,
// so the receipt's query matches the stop.
std::string caller_id(std::span<const std::string> args) {
  return option(args, "--caller").value_or("tarv-cli");
}
// Without the option this makes a fresh id at each call, so a command that needs its id twice must
// keep the first one.
std::string request_id(std::span<const std::string> args) {
  return option(args, "--request-id").value_or(new_uuid());
}

// getcwd ends the path with a null byte that has to fit in the 4096 bytes too; a longer path comes
// back as a system error. The resize then cuts the buffer down to the path: "/tmp" leaves 4
// characters.
Result<std::string> current_directory() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return std::unexpected(platform::last_system_error());
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Requests travel as JSON text, which holds UTF-8 only: a value that is not
// is refused here, before anything is sent, naming what was wrong.
Result<void> utf8_only(std::string_view what, std::string_view value) {
  if (text::is_valid_utf8(value)) return {};
  return fail(std::string(what) + " is not valid UTF-8");
}

// The first "--" splits the line. "open --cwd /srv -- make -j 4" gives the directory /srv, the
// executable "make" and the arguments "-j" and "4"; a second "--" would be one more argument.
Result<void> open(std::span<const std::string> args, const std::filesystem::path& dir) {
  const auto separator = std::find(args.begin(), args.end(), "--");
  if (separator == args.end()) return fail("open --cwd DIR -- EXECUTABLE [ARGS...]");
  // This check makes separator + 1 readable below and keeps separator + 2 from passing the end.
  if (separator + 1 == args.end()) return fail("missing executable after --");
  // Options belong to "open" only before "--"; after it they are the
  // executable's own arguments.
  const std::span<const std::string> own(args.begin(), separator);
  std::string cwd;
  if (auto given = option(own, "--cwd")) {
    cwd = *given;
  } else {
    // The service is another process with its own working directory, so the client's directory is
    // sent as text.
    auto here = current_directory();
    if (!here) return std::unexpected(here.error());
    cwd = *here;
  }
  if (auto ok = utf8_only("the working directory", cwd); !ok) return ok;
  if (auto ok = utf8_only("the executable path", *(separator + 1)); !ok) return ok;
  // This covers the title, the caller id and the request id in one pass, since their values are
  // words before the separator.
  for (auto it = args.begin(); it != separator; ++it)
    if (auto ok = utf8_only("an option of open", *it); !ok) return ok;
  json::Array rest;
  // With no arguments after the executable, separator + 2 is already the end and an empty array is
  // sent.
  for (auto it = separator + 2; it != args.end(); ++it) {
    if (auto ok = utf8_only("an argument of the executable", *it); !ok) return ok;
    rest.emplace_back(*it);
  }
  json::Object params;
  params.set("caller_id", caller_id(own));
  params.set("request_id", request_id(own));
  params.set("cwd", cwd);
  params.set("executable", *(separator + 1));
  params.set("args", std::move(rest));
  // The key is present in both cases; null stands for no title.
  if (auto title = option(own, "--title"))
    params.set("title", *title);
  else
    params.set("title", nullptr);
  params.set("cols", 80u);
  params.set("rows", 24u);
  return call_and_print(dir, "session.open", std::move(params));
}

Result<void> read(std::span<const std::string> args, const std::filesystem::path& dir) {
  auto launch = operand(args);
  if (!launch) return fail("read LAUNCH_ID");
  json::Object params;
  params.set("launch_id", *launch);
  auto result = client::call(dir, "terminal.read", std::move(params));
  if (!result) return std::unexpected(result.error());
  // The notice goes to standard error, so that redirected standard output holds the terminal text
  // alone. A missing or non-boolean value counts as not truncated.
  if (const json::Value* truncated = result->find("truncated");
      truncated && *truncated == json::Value(true))
    std::fputs("Earlier terminal text was omitted by the diagnostic response limit.\n", stderr);
  const json::Value* text = result->find("text");
  // A missing text, or one that is not a string, prints as an empty line rather than failing.
  std::string out = text && text->is_string() ? text->as_string() : std::string();
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return {};
}

// The stored reason of a stop whose outcome is unknown, and how to ask
// again later.
std::string unknown_stop_text(const std::filesystem::path& dir, const std::string& caller,
                              const std::string& request) {
  // This reason stands when the receipt cannot be fetched or holds no error text, so a failed
  // lookup does not hide the message about the stop itself.
  std::string reason = "stop_result_unknown";
  json::Object params;
  params.set("caller_id", caller);
  params.set("request_id", request);
  if (auto receipt = client::call(dir, "operation.get", std::move(params))) {
    if (const json::Value* error = receipt->find("error"); error && error->is_string())
      reason = error->as_string();
  }
  return reason +
         "; the session may still run: query the original request with "
         "tarv-core receipt " +
         request + " --caller " + caller;
}

Result<void> stop(std::span<const std::string> args, const std::filesystem::path& dir) {
  auto launch = operand(args);
  if (!launch) return fail("stop LAUNCH_ID");
  const std::string caller = caller_id(args);
  // Kept in a variable because the message for an unknown outcome must name the very id that was
  // sent.
  const std::string request = request_id(args);
  json::Object params;
  params.set("caller_id", caller);
  params.set("request_id", request);
  params.set("launch_id", *launch);
  auto result = client::call(dir, "session.stop", std::move(params));
  if (!result) return std::unexpected(result.error());
  const json::Value* state = result->find("operation_state");
  // Only the exact text "unknown" takes the failing path; a result without the state is printed
  // like an ordinary one.
  if (!state || !state->is_string() || state->as_string() != "unknown") {
    print_result(*result);
    return {};
  }
  // The session may still run: a script must not go on as if it had
  // stopped. The receipt says why, and settles once the end is proven.
  return fail(unknown_stop_text(dir, caller, request));
}

Result<void> receipt(std::span<const std::string> args, const std::filesystem::path& dir) {
  auto request = operand(args);
  if (!request) return fail("receipt REQUEST_ID [--caller ID]");
  json::Object params;
  params.set("caller_id", caller_id(args));
  params.set("request_id", *request);
  return call_and_print(dir, "operation.get", std::move(params));
}

Result<void> rpc(std::span<const std::string> args, const std::filesystem::path& dir) {
  auto method = operand(args);
  if (!method) return fail("rpc METHOD [JSON] --data-dir DIR");
  json::Value params = json::Object{};
  // A third word starting with "--" is an option, not parameters: "rpc session.list --data-dir D"
  // sends an empty object. Text that does not parse ends the command before a connection is made.
  if (args.size() > 2 && !args[2].starts_with("--")) {
    auto parsed = json::parse(args[2]);
    if (!parsed) return fail(parsed.error().text());
    params = std::move(*parsed);
  }
  return call_and_print(dir, *method, std::move(params));
}

}  // namespace

// Needs at least one argument, as front() of an empty span is undefined.
Result<void> client_command(std::span<const std::string> args, const std::filesystem::path& dir) {
  const std::string& command = args.front();
  if (command == "list") return call_and_print(dir, "session.list", json::Object{});
  if (command == "open") return open(args, dir);
  if (command == "read") return read(args, dir);
  if (command == "stop") return stop(args, dir);
  if (command == "receipt") return receipt(args, dir);
  if (command == "rpc") return rpc(args, dir);
  return fail("unknown command " + command + "; use --help");
}

}  // namespace tarv::server
