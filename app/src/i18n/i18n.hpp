#pragma once
// The program's own texts are written in English and translated into Simplified Chinese when shown. The English
// text is the lookup key; placeholders in braces ("{round}") stand in both texts and are filled afterwards.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/environment.hpp"

namespace tesmo_core::store {
class Store;
}

namespace tesmo::i18n {

enum class Lang : std::uint8_t { Chinese = 0, English = 1 };

// The process-wide interface language, Chinese until set up. Read by any thread without a lock.
inline std::atomic<std::uint8_t> CURRENT{static_cast<std::uint8_t>(Lang::Chinese)};

inline Lang current() { return static_cast<Lang>(CURRENT.load(std::memory_order_relaxed)); }
inline void set_current(Lang lang) { CURRENT.store(static_cast<std::uint8_t>(lang), std::memory_order_relaxed); }
inline bool current_is_english() { return current() == Lang::English; }

// English: the text itself. Chinese: the table's text for an exact key, else the text itself.
std::string tr(bool is_english, std::string_view english);

// Every (English key, Chinese text) pair of the table, in table order: what the program can say of its own.
std::vector<std::pair<std::string_view, std::string_view>> table_entries();

// tr in the current language, then each "{name}" replaced by its value, pair by pair in the order given.
std::string tr_current_params(std::string_view english,
                              const std::vector<std::pair<std::string_view, std::string_view>>& params);

// The language of a setting: "zh" Chinese, "en" English, anything else follows the system.
Lang resolve_setting(std::string_view setting, const Environment& environment);

// The language of the stored "app_language" setting; a missing key or a failed read follows the system.
Lang lang_from_store(tesmo_core::store::Store& store, const Environment& environment);

// Whether the system prefers Chinese; computed on the first call and kept for the life of the process.
bool system_is_chinese(const Environment& environment);

// The uncached detection: TESMO_LANG alone when set; else the system's preferred language (the first entry of
// LANGUAGE, else LC_ALL, else LC_MESSAGES); else LANG; else English. Each test is "starts with zh" after
// lower-casing. It is the first of preferred_languages.
bool detect_system_chinese(const Environment& environment);

// The system's preferred languages as language tags, most wanted first, from the same sources in the same order
// as the detection above: TESMO_LANG alone when set; else every entry of LANGUAGE (when its first is not empty);
// else LC_ALL, LC_MESSAGES or LANG. A locale name becomes a tag ("zh_CN.UTF-8" → "zh-CN"); the C and POSIX
// locales, an empty value and no value at all become "en-US". Never empty; its first tag starts with "zh"
// (ignoring case) exactly when the detection answers Chinese. Handed to the web views, so that a page following
// the system resolves the language the native side resolves.
std::vector<std::string> preferred_languages(const Environment& environment);

// The first quoted item of a language list printed as a quoted list, such as
//   (\n    "zh-Hans-CN",\n    "en-CN"\n)
// The text after the first double quote up to the next one, or to the end when there is no second quote and
// something follows; absent when the text has no quote or nothing follows a lone quote.
std::optional<std::string> first_quoted_item(std::string_view text);

}  // namespace tesmo::i18n
