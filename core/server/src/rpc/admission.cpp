/*
 * Turns a request payload into a refusal or a request paired with its route, and separately cuts
 * long text to a tail within a size limit. Only a request that passes the envelope check is given
 * a route. No state is kept between calls, so the caller says whether the greeting has happened.
 */
#include "rpc/admission.hpp"

namespace tarv::server {

namespace {

Route route_of(std::string_view method, const Caller& caller) {
  if (method == "hello") return Route::hello;
  if (method == "desktop.watch") return Route::desktop_watch;
  if (method == "session.watch") return Route::session_watch;
  if (method == "terminal.attach") return Route::terminal_attach;
  if (method == "remote.tunnel.open") return Route::tunnel_open;
  if (method == "remote.push.register") return Route::push_register;
  if (method == "handoff.prepare" || method == "handoff.commit") return Route::handoff;
  if (method == "remote.file.resolve" || method == "remote.file.stat" ||
      method == "remote.file.read_chunk")
    return Route::phone_file;
  // The same method from a local caller falls through to request_task, as unknown names do.
  if (method == "remote.push.test" && caller.is_phone()) return Route::push_test;
  return Route::request_task;
}

}  // namespace

Admission admit(std::string_view payload, bool greeted, const Caller& caller) {
  protocol::EnvelopeContext context;
  context.greeted = greeted;
  if (caller.is_phone())
    context.remote_allows = [&caller](std::string_view m) { return !caller.refuses(m); };
  auto checked = protocol::check_request(payload, context);
  if (!checked) {
    // An identity over its budget is never echoed back, whatever its size.
    if (checked.error().message == protocol::invalid_identity_text)
      checked.error().id = json::Value{};
    return std::move(checked.error());
  }
  // The route is found before the request is moved from, because it reads the method name.
  const Route route = route_of(checked->method, caller);
  return Admitted{std::move(*checked), route};
}

DiagnosticText diagnostic_text(std::string_view text) {
  constexpr std::size_t limit = 786'432;
  // Starts at 2 for the quotes around the JSON string.
  std::size_t total = 2;
  std::size_t end = text.size();
  while (end > 0) {
    // Step back over one UTF-8 character.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const unsigned char c = static_cast<unsigned char>(text[start]);
    std::size_t size = end - start;
    if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
      size = 2;
    else if (c < 0x20)
      size = 6;
    total += size;
    // Here end still lies after the character that did not fit, so the cut never splits it. Of
    // 786,431 plain letters the last 786,430 are kept, since 2 + 786,430 is exactly the limit.
    if (total > limit) return DiagnosticText{std::string(text.substr(end)), true};
    end = start;
  }
  return DiagnosticText{std::string(text), false};
}

}  // namespace tarv::server
