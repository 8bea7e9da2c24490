#pragma once
// The pure rules of a clipboard capture: the one-line preview of a text, whether a text is a link, the content
// hash that deduplicates the history, and the size text of an image's preview.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tesmo::clipboard {

// The longest preview before the ellipsis, in Unicode scalar values.
inline constexpr std::size_t kPreviewScalars = 240;
// The preview of a text that is white space only. It does not follow the interface language.
inline constexpr std::string_view kBlankPreview = "空白文本";

// Every run of Unicode white space (line breaks included) becomes one space, the ends are trimmed, and more than
// 240 scalar values are cut to 240 followed by "…". Bytes that are not UTF-8 count as one character each.
std::string preview_text(std::string_view text);

// Trimmed, the text starts with "http://" or "https://" (lower case exactly) and holds no white space at all.
bool is_link(std::string_view text);

// "<kind>:<FNV-1a 64 of kind then content, 16 lower-case hex digits>:<content byte length>".
std::string hash_bytes(std::string_view kind, std::span<const std::uint8_t> content);
std::string hash_bytes(std::string_view kind, std::string_view content);

// "<n> B" below 1,024; one decimal digit and " KB" below 1,048,576; else one decimal digit and " MB". The tenth is
// rounded to nearest, an exact half to the even digit (1,280 B is "1.2 KB").
std::string human_bytes(std::uint64_t n);

}  // namespace tesmo::clipboard
