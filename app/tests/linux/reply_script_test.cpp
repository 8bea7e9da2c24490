// The script that carries a command's result into the page: run in JavaScriptCore against a stand-in bridge, it
// makes exactly one settle call with the host's call number and the result's text as written, whatever the text
// holds, and runs nothing else.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "linux/reply_script.hpp"

// The engine keeps caches of its own for the life of the process; the leak checker of the sanitised build is told
// that what the engine's library holds at exit is not this code's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk"; }

namespace tesmo::linux_platform {
namespace {

struct Settled {
  int calls = 0;
  std::string call;  // as JavaScript writes the number
  std::string text;
  bool escaped = false;  // whether anything other than the settle call ran
};

Settled run(const std::string& script) {
  // Each case gets a global object of its own; the engine under them stays for the whole run (an engine torn
  // down inside the sanitised test binary trips the undefined-behaviour checker's type check in the library's
  // own code, which that binary's inline copies of the standard library stand in for).
  static JSCVirtualMachine* const engine = jsc_virtual_machine_new();
  JSCContext* context = jsc_context_new_with_virtual_machine(engine);
  g_object_unref(jsc_context_evaluate(
      context,
      "var seen = []; var escaped = false; globalThis.probe = () => { escaped = true; };"
      "var __TESMO_IPC__ = Object.freeze({ __settle(result) { seen.push(result); } });",
      -1));
  JSCValue* result = jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  g_object_unref(result);
  Settled out;
  auto read = [&](const char* expression) {
    JSCValue* value = jsc_context_evaluate(context, expression, -1);
    GBytes* bytes = jsc_value_to_string_as_bytes(value);  // the whole text, a NUL inside it included
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string copy(data != nullptr ? data : "", data != nullptr ? size : 0);
    g_bytes_unref(bytes);
    g_object_unref(value);
    return copy;
  };
  out.calls = std::stoi(read("seen.length"));
  out.escaped = read("escaped") == "true";
  if (out.calls == 1) {
    out.call = read("String(seen[0].i)");
    out.text = read("seen[0].t");
  }
  g_object_unref(context);
  return out;
}

TEST(ReplyScript, TheScriptSettlesOneCallWithTheTextAsWritten) {
  const std::string cases[] = {
      R"({"tasks":[{"id":"a","title":"Write"}],"n":1.5e3,"none":null})",
      R"(["back\\slash","\"quoted\"","caf\u00e9 \ud83c\udf45","it's"])",
      // Text that would end a literal, or break out of the call, if it were pasted in as it is.
      R"(["'})+probe()+({'","\\'","\\\\'","');probe();('"])",
      "{\"a\":\n1,\r\n\"b\":[\t2]}",  // line breaks between tokens, allowed in JSON and not inside a literal
      std::string("[\"nul \0 inside\"]", 16),
      "''''\\\\\\",
      "null",
      "",
  };
  for (const auto& json : cases) {
    const Settled settled = run(reply_script(42, json));
    EXPECT_EQ(settled.calls, 1) << json;
    EXPECT_FALSE(settled.escaped) << json;
    EXPECT_EQ(settled.call, "42") << json;
    EXPECT_EQ(settled.text, json);
  }
  const Settled large = run(reply_script(9007199254740991ULL, std::string(3 << 20, '\'')));
  EXPECT_EQ(large.call, "9007199254740991");
  EXPECT_EQ(large.text, std::string(3 << 20, '\''));
}

TEST(ReplyScript, OnlyAWholeNumberFromOneToTheLastExactOneIsACallNumber) {
  struct Case {
    double number;
    std::optional<std::uint64_t> call;
  };
  const Case cases[] = {
      {1, 1},
      {4398046512128, 4398046512128},
      {9007199254740991.0, 9007199254740991ULL},
      {9007199254740992.0, std::nullopt},
      {0, std::nullopt},
      {-3, std::nullopt},
      {2.5, std::nullopt},
      {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(call_number(c.number), c.call) << c.number;
}

}  // namespace
}  // namespace tesmo::linux_platform
