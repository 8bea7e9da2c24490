#pragma once
// Commands of the web application: a name, one JSON object of camelCase arguments, and a reply that is either a
// JSON result or a plain error text ("storage_unavailable", "invalid:theme_mode", ...).

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "ports/platform.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo {

class SharedState;

// What a body answers on success: a result value, which the dispatcher writes as compact JSON (null for a
// command without a result), or the reply's JSON text already written by the body. The large replies
// (get_bootstrap, get_footprint) write their text directly, so no document is built for them only to be dumped.
class CommandValue {
 public:
  // Anything an ordered_json can be made of: a DTO, a json value, nullptr.
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, CommandValue> &&
             std::constructible_from<nlohmann::ordered_json, T>)
  CommandValue(T&& value) : json_(std::forward<T>(value)) {}  // NOLINT: implicit, so bodies return values as they are

  // A reply that is already compact JSON text; it goes to the page as it stands.
  static CommandValue json_text(std::string text) {
    CommandValue value(nullptr);
    value.text_ = std::move(text);
    return value;
  }

  // The reply text: the written text, or the value written compactly with invalid UTF-8 replaced.
  std::string reply_text() &&;

 private:
  nlohmann::ordered_json json_;
  std::optional<std::string> text_;
};

// What a body answers: the result or its error text.
using CommandResult = std::expected<CommandValue, std::string>;

// What goes back to the page: the result as JSON text, or the error text the call is rejected with.
using CommandReply = std::expected<std::string, std::string>;
using ReplyHandle = std::function<void(CommandReply)>;

struct CommandRequest {
  std::string name;
  std::string args_json;     // the arguments object as JSON text; empty means no arguments
  std::string window_label;  // the calling window, as the shell knows it (never taken from the page)
  ReplyHandle reply;
};

// The decoded arguments of one call. Accessors answer the shell's own decoding error for a missing or mistyped
// argument; a body returns that error before it does anything else.
class CommandArgs {
 public:
  CommandArgs(std::string command, nlohmann::json object);

  std::expected<std::string, std::string> required_string(std::string_view key) const;
  std::expected<bool, std::string> required_bool(std::string_view key) const;
  std::expected<std::uint32_t, std::string> required_u32(std::string_view key) const;
  // A JSON integer within the signed 64-bit range (no fraction, no exponent form).
  std::expected<std::int64_t, std::string> required_i64(std::string_view key) const;
  // Any JSON number, integer or not.
  std::expected<double, std::string> required_number(std::string_view key) const;
  // A string in one of the UUID text forms, taken as given (not trimmed).
  std::expected<tesmo_core::Uuid, std::string> required_uuid(std::string_view key) const;
  // Absent or null gives nullopt.
  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  std::expected<std::optional<std::uint32_t>, std::string> optional_u32(std::string_view key) const;
  std::expected<std::optional<bool>, std::string> optional_bool(std::string_view key) const;
  // The shell's decoding message for an argument that a body reads itself (a structured value) and refuses.
  std::string argument_error(std::string_view key, std::string_view reason) const { return decode_error(key, reason); }
  const nlohmann::json& raw() const { return object_; }

 private:
  std::string decode_error(std::string_view key, std::string_view reason) const;
  const nlohmann::json* find(std::string_view key) const;

  std::string command_;
  nlohmann::json object_;
};

// Everything a body gets: its arguments, the registered shared state and the ports.
struct CommandContext {
  const CommandArgs& args;
  SharedState* state;  // null only in tests of the dispatcher itself
  Platform& platform;
  std::string_view window_label;
  // Work a body leaves for after its reply (it takes no lock the reply waits for): the dispatcher runs it on the
  // same worker once the reply is on its way, so a caller never waits for it and it never outlives the program.
  std::function<void()> after_reply = {};
};

using CommandBody = std::function<CommandResult(CommandContext&)>;

// Parses the arguments text of a call: one JSON object, no duplicate keys, nothing after it. An empty text is an
// empty object. The error is the shell's own decoding message.
std::expected<nlohmann::json, std::string> parse_command_args(std::string_view command, std::string_view text);

// A command name as error texts show it: control bytes (a NUL among them) written as \u00XX, so the text
// names the whole name even where it is read as a C string.
std::string printable_command_name(std::string_view name);

// The shell's answer to a name that no command has.
std::string unknown_command_error(std::string_view name);

}  // namespace tesmo
