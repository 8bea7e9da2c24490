// Build-time generator: turns the manifest files of app/manifest and the built web application (web/dist) into
// one C++ source holding the identity, the content-security policies, the Brotli-compressed asset table with the
// script hashes, and the resolved access table of the capabilities.
//
//   generate_manifest <manifest folder> <web dist folder> <output .cpp>
//
// Any inconsistency (a missing file, an unknown permission, a bad window label, a web build that is not exactly
// one page, one script and one stylesheet) stops the build with a message naming it.

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

json read_json(const fs::path& path) {
  try {
    return json::parse(read_file(path));
  } catch (const json::exception& e) {
    fail(path.string() + ": " + e.what());
  }
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    fail("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& data) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string out = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return out;
}

bool semantic_version(const std::string& text) {
  static const std::regex pattern(R"(^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$)");
  return std::regex_match(text, pattern);
}

// Bit of each window label in the access table, in this order.
const std::vector<std::string> kWindowLabels = {"main", "panel", "clipboard", "island", "rest-space"};

unsigned window_bit(const std::string& label) {
  static const std::regex pattern(R"(^[a-zA-Z0-9\-_]+$)");
  if (!std::regex_match(label, pattern)) fail("window label is not a valid label: " + label);
  auto it = std::find(kWindowLabels.begin(), kWindowLabels.end(), label);
  if (it == kWindowLabels.end()) fail("window label has no window: " + label);
  return 1u << static_cast<unsigned>(it - kWindowLabels.begin());
}

struct Grant {
  unsigned windows = 0;
  bool local = true;
};

struct Asset {
  std::string path;
  std::string compressed;
  std::size_t original_size = 0;
};

void emit_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(8) const unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  out << "\n};\n";
}

void generate(const fs::path& manifest_dir, const fs::path& dist_dir, const fs::path& output) {
  json identity = read_json(manifest_dir / "identity.json");
  json security = read_json(manifest_dir / "security.json");

  const std::string version = identity.at("version").get<std::string>();
  if (!semantic_version(version)) fail("version is not a semantic version: " + version);
  const std::string package_version = identity.at("package").at("version").get<std::string>();
  if (package_version != version) fail("package version differs from the version");

  // Permissions: "<id>" in the application's own group, "<group>:<id>" in a facility's group.
  std::map<std::string, std::vector<std::string>> permissions;
  std::map<std::string, std::vector<std::string>> denied_by_permission;
  for (const auto& entry : fs::directory_iterator(manifest_dir / "permissions")) {
    if (entry.path().extension() != ".json") continue;
    json group = read_json(entry.path());
    const std::string key = group.at("group").get<std::string>();
    const std::string prefix = group.value("command_prefix", std::string{});
    for (const auto& permission : group.at("permissions")) {
      std::string id = permission.at("identifier").get<std::string>();
      std::string full = key == "__app-acl__" ? id : key + ":" + id;
      if (permissions.contains(full)) fail("permission defined twice: " + full);
      auto& commands = permissions[full];
      for (const auto& command : permission.at("allow")) commands.push_back(prefix + command.get<std::string>());
      auto& denied = denied_by_permission[full];
      for (const auto& command : permission.at("deny")) denied.push_back(prefix + command.get<std::string>());
    }
  }

  // Access table: commands in first-granted order, each with its grants in capability order.
  std::vector<std::string> command_order;
  std::map<std::string, std::vector<Grant>> grants;
  std::map<std::string, unsigned> denied;
  for (const auto& capability_id : identity.at("capabilities")) {
    const std::string id = capability_id.get<std::string>();
    json capability = read_json(manifest_dir / "capabilities" / (id + ".json"));
    if (capability.at("identifier").get<std::string>() != id) fail("capability file names another capability: " + id);
    Grant grant;
    for (const auto& label : capability.at("windows")) grant.windows |= window_bit(label.get<std::string>());
    grant.local = capability.at("local").get<bool>();
    for (const auto& ref : capability.at("permissions")) {
      const std::string name = ref.get<std::string>();
      auto it = permissions.find(name);
      if (it == permissions.end()) fail("capability " + id + " grants an unknown permission: " + name);
      for (const auto& command : it->second) {
        auto& list = grants[command];
        if (list.empty()) command_order.push_back(command);
        list.push_back(grant);
      }
      for (const auto& command : denied_by_permission[name]) denied[command] |= grant.windows;
    }
  }

  // The web build: exactly index.html, one script and one stylesheet under assets/.
  if (!fs::is_directory(dist_dir)) fail("the web application is not built: " + dist_dir.string() + " is missing");
  std::vector<Asset> assets;
  std::vector<std::string> script_hashes;
  int scripts = 0, styles = 0, pages = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist_dir)) {
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file() || entry.is_symlink()) fail("not a regular file in the web build: " + entry.path().string());
    std::string rel = "/" + fs::relative(entry.path(), dist_dir).generic_string();
    std::string bytes = read_file(entry.path());
    std::string ext = entry.path().extension().string();
    if (ext == ".js") {
      ++scripts;
      script_hashes.push_back(sha256_source(bytes));
    } else if (ext == ".css") {
      ++styles;
    } else if (rel == "/index.html") {
      ++pages;
    } else {
      fail("unexpected file in the web build: " + rel);
    }
    assets.push_back({rel, brotli(bytes), bytes.size()});
  }
  if (pages != 1 || scripts != 1 || styles != 1) {
    fail("the web build must hold exactly index.html, one script and one stylesheet");
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });

  std::ostringstream out;
  out << "// Generated at build time from app/manifest and web/dist. Do not edit.\n"
         "#include \"manifest/generated.hpp\"\n\n"
         "namespace tesmo::manifest::generated {\nnamespace {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) emit_bytes(out, "asset_" + std::to_string(i), assets[i].compressed);
  out << "}  // namespace\n\n";

  out << "const Identity kIdentity{" << cpp_string(identity.at("productName").get<std::string>()) << ", "
      << cpp_string(version) << ", " << cpp_string(identity.at("identifier").get<std::string>()) << ", "
      << cpp_string(identity.at("package").at("name").get<std::string>()) << ", "
      << cpp_string(identity.at("build").at("devUrl").get<std::string>()) << "};\n";
  out << "const std::string_view kScheme = " << cpp_string(security.at("scheme").get<std::string>()) << ";\n";
  out << "const std::string_view kHost = " << cpp_string(security.at("host").get<std::string>()) << ";\n";

  const std::string ipc = security.at("ipcOrigin").get<std::string>();
  auto emit_policy = [&](const char* name, const json& directives) {
    out << "const PolicyDirective " << name << "[] = {\n";
    if (directives.size() != 9) fail(std::string(name) + ": the policy must have nine directives");
    for (const auto& directive : directives) {
      std::string sources;
      for (std::size_t i = 1; i < directive.size(); ++i) {
        std::string source = directive[i].get<std::string>();
        if (source == "{ipc}") source = ipc;
        if (!sources.empty()) sources += ' ';
        sources += source;
      }
      out << "  {" << cpp_string(directive[0].get<std::string>()) << ", " << cpp_string(sources) << "},\n";
    }
    out << "};\n";
  };
  emit_policy("kReleasePolicyData", security.at("csp"));
  emit_policy("kDevPolicyData", security.at("devCsp"));
  out << "const std::span<const PolicyDirective> kReleasePolicy(kReleasePolicyData);\n"
         "const std::span<const PolicyDirective> kDevPolicy(kDevPolicyData);\n";

  out << "const EmbeddedAsset kAssetsData[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "  {" << cpp_string(assets[i].path) << ", asset_" << i << ", sizeof asset_" << i << ", "
        << assets[i].original_size << "},\n";
  }
  out << "};\nconst std::span<const EmbeddedAsset> kAssets(kAssetsData);\n";

  out << "const std::string_view kScriptHashesData[] = {";
  for (const auto& hash : script_hashes) out << cpp_string(hash) << ", ";
  out << "};\nconst std::span<const std::string_view> kScriptHashes(kScriptHashesData);\n";

  std::sort(command_order.begin(), command_order.end());
  out << "namespace {\n";
  for (std::size_t i = 0; i < command_order.size(); ++i) {
    out << "const Grant grants_" << i << "[] = {";
    for (const auto& grant : grants[command_order[i]]) {
      out << "{" << grant.windows << "u, " << (grant.local ? "true" : "false") << "}, ";
    }
    out << "};\n";
  }
  out << "}  // namespace\n";
  out << "const AccessEntry kAccessData[] = {\n";
  for (std::size_t i = 0; i < command_order.size(); ++i) {
    out << "  {" << cpp_string(command_order[i]) << ", grants_" << i << "},\n";
  }
  out << "};\nconst std::span<const AccessEntry> kAccess(kAccessData);\n";
  out << "const DeniedEntry kDeniedData[] = {";
  for (const auto& [command, windows] : denied) out << "{" << cpp_string(command) << ", " << windows << "u}, ";
  out << "{\"\", 0u}};\nconst std::span<const DeniedEntry> kDenied(kDeniedData, " << denied.size() << ");\n";
  out << "}  // namespace tesmo::manifest::generated\n";

  // Unchanged tables are not rewritten, so a web build with the same content recompiles nothing.
  if (fs::exists(output) && read_file(output) == out.str()) return;
  // Write beside, then rename, so an interrupted build never leaves half a table.
  fs::path temp = output;
  temp += ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) fail("cannot write " + temp.string());
  }
  fs::rename(temp, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: generate_manifest <manifest folder> <web dist folder> <output .cpp>\n";
    return 2;
  }
  try {
    generate(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "generate_manifest: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
