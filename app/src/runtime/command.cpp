#include "runtime/command.hpp"

#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "json/uuid_text.hpp"
#include "runtime/events.hpp"

namespace tesmo {

std::string CommandValue::reply_text() && {
  if (text_) return std::move(*text_);
  return to_json_text(json_);
}

CommandArgs::CommandArgs(std::string command, nlohmann::json object)
    : command_(std::move(command)), object_(std::move(object)) {}

std::string CommandArgs::decode_error(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> CommandArgs::required_string(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::unexpected(decode_error(key, "missing required key"));
  if (!v->is_string()) return std::unexpected(decode_error(key, "expected a string"));
  return v->get<std::string>();
}

std::expected<bool, std::string> CommandArgs::required_bool(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::unexpected(decode_error(key, "missing required key"));
  if (!v->is_boolean()) return std::unexpected(decode_error(key, "expected a boolean"));
  return v->get<bool>();
}

std::expected<double, std::string> CommandArgs::required_number(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::unexpected(decode_error(key, "missing required key"));
  if (!v->is_number()) return std::unexpected(decode_error(key, "expected a number"));
  return v->get<double>();
}

std::expected<std::uint32_t, std::string> CommandArgs::required_u32(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::unexpected(decode_error(key, "missing required key"));
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return std::unexpected(decode_error(key, "expected an unsigned 32-bit integer"));
}

std::expected<std::int64_t, std::string> CommandArgs::required_i64(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::unexpected(decode_error(key, "missing required key"));
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
  }
  return std::unexpected(decode_error(key, "expected a signed 64-bit integer"));
}

std::expected<tesmo_core::Uuid, std::string> CommandArgs::required_uuid(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::unexpected(decode_error(key, "missing required key"));
  if (v->is_string()) {
    if (auto id = parse_uuid_forms(v->get_ref<const std::string&>())) return *id;
  }
  return std::unexpected(decode_error(key, "expected a UUID string"));
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_string(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(decode_error(key, "expected a string"));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::optional<std::uint32_t>, std::string> CommandArgs::optional_u32(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<std::uint32_t>{};
  auto r = required_u32(key);
  if (!r) return std::unexpected(r.error());
  return std::optional<std::uint32_t>(*r);
}

std::expected<std::optional<bool>, std::string> CommandArgs::optional_bool(std::string_view key) const {
  const auto* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return std::unexpected(decode_error(key, "expected a boolean"));
  return std::optional<bool>(v->get<bool>());
}

std::string printable_command_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{:04x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::expected<nlohmann::json, std::string> parse_command_args(std::string_view command, std::string_view text) {
  auto fail = [&](std::string_view reason) {
    return std::unexpected(fmt::format("invalid args for command `{}`: {}", printable_command_name(command), reason));
  };
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return nlohmann::json::object();
  // The parser takes a NUL byte for the end of its input and would accept what comes before it; JSON text has
  // no raw NUL anywhere (inside a string it is written \u0000), so the whole text is refused.
  if (text.find('\0') != std::string_view::npos) return fail("not valid JSON");
  // The library keeps the last of two equal keys silently; the callback sees every key and refuses a repeat.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) {
      open_objects.emplace_back();
    } else if (event == E::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == E::key && !open_objects.empty()) {
      if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  if (duplicate) return fail("duplicate key");
  if (value.is_discarded()) return fail("not valid JSON");
  if (!value.is_object()) return fail("expected an object");
  return value;
}

std::string unknown_command_error(std::string_view name) {
  return fmt::format("command {} not found", printable_command_name(name));
}

}  // namespace tesmo
