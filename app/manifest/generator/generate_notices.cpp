// Build-time generator of the open-source notices: one table of the components Tesmo ships, and the Markdown
// file made of it.
//
//   generate_notices <output .cpp> <product version> <web folder> <shipped file>...
//
// Web components are the runtime closure of web/package.json's dependencies in web/package-lock.json (the
// packages the bundle is built from; development tools are not shipped); each one's licence text comes from the
// installed package (web/node_modules) when it is there. Native components are the Debian packages that own the
// shipped files (the libraries the program links, the headers compiled into it), found with dpkg-query; their
// version comes from the package database and their licence and text from the package's copyright file.
//
// The output defines tesmo::notices::components(), license_texts(), markdown() and generated_on()
// (data/third_party_notices.hpp).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs a program with an argument vector (no shell) and answers its standard output; nothing when it fails.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  if (rc == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::string trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

struct Component {
  std::string name;
  std::string version;
  std::string license;    // SPDX-style expression, or the copyright file's short name
  std::string ecosystem;  // "npm" or "debian"
  std::string source;     // upstream address
  std::optional<std::string> text;
};

// ---- web components

std::string npm_source(const json& manifest, const std::string& name) {
  if (manifest.is_object()) {
    if (auto repo = manifest.find("repository"); repo != manifest.end()) {
      std::string url = repo->is_string() ? repo->get<std::string>()
                        : repo->is_object() && repo->contains("url") && (*repo)["url"].is_string()
                            ? (*repo)["url"].get<std::string>()
                            : std::string();
      if (url.starts_with("git+")) url = url.substr(4);
      if (url.ends_with(".git")) url.resize(url.size() - 4);
      if (!url.empty()) return url;
    }
    if (auto home = manifest.find("homepage"); home != manifest.end() && home->is_string()) return *home;
  }
  return "https://www.npmjs.com/package/" + name;
}

std::vector<Component> web_components(const fs::path& web) {
  auto lock_text = read_text(web / "package-lock.json");
  if (!lock_text) fail("cannot read " + (web / "package-lock.json").string());
  const json lock = json::parse(*lock_text);
  const json& packages = lock.at("packages");
  std::vector<Component> out;
  std::set<std::string> seen;
  std::deque<std::string> queue;
  const json roots = packages.at("").value("dependencies", json::object());
  for (const auto& [name, range] : roots.items()) queue.push_back(name);
  while (!queue.empty()) {
    const std::string name = queue.front();
    queue.pop_front();
    if (!seen.insert(name).second) continue;
    const std::string key = "node_modules/" + name;
    if (!packages.contains(key)) fail("package-lock.json has no entry for " + name);
    const json& entry = packages.at(key);
    for (const char* field : {"dependencies", "optionalDependencies"}) {
      const json deps = entry.value(field, json::object());
      for (const auto& [dep, range] : deps.items()) queue.push_back(dep);
    }
    Component c{name, entry.value("version", ""), entry.value("license", "NOASSERTION"), "npm", "", std::nullopt};
    const fs::path installed = web / "node_modules" / name;
    json manifest;
    if (auto text = read_text(installed / "package.json")) manifest = json::parse(*text, nullptr, false);
    c.source = npm_source(manifest, name);
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (const auto& file : fs::directory_iterator(installed, ec)) {
      std::string lower = file.path().filename().string();
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      if (lower.starts_with("license") || lower.starts_with("licence") || lower.starts_with("copying")) {
        candidates.push_back(file.path());
      }
    }
    std::sort(candidates.begin(), candidates.end());
    if (!candidates.empty()) c.text = read_text(candidates.front());
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Component& a, const Component& b) { return a.name < b.name; });
  return out;
}

// ---- native components

// The licence of the package's own files in a machine-readable copyright file: the "License:" of the paragraph
// whose "Files:" names the library's own folder (a source package that builds several libraries, such as
// util-linux for libuuid), else of the one whose "Files:" is "*"; absent for a free-form file.
std::optional<std::string> dep5_license(const std::string& text, const std::string& package) {
  if (!text.starts_with("Format:")) return std::nullopt;
  std::string base = package;
  if (base.ends_with("-dev")) base.resize(base.size() - 4);
  while (!base.empty() && (std::isdigit(static_cast<unsigned char>(base.back())) || base.back() == '.' ||
                           base.back() == '-')) {
    base.pop_back();
  }
  std::istringstream in(text);
  std::string line;
  enum { kOther, kAll, kOwn } paragraph = kOther;
  std::optional<std::string> all, own;
  while (std::getline(in, line)) {
    if (trim(line).empty()) paragraph = kOther;
    if (line.starts_with("Files:")) {
      const std::string files = " " + trim(line.substr(6)) + " ";
      paragraph = files == " * " ? kAll
                  : !base.empty() && files.find(" " + base + "/") != std::string::npos ? kOwn
                                                                                       : kOther;
    }
    if (line.starts_with("License:")) {
      if (paragraph == kAll && !all) all = trim(line.substr(8));
      if (paragraph == kOwn && !own) own = trim(line.substr(8));
    }
  }
  return own ? own : all;
}

// The package that installed the file; merged-/usr systems record some files under /lib rather than /usr/lib.
std::optional<std::string> owning_package(const std::string& file) {
  for (const std::string& candidate : {file, file.starts_with("/usr/") ? file.substr(4) : std::string()}) {
    if (candidate.empty()) continue;
    if (auto owner = run({"dpkg-query", "-S", candidate})) return owner->substr(0, owner->find_first_of(":,"));
  }
  return std::nullopt;
}

std::vector<Component> native_components(const std::vector<std::string>& files) {
  std::map<std::string, Component> by_package;
  for (const std::string& file : files) {
    if (!file.starts_with('/')) continue;  // a linker flag among the libraries, not a file
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec) fail("shipped file not found: " + file);
    auto package = owning_package(real.string());
    if (!package) package = owning_package(file);
    if (!package) fail("no Debian package owns " + file);
    if (by_package.contains(*package)) continue;
    auto fields = run({"dpkg-query", "-W", "-f=${Version}\n${Homepage}\n", *package});
    if (!fields) fail("dpkg-query cannot read " + *package);
    std::istringstream lines(*fields);
    Component c;
    c.name = *package;
    std::getline(lines, c.version);
    std::getline(lines, c.source);
    if (c.source.empty()) c.source = "https://packages.debian.org/" + *package;
    c.ecosystem = "debian";
    c.text = read_text(fs::path("/usr/share/doc") / *package / "copyright");
    c.license = c.text ? dep5_license(*c.text, *package).value_or("NOASSERTION") : "NOASSERTION";
    by_package.emplace(*package, std::move(c));
  }
  std::vector<Component> out;
  for (auto& [name, c] : by_package) out.push_back(std::move(c));
  return out;
}

// ---- output

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string table_cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += "\\|";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

// A fence longer than any run of backticks in the text, so no licence text can close it early.
std::string fence_for(const std::string& text) {
  std::size_t longest = 0, run_length = 0;
  for (char c : text) {
    run_length = c == '`' ? run_length + 1 : 0;
    longest = std::max(longest, run_length);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

std::string generation_date() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = static_cast<std::time_t>(std::atoll(epoch));
  char buf[16];
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

struct Texts {
  std::vector<std::string> texts;
  std::vector<int> index_of;  // per component, -1 without a text
};

Texts share_texts(const std::vector<Component>& components) {
  Texts t;
  std::map<std::string, int> seen;
  for (const Component& c : components) {
    if (!c.text) {
      t.index_of.push_back(-1);
      continue;
    }
    auto [it, fresh] = seen.emplace(*c.text, static_cast<int>(t.texts.size()));
    if (fresh) t.texts.push_back(*c.text);
    t.index_of.push_back(it->second);
  }
  return t;
}

std::string markdown(const std::vector<Component>& components, const Texts& texts, const std::string& version) {
  std::size_t web = 0, native = 0, without_text = 0;
  std::map<std::string, std::size_t> licenses;
  for (const Component& c : components) {
    (c.ecosystem == "npm" ? web : native) += 1;
    if (!c.text) ++without_text;
    ++licenses[c.license];
  }
  std::ostringstream md;
  md << "# Tesmo Third-Party Notices\n\n";
  md << "本文件列出 Tesmo " << version << " 所包含的开源组件。它在构建时根据依赖锁定文件和实际安装的依赖来源自动生成"
     << "（生成日期：" << generation_date() << "）。\n\n";
  md << "共 " << components.size() << " 个组件：网页界面运行时包 " << web << " 个，原生库 " << native << " 个。其中 "
     << without_text << " 个组件没有单独的许可证文件，它们的许可证标识取自组件的元数据。\n\n";
  md << "## 组件列表\n\n| 组件 | 版本 | 生态 | 许可证 | 上游来源 |\n| --- | --- | --- | --- | --- |\n";
  for (const Component& c : components) {
    md << "| " << table_cell(c.name) << " | " << table_cell(c.version) << " | "
       << (c.ecosystem == "npm" ? "npm（网页界面）" : "Debian（原生库）") << " | " << table_cell(c.license) << " | "
       << table_cell(c.source) << " |\n";
  }
  md << "\n## 许可证汇总\n\n";
  for (const auto& [license, count] : licenses) md << "- " << license << "：" << count << " 个组件\n";
  md << "\n## 许可证文本\n";
  for (std::size_t i = 0; i < texts.texts.size(); ++i) {
    std::string users;
    for (std::size_t k = 0; k < components.size(); ++k) {
      if (texts.index_of[k] != static_cast<int>(i)) continue;
      if (!users.empty()) users += "、";
      users += components[k].name;
    }
    const std::string fence = fence_for(texts.texts[i]);
    md << "\n### " << (i + 1) << ". " << users << "\n\n" << fence << "\n" << texts.texts[i];
    if (!texts.texts[i].ends_with('\n')) md << "\n";
    md << fence << "\n";
  }
  md << "\n## 关于 Tesmo 本身的条款\n\n"
     << "本文件只涵盖上面列出的开源组件，不构成 Tesmo 本身的许可条款。各组件以其自身的许可证条款发布，"
     << "若本说明与这些条款不一致，以组件自身的许可证条款为准。\n";
  return md.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 4) fail("usage: generate_notices <output .cpp> <product version> <web folder> <shipped file>...");
    const fs::path output = argv[1];
    const std::string version = argv[2];
    std::vector<Component> components = web_components(argv[3]);
    std::vector<std::string> files(argv + 4, argv + argc);
    for (Component& c : native_components(files)) components.push_back(std::move(c));
    const Texts texts = share_texts(components);

    std::ostringstream cpp;
    cpp << "// Generated by generate_notices; do not edit.\n#include \"data/third_party_notices.hpp\"\n\n"
        << "namespace tesmo::notices {\n\nnamespace {\n\nconst NoticeComponent kComponents[] = {\n";
    for (std::size_t i = 0; i < components.size(); ++i) {
      const Component& c = components[i];
      cpp << "    {" << cpp_string(c.name) << ", " << cpp_string(c.version) << ", " << cpp_string(c.license) << ", "
          << cpp_string(c.ecosystem) << ", " << cpp_string(c.source) << ", " << texts.index_of[i] << "},\n";
    }
    cpp << "};\n\nconst std::string_view kTexts[] = {\n";
    for (const std::string& text : texts.texts) cpp << "    " << cpp_string(text) << ",\n";
    if (texts.texts.empty()) cpp << "    \"\",\n";
    cpp << "};\n\nconst char kMarkdown[] = " << cpp_string(markdown(components, texts, version)) << ";\n\n"
        << "}  // namespace\n\n"
        << "std::span<const NoticeComponent> components() { return kComponents; }\n"
        << "std::span<const std::string_view> license_texts() { return {kTexts, " << texts.texts.size() << "}; }\n"
        << "std::string_view markdown() { return {kMarkdown, sizeof kMarkdown - 1}; }"
        << "std::string_view generated_on() { return " << cpp_string(generation_date()) << "; }\n\n"
        << "}  // namespace tesmo::notices\n";
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << cpp.str();
    if (!out) fail("cannot write " + output.string());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "generate_notices: " << e.what() << "\n";
    return 1;
  }
}
