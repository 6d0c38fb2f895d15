// Records read from parsed values and straight from bytes, keyed and
// positional, and written back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "read_helpers.hpp"
#include "sample_records.hpp"

namespace json = tarv::json;
using namespace sample;

namespace {

TEST(RecordRead, KeyOrderDoesNotMatter) {
  auto a = json::from_bytes<TurnToken>(R"({"launchID":"l","sequence":3,"providerTurnID":"p"})");
  auto b = json::from_bytes<TurnToken>(R"({"providerTurnID":"p","sequence":3,"launchID":"l"})");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  auto c = json::from_value<TurnToken>(
      *json::parse(R"({"providerTurnID":"p","sequence":3,"launchID":"l"})"));
  ASSERT_TRUE(c);
  EXPECT_EQ(*a, *c);
}

TEST(RecordRead, UnknownKeysAreSkippedAndNotWrittenBack) {
  const std::string text = R"({"launchID":"l","extra":{"deep":[1,2,{"x":null}]},"sequence":3})";
  auto a = json::from_bytes<TurnToken>(text);
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(json::to_text(*a), R"({"launchID":"l","sequence":3,"providerTurnID":null})");
  auto b = json::from_value<TurnToken>(*json::parse(text));
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  // Reading from bytes still checks the syntax of a skipped value.
  EXPECT_EQ(via_bytes<TurnToken>(R"({"launchID":"l","extra":[1,],"sequence":3})"),
            "trailing comma at line 1 column 28");
}

struct ErrorCase {
  std::string text;
  std::string from_value;  // error text reading the parsed value
  std::string from_bytes;  // message reading bytes (position checked elsewhere)
};

template <class T>
void check_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(via_value<T>(c.text), c.from_value) << "value path: " << c.text;
    EXPECT_EQ(via_bytes_message<T>(c.text), c.from_bytes) << "bytes path: " << c.text;
  }
}

TEST(RecordRead, RecordLevelErrorTexts) {
  check_errors<TurnToken>({
      {R"({"sequence":3})", "missing field `launchID`", "missing field `launchID`"},
      {R"({})", "missing field `launchID`", "missing field `launchID`"},
      {R"({"launch_id":"l","sequence":3})", "missing field `launchID`", "missing field `launchID`"},
      {R"({"launchID":"l"})", "missing field `sequence`", "missing field `sequence`"},
      {R"("x")", "invalid type: string \"x\", expected struct TurnToken",
       "invalid type: string \"x\", expected struct TurnToken"},
      {R"(5)", "invalid type: integer `5`, expected struct TurnToken",
       "invalid type: integer `5`, expected struct TurnToken"},
      {R"(null)", "invalid type: null, expected struct TurnToken",
       "invalid type: null, expected struct TurnToken"},
      {R"({"launchID":5,"sequence":3})", "invalid type: integer `5`, expected a string",
       "invalid type: integer `5`, expected a string"},
      {R"({"launchID":null,"sequence":3})", "invalid type: null, expected a string",
       "invalid type: null, expected a string"},
      {R"({"launchID":"l","sequence":"5"})", "invalid type: string \"5\", expected u64",
       "invalid type: string \"5\", expected u64"},
      {R"({"launchID":"l","sequence":-3})", "invalid value: integer `-3`, expected u64",
       "invalid value: integer `-3`, expected u64"},
      {R"({"launchID":"l","sequence":3,"providerTurnID":null})", "ok", "ok"},
      {R"({"launchID":"l","sequence":3,"providerTurnID":7})",
       "invalid type: integer `7`, expected a string",
       "invalid type: integer `7`, expected a string"},
      {R"({"launchID":"a","sequence":1,"launchID":"b"})", "ok", "duplicate field `launchID`"},
      {R"(["l",3,null])", "ok", "ok"},
      {R"(["l",3])", "invalid length 2, expected struct TurnToken with 3 elements",
       "invalid length 2, expected struct TurnToken with 3 elements"},
      {R"([])", "invalid length 0, expected struct TurnToken with 3 elements",
       "invalid length 0, expected struct TurnToken with 3 elements"},
      {R"(["l",3,null,4])", "invalid length 4, expected fewer elements in array",
       "trailing characters"},
      {R"(["l","3",null])", "invalid type: string \"3\", expected u64",
       "invalid type: string \"3\", expected u64"},
      {R"({"sequence":true,"launchID":"l"})", "invalid type: boolean `true`, expected u64",
       "invalid type: boolean `true`, expected u64"},
      {R"({"launchID":[],"sequence":1})", "invalid type: sequence, expected a string",
       "invalid type: sequence, expected a string"},
      {R"({"launchID":{},"sequence":1})", "invalid type: map, expected a string",
       "invalid type: map, expected a string"},
  });
  check_errors<Stash>({
      {R"({"at_ms":1})", "ok", "ok"},
      {R"({"until_ms":2})", "missing field `at_ms`", "missing field `at_ms`"},
      {R"([1])", "invalid length 1, expected struct Stash with 2 elements",
       "invalid length 1, expected struct Stash with 2 elements"},
      {R"([1, null])", "ok", "ok"},
      {R"({"at_ms":-5,"until_ms":null})", "ok", "ok"},
      {R"({"at_ms":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"at_ms":1.5})", "invalid type: floating point `1.5`, expected i64",
       "invalid type: floating point `1.5`, expected i64"},
  });
}

TEST(RecordRead, DuplicateKeyFromBytesCarriesPosition) {
  EXPECT_EQ(via_bytes<TurnToken>("{\"launchID\":\"a\",\n\"launchID\":\"b\",\"sequence\":1}"),
            "duplicate field `launchID` at line 2 column 11");
  EXPECT_EQ(via_bytes<TurnToken>(R"({"sequence":3})"),
            "missing field `launchID` at line 1 column 14");
  auto v =
      json::from_value<TurnToken>(*json::parse(R"({"launchID":"a","sequence":1,"launchID":"b"})"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->launch_id, "b");
}

TEST(RecordRead, IntegerWidths) {
  struct Case {
    std::string field;
    std::string value;
    std::string error;  // "ok" when accepted
  };
  const std::vector<Case> cases = {
      {"u32", "4294967295", "ok"},
      {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"u32", "-1", "invalid value: integer `-1`, expected u32"},
      {"u32", "1.0", "invalid type: floating point `1.0`, expected u32"},
      {"u32", "-0", "invalid type: floating point `-0.0`, expected u32"},
      {"u32", "\"5\"", "invalid type: string \"5\", expected u32"},
      {"u8", "255", "ok"},
      {"u8", "256", "invalid value: integer `256`, expected u8"},
      {"u16", "70000", "invalid value: integer `70000`, expected u16"},
      {"u16", "5.0", "invalid type: floating point `5.0`, expected u16"},
      {"u64", "18446744073709551615", "ok"},
      {"u64", "18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"i32", "-2147483648", "ok"},
      {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"i64", "-9223372036854775808", "ok"},
      {"i64", "9223372036854775807", "ok"},
      {"i64", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64", "1e3", "invalid type: floating point `1000.0`, expected i64"},
      {"f64", "5", "ok"},
      {"f64", "-5", "ok"},
      {"f64", "1e300", "ok"},
      {"f64", "\"1\"", "invalid type: string \"1\", expected f64"},
      {"f32", "1.2", "ok"},
      {"f32", "true", "invalid type: boolean `true`, expected f32"},
      {"flag", "1", "invalid type: integer `1`, expected a boolean"},
      {"text", "false", "invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) {
    const std::string text = "{\"" + c.field + "\":" + c.value + "}";
    EXPECT_EQ(via_value<Widths>(text), c.error) << text;
    EXPECT_EQ(via_bytes_message<Widths>(text), c.error) << text;
  }
  auto w = json::from_bytes<Widths>(R"({"f64":7,"i64":-7,"u8":7,"f32":1.2})");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->f64, 7.0);
  EXPECT_EQ(w->i64, -7);
  EXPECT_EQ(w->u8, 7);
  EXPECT_EQ(w->f32, 1.2f);
}

TEST(RecordWrite, Float32WidenedInValuesAndShortInText) {
  Widths w;
  w.f32 = 1.2f;
  w.f64 = 0.1;
  EXPECT_EQ(
      json::write(json::to_value(w)),
      R"({"u8":0,"u16":0,"u32":0,"u64":0,"i32":0,"i64":0,"f32":1.2000000476837158,"f64":0.1})");
  EXPECT_EQ(json::to_text(w),
            R"({"u8":0,"u16":0,"u32":0,"u64":0,"i32":0,"i64":0,"f32":1.2,"f64":0.1})");
  w.f32 = std::numeric_limits<float>::infinity();
  w.f64 = std::nan("");
  w.i64 = -3;
  w.flag = true;
  w.text = "t";
  const std::string expected =
      R"({"u8":0,"u16":0,"u32":0,"u64":0,"i32":0,"i64":-3,"f32":null,"f64":null,"flag":true,"text":"t"})";
  EXPECT_EQ(json::to_text(w), expected);
  EXPECT_EQ(json::write(json::to_value(w)), expected);
}

TEST(RecordWrite, WritingRules) {
  Open o;
  o.cwd = "/p";
  o.secret = "hidden";
  // title: if present (left out); note: always (null); tags/counts: if
  // non-empty; secret: never.
  EXPECT_EQ(json::to_text(o),
            R"({"cwd":"/p","note":null,"rows":24,"size":[0,0],"extra":null,"state":"accepted"})");
  o.title = "t";
  o.note = "n";
  o.tags = {"a"};
  o.counts.set("x", 1);
  o.extra = *json::parse(R"({"b":1,"a":[2]})");
  o.state = OperationState::Succeeded;
  const std::string full =
      R"({"cwd":"/p","title":"t","note":"n","tags":["a"],"rows":24,"size":[0,0],"counts":{"x":1},"extra":{"b":1,"a":[2]},"state":"succeeded"})";
  EXPECT_EQ(json::to_text(o), full);
  EXPECT_EQ(json::write(json::to_value(o)), full);
  auto back = json::from_bytes<Open>(full);
  ASSERT_TRUE(back) << back.error().text();
  o.secret.clear();  // never written, so it cannot come back
  EXPECT_EQ(*back, o);
}

TEST(RecordWrite, PrettyText) {
  TurnToken t{"l", 2, std::nullopt};
  EXPECT_EQ(json::to_text(t, json::Style::Pretty),
            "{\n  \"launchID\": \"l\",\n  \"sequence\": 2,\n  \"providerTurnID\": null\n}");
  Open o;
  o.tags = {"a", "b"};
  o.extra = *json::parse(R"({"k":[1,{}]})");
  EXPECT_EQ(json::to_text(o, json::Style::Pretty),
            "{\n"
            "  \"cwd\": \"\",\n"
            "  \"note\": null,\n"
            "  \"tags\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ],\n"
            "  \"rows\": 24,\n"
            "  \"size\": [\n"
            "    0,\n"
            "    0\n"
            "  ],\n"
            "  \"extra\": {\n"
            "    \"k\": [\n"
            "      1,\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"state\": \"accepted\"\n"
            "}");
}

TEST(RecordRead, OptionalNullAndDefaults) {
  auto o = json::from_bytes<Open>(R"({"cwd":"/p","title":null,"note":null})");
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_FALSE(o->title);
  EXPECT_EQ(o->rows, 24);
  EXPECT_EQ(json::to_text(*o),
            R"({"cwd":"/p","note":null,"rows":24,"size":[0,0],"extra":null,"state":"accepted"})");
  // A default stands in for an absent key only; null is a wrong type.
  check_errors<Open>({
      {R"({"cwd":"/p","rows":null})", "invalid type: null, expected u16",
       "invalid type: null, expected u16"},
      {R"({"cwd":"/p","extra":null})", "ok", "ok"},
      {R"({"cwd":"/p","tags":"a"})", "invalid type: string \"a\", expected a sequence",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"cwd":"/p","tags":["a",1]})", "invalid type: integer `1`, expected a string",
       "invalid type: integer `1`, expected a string"},
      {R"({"cwd":"/p","counts":[]})", "invalid type: sequence, expected a map",
       "invalid type: sequence, expected a map"},
      {R"({"cwd":"/p","counts":{"a":-1}})", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u32"},
      {R"({"cwd":"/p","size":[1]})", "invalid length 1, expected a tuple of size 2",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"cwd":"/p","size":[1,2,3]})", "invalid length 3, expected fewer elements in array",
       "trailing characters"},
      {R"({"cwd":"/p","size":{}})", "invalid type: map, expected a tuple of size 2",
       "invalid type: map, expected a tuple of size 2"},
      {R"({"cwd":"/p","state":"done"})",
       "unknown variant `done`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`",
       "unknown variant `done`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`"},
  });
}

TEST(RecordRead, SecondKeyName) {
  auto a = json::from_value<Open>(*json::parse(R"({"path":"/p"})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->cwd, "/p");
  EXPECT_EQ(json::to_text(*a).substr(0, 12), R"({"cwd":"/p",)");
  // Both names: a duplicate of the first name, on both paths.
  check_errors<Open>({
      {R"({"cwd":"/a","path":"/b"})", "duplicate field `cwd`", "duplicate field `cwd`"},
      {R"({"path":"/b","cwd":"/a"})", "duplicate field `cwd`", "duplicate field `cwd`"},
      {R"({"note":"x"})", "missing field `cwd`", "missing field `cwd`"},
  });
}

TEST(RecordRead, PositionalForms) {
  check_errors<Open>({
      // Elements after the first may be left out (their defaults apply);
      // "note" may not.
      {R"(["/p",null,null])", "ok", "ok"},
      {R"(["/p",null,null,["t"],5])", "ok", "ok"},
      {R"(["/p",null])", "invalid length 2, expected struct Open with 10 elements",
       "invalid length 2, expected struct Open with 10 elements"},
      {R"(["/p",null,null,[],1,"s",[1,2],{},null,"failed",7])",
       "invalid length 11, expected fewer elements in array", "trailing characters"},
      {R"(["/p",null,null,[],1,"s",[1,2],{},null,"failed"])", "ok", "ok"},
  });
  auto o = json::from_bytes<Open>(R"(["/p", "t", null, ["x"], 5])");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->title, "t");
  EXPECT_EQ(o->tags, std::vector<std::string>{"x"});
  EXPECT_EQ(o->rows, 5);
  EXPECT_EQ(o->state, OperationState::Accepted);
  EXPECT_EQ(via_bytes<TurnToken>(R"(["l",3,null,4])"), "trailing characters at line 1 column 13");
  EXPECT_EQ(via_bytes<TurnToken>(R"(["l",3,null] x)"), "trailing characters at line 1 column 14");
}

TEST(RecordRead, RefusingUnknownKeys) {
  check_errors<Editor>({
      {R"({"command":"vi"})", "ok", "ok"},
      {R"({"command":"vi","wait":true})", "unknown field `wait`, expected `command` or `args`",
       "unknown field `wait`, expected `command` or `args`"},
  });
}

TEST(RecordRead, EmbeddedRecord) {
  const std::string text =
      R"({"installed":true,"id":"a","command":"c","executable":"/bin/c","other":1})";
  auto a = json::from_bytes<Status>(text);
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(a->definition.id, "a");
  EXPECT_EQ(a->definition.command, "c");
  EXPECT_TRUE(a->installed);
  EXPECT_EQ(json::to_text(*a),
            R"({"id":"a","command":"c","installed":true,"executable":"/bin/c"})");
  EXPECT_EQ(json::write(json::to_value(*a)), json::to_text(*a));
  check_errors<Status>({
      {R"({"installed":true,"command":"c"})", "missing field `id`", "missing field `id`"},
      {R"({"id":"a","command":"c"})", "missing field `installed`", "missing field `installed`"},
      {R"({"id":"a","command":"c","installed":true,"id":"b"})", "ok", "duplicate field `id`"},
      {R"({"id":"a","command":"c","installed":true,"installed":false})", "ok",
       "duplicate field `installed`"},
      {R"(["a","c",true,null])", "invalid type: sequence, expected struct LauncherStatus",
       "invalid type: sequence, expected struct LauncherStatus"},
  });
  EXPECT_EQ(via_bytes<Status>(R"({"installed":true,"command":"c"})"),
            "missing field `id` at line 1 column 32");
}

TEST(RecordRead, ListsAndNestedRecordErrorsStopTheWholeRead) {
  auto v =
      json::from_bytes<std::vector<TurnToken>>(R"([{"launchID":"a","sequence":1},["b",2,"p"]])");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 2u);
  EXPECT_EQ((*v)[1].provider_turn_id, "p");
  EXPECT_EQ(via_bytes<std::vector<TurnToken>>(R"([{"launchID":"a","sequence":1},{"sequence":2}])"),
            "missing field `launchID` at line 1 column 45");
  EXPECT_EQ(via_value<std::vector<TurnToken>>(R"({"a":1})"),
            "invalid type: map, expected a sequence");
}

TEST(RecordRead, BytesMustHoldExactlyOneText) {
  EXPECT_EQ(via_bytes<TurnToken>(R"({"launchID":"a","sequence":1} {})"),
            "trailing characters at line 1 column 31");
  EXPECT_EQ(via_bytes<TurnToken>(" {\"launchID\":\"a\",\"sequence\":1}\n\t "), "ok");
  EXPECT_EQ(via_bytes<TurnToken>(R"({"launchID":"a","sequence":1)"),
            "EOF while parsing an object at line 1 column 28");
  EXPECT_EQ(via_bytes<TurnToken>(""), "EOF while parsing a value at line 1 column 0");
  const std::string deep = "{\"launchID\":\"a\",\"sequence\":1,\"x\":" + std::string(127, '[') +
                           std::string(127, ']') + "}";
  EXPECT_EQ(via_bytes_message<TurnToken>(deep), "recursion limit exceeded");
  const std::string ok = "{\"launchID\":\"a\",\"sequence\":1,\"x\":" + std::string(126, '[') +
                         std::string(126, ']') + "}";
  EXPECT_EQ(via_bytes<TurnToken>(ok), "ok");
  EXPECT_EQ(via_bytes_message<TurnToken>("{\"launchID\":\"a\tb\",\"sequence\":1}"),
            "control character (\\u0000-\\u001F) found while parsing a string");
  auto esc = json::from_bytes<TurnToken>(R"({"launchID":"a\tb","sequence":1})");
  ASSERT_TRUE(esc);
  EXPECT_EQ(esc->launch_id, "a\tb");
}

struct Envelope {
  std::string method;
  json::Value params;
};
const json::RecordDescriptor& json_record(json::Tag<Envelope>) {
  static const auto d = json::Record<Envelope>("Request")
                            .field("method", &Envelope::method)
                            .field("params", &Envelope::params, json::defaulted)
                            .build();
  return d;
}

TEST(RecordRead, EnvelopeFromBytesRefusesRepeatsButItsParamsMerge) {
  EXPECT_EQ(via_bytes<Envelope>(R"({"method":"a","params":{},"method":"b"})"),
            "duplicate field `method` at line 1 column 35");
  auto e = json::from_bytes<Envelope>(
      R"({"method":"session.open","params":{"launchID":"x","sequence":1,"launchID":"y"}})");
  ASSERT_TRUE(e) << e.error().text();
  auto token = json::from_value<TurnToken>(e->params);
  ASSERT_TRUE(token) << token.error().text();
  EXPECT_EQ(token->launch_id, "y");
  EXPECT_EQ(json::write(e->params), R"({"launchID":"y","sequence":1})");
}

TEST(ErrorKind, MissingFieldNamesTheKey) {
  auto r = json::from_bytes<Stash>(R"({"until_ms":1})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), json::ErrorKind::MissingField);
  EXPECT_EQ(r.error().field(), "at_ms");
  EXPECT_EQ(r.error().message(), "missing field `at_ms`");
  auto typed = json::from_bytes<Stash>(R"({"at_ms":"x"})");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().kind(), json::ErrorKind::InvalidType);
  EXPECT_TRUE(typed.error().field().empty());
}

}  // namespace
