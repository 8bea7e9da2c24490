#include "linux/reply_script.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tesmo::linux_platform {

std::string reply_script(std::uint64_t call, std::string_view json) {
  constexpr std::string_view head = "__TESMO_IPC__.__settle({\"i\":", middle = ",\"t\":'", tail = "'})";
  const std::string number = std::to_string(call);
  std::string script;
  script.reserve(head.size() + number.size() + middle.size() + json.size() + json.size() / 16 + tail.size());
  script.append(head).append(number).append(middle);
  // A snapshot is megabytes with few of these characters: each is looked for with memchr, which reads the text
  // far faster than a loop over its bytes would.
  constexpr std::array<char, 4> special = {'\\', '\'', '\n', '\r'};
  constexpr std::array<std::string_view, 4> written = {"\\\\", "\\u0027", "\\n", "\\r"};
  if (json.empty()) return script.append(tail);
  const char* const end = json.data() + json.size();
  const auto find = [end](const char* from, char c) {
    const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at != nullptr ? static_cast<const char*>(at) : end;
  };
  const char* from = json.data();
  std::array<const char*, 4> next{};
  for (std::size_t k = 0; k < special.size(); ++k) next[k] = find(from, special[k]);
  for (;;) {
    const auto first = static_cast<std::size_t>(std::min_element(next.begin(), next.end()) - next.begin());
    const char* at = next[first];
    script.append(from, static_cast<std::size_t>(at - from));
    if (at == end) break;
    script.append(written[first]);
    from = at + 1;
    next[first] = find(from, special[first]);
  }
  script.append(tail);
  return script;
}

std::optional<std::uint64_t> call_number(double number) {
  if (!(number >= 1 && number <= 9007199254740991.0) || number != std::floor(number)) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

}  // namespace tesmo::linux_platform
