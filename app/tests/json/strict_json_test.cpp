// Strict reading of stored values and structured arguments, and compact writing of results.

#include <gtest/gtest.h>

#include <string>

#include "json/json_text.hpp"
#include "rest/model/wellness_records.hpp"
#include "rest/model/rest_records.hpp"
#include "runtime/command.hpp"

namespace tesmo {
namespace {

TEST(StrictJson, ParsesOneValueWithSurroundingWhiteSpace) {
  auto value = parse_strict_json(" \n\t{\"a\":[1,true,null,\"x\"]}\r\n ");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->dump(), R"({"a":[1,true,null,"x"]})");
}

TEST(StrictJson, RefusesWhatIsNotExactlyOneValue) {
  for (const char* text : {"", "   ", "{} {}", "{}x", "[1] [2]", "{\"a\":1},", "{\"a\":1", "// c\n{}",
                           "{\"a\":1 /* c */}", "\"\xff\"", "'a'", "NaN"}) {
    EXPECT_FALSE(parse_strict_json(text)) << text;
  }
}

TEST(StrictJson, KeepsFloatsAsFloatsSoIntegerFieldsCanRefuseThem) {
  auto value = parse_strict_json(R"([20.0, 2e1, 20, -1, 18446744073709551616])");
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)[0].is_number_float());
  EXPECT_TRUE((*value)[1].is_number_float());
  EXPECT_TRUE((*value)[2].is_number_unsigned());
  EXPECT_TRUE((*value)[3].is_number_integer() && !(*value)[3].is_number_unsigned());
  EXPECT_TRUE((*value)[4].is_number_float());  // beyond 64 bits
}

TEST(StrictJson, MarksRepeatedKeysAtAnyDepthAndKeepsOthers) {
  auto value = parse_strict_json(R"({"a":1,"b":{"c":[1],"c":{"d":2}},"a":3,"e":4})");
  ASSERT_TRUE(value) << value.error();
  EXPECT_TRUE(is_repeated_key_marker((*value)["a"]));
  EXPECT_TRUE(is_repeated_key_marker((*value)["b"]["c"]));
  EXPECT_EQ((*value)["e"], 4);
  // A key repeated three times stays marked; the repeated container value is dropped.
  auto thrice = parse_strict_json(R"({"k":[1],"k":[2,[3]],"k":{"x":1},"z":[9]})");
  ASSERT_TRUE(thrice);
  EXPECT_TRUE(is_repeated_key_marker((*thrice)["k"]));
  EXPECT_EQ((*thrice)["z"].dump(), "[9]");
}

TEST(CompactJson, EscapesControlsOnlyAndKeepsNonAscii) {
  nlohmann::ordered_json value = {{"t", std::string("a\"b\\c\n\t\b\f\r\x01\x1f\x7f é 中")}};
  auto text = dump_compact(value);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"t\":\"a\\\"b\\\\c\\n\\t\\b\\f\\r\\u0001\\u001f\x7f é 中\"}");
}

TEST(CompactJson, ReplacesInvalidUtf8InsteadOfFailing) {
  nlohmann::ordered_json value = {{"path", std::string("/tmp/a\xff\xfe.sqlite3")}};
  auto text = dump_compact(value);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"path\":\"/tmp/a\xEF\xBF\xBD\xEF\xBF\xBD.sqlite3\"}");
  EXPECT_EQ(CommandValue(std::string("bad\xc3")).reply_text(), "\"bad\xEF\xBF\xBD\"");
}

TEST(CompactJson, StringReplyIsOneJsonString) {
  EXPECT_EQ(CommandValue(std::string("dark")).reply_text(), "\"dark\"");
  EXPECT_EQ(CommandValue(std::string()).reply_text(), "\"\"");
}

// The reading rules, run through the wellness settings (every field required) and the Rest Space preferences
// (every field optional): one table of stored texts.
struct ReadCase {
  const char* text;
  bool readable;
};

TEST(StrictReaders, WellnessConfigEdgeCases) {
  const ReadCase cases[] = {
      {R"({"enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false})", true},
      {R"([true,20,45,60,false])", true},
      {"  [true,20,45,60,false]\n", true},                                                       // white space
      {R"({"todoRemind":false,"breatheMin":60,"waterMin":45,"eyeRestMin":20,"enabled":true})", true},  // any order
      {R"({"enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false,"x":{"y":1,"y":2}})",
       true},                                                                                     // unknown key
      {R"({"enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60})", false},               // missing
      {R"([true,20,45,60])", false},                                                              // too few
      {R"([true,20,45,60,false,1])", false},                                                      // too many
      {R"({"enabled":true,"enabled":false,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false})",
       false},                                                                                    // duplicate
      {R"({"enabled":true,"eyeRestMin":20.0,"waterMin":45,"breatheMin":60,"todoRemind":false})", false},  // fraction
      {R"({"enabled":true,"eyeRestMin":2e1,"waterMin":45,"breatheMin":60,"todoRemind":false})", false},   // exponent
      {R"({"enabled":true,"eyeRestMin":-1,"waterMin":45,"breatheMin":60,"todoRemind":false})", false},    // negative
      {R"({"enabled":true,"eyeRestMin":4294967296,"waterMin":45,"breatheMin":60,"todoRemind":false})", false},
      {R"({"enabled":true,"eyeRestMin":4294967295,"waterMin":45,"breatheMin":60,"todoRemind":false})", true},
      {R"({"enabled":1,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false})", false},  // not bool
      {R"({"Enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false})", false},  // case
      {R"({"enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false} {})", false},  // trailing
      {R"({"enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":false}x)", false},
      {R"("enabled")", false},                                                                    // neither form
      {R"(null)", false},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(parse_wellness_config(c.text).has_value(), c.readable) << c.text;
  }
}

TEST(StrictReaders, RestPreferencesEdgeCases) {
  const ReadCase cases[] = {
      {"{}", true},
      {"[]", true},
      {"[5]", true},
      {R"([5,"minimal"])", true},
      {R"([5,"minimal",false])", true},
      {R"([5,"minimal",false,1])", false},
      {R"({"idleMinutes":5,"idleMinutes":5})", false},
      {R"({"idleMinutes":5.0})", false},
      {R"({"idleMinutes":5e0})", false},
      {R"({"idleMinutes":null})", false},
      {R"({"scene":"Landscape"})", false},
      {R"({"other":[1,2,{"a":1,"a":1}]})", true},
      {"{} []", false},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(rest::parse_preferences(c.text).has_value(), c.readable) << c.text;
  }
}

TEST(StrictReaders, ArgumentsAlreadyParsedReadTheSameWay) {
  nlohmann::json argument = {{"enabled", true}, {"eyeRestMin", 20.0}, {"waterMin", 45}, {"breatheMin", 60},
                             {"todoRemind", true}};
  auto refused = read_wellness_config(argument);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid value for field `eyeRestMin`: expected an unsigned 32-bit integer");
  argument["eyeRestMin"] = 25;
  EXPECT_EQ(read_wellness_config(argument).value(), (WellnessConfigDto{true, 25, 45, 60, true}));
  EXPECT_EQ(rest::read_preferences(nlohmann::json::parse(R"({"holdToExit":false})")).value(),
            (rest::Preferences{10, rest::Scene::Landscape, false}));
}

TEST(StrictReaders, ErrorsNameTheField) {
  EXPECT_EQ(parse_wellness_config(R"({"enabled":true,"enabled":true})").error(), "duplicate field `enabled`");
  EXPECT_EQ(parse_wellness_config(R"({"enabled":true})").error(), "missing field `eyeRestMin`");
}

}  // namespace
}  // namespace tesmo
