#pragma once
// The tables that the build generates from app/manifest and the built web application. Read through
// manifest/manifest.hpp; nothing else includes this header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tesmo::manifest {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view dev_url;
};

// One directive of a content-security policy: its name and its sources joined by blanks.
struct PolicyDirective {
  std::string_view name;
  std::string_view sources;
};

// One file of the web build, stored Brotli-compressed under its path from the build folder ("/index.html").
struct EmbeddedAsset {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

// Window label bits of a grant, in the order "main", "panel", "clipboard", "island", "rest-space".
struct Grant {
  std::uint32_t windows;
  bool local_only;
};

struct AccessEntry {
  std::string_view command;
  std::span<const Grant> grants;
};

struct DeniedEntry {
  std::string_view command;
  std::uint32_t windows;
};

namespace generated {
extern const Identity kIdentity;
extern const std::string_view kScheme;
extern const std::string_view kHost;
extern const std::span<const PolicyDirective> kReleasePolicy;
extern const std::span<const PolicyDirective> kDevPolicy;
extern const std::span<const EmbeddedAsset> kAssets;        // sorted by path
extern const std::span<const std::string_view> kScriptHashes;
extern const std::span<const AccessEntry> kAccess;           // sorted by command
extern const std::span<const DeniedEntry> kDenied;
}  // namespace generated

}  // namespace tesmo::manifest
