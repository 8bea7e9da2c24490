#include "runtime/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "fake/fake_platform.hpp"
#include "runtime/thread_name.hpp"

namespace tesmo {
namespace {

using namespace std::chrono_literals;

class Dispatch : public ::testing::Test {
 protected:
  // Sends a request and waits for its one reply; nullopt when the dispatcher declined the name.
  std::optional<CommandReply> call(Dispatcher& d, std::string name, std::string args = "{}") {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    auto replies = std::make_shared<std::atomic<int>>(0);
    CommandRequest request{std::move(name), std::move(args), "main",
                           [promise, replies](CommandReply r) {
                             if (replies->fetch_add(1) == 0) promise->set_value(std::move(r));
                           }};
    if (!d.dispatch_command(std::move(request))) return std::nullopt;
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
  }

  CommandRegistry registry() {
    CommandRegistry r;
    r.add("shell_status", [](CommandContext&) -> CommandResult { return "status body"; });
    r.add("set_shortcut", [](CommandContext&) -> CommandResult { return "shortcut body"; });
    r.add("set_theme_mode", [](CommandContext& ctx) -> CommandResult {
      auto mode = ctx.args.required_string("mode");
      if (!mode) return std::unexpected(mode.error());
      if (*mode != "dark") return std::unexpected("invalid:theme_mode");
      return *mode;
    });
    r.add("echo_window", [](CommandContext& ctx) -> CommandResult { return std::string(ctx.window_label); });
    r.add("thread_name", [](CommandContext&) -> CommandResult { return current_thread_name(); });
    return r;
  }

  fake::FakePlatform fakes;
};

TEST_F(Dispatch, NamesMatchExactlyByteForByte) {
  Dispatcher d(registry(), nullptr, fakes.platform());
  EXPECT_EQ(call(d, "shell_status"), CommandReply(R"("status body")"));
  EXPECT_EQ(call(d, "set_shortcut"), CommandReply(R"("shortcut body")"));
  for (const char* declined : {"Shell_status", "shell_status ", " shell_status", "SHELL_STATUS", "shell-status",
                               "shell_statu", "", "get_bootstrap"}) {
    EXPECT_FALSE(call(d, declined).has_value()) << "'" << declined << "'";
  }
  EXPECT_EQ(unknown_command_error("nope"), "command nope not found");
  // A NUL inside a name is part of it: the name is no command, and the answer shows all of it.
  const std::string with_nul("shell_status\0zz", 15);
  EXPECT_FALSE(call(d, with_nul).has_value());
  EXPECT_FALSE(call(d, std::string("shell_status\0", 13)).has_value());
  EXPECT_EQ(unknown_command_error(with_nul), "command shell_status\\u0000zz not found");
}

TEST_F(Dispatch, ArgumentsAreDecodedStrictlyBeforeTheBodyDecides) {
  Dispatcher d(registry(), nullptr, fakes.platform());
  EXPECT_EQ(call(d, "set_theme_mode", R"({"mode":"dark"})"), CommandReply(R"("dark")"));
  EXPECT_EQ(call(d, "set_theme_mode", R"({"mode":"Dark"})"), CommandReply(std::unexpected("invalid:theme_mode")));
  struct Case {
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "invalid args `mode` for command `set_theme_mode`: missing required key"},
      {R"({"mode":null})", "invalid args `mode` for command `set_theme_mode`: missing required key"},
      {R"({"mode":1})", "invalid args `mode` for command `set_theme_mode`: expected a string"},
      {R"({"mode":"dark","mode":"light"})", "invalid args for command `set_theme_mode`: duplicate key"},
      {R"({"mode":"dark"} x)", "invalid args for command `set_theme_mode`: not valid JSON"},
      {R"(["dark"])", "invalid args for command `set_theme_mode`: expected an object"},
      {"{\"mode\":\"\xff\"}", "invalid args for command `set_theme_mode`: not valid JSON"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(d, "set_theme_mode", c.args), CommandReply(std::unexpected(c.error))) << c.args;
  }
  // Bytes after a NUL past the object are text after the value, however the parser reads a NUL.
  for (std::string_view text : {std::string_view("{\"mode\":\"dark\"}\0zz", 18), std::string_view("{\"mode\":\"dark\"}\0", 16),
                                std::string_view("{\"mode\":\"da\0rk\"}", 16)}) {
    EXPECT_EQ(call(d, "set_theme_mode", std::string(text)),
              CommandReply(std::unexpected("invalid args for command `set_theme_mode`: not valid JSON")));
  }
  // Nested duplicates count as well; equal keys in different objects do not.
  CommandArgs args("x", nlohmann::json::object());
  EXPECT_FALSE(parse_command_args("x", R"({"a":{"b":1,"b":2}})").has_value());
  EXPECT_TRUE(parse_command_args("x", R"({"a":{"b":1},"c":{"b":2}})").has_value());
  EXPECT_TRUE(parse_command_args("x", "").has_value());
}

TEST_F(Dispatch, NumbersForUnsigned32BitArgumentsAreStrict) {
  auto u32 = [](const char* text) {
    auto parsed = parse_command_args("c", text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return CommandArgs("c", *parsed).required_u32("days");
  };
  EXPECT_EQ(u32(R"({"days":7})"), 7u);
  EXPECT_EQ(u32(R"({"days":4294967295})"), 4294967295u);
  for (const char* bad : {R"({"days":4294967296})", R"({"days":-1})", R"({"days":7.0})", R"({"days":7e0})",
                          R"({"days":"7"})"}) {
    EXPECT_FALSE(u32(bad).has_value()) << bad;
  }
}

TEST_F(Dispatch, BodiesRunOnNamedWorkersWithTheCallersWindowAndReplyOnce) {
  CommandRegistry r = registry();
  EXPECT_FALSE(r.add("shell_status", [](CommandContext&) -> CommandResult { return nullptr; }));
  Dispatcher d(std::move(r), nullptr, fakes.platform());
  EXPECT_EQ(call(d, "echo_window"), CommandReply(R"("main")"));
  auto name = call(d, "thread_name");
  ASSERT_TRUE(name && name->has_value());
  EXPECT_TRUE((*name)->starts_with(R"("tesmo-async-)")) << **name;
  // Many calls at once all get their reply.
  std::vector<std::future<std::optional<CommandReply>>> calls;
  for (int i = 0; i < 32; ++i) calls.push_back(std::async(std::launch::async, [&] { return call(d, "shell_status"); }));
  for (auto& f : calls) EXPECT_EQ(f.get(), CommandReply(R"("status body")"));
}

// What a body leaves for after its reply runs on the same worker, after the caller has its answer: the reply
// marks itself sent, and the work left for after it reads that mark, which a dispatcher that ran it first would
// only set later.
TEST_F(Dispatch, WorkLeftForAfterTheReplyRunsOnceTheReplyIsSent) {
  auto sent = std::make_shared<std::atomic<bool>>(false);
  std::promise<CommandReply> reply;
  std::promise<std::string> ran;
  CommandRegistry r;
  r.add("purge_like", [&](CommandContext& ctx) -> CommandResult {
    ctx.after_reply = [&, sent, worker = current_thread_name()] {
      if (!sent->load()) return ran.set_value("before the reply");
      ran.set_value(current_thread_name() == worker ? "same worker" : "another thread");
    };
    return "done";
  });
  Dispatcher d(std::move(r), nullptr, fakes.platform());
  CommandRequest request{"purge_like", "{}", "main", [&reply, sent](CommandReply text) {
                           sent->store(true);
                           reply.set_value(std::move(text));
                         }};
  ASSERT_TRUE(d.dispatch_command(std::move(request)));
  auto answer = reply.get_future();
  auto where = ran.get_future();
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(answer.get(), CommandReply(R"("done")"));
  ASSERT_EQ(where.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(where.get(), "same worker");
}

}  // namespace
}  // namespace tesmo
