#pragma once
// The records a holder and its controlling service share: the start
// spec file, the ownership record, the welcome (also the checkpoint
// header and the exit record) and the handshake a controller opens with.
// All travel as compact JSON with snake_case keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/holder/error.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/facts.hpp"

namespace tarv::holder {

// Default display facts of a record that carries none.
protocol::DisplayFacts default_facts();

// One incarnation of a process: its id and a text that changes when the id
// is reused (the start time).
struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::string start_key;
  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<ProcessIdentity>);

struct Spec {
  std::string host_id;
  std::optional<std::string> boot_id;
  std::string session_id;
  std::string launch_id;
  std::string auth_token;
  std::string endpoint;
  std::string ready;
  std::string cwd;
  std::string executable;
  std::vector<std::string> args;
  json::Map<std::string> env;  // written in ascending key order
  std::optional<std::string> login_shell;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  protocol::DisplayFacts facts = default_facts();
};
const json::RecordDescriptor& json_record(json::Tag<Spec>);

struct Owner {
  std::string host_id;
  std::string session_id;
  std::string launch_id;
  std::string auth_token;
  std::optional<std::string> boot_id;
  std::optional<ProcessIdentity> holder;
  std::optional<ProcessIdentity> cli;
  bool spawn_failed = false;  // written only when true

  // Fails with "holder physical owner identity mismatch".
  Status validate(const Spec& spec) const;
};
const json::RecordDescriptor& json_record(json::Tag<Owner>);

// An automatic terminal reply not yet delivered to the program, under the
// sequence of the event that produced it.
struct AutoReply {
  std::uint64_t sequence = 0;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const AutoReply&, const AutoReply&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<AutoReply>);

inline constexpr std::uint32_t welcome_version = 2;
inline constexpr std::uint64_t max_snapshot_bytes = 16'777'216;

struct Welcome {
  std::uint32_t version = welcome_version;
  std::string host_id;
  std::string session_id;
  std::string launch_id;
  std::string auth_token;
  std::uint32_t pid = 0;
  std::uint32_t holder_pid = 0;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::uint64_t sequence = 0;
  std::uint64_t snapshot_bytes = 0;
  std::string snapshot_sha256;
  std::optional<std::int32_t> exit_code;
  bool exited = false;
  std::vector<AutoReply> pending_replies;
  protocol::DisplayFacts facts = default_facts();

  // Fails with "holder_identity_or_baseline_mismatch".
  Status validate(const Spec& spec) const;
};
const json::RecordDescriptor& json_record(json::Tag<Welcome>);

// The controller's first frame, built from the Spec:
// {"version":2,"host_id","session_id","launch_id","auth_token"}.
json::Value handshake(const Spec& spec);

// Readers: the JSON reader's error text on failure.
Result<Spec> read_spec(std::string_view bytes);
Result<Owner> read_owner(std::string_view bytes);
Result<Welcome> read_welcome(std::string_view bytes);

std::string write_spec(const Spec& spec);
std::string write_owner(const Owner& owner);
std::string write_welcome(const Welcome& welcome);

// Lower-case hexadecimal SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace tarv::holder
