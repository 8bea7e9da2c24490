#include "manifest/manifest.hpp"

#include <gtest/gtest.h>

#include <set>

#include "runtime/bridge.hpp"

namespace tesmo {
namespace {

const std::vector<std::string> kLabels = {"main", "panel", "clipboard", "island", "rest-space"};
const std::set<std::string> kRestCommands = {"rest_space_state", "stop_rest_space", "plugin:event|listen",
                                             "plugin:event|unlisten"};

TEST(AccessTable, HoldsTheHundredAndSevenCommandsWithTwoGrantsOnlyForTheFourShared) {
  auto table = manifest::access_table();
  ASSERT_EQ(table.size(), 107u);
  int two_grants = 0;
  for (const auto& entry : table) {
    if (entry.grants.size() == 2) {
      ++two_grants;
      EXPECT_TRUE(kRestCommands.contains(std::string(entry.command))) << entry.command;
      EXPECT_EQ(entry.grants[1].windows, *manifest::window_bit("rest-space"));
    } else {
      EXPECT_EQ(entry.grants.size(), 1u) << entry.command;
    }
    const std::uint32_t main_windows = *manifest::window_bit("main") | *manifest::window_bit("panel") |
                                       *manifest::window_bit("clipboard") | *manifest::window_bit("island");
    EXPECT_EQ(entry.grants[0].windows, main_windows) << entry.command;
  }
  EXPECT_EQ(two_grants, 4);
  EXPECT_NE(manifest::access_entry("shell_status"), nullptr);
  EXPECT_NE(manifest::access_entry("get_bootstrap"), nullptr);
  EXPECT_EQ(manifest::access_entry("plugin:event|emit"), nullptr);
}

// Every label against every command of the table: the four main windows may call everything, Rest Space only
// its four, any other label and any page that is not our own nothing.
TEST(AccessTable, EveryLabelAgainstEveryCommand) {
  for (const auto& entry : manifest::access_table()) {
    const std::string command(entry.command);
    for (const auto& label : kLabels) {
      const bool expected = label != "rest-space" || kRestCommands.contains(command);
      EXPECT_EQ(manifest::access_allowed(command, label, true), expected) << label << " " << command;
      EXPECT_FALSE(manifest::access_allowed(command, label, false)) << label << " " << command << " remote";
    }
    for (const char* other : {"", "Main", "settings", "rest_space", "main "}) {
      EXPECT_FALSE(manifest::access_allowed(command, other, true)) << other << " " << command;
    }
  }
}

TEST(AccessTable, NamedCases) {
  EXPECT_FALSE(manifest::access_allowed("get_bootstrap", "rest-space", true));
  EXPECT_TRUE(manifest::access_allowed("get_bootstrap", "island", true));
  EXPECT_TRUE(manifest::access_allowed("rest_space_state", "rest-space", true));
  EXPECT_TRUE(manifest::access_allowed("shell_status", "clipboard", true));
  EXPECT_FALSE(manifest::access_allowed("shell_status", "rest-space", true));
  EXPECT_FALSE(manifest::access_allowed("get_product_readiness", "rest-space", true));
  for (const char* label : {"main", "rest-space"}) {
    for (const char* shell_op : {"plugin:event|emit", "plugin:event|emit_to", "plugin:window|start_dragging",
                                 "plugin:window|close", "plugin:webview|create_webview", "emit", "listen"}) {
      EXPECT_FALSE(manifest::access_allowed(shell_op, label, true)) << shell_op;
    }
  }
}

TEST(Assets, TableHoldsThePageTheScriptAndTheStylesheet) {
  int pages = 0, scripts = 0, styles = 0;
  for (const auto& asset : manifest::assets()) {
    auto type = manifest::media_type_for(asset.path);
    pages += type == "text/html";
    scripts += type == "text/javascript";
    styles += type == "text/css";
    EXPECT_LT(asset.size, asset.original_size + 64) << asset.path;
  }
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  ASSERT_EQ(manifest::script_hashes().size(), 1u);
  EXPECT_EQ(manifest::script_hashes()[0].size(), 53u);
  EXPECT_TRUE(manifest::script_hashes()[0].starts_with("'sha256-"));
}

TEST(Assets, PathNormalisation) {
  struct Case {
    const char* raw;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", "/index.html"},         {"/", "/index.html"},        {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"}, {"index.html", "/index.html"}, {"/a%20b", "/a b"},
      {"/x%2", std::nullopt},      {"/x%zz", std::nullopt},     {"/x%00", std::nullopt},
      {"/assets/", "/assets"},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest::normalise_request_path(c.raw), c.expected) << c.raw;
}

TEST(Assets, ServingFallsBackToThePageAndSendsThePolicyWithTheHash) {
  for (const char* path : {"/", "", "/index.html", "/index", "/nothing/here", "/../../etc/passwd", "/x%zz",
                           "/assets"}) {
    auto served = manifest::serve_asset(path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->path, "/index.html") << path;
    EXPECT_EQ(served->media_type, "text/html");
    EXPECT_NE(served->bytes.find("<div id=\"root\"></div>"), std::string::npos);
    ASSERT_TRUE(served->policy);
    EXPECT_NE(served->policy->find("script-src 'self' " + std::string(manifest::script_hashes()[0])),
              std::string::npos);
  }
  for (const auto& asset : manifest::assets()) {
    if (asset.path == "/index.html") continue;
    auto served = manifest::serve_asset(asset.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, asset.path);
    EXPECT_EQ(served->bytes.size(), asset.original_size);
    EXPECT_FALSE(served->policy) << "only pages carry the policy";
  }
}

TEST(Policy, ReleaseAndDevelopmentPolicies) {
  const std::string hash(manifest::script_hashes()[0]);
  EXPECT_EQ(manifest::release_policy("/index.html"),
            "default-src 'none'; script-src 'self' " + hash +
                "; style-src 'self'; img-src 'self' blob:; connect-src ipc: http://ipc.localhost; base-uri 'none'; "
                "form-action 'none'; frame-src 'none'; object-src 'none'");
  EXPECT_EQ(manifest::dev_policy(),
            "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' blob:; "
            "connect-src ipc: http://ipc.localhost ws://127.0.0.1:1420; base-uri 'none'; form-action 'none'; "
            "frame-src 'none'; object-src 'none'");
}

TEST(Identity, ValuesAndAssembly) {
  EXPECT_EQ(manifest::identity().product_name, "Tesmo");
  EXPECT_EQ(manifest::identity().version, "0.1.2");
  EXPECT_EQ(manifest::identity().identifier, "app.tesmo.Tesmo");
  EXPECT_EQ(manifest::identity().package_name, "tesmo");
  EXPECT_EQ(manifest::page_url("index.html?view=main"), "tesmo://localhost/index.html?view=main");
  EXPECT_TRUE(manifest::assemble_context());
}

// A refused call never reaches the dispatcher; an allowed one does, with the native label.
TEST(Bridge, RefusedCallsNeverReachTheDispatcher) {
  EventListeners listeners;
  std::vector<std::string> dispatched;
  Bridge bridge(
      [&](CommandRequest request) {
        dispatched.push_back(request.window_label + " " + request.name);
        if (request.name == "shell_status") return false;
        request.reply(std::string("\"ok\""));
        return true;
      },
      listeners);
  std::vector<CommandReply> replies;
  auto call = [&](std::string command, std::string label, bool local, std::string args = "{}") {
    bridge.handle({command, args, label, local, [&](CommandReply r) { replies.push_back(std::move(r)); }});
  };
  call("get_bootstrap", "rest-space", true);
  call("get_bootstrap", "main", false);
  call("get_bootstrap", "devtools", true);
  call("plugin:event|emit", "main", true);
  EXPECT_TRUE(dispatched.empty());
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].error(), "command get_bootstrap not allowed in window rest-space");

  call("get_bootstrap", "island", true);
  call("shell_status", "main", true);  // granted, but no body: the unknown-command answer
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(dispatched, (std::vector<std::string>{"island get_bootstrap", "main shell_status"}));
  EXPECT_EQ(replies[4].value(), "\"ok\"");
  EXPECT_EQ(replies[5].error(), unknown_command_error("shell_status"));

  call("plugin:event|listen", "rest-space", true,
       R"({"event":"tesmo://rest-tick","target":{"kind":"Any"},"handler":7})");
  ASSERT_EQ(replies.size(), 7u);
  ASSERT_TRUE(replies[6]) << replies[6].error();
  EXPECT_EQ(listeners.size(), 1u);
  EXPECT_EQ(dispatched.size(), 2u);
  call("plugin:event|unlisten", "rest-space", true, R"({"event":"tesmo://rest-tick","eventId":)" + *replies[6] + "}");
  EXPECT_EQ(replies[7].value(), "null");
  EXPECT_EQ(listeners.size(), 0u);
}

// A granted name followed by a NUL and more bytes is another name: refused in every window, never dispatched.
TEST(Bridge, ANameWithAnEmbeddedNulIsRefusedInEveryWindow) {
  EventListeners listeners;
  int dispatched = 0;
  Bridge bridge([&](CommandRequest) { return ++dispatched, false; }, listeners);
  const std::string name("create_task\0zz", 14);
  for (std::string_view label : manifest::window_labels()) {
    std::optional<CommandReply> reply;
    bridge.handle({name, R"({"title":"x"})", std::string(label), true, [&](CommandReply r) { reply = std::move(r); }});
    ASSERT_TRUE(reply.has_value()) << label;
    EXPECT_EQ(*reply, CommandReply(std::unexpected("command create_task\\u0000zz not allowed in window " +
                                                   std::string(label))));
  }
  EXPECT_EQ(dispatched, 0);
}

TEST(EventListeners, TargetsLabelsAndReloads) {
  EventListeners listeners;
  auto any = listeners.listen("island", {{"event", "tesmo://rest-tick"}, {"target", {{"kind", "Any"}}}, {"handler", 3}});
  auto labelled = listeners.listen(
      "main", {{"event", "tesmo://rest-tick"}, {"target", {{"kind", "AnyLabel"}, {"label", "panel"}}}, {"handler", 4}});
  auto other = listeners.listen("main", {{"event", "tesmo://state-changed"}, {"handler", 5}});
  ASSERT_TRUE(any && labelled && other);
  EXPECT_NE(*any, *labelled);

  // Addressed to "rest-space": the Any subscription of the island gets it, the one for "panel" does not.
  auto to_rest = listeners.deliveries("tesmo://rest-tick", "rest-space");
  ASSERT_EQ(to_rest.size(), 1u);
  EXPECT_EQ(to_rest[0].window_label, "island");
  EXPECT_EQ(to_rest[0].handler, 3u);
  EXPECT_EQ(listeners.deliveries("tesmo://rest-tick", "panel").size(), 2u);
  EXPECT_EQ(listeners.deliveries("tesmo://rest-tick", std::nullopt).size(), 2u);

  EXPECT_FALSE(listeners.listen("main", {{"event", "state-changed"}, {"handler", 1}}));
  EXPECT_FALSE(listeners.listen("main", {{"event", "tesmo://x"}, {"handler", -1}}));
  EXPECT_FALSE(listeners.listen("main", {{"event", "tesmo://x"}, {"handler", 1}, {"target", {{"kind", "Bogus"}}}}));

  // Another window cannot drop someone else's subscription.
  EXPECT_TRUE(listeners.unlisten("main", {{"event", "tesmo://rest-tick"}, {"eventId", *any}}));
  EXPECT_EQ(listeners.size(), 3u);
  listeners.drop_window("main");
  EXPECT_EQ(listeners.size(), 1u);
}

}  // namespace
}  // namespace tesmo
