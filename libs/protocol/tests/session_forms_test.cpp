// Reading and writing tables for the envelope, connection, receipt, status,
// session operation, session query and attach records: keyed and
// positional forms, shortest arrays, defaults, number widths, enumerations,
// reading from bytes, and the refusals the service answers parameter
// errors with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outcome.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/protocol/notification_builder.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/protocol/phone_auth.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/protocol/terminal_attach.hpp"

namespace tarv::protocol {
namespace {

using testing::outcome;
using testing::refusal;
using testing::Via;

using testing::check;
using testing::desktop;
using testing::from_bytes;
using testing::Reader;
using Row = testing::ReaderRow;

// The eight values a session array needs at least, and all eleven.
const std::string eight = R"(["s","l","/p","sh",[],"t","running",null])";
const std::string eleven = R"(["s","l","/p","sh",["-l"],"t","exited",7,0,"completed",{}])";
const std::string keyed_session =
    R"({"session_id":"s","launch_id":"l","cwd":"/p","executable":"sh","args":[],"title":"t","phase":"running"})";

TEST(EnvelopeRecords, ReadFromBytes) {
  check({
      {from_bytes<RpcRequest>, R"({"jsonrpc": "2.0", "id": 7, "method": "core.status"})", "ok"},
      {from_bytes<RpcRequest>, R"({"jsonrpc": "2.0", "method": "core.status", "params": {}})",
       "missing field `id` at line 1 column 57"},
      {from_bytes<RpcRequest>, R"({"jsonrpc":"2.0","id":7})",
       "missing field `method` at line 1 column 24"},
      {from_bytes<RpcRequest>, R"(["2.0", 7, "core.status"])", "ok"},
      {from_bytes<RpcRequest>, R"(["2.0", 7])",
       "invalid length 2, expected struct RpcRequest with 4 elements at line 1 column 10"},
      {from_bytes<RpcRequest>, R"({"jsonrpc":"2.0","id":1,"method":"a"} {})",
       "trailing characters at line 1 column 39"},
      {from_bytes<RpcRequest>, R"({"jsonrpc":"2.0","id":1,"method":"a","method":"b"})",
       "duplicate field `method` at line 1 column 46"},
      {from_bytes<RpcRequest>, R"({"jsonrpc": 2, "id": 7, "method": "m"})",
       "invalid type: integer `2`, expected a string at line 1 column 13"},
      {from_bytes<RpcRequest>, R"({"jsonrpc":"1.0","id":true,"method":"m","x":[1,{"y":2}]})", "ok"},
      {from_bytes<Auth>, R"({"name": "phone"})", "ok"},
      {from_bytes<Auth>, R"({"name": "phone", "pair": null})", "ok"},
      {from_bytes<Auth>, R"({"pair": "123456"})", "missing field `name` at line 1 column 18"},
      {from_bytes<Auth>, R"(["phone"])", "ok"},
      {from_bytes<Auth>, "[]",
       "invalid length 0, expected struct Auth with 2 elements at line 1 column 2"},
      {from_bytes<OperationReceipt>,
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"pending"})",
       "ok"},
      {from_bytes<OperationReceipt>,
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h"})",
       "missing field `state` at line 1 column 66"},
  });
  auto request = json::from_bytes<RpcRequest>(R"({"jsonrpc":"2.0","id":7,"method":"core.status"})");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->params.is_null());
  auto nested = json::from_bytes<RpcRequest>(
      R"({"jsonrpc":"2.0","id":1,"method":"m","params":{"b":1,"a":2,"b":3}})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(json::to_text(nested->params), R"({"b":3,"a":2})");
  EXPECT_FALSE(json::from_bytes<Auth>(R"({"name":"phone"})")->pair);
}

TEST(EnvelopeRecords, DeepNestingStopsAtTheLimit) {
  const auto nested = [](int depth) {
    return R"({"jsonrpc":"2.0","id":1,"method":"m","params":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // The envelope object is one level: 127 levels in all read, 128 do not.
  EXPECT_EQ(from_bytes<RpcRequest>(nested(126)), "ok");
  EXPECT_NE(from_bytes<RpcRequest>(nested(127)).find("recursion limit exceeded"),
            std::string::npos);
  EXPECT_EQ(read_phone_auth(R"({"name":)" + std::string(200, '[') + "}").error(),
            "remote_phone_auth_invalid");
  EXPECT_EQ(read_phone_auth(R"({"pair":"1"})").error(), "remote_phone_auth_invalid");
  EXPECT_EQ(read_phone_auth(R"({"name":"p","pair":"1"})")->pair, "1");
}

TEST(ConnectionRecords, DesktopReading) {
  check({
      {desktop<Hello>, R"({"protocol_version": 1, "host_id": "h", "core_instance_id": "i"})", "ok"},
      {desktop<Hello>,
       R"({"protocol_version":1,"host_id":"h","core_instance_id":"i","core_build":null})", "ok"},
      {desktop<Hello>, R"([1, "h", "i"])", "ok"},
      {desktop<Hello>, R"([1, "h", "i", ["a", "e"]])", "ok"},
      {desktop<Hello>, R"([1, "h"])", "invalid length 2, expected struct Hello with 4 elements"},
      {desktop<Hello>, R"([1, "h", "i", null, 5])",
       "invalid length 5, expected fewer elements in array"},
      {desktop<Hello>,
       R"({"protocol_version":1,"host_id":"h","core_instance_id":"i","core_build":5})",
       "invalid type: integer `5`, expected struct CoreBuild"},
      {desktop<Hello>,
       R"({"protocol_version":1,"host_id":"h","core_instance_id":"i","core_build":{"identity":"a"}})",
       "missing field `executable`"},
      {desktop<Hello>,
       R"({"protocol_version":1,"host_id":"h","core_instance_id":"i","core_build":["a"]})",
       "invalid length 1, expected struct CoreBuild with 2 elements"},
      {desktop<Hello>, R"({"protocol_version":4294967296,"host_id":"h","core_instance_id":"i"})",
       "invalid value: integer `4294967296`, expected u32"},
      {desktop<Hello>, R"({"protocol_version":2,"host_id":"","core_instance_id":""})", "ok"},
      {desktop<Hello>, "true", "invalid type: boolean `true`, expected struct Hello"},
      {desktop<RpcError>, R"({"code": -32000, "message": "m"})", "ok"},
      {desktop<RpcError>, R"([-32000, "m"])", "ok"},
      {desktop<RpcError>, R"([-32000])",
       "invalid length 1, expected struct RpcError with 3 elements"},
      {desktop<RpcError>, R"({"code": 1.5, "message": "m"})",
       "invalid type: floating point `1.5`, expected i64"},
      {desktop<RpcError>, R"({"code": 9223372036854775808, "message": "m"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {desktop<RpcError>, R"({"code": 1})", "missing field `message`"},
      {desktop<RpcError>, "null", "invalid type: null, expected struct RpcError"},
      {desktop<AttachResult>,
       R"({"channel":3,"launch_id":"l","cols":80,"rows":24,"rebuild_bytes":0})", "ok"},
      {desktop<AttachResult>, R"([3,"l",80,24,0])", "ok"},
      {desktop<AttachResult>, R"([3,"l",80,24])",
       "invalid length 4, expected struct AttachResult with 5 elements"},
      {desktop<AttachResult>,
       R"({"channel":3,"launch_id":"l","cols":70000,"rows":24,"rebuild_bytes":0})",
       "invalid value: integer `70000`, expected u16"},
      {desktop<AttachResult>,
       R"({"channel":3,"launch_id":"l","cols":80,"rows":24,"rebuild_bytes":-1})",
       "invalid value: integer `-1`, expected u64"},
      {desktop<AttachResult>, R"({"channel":3,"launch_id":"l","cols":80,"rows":24})",
       "missing field `rebuild_bytes`"},
  });
  auto error = json::from_value<RpcError>(*json::parse(R"({"code":-32000,"message":"m"})"));
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->data);
  EXPECT_FALSE(error->is_rejected() || error->is_failed());
  EXPECT_TRUE(json::from_value<RpcError>(*json::parse(R"([1,"m",{"operation_state":"rejected"}])"))
                  ->is_rejected());
  EXPECT_FALSE(json::from_value<RpcError>(*json::parse(R"([1,"m","rejected"])"))->is_rejected());
}

TEST(ServiceParameters, RefusalsOfConnectionAndStatusRecords) {
  check({
      {refusal<AttachParams>, R"({"launch_id":"l","cols":100,"rows":30})", "ok"},
      {refusal<AttachParams>, R"({"launch_id":"l"})", "cols_required"},
      {refusal<AttachParams>, R"({"launch_id":"l","cols":0,"rows":0})", "ok"},
      {refusal<AttachParams>, R"({"launch_id":"l","cols":70000,"rows":30})",
       "invalid_params: invalid value: integer `70000`, expected u16"},
      {refusal<AttachParams>, R"({"launch_id":"l","cols":1,"rows":1,"observe":null})",
       "invalid_params: invalid type: null, expected a boolean"},
      {refusal<AttachParams>, R"(["l",100,30])", "ok"},
      {refusal<AttachParams>, R"(["l",100])",
       "invalid_params: invalid length 2, expected struct AttachParams with 4 elements"},
      {refusal<AttachParams>, R"(["l",100,30,false])", "ok"},
      // The positional form keeps its four elements: "direct" is asked for
      // by name only.
      {refusal<AttachParams>, R"(["l",100,30,false,true])",
       "invalid_params: invalid length 5, expected fewer elements in array"},
      {refusal<AttachParams>, R"({"launch_id":"l","cols":1,"rows":1,"direct":true})", "ok"},
      {refusal<AttachParams>, R"(["l",100,30,true,1])",
       "invalid_params: invalid length 5, expected fewer elements in array"},
      {refusal<AttachParams>, R"(["l",100,30,1])",
       "invalid_params: invalid type: integer `1`, expected a boolean"},
      {refusal<AttachParams>, R"({"launch_id":"l","cols":1,"rows":1,"direct":null})",
       "invalid_params: invalid type: null, expected a boolean"},
      {refusal<OperationRef>, R"({"caller_id":"a"})", "request_id_required"},
      {refusal<OperationRef>, R"({})", "caller_id_required"},
      {refusal<OperationRef>, R"(["a"])",
       "invalid_params: invalid length 1, expected struct OperationRef with 2 elements"},
      {refusal<CoreShutdownParams>, "{}", "ok"},
      {refusal<CoreShutdownParams>, "[]", "ok"},
      {refusal<CoreShutdownParams>, R"({"stop_sessions":"yes"})",
       "invalid_params: invalid type: string \"yes\", expected a boolean"},
      {refusal<CoreShutdownParams>, "null",
       "invalid_params: invalid type: null, expected struct CoreShutdownParams"},
      {desktop<CoreShutdownResult>, "{}", "ok"},
      {desktop<CoreStatusResult>, "{}", "ok"},
      {desktop<CoreStatusResult>, R"({"pid":-1})", "invalid value: integer `-1`, expected u32"},
  });
  EXPECT_FALSE(json::from_value<AttachParams>(*json::parse(R"(["l",100,30])"))->observe);
  EXPECT_TRUE(json::from_value<AttachParams>(
                  *json::parse(R"({"launch_id":"l","cols":1,"rows":1,"direct":true})"))
                  ->direct);
}

TEST(ServiceParameters, RefusalsOfSessionRecords) {
  check({
      {refusal<OpenParams>, R"({"caller_id":"c","request_id":"r","cwd":"/p"})", "ok"},
      {refusal<OpenParams>, R"({"request_id":"r"})", "caller_id_required"},
      {refusal<OpenParams>, R"({"caller_id":"c"})", "request_id_required"},
      {refusal<OpenParams>, R"({"caller_id":"c","request_id":"r","cwd":"/p","session_id":null})",
       "ok"},
      {refusal<OpenParams>, R"({"caller_id":"c","request_id":"r","cwd":"/p","rows":null})",
       "invalid_params: invalid type: null, expected u16"},
      {refusal<OpenParams>, R"({"caller_id":"c","request_id":"r","cwd":"/p","executable":null})",
       "invalid_params: invalid type: null, expected a string"},
      {refusal<OpenParams>, R"({"caller_id":"c","request_id":"r","cwd":"/p","args":null})",
       "invalid_params: invalid type: null, expected a sequence"},
      {refusal<OpenParams>, R"({"caller_id":"c","request_id":"r","cwd":"/p","cols":65536})",
       "invalid_params: invalid value: integer `65536`, expected u16"},
      {refusal<OpenParams>, R"(["c","r",null,null,null,null,null])",
       "invalid_params: invalid length 7, expected struct OpenParams with 13 elements"},
      {refusal<OpenParams>, R"(["c","r"])",
       "invalid_params: invalid length 7, expected struct OpenParams with 13 elements"},
      {refusal<OpenParams>, R"(["c","r",null,null,null,null,null,"/p"])", "ok"},
      {refusal<OpenParams>, R"(["c","r",null,null,null,null,null,"/p","sh",[],null,80,24,1])",
       "invalid_params: invalid length 14, expected fewer elements in array"},
      {refusal<StopParams>, R"({"caller_id":"c","request_id":"r"})", "launch_id_required"},
      {refusal<StopParams>, R"({"launch_id":"l","caller_id":"c","request_id":"r"})", "ok"},
      {refusal<StopTarget>, R"(["l","x"])",
       "invalid_params: invalid length 2, expected fewer elements in array"},
      {refusal<StopTarget>, "[]",
       "invalid_params: invalid length 0, expected struct StopTarget with 1 element"},
      {refusal<RestartParams>, R"({"session_id":"s"})", "ok"},
      {refusal<RestartParams>, R"(["s"])", "ok"},
      {refusal<RestartParams>, "[]",
       "invalid_params: invalid length 0, expected struct RestartParams with 3 elements"},
      {refusal<RestartParams>, R"({"session_id":"s","mode":null})",
       "invalid_params: invalid type: null, expected string or map"},
      {refusal<RestartParams>, R"({"session_id":"s","mode":{"fresh":null}})", "ok"},
      {refusal<RestartParams>, R"({"session_id":"s","mode":{"fresh":{}}})",
       "invalid_params: invalid type: map, expected unit variant"},
      {refusal<RestartParams>, R"({"session_id":"s","mode":{}})",
       "invalid_params: invalid value: map, expected map with a single key"},
      {refusal<RestartParams>, R"({"session_id":"s","mode":"Fresh"})",
       "invalid_params: unknown variant `Fresh`, expected `resume` or `fresh`"},
      {refusal<RestartParams>, R"({"session_id":"s","mode":1})",
       "invalid_params: invalid type: integer `1`, expected string or map"},
      {refusal<RecoveryParams>, R"({"session_id":"s","purpose":null})", "ok"},
      {refusal<RecoveryParams>, R"(["s"])", "ok"},
      {refusal<RecoveryParams>, R"({"session_id":"s","purpose":5})",
       "invalid_params: invalid type: integer `5`, expected string or map"},
      {refusal<RecoveryParams>, R"({"session_id":"s","purpose":"later"})",
       "invalid_params: unknown variant `later`, expected one of `resume`, `picker`, `fresh`, "
       "`close`"},
      {refusal<OrganizeParams>, R"({"session_id":"s","stash":5})",
       "invalid_params: invalid type: integer `5`, expected struct Fold"},
      {refusal<OrganizeParams>, R"({"session_id":"s","pinned":null})", "ok"},
      {refusal<OrganizeParams>, R"(["s"])", "ok"},
      {refusal<OrganizeParams>, R"(["s",true,null,[5]])", "ok"},
      {refusal<RenameParams>, R"(["s"])", "ok"},
      {refusal<ArchiveParams>, R"({"session_id":"s","stop_unresumable":null})",
       "invalid_params: invalid type: null, expected a boolean"},
      {refusal<ArchiveParams>, R"(["s"])", "ok"},
      {refusal<ArchiveEndedParams>, "[]", "ok"},
      {refusal<InteractionParams>, R"({"turn_sequence":null})", "launch_id_required"},
      {refusal<InteractionParams>, R"({"launch_id":"l","turn_sequence":null})", "ok"},
      {refusal<InteractionParams>, R"([null,"l"])", "ok"},
      {refusal<InteractionParams>, R"([null])",
       "invalid_params: invalid length 1, expected struct InteractionParams with 5 elements"},
      {refusal<SessionSearchParams>, R"({"cwd":"/p"})", "query_required"},
      {refusal<SessionSearchParams>, R"(["x",null,5])", "ok"},
      {refusal<SessionSearchParams>, R"(["x"])", "ok"},
      {refusal<SessionSearchParams>, R"(["x","/p",5,1])",
       "invalid_params: invalid length 4, expected fewer elements in array"},
      {refusal<SessionLookup>, "{}", "ok"},
      {refusal<SessionLookup>, "[]", "ok"},
      {refusal<ArchivedListParams>, "[]", "ok"},
      {refusal<ArchivedListParams>, R"({"limit":"5"})",
       "invalid_params: invalid type: string \"5\", expected u64"},
      {refusal<FolderSessionsParams>, R"(["/p"])", "ok"},
      {refusal<FolderSessionsParams>, R"({"before_activity_ms":1})", "cwd_required"},
      {refusal<FolderSessionsParams>, R"({"cwd":"/p","before_activity_ms":9223372036854775808})",
       "invalid_params: invalid value: integer `9223372036854775808`, expected i64"},
      {refusal<SessionOrder>, R"(["/p"])", "ok"},
  });
  const auto restart = json::from_value<RestartParams>(*json::parse(R"(["s"])"));
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->mode, RestartMode::Resume);
  EXPECT_FALSE(restart->expected_launch_id);
  const auto open =
      json::from_value<OpenParams>(*json::parse(R"(["c","r",null,null,null,null,null,"/p"])"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->executable, "");
  EXPECT_TRUE(open->args.empty());
  EXPECT_FALSE(open->title);
  EXPECT_EQ(open->cols, 80);
  EXPECT_EQ(open->rows, 24);
  // Null in the stash position clears; a missing position keeps.
  EXPECT_TRUE(json::from_value<OrganizeParams>(*json::parse(R"(["s"])"))->stash.keeps());
  const auto cleared = json::from_value<OrganizeParams>(*json::parse(R"(["s",null,null,null])"));
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->stash.keeps());
  EXPECT_EQ(cleared->stash.fold(), nullptr);
}

TEST(ServiceParameters, RefusalQuotingAPeerStringIsEscaped) {
  const auto params = json::parse(R"({"session_id":"s","mode":"a\nb\u001b"})");
  ASSERT_TRUE(params);
  EXPECT_EQ(read_params<RestartParams>(*params).error(),
            "invalid_params: unknown variant `a\\nb\\u001b`, expected `resume` or `fresh`");
  EXPECT_EQ(read_params<RestartParams>(*json::parse("[]")).error(),
            "rpc_parameters_must_be_an_object");
  EXPECT_EQ(read_params<RestartParams>(*json::parse("{}")).error(), "session_id_required");
}

TEST(SessionResults, DesktopPositionalForms) {
  check({
      {desktop<Session>, eight, "ok"},
      {desktop<Session>, eleven, "ok"},
      {desktop<Session>, R"(["s","l","/p","sh",[],"t","running"])",
       "invalid length 7, expected struct Session with 11 elements"},
      {desktop<SessionFound>, "[]",
       "invalid length 0, expected struct SessionFound with 1 element"},
      {desktop<SessionFound>, "[" + eight + "," + eight + "]",
       "invalid length 2, expected fewer elements in array"},
      {desktop<SessionFound>, "[" + eleven + "]", "ok"},
      {desktop<SessionFound>, R"({"session":5})",
       "invalid type: integer `5`, expected struct Session"},
      {desktop<Launched>,
       R"({"session":)" + eleven + R"(,"operation_state":"accepted","request_id":"r"})", "ok"},
      {desktop<Launched>, "[" + keyed_session + R"(,"succeeded","r"])", "ok"},
      {desktop<Launched>, "[" + keyed_session + R"(,"succeeded"])",
       "invalid length 2, expected struct Launched with 3 elements"},
      {desktop<Launched>, "[" + keyed_session + R"(,"rejected","r"])",
       "unknown variant `rejected`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`"},
      {desktop<Launched>, R"([["s"],"accepted","r"])",
       "invalid length 1, expected struct Session with 11 elements"},
      {desktop<SessionUpdated>, "[" + eight + "]", "ok"},
      {desktop<SessionUpdated>, "[]",
       "invalid length 0, expected struct SessionUpdated with 3 elements"},
      {desktop<SessionUpdated>,
       R"({"session":)" + eight + R"(,"revision":null,"operation_state":null})", "ok"},
      {desktop<Removed>, R"([[],[]])", "invalid length 2, expected struct Removed with 4 elements"},
      {desktop<Removed>, R"([[],[],1])", "ok"},
      {desktop<Applied>, R"([true,1])", "ok"},
      {desktop<Applied>, R"([true])", "invalid length 1, expected struct Applied with 5 elements"},
      {desktop<ArchivedSessions>, R"([[],1,0])",
       "invalid length 3, expected struct ArchivedSessions with 4 elements"},
      {desktop<ArchivedSessions>, "[[" + eight + "],1,0,10]", "ok"},
      {desktop<ArchiveEndedResult>, R"([[]])",
       "invalid length 1, expected struct ArchiveEndedResult with 2 elements"},
      {desktop<SessionSearchResult>, R"([[],1])",
       "invalid length 2, expected struct SessionSearchResult with 3 elements"},
      {desktop<SessionSearchResult>, R"([[],1,2])", "ok"},
      {desktop<FolderSessionsPage>, R"(["/p",[],false,0,null,null])",
       "invalid length 6, expected struct FolderSessionsPage with 7 elements"},
      {desktop<FolderSessionsPage>, R"(["/p",[],false,0])",
       "invalid length 6, expected struct FolderSessionsPage with 7 elements"},
      {desktop<FolderSessionsPage>, R"(["/p",[],true,3,5,"s",9])", "ok"},
      {desktop<Snapshot>, R"([1,[]])", "ok"},
      {desktop<SessionUpdate>, R"(["delta",9,7])", "ok"},
      {desktop<SessionUpdate>, R"([1,9,7])", "ok"},
      {desktop<SessionUpdate>, R"([2,9,7])",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {desktop<SessionUpdate>, "[]", "missing field `kind`"},
      {desktop<SessionUpdate>, R"({"revision":9,"base_revision":7,"kind":"delta"})", "ok"},
      {desktop<SessionUpdate>, R"({"kind":"full","revision":9})",
       "unknown variant `full`, expected `snapshot` or `delta`"},
      {desktop<SessionUpdate>, R"({"kind":"delta","revision":9})", "missing field `base_revision`"},
      {desktop<SessionUpdate>, R"(["delta",9,7,[],[],null,null,1])",
       "invalid length 7, expected 6 elements in sequence"},
      {desktop<Snapshot>, R"([1])", "invalid length 1, expected struct Snapshot with 7 elements"},
      {desktop<RecoveryPlan>, "[" + eight + "]", "ok"},
      {desktop<RecoveryPlan>, "[" + eight + ",null]", "invalid type: null, expected a boolean"},
      {desktop<RecoveryPlan>, R"({"session":)" + eight + R"(,"open_params":null,"x":1})", "ok"},
      {desktop<RecoveryPlan>, R"({"session":)" + eight + R"(,"can_resume":null})",
       "invalid type: null, expected a boolean"},
      {desktop<RecoveryPlan>, "[" + eight + R"(,true,null,null,null,["c","r"]])",
       "invalid length 7, expected struct OpenParams with 13 elements"},
      {desktop<OperationReceipt>, R"(["c","r","m","h","failed",null,"boom"])", "ok"},
      {desktop<OperationReceipt>, R"(["c","r","m","h","failed",null])",
       "invalid length 6, expected struct OperationReceipt with 7 elements"},
  });
  const auto plan = json::from_value<RecoveryPlan>(*json::parse("[" + eight + "]"));
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->can_resume);
  EXPECT_FALSE(plan->can_archive || plan->can_remove || plan->can_picker || plan->open_params ||
               plan->reason);
  const auto applied = json::from_value<Applied>(*json::parse("[true,1]"));
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->removed.empty() && applied->removed_launches.empty() &&
              applied->cache_cleanup_pending.empty());
  const auto page =
      json::from_value<FolderSessionsPage>(*json::parse(R"(["/p",[],false,0,null,null,4])"));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->vezu_before_activity_ms || page->vezu_before_session_id);
}

std::string text_of(const json::Value& v) { return json::to_text(v); }

TEST(SessionRecordWriters, KeyOrderAndOmitRules) {
  Hello hello{1, "h", "i", std::nullopt};
  EXPECT_EQ(text_of(json::to_value(hello)),
            R"({"protocol_version":1,"host_id":"h","core_instance_id":"i"})");
  hello.core_build = CoreBuild{"a", "/e"};
  EXPECT_EQ(
      text_of(json::to_value(hello)),
      R"({"protocol_version":1,"host_id":"h","core_instance_id":"i","core_build":{"identity":"a","executable":"/e"}})");

  OperationReceipt receipt{"c", "r", "m", "h", OperationState::Pending, std::nullopt, std::nullopt};
  EXPECT_EQ(
      json::to_text(receipt),
      R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"pending","result":null,"error":null})");
  EXPECT_EQ(receipt_diagnosis_text(receipt),
            "{\n  \"caller_id\": \"c\",\n  \"request_id\": \"r\",\n  \"method\": \"m\",\n  "
            "\"payload_hash\": \"h\",\n"
            "  \"state\": \"pending\",\n  \"result\": null,\n  \"error\": null\n}");

  CoreStatusResult status;
  EXPECT_EQ(
      json::to_text(status),
      R"({"pid":0,"version":"","executable":"","runtime_mode":"","image_health":"","live_sessions":0,"resumable_live_sessions":0,"stale_holders":0})");

  EXPECT_EQ(json::to_text(AttachResult{3, "l", 80, 24, 0}),
            R"({"channel":3,"launch_id":"l","cols":80,"rows":24,"rebuild_bytes":0})");
  EXPECT_EQ(json::to_text(AttachParams{"l", 80, 24, false}),
            R"({"launch_id":"l","cols":80,"rows":24,"observe":false})");

  OpenParams open;
  open.caller_id = "c";
  open.request_id = "r";
  open.cwd = "/p";
  EXPECT_EQ(
      json::to_text(open),
      R"({"caller_id":"c","request_id":"r","session_id":null,"launcher_id":null,"provider_id":null,"integration_revision":null,"resume_id":null,"cwd":"/p","executable":"","args":[],"title":null,"cols":80,"rows":24})");

  RecoveryPlan plan;
  plan.session.session_id = "s";
  const std::string session_text = json::to_text(plan.session);
  EXPECT_EQ(json::to_text(plan),
            R"({"session":)" + session_text + R"(,"can_resume":false,"reason":null})");

  EXPECT_EQ(json::to_text(RestartParams{"s", std::nullopt, RestartMode::Fresh}),
            R"({"session_id":"s","mode":"fresh"})");
  EXPECT_EQ(json::to_text(RecoveryParams{"s", std::nullopt, std::nullopt}),
            R"({"session_id":"s"})");

  SessionUpdate delta{SessionDelta{9, 7, {}, {}, std::nullopt, std::nullopt}};
  EXPECT_EQ(json::to_text(delta), R"({"kind":"delta","revision":9,"base_revision":7})");
  Snapshot snapshot;
  snapshot.revision = 2;
  EXPECT_EQ(
      json::to_text(snapshot),
      R"({"revision":2,"sessions":[],"workspaces":[],"launchers":[],"integrations":[],"worktrees":[]})");

  OrganizeParams organize{"s", std::nullopt, std::nullopt, StashChange::clear()};
  EXPECT_EQ(json::to_text(organize), R"({"session_id":"s","stash":null})");
  InteractionParams interaction;
  interaction.launch_id = "l";
  EXPECT_EQ(json::to_text(interaction), R"({"launch_id":"l","turn_sequence":null})");
}

TEST(NotificationBuilder, EnvelopeHasThreeKeysInOrder) {
  EXPECT_EQ(json::to_text(event<events::RemoteChanged>(NoParams{})),
            R"({"jsonrpc":"2.0","method":"remote.changed","params":{}})");
  SessionUpdate delta{SessionDelta{9, 7, {}, {"s0"}, std::nullopt, std::nullopt}};
  const json::Value built = event<events::SessionChanged>(delta);
  EXPECT_EQ(
      json::to_text(built),
      R"({"jsonrpc":"2.0","method":"session.changed","params":{"kind":"delta","revision":9,"base_revision":7,"remove":["s0"]}})");
  EXPECT_EQ(built.find("id"), nullptr);
  // What the builder sends, the desktop's decoder takes back.
  const auto back = decode_event<events::SessionChanged>(built);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, delta);
}

}  // namespace
}  // namespace tarv::protocol
