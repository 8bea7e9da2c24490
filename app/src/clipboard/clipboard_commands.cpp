// Every history and settings command takes the same steps: lock AppCore, (the pin toggle only) read the wall
// clock, open the store, read and check the id, do the store operation, release the lock, then write to the
// clipboard (copy only) and tell the windows. Item content never appears in an error text.
#include "clipboard/clipboard_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "clipboard/clipboard_dtos.hpp"
#include "clipboard/clipboard_settings.hpp"
#include "clipboard/clipboard_watcher.hpp"
#include "clipboard/clipboard_window.hpp"
#include "json/text.hpp"
#include "runtime/app_core.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"

namespace tesmo {
namespace {

using tesmo_core::Uuid;

constexpr std::string_view kChanged = "tesmo://clipboard-changed";
constexpr std::string_view kSettingsChanged = "tesmo://clipboard-settings-changed";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The "id" argument, trimmed and read as a UUID (either case).
std::expected<Uuid, std::string> item_id(const std::string& raw) {
  auto id = Uuid::parse(trim_unicode_space(raw), "clipboard id");
  if (!id) return fail("invalid:clipboard id");
  return *id;
}

// PNG bytes as the JSON array of numbers the windows read, written directly: a 10 MiB image would otherwise
// be built as ten million JSON values first.
std::string byte_array_text(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out.push_back('[');
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out.push_back(',');
    unsigned value = bytes[i];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) out.push_back(digits[--n]);
  }
  out.push_back(']');
  return out;
}

CommandResult list_items(CommandContext& ctx) {
  auto query = ctx.args.optional_string("query");
  if (!query) return fail(query.error());
  auto kind = ctx.args.optional_string("kind");
  if (!kind) return fail(kind.error());
  auto pinned_only = ctx.args.required_bool("pinnedOnly");
  if (!pinned_only) return fail(pinned_only.error());

  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  auto items = opened->store.clipboard_items(*query ? std::optional<std::string_view>(**query) : std::nullopt,
                                             *kind ? std::optional<std::string_view>(**kind) : std::nullopt,
                                             *pinned_only, kClipboardListLimit);
  if (!items) return fail(map_core_err(items.error()));
  opened->core.unlock();
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (auto& item : *items) out.push_back(clipboard_item_to_dto(std::move(item)));
  return out;
}

CommandResult get_image(CommandContext& ctx) {
  auto raw = ctx.args.required_string("id");
  if (!raw) return fail(raw.error());
  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  auto id = item_id(*raw);
  if (!id) return fail(id.error());
  auto item = opened->store.clipboard_item(*id);
  if (!item) return fail(map_core_err(item.error()));
  opened->core.unlock();
  if (!item->image_png || item->image_png->empty()) return fail("clipboard_image_missing");
  return CommandValue::json_text(byte_array_text(*item->image_png));
}

CommandResult copy_item(CommandContext& ctx) {
  auto raw = ctx.args.required_string("id");
  if (!raw) return fail(raw.error());
  auto plain_text = ctx.args.required_bool("plainText");
  if (!plain_text) return fail(plain_text.error());
  tesmo_core::clipboard::ClipboardItem item;
  {
    auto opened = open_core(ctx);
    if (!opened) return fail(opened.error());
    auto id = item_id(*raw);
    if (!id) return fail(id.error());
    auto found = opened->store.clipboard_item(*id);
    if (!found) return fail(map_core_err(found.error()));
    item = std::move(*found);
  }
  // The clipboard is written without the lock: the platform may wait for the main thread.
  bool copied = false;
  if (item.kind == tesmo_core::clipboard::kKindImage && !*plain_text) {
    copied = item.image_png && clipboard::copy_image(ctx.platform.clipboard, *item.image_png);
  } else {
    copied = item.content && clipboard::copy_text(ctx.platform.clipboard, *item.content);
  }
  if (!copied) return fail("clipboard_copy_failed");
  emit_event(ctx.platform.events, kChanged, nullptr);
  return nullptr;
}

CommandResult toggle_pin(CommandContext& ctx) {
  auto raw = ctx.args.required_string("id");
  if (!raw) return fail(raw.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return fail(opened.error());
  auto id = item_id(*raw);
  if (!id) return fail(id.error());
  if (auto toggled = opened->store.toggle_clipboard_pin(*id, opened->now); !toggled) {
    return fail(map_core_err(toggled.error()));
  }
  opened->core.unlock();
  emit_event(ctx.platform.events, kChanged, nullptr);
  return nullptr;
}

CommandResult delete_item(CommandContext& ctx) {
  auto raw = ctx.args.required_string("id");
  if (!raw) return fail(raw.error());
  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  auto id = item_id(*raw);
  if (!id) return fail(id.error());
  if (auto deleted = opened->store.delete_clipboard(*id); !deleted) return fail(map_core_err(deleted.error()));
  opened->core.unlock();
  emit_event(ctx.platform.events, kChanged, nullptr);
  return nullptr;
}

CommandResult clear_history(CommandContext& ctx) {
  auto keep_pinned = ctx.args.required_bool("keepPinned");
  if (!keep_pinned) return fail(keep_pinned.error());
  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  auto deleted = opened->store.clear_clipboard(*keep_pinned);
  if (!deleted) return fail(map_core_err(deleted.error()));
  opened->core.unlock();
  emit_event(ctx.platform.events, kChanged, nullptr);
  return *deleted;
}

// ---- settings

CommandResult get_settings(CommandContext& ctx) {
  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  return clipboard_settings_from_store(opened->store);
}

// The switch the command mirrors in AppCore (none for the copy feedback).
using SwitchOf = SharedFlag AppCore::*;

CommandResult set_switch(CommandContext& ctx, std::string_view argument, std::string_view key, SwitchOf mirrored) {
  auto value = ctx.args.required_bool(argument);
  if (!value) return fail(value.error());
  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  if (auto written = opened->store.set_metadata(key, *value ? "1" : "0"); !written) {
    return fail(map_core_err(written.error()));
  }
  ClipboardSettingsDto settings = clipboard_settings_from_store(opened->store);
  if (mirrored != nullptr) {
    ((*opened->core).*mirrored)->store(*value, std::memory_order_release);
    (*opened->core).clipboard_wake->notify();
  }
  opened->core.unlock();
  nlohmann::ordered_json payload = settings;
  emit_event(ctx.platform.events, kSettingsChanged, payload);
  return payload;
}

// The "excludedApps" argument: an array of strings, or the shell's decoding error.
std::expected<std::vector<std::string>, std::string> excluded_apps_argument(const CommandArgs& args) {
  const nlohmann::json& raw = args.raw();
  auto it = raw.find("excludedApps");
  if (it == raw.end() || it->is_null()) return fail(args.argument_error("excludedApps", "missing required key"));
  if (!it->is_array()) return fail(args.argument_error("excludedApps", "expected an array of strings"));
  std::vector<std::string> entries;
  entries.reserve(it->size());
  for (const auto& entry : *it) {
    if (!entry.is_string()) return fail(args.argument_error("excludedApps", "expected an array of strings"));
    entries.push_back(entry.get<std::string>());
  }
  return entries;
}

CommandResult update_settings(CommandContext& ctx) {
  auto days = ctx.args.required_u32("retentionDays");
  if (!days) return fail(days.error());
  auto max_items = ctx.args.required_u32("maxItems");
  if (!max_items) return fail(max_items.error());
  auto excluded = excluded_apps_argument(ctx.args);
  if (!excluded) return fail(excluded.error());
  auto backup_include = ctx.args.required_bool("backupInclude");
  if (!backup_include) return fail(backup_include.error());

  if (*days < 1 || *days > kMaxRetentionDays || *max_items < 1 || *max_items > kMaxItems) {
    return fail("invalid:clipboard settings");
  }
  std::string excluded_json;
  try {
    excluded_json = nlohmann::json(clean_excluded_apps(*excluded)).dump();
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot be written as JSON.
    return fail("storage_error");
  }

  auto opened = open_core(ctx);
  if (!opened) return fail(opened.error());
  auto written = opened->store.set_metadata_entries({
      {std::string(kClipboardRetentionDaysKey), std::to_string(*days)},
      {std::string(kClipboardMaxItemsKey), std::to_string(*max_items)},
      {std::string(kClipboardExcludedAppsKey), excluded_json},
      {std::string(kClipboardBackupIncludeKey), *backup_include ? "1" : "0"},
  });
  if (!written) return fail(map_core_err(written.error()));
  ClipboardSettingsDto settings = clipboard_settings_from_store(opened->store);
  opened->core.unlock();
  nlohmann::ordered_json payload = settings;
  emit_event(ctx.platform.events, kSettingsChanged, payload);
  return payload;
}

}  // namespace

void register_clipboard_commands(CommandRegistry& registry) {
  registry.add("list_clipboard_items", list_items);
  registry.add("get_clipboard_image", get_image);
  registry.add("copy_clipboard_item", copy_item);
  registry.add("toggle_clipboard_pin", toggle_pin);
  registry.add("delete_clipboard_item", delete_item);
  registry.add("clear_clipboard_history", clear_history);

  registry.add_without_arguments("get_clipboard_settings", get_settings);
  registry.add("set_clipboard_enabled", [](CommandContext& ctx) {
    return set_switch(ctx, "enabled", kClipboardEnabledKey, &AppCore::clipboard_enabled_flag);
  });
  registry.add("set_clipboard_paused", [](CommandContext& ctx) {
    return set_switch(ctx, "paused", kClipboardPausedKey, &AppCore::clipboard_paused_flag);
  });
  registry.add("set_clipboard_copy_feedback", [](CommandContext& ctx) {
    return set_switch(ctx, "enabled", kClipboardCopyFeedbackKey, nullptr);
  });
  registry.add("update_clipboard_settings", update_settings);

  register_clipboard_window_commands(registry);
}

}  // namespace tesmo
