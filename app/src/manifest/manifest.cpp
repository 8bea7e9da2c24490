#include "manifest/manifest.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <regex>
#include <vector>

namespace tesmo::manifest {

namespace {

constexpr std::array<std::string_view, 5> kWindowLabels = {"main", "panel", "clipboard", "island", "rest-space"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const EmbeddedAsset* find_asset(std::string_view path) {
  auto table = generated::kAssets;
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

std::string join_policy(std::span<const PolicyDirective> directives, std::span<const std::string_view> script_extra) {
  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    if (!directive.sources.empty()) {
      out += ' ';
      out += directive.sources;
    }
    if (directive.name == "script-src") {
      for (auto hash : script_extra) {
        out += ' ';
        out += hash;
      }
    }
  }
  return out;
}

}  // namespace

const Identity& identity() { return generated::kIdentity; }
std::string_view asset_scheme() { return generated::kScheme; }
std::string_view asset_host() { return generated::kHost; }

std::string page_url(std::string_view page) {
  std::string out(generated::kScheme);
  out += "://";
  out += generated::kHost;
  out += '/';
  out += page;
  return out;
}

std::span<const std::string_view> script_hashes() { return generated::kScriptHashes; }
std::span<const std::string_view> script_hashes_for_page(std::string_view) { return {}; }

std::string release_policy(std::string_view page_path) {
  std::vector<std::string_view> hashes(script_hashes().begin(), script_hashes().end());
  for (auto hash : script_hashes_for_page(page_path)) hashes.push_back(hash);
  return join_policy(generated::kReleasePolicy, hashes);
}

std::string dev_policy() { return join_policy(generated::kDevPolicy, {}); }

std::span<const EmbeddedAsset> assets() { return generated::kAssets; }

std::string_view media_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto ext = name.substr(dot);
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

std::optional<std::string> normalise_request_path(std::string_view raw) {
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string decoded;
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      decoded += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    decoded += c;
    i += 2;
  }
  if (decoded.empty()) return std::string("/index.html");
  if (decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  return decoded;
}

std::expected<ServedAsset, std::string> serve_asset(std::string_view raw_path) {
  const EmbeddedAsset* entry = nullptr;
  if (auto path = normalise_request_path(raw_path)) {
    for (const std::string& candidate : {*path, *path + ".html", *path + "/index.html"}) {
      if ((entry = find_asset(candidate)) != nullptr) break;
    }
  }
  if (entry == nullptr) entry = find_asset("/index.html");
  if (entry == nullptr) return std::unexpected(std::string("the asset table has no /index.html"));

  ServedAsset served;
  served.path = std::string(entry->path);
  served.media_type = std::string(media_type_for(entry->path));
  served.bytes.resize(entry->original_size);
  std::size_t size = served.bytes.size();
  auto result = BrotliDecoderDecompress(entry->size, entry->data, &size,
                                        reinterpret_cast<std::uint8_t*>(served.bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry->original_size) {
    return std::unexpected("the embedded asset " + served.path + " does not decompress");
  }
  if (served.media_type == "text/html") served.policy = release_policy(served.path);
  return served;
}

std::span<const std::string_view> window_labels() { return kWindowLabels; }

std::optional<std::uint32_t> window_bit(std::string_view label) {
  for (std::size_t i = 0; i < kWindowLabels.size(); ++i) {
    if (kWindowLabels[i] == label) return 1u << i;
  }
  return std::nullopt;
}

std::span<const AccessEntry> access_table() { return generated::kAccess; }

const AccessEntry* access_entry(std::string_view command) {
  auto table = generated::kAccess;
  auto it = std::lower_bound(table.begin(), table.end(), command,
                             [](const AccessEntry& e, std::string_view c) { return e.command < c; });
  return it != table.end() && it->command == command ? &*it : nullptr;
}

bool access_allowed(std::string_view command, std::string_view window_label, bool local_page) {
  auto bit = window_bit(window_label);
  for (const auto& denied : generated::kDenied) {
    if (denied.command == command && bit && (denied.windows & *bit) != 0) return false;
  }
  const AccessEntry* entry = access_entry(command);
  if (entry == nullptr || !bit) return false;
  for (const auto& grant : entry->grants) {
    if ((grant.windows & *bit) != 0 && (local_page || !grant.local_only)) return true;
  }
  return false;
}

std::expected<void, std::string> assemble_context() {
  static const std::regex semver(R"(^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$)");
  if (!std::regex_match(std::string(identity().version), semver)) {
    return std::unexpected("the version is not a semantic version: " + std::string(identity().version));
  }
  static const std::regex label(R"(^[a-zA-Z0-9\-_]+$)");
  for (auto name : kWindowLabels) {
    if (!std::regex_match(std::string(name), label)) return std::unexpected("invalid window label: " + std::string(name));
  }
  if (find_asset("/index.html") == nullptr) return std::unexpected(std::string("the asset table has no /index.html"));
  if (script_hashes().empty()) return std::unexpected(std::string("the asset table has no script hash"));
  return {};
}

}  // namespace tesmo::manifest
