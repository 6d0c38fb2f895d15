/*
 * Converts the holder's records to and from JSON and checks that an owner or welcome record
 * belongs to a given spec. The json_record overloads tie JSON field names to members, while the
 * read and write functions at the end do the conversion. Reading does not run validate(): a caller
 * that needs the identity checked has to call it with the spec after a successful read.
 */
#include "tarv/holder/records.hpp"

#include <algorithm>

#include <sodium.h>

namespace tarv::holder {

namespace json = tarv::json;
using protocol::DisplayFacts;

// Sets just the cell size and the two colours; whatever else DisplayFacts holds keeps its own
// initial value.
DisplayFacts default_facts() {
  DisplayFacts f;
  f.cell_width = 10;
  f.cell_height = 20;
  f.foreground = {245, 245, 245};
  f.background = {0, 0, 0};
  return f;
}

// The descriptor is a function-local static, built on the first call and kept until the program
// ends, so the returned reference stays valid. The overloads below work the same way.
const json::RecordDescriptor& json_record(json::Tag<ProcessIdentity>) {
  static const auto d = json::Record<ProcessIdentity>("ProcessIdentity")
                            .field("pid", &ProcessIdentity::pid)
                            .field("start_key", &ProcessIdentity::start_key)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Spec>) {
  // The quoted names are the JSON keys: renaming a member leaves the text format alone, but
  // changing a string here alters what is read and written.
  static const auto d = json::Record<Spec>("Spec")
                            .field("host_id", &Spec::host_id)
                            .field("boot_id", &Spec::boot_id, json::omittable)
                            .field("session_id", &Spec::session_id)
                            .field("launch_id", &Spec::launch_id)
                            .field("auth_token", &Spec::auth_token)
                            .field("endpoint", &Spec::endpoint)
                            .field("ready", &Spec::ready)
                            .field("cwd", &Spec::cwd)
                            .field("executable", &Spec::executable)
                            .field("args", &Spec::args)
                            .field("env", &Spec::env, json::defaulted, json::omittable)
                            .field("login_shell", &Spec::login_shell, json::omittable)
                            .field("cols", &Spec::cols)
                            .field("rows", &Spec::rows)
                            .field("facts", &Spec::facts, json::defaulted, json::omittable)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Owner>) {
  static const auto d = json::Record<Owner>("Owner")
                            .field("host_id", &Owner::host_id)
                            .field("session_id", &Owner::session_id)
                            .field("launch_id", &Owner::launch_id)
                            .field("auth_token", &Owner::auth_token)
                            .field("boot_id", &Owner::boot_id, json::omittable)
                            .field("holder", &Owner::holder, json::omittable)
                            .field("cli", &Owner::cli, json::omittable)
                            .field("spawn_failed", &Owner::spawn_failed, json::if_true,
                                   json::defaulted, json::omittable)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<AutoReply>) {
  static const auto d = json::Record<AutoReply>("AutoReply")
                            .field("sequence", &AutoReply::sequence)
                            .field("bytes", &AutoReply::bytes)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Welcome>) {
  static const auto d = json::Record<Welcome>("Welcome")
                            .field("version", &Welcome::version)
                            .field("host_id", &Welcome::host_id)
                            .field("session_id", &Welcome::session_id)
                            .field("launch_id", &Welcome::launch_id)
                            .field("auth_token", &Welcome::auth_token)
                            .field("pid", &Welcome::pid)
                            .field("holder_pid", &Welcome::holder_pid)
                            .field("cols", &Welcome::cols)
                            .field("rows", &Welcome::rows)
                            .field("sequence", &Welcome::sequence)
                            .field("snapshot_bytes", &Welcome::snapshot_bytes)
                            .field("snapshot_sha256", &Welcome::snapshot_sha256)
                            .field("exit_code", &Welcome::exit_code, json::omittable)
                            .field("exited", &Welcome::exited, json::defaulted, json::omittable)
                            .field("pending_replies", &Welcome::pending_replies)
                            .field("facts", &Welcome::facts, json::defaulted, json::omittable)
                            .build();
  return d;
}

namespace {

// A pid alone may be reused by a later process, so the start key has to be there as well.
bool identity_sound(const ProcessIdentity& id) { return id.pid != 0 && !id.start_key.empty(); }

template <class T>
Result<T> read_record(std::string_view bytes) {
  // A parse failure is passed on as its text in the holder's own error type.
  auto r = json::from_bytes<T>(bytes);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

}  // namespace

Status Owner::validate(const Spec& spec) const {
  // Besides matching the spec, the record must not contradict itself: a failed spawn cannot have a
  // cli process, and holder and cli cannot share a pid. A missing holder or cli is accepted, but
  // one that is present must be sound, so a cli with pid 0 fails.
  const bool ok = host_id == spec.host_id && session_id == spec.session_id &&
                  launch_id == spec.launch_id && auth_token == spec.auth_token &&
                  boot_id == spec.boot_id && !(spawn_failed && cli) &&
                  (!holder || identity_sound(*holder)) &&
                  (!cli || (identity_sound(*cli) && (!holder || holder->pid != cli->pid)));
  if (!ok) return fail("holder physical owner identity mismatch");
  return {};
}

Status Welcome::validate(const Spec& spec) const {
  // The size range takes in both ends: a snapshot of 0 bytes fails and one of exactly
  // max_snapshot_bytes passes. The snapshot's digest and the boot id are not compared here, so a
  // match says nothing about either.
  const bool ok = version == welcome_version && host_id == spec.host_id &&
                  session_id == spec.session_id && launch_id == spec.launch_id &&
                  auth_token == spec.auth_token && pid != 0 && holder_pid != 0 && cols != 0 &&
                  rows != 0 && snapshot_bytes >= 1 && snapshot_bytes <= max_snapshot_bytes;
  if (!ok) return fail("holder_identity_or_baseline_mismatch");
  return {};
}

// Carries the same five values that Welcome::validate compares with the spec, so both ends can
// check that they mean the same launch.
json::Value handshake(const Spec& spec) {
  json::Object o;
  o.set("version", json::Value(std::uint64_t{welcome_version}));
  o.set("host_id", json::Value(spec.host_id));
  o.set("session_id", json::Value(spec.session_id));
  o.set("launch_id", json::Value(spec.launch_id));
  o.set("auth_token", json::Value(spec.auth_token));
  return json::Value(std::move(o));
}

Result<Spec> read_spec(std::string_view bytes) { return read_record<Spec>(bytes); }
Result<Owner> read_owner(std::string_view bytes) { return read_record<Owner>(bytes); }
Result<Welcome> read_welcome(std::string_view bytes) { return read_record<Welcome>(bytes); }

std::string write_spec(const Spec& spec) {
  // Works on a copy, as the caller's spec is const and its environment has to be put in order
  // first.
  Spec sorted = spec;
  std::vector<std::pair<std::string, std::string>> entries(spec.env.begin(), spec.env.end());
  // Sorting by name makes the written order independent of the order in which the variables were
  // added.
  std::sort(entries.begin(), entries.end());
  sorted.env.clear();
  for (auto& [k, v] : entries) sorted.env.set(std::move(k), std::move(v));
  return json::to_text(sorted);
}
std::string write_owner(const Owner& owner) { return json::to_text(owner); }
std::string write_welcome(const Welcome& welcome) { return json::to_text(welcome); }

// Gives 64 lowercase hex digits for input of any length, the empty string included.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    // High half first: the byte 0xAF gives 10 and then 15, written as "af".
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

}  // namespace tarv::holder
