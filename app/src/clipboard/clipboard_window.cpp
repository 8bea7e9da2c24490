#include "clipboard/clipboard_window.hpp"

#include "manifest/manifest.hpp"

namespace tesmo {
namespace {

std::unexpected<std::string> window_error() { return std::unexpected(std::string("window_error")); }

// Destroys the window when it is still there and hidden; a visible one stays until it is closed again.
void release_if_hidden(Platform& platform) {
  Windows& windows = platform.windows;
  if (!windows.exists(kClipboardWindowLabel)) return;
  auto visible = windows.is_visible(kClipboardWindowLabel);
  if (!visible || *visible) return;
  (void)windows.close(kClipboardWindowLabel);
}

}  // namespace

WindowSpec clipboard_window_spec() {
  WindowSpec spec;
  spec.label = std::string(kClipboardWindowLabel);
  spec.url = manifest::page_url("index.html?view=clipboard");
  spec.title = "Tesmo Clipboard";
  spec.width = kClipboardWindowWidth;
  spec.height = kClipboardWindowHeight;
  spec.min_width = kClipboardWindowMinWidth;
  spec.min_height = kClipboardWindowMinHeight;
  spec.visible = false;
  spec.decorated = false;
  spec.resizable = true;
  spec.transparent = true;
  spec.always_on_top = true;
  return spec;
}

std::expected<void, std::string> ensure_clipboard_window(Platform& platform) {
  if (platform.windows.exists(kClipboardWindowLabel)) return {};
  return platform.windows.create(clipboard_window_spec());
}

void toggle_clipboard_window_step(Platform& platform) {
  if (!ensure_clipboard_window(platform)) return;
  Windows& windows = platform.windows;
  auto visible = windows.is_visible(kClipboardWindowLabel);
  if (visible && *visible) {
    (void)windows.hide(kClipboardWindowLabel);
    return;
  }
  (void)windows.center(kClipboardWindowLabel);
  (void)windows.show(kClipboardWindowLabel);
  (void)windows.focus(kClipboardWindowLabel);
}

void toggle_clipboard_window(Platform& platform) {
  (void)platform.main_thread.post([&platform] { toggle_clipboard_window_step(platform); });
}

std::expected<void, std::string> hide_clipboard_window(Platform& platform) {
  const bool posted = platform.main_thread.post([&platform] {
    if (platform.windows.exists(kClipboardWindowLabel)) (void)platform.windows.hide(kClipboardWindowLabel);
  });
  if (!posted) return window_error();
  // Every close starts its own release; each looks at the window afresh when it is due. A timer that cannot be
  // set leaves the window hidden and alive.
  (void)platform.main_thread.post_after(std::chrono::duration_cast<std::chrono::milliseconds>(kClipboardWindowRelease),
                                        [&platform] { release_if_hidden(platform); });
  return {};
}

void register_clipboard_window_commands(CommandRegistry& registry) {
  registry.add_without_arguments("open_clipboard_window", [](CommandContext& ctx) -> CommandResult {
    toggle_clipboard_window(ctx.platform);
    return nullptr;
  });
  registry.add_without_arguments("close_clipboard_window", [](CommandContext& ctx) -> CommandResult {
    if (auto hidden = hide_clipboard_window(ctx.platform); !hidden) return std::unexpected(hidden.error());
    return nullptr;
  });
  registry.add("set_clipboard_window_compact", [](CommandContext& ctx) -> CommandResult {
    auto compact = ctx.args.required_bool("compact");
    if (!compact) return std::unexpected(compact.error());
    const double height = *compact ? kClipboardWindowCompactHeight : kClipboardWindowHeight;
    Platform& platform = ctx.platform;
    const bool posted = platform.main_thread.post([&platform, height] {
      if (platform.windows.exists(kClipboardWindowLabel)) {
        (void)platform.windows.set_content_size(kClipboardWindowLabel, kClipboardWindowWidth, height);
      }
    });
    if (!posted) return window_error();
    return nullptr;
  });
}

}  // namespace tesmo
