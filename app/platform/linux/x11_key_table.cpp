#include "linux/x11_key_table.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace tesmo::linux_platform {

namespace {

struct Entry {
  std::string_view code;
  KeySym keysym;
};

constexpr Entry kNamed[] = {
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Tab", XK_Tab},
    {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Page_Up},
    {"PageDown", XK_Page_Down},
    {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},
    {"Minus", XK_minus},
    {"Equal", XK_equal},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"Backslash", XK_backslash},
    {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},
    {"Backquote", XK_grave},
    {"Comma", XK_comma},
    {"Period", XK_period},
    {"Slash", XK_slash},
    {"CapsLock", XK_Caps_Lock},
    {"NumLock", XK_Num_Lock},
    {"ScrollLock", XK_Scroll_Lock},
    {"PrintScreen", XK_Print},
    {"Pause", XK_Pause},
    {"ContextMenu", XK_Menu},
    {"NumpadAdd", XK_KP_Add},
    {"NumpadSubtract", XK_KP_Subtract},
    {"NumpadMultiply", XK_KP_Multiply},
    {"NumpadDivide", XK_KP_Divide},
    {"NumpadDecimal", XK_KP_Decimal},
    {"NumpadEnter", XK_KP_Enter},
    {"NumpadEqual", XK_KP_Equal},
    {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume},
    {"AudioVolumeMute", XF86XK_AudioMute},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
};

bool digit_suffix(std::string_view text, std::string_view prefix, int& value) {
  if (!text.starts_with(prefix) || text.size() == prefix.size()) return false;
  value = 0;
  for (char c : text.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

KeySym keysym_for_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return XK_a + (code[3] - 'A');
  }
  int n = 0;
  if (code.size() == 6 && digit_suffix(code, "Digit", n)) return XK_0 + n;
  if (code.size() == 7 && digit_suffix(code, "Numpad", n)) return XK_KP_0 + n;
  if (code.size() <= 3 && digit_suffix(code, "F", n) && n >= 1 && n <= 35) return XK_F1 + (n - 1);
  for (const auto& entry : kNamed) {
    if (entry.code == code) return entry.keysym;
  }
  return NoSymbol;
}

}  // namespace tesmo::linux_platform
