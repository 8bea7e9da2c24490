#include "i18n/i18n.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

namespace tesmo::i18n {
namespace {

struct Pair {
  std::string_view english;
  std::string_view chinese;
};

// English key → Chinese text. The leading blanks of " Resting", " Rest" and " · Wellbeing reminders pending" are
// part of the keys: the tray appends these pieces to other text.
constexpr std::array kTable{
    Pair{"New Task", "新建待办"},
    Pair{"Open Tesmo", "打开 Tesmo"},
    Pair{"App Settings…", "App 设置…"},
    Pair{"Start Full-Screen Rest", "开始全屏休息"},
    Pair{"Run Diagnostics", "运行诊断"},
    Pair{"Version & Licenses", "版本与许可"},
    Pair{"About Tesmo", "关于 Tesmo"},
    Pair{"Quit Tesmo", "退出 Tesmo"},
    Pair{"Tesmo · Tasks & Focus", "Tesmo · 待办与专注"},
    Pair{"Tesmo · Rest Space active", "Tesmo · 休息空间进行中"},
    Pair{" Resting", " 休息中"},
    Pair{" Rest", " 休"},
    Pair{" · Wellbeing reminders pending", " · 健康提醒待处理"},
    Pair{"Free Focus", "自由专注"},
    Pair{"Stopwatch paused", "正计时已暂停"},
    Pair{"Interrupted · Needs Review", "异常中断待确认"},
    Pair{"Pomodoro round {round}", "番茄第 {round} 轮"},
    Pair{"Pomodoro Complete", "番茄完成"},
    Pair{"Long Break", "长休息"},
    Pair{"Short Break", "短休息"},
    Pair{"Task Due", "待办到点"},
    Pair{"Tesmo · Pomodoro Complete", "Tesmo · 本轮番茄完成"},
    Pair{"Focus time is saved. Stand up and take a break.", "专注时长已保存，可以起身休息。"},
    Pair{"Tesmo · Focus complete, ready to rest", "Tesmo · 专注完成，可开始休息"},
    Pair{"Tesmo · Ready for the next round", "Tesmo · 可开始下一轮"},
    Pair{"Start the next round when you are ready.", "准备好后开始下一轮。"},
    Pair{"Tesmo · Pomodoro needs attention", "Tesmo · 番茄计时需要处理"},
    Pair{"Check the current timer, pause it, and try finishing again.", "请查看当前计时状态，暂停后可重试结算。"},
    Pair{"Flow has run for {minutes} min", "心流已持续 {minutes} 分钟"},
    Pair{"Keep the rhythm. Have some water and relax your shoulders.", "保持节奏，顺手喝口水放松一下肩颈。"},
    Pair{"Task due reminder", "待办到点提醒"},
    Pair{"“{title}” is due. Open Tasks from the Tesmo tray icon.", "「{title}」已到计划时间，可从 Tesmo 托盘图标打开待办。"},
    Pair{"Gentle task reminder", "待办轻提醒"},
    Pair{"“{title}” is still waiting. Open Tasks from the Tesmo tray icon.", "「{title}」还在等待推进，可从 Tesmo 托盘图标打开待办。"},
    Pair{"All tasks cleared", "待办已全部清空"},
    Pair{"No unfinished tasks. Enjoy your focus time.", "当前没有未完成的待办事项，安心享受专注时光。"},
    Pair{"Eye rest · 20 sec", "护眼 20 秒"},
    Pair{"Look 6 meters away for 20 seconds and blink slowly.", "眺望 6 米外远处 20 秒，慢慢眨眨眼放松睫状肌。"},
    Pair{"Gentle hydration reminder", "温和喝水提醒"},
    Pair{"Take a sip of warm water and refresh your focus.", "喝一口温水，给专注的大脑补一点水。"},
    Pair{"Take a deep breath", "做一次深呼吸"},
    Pair{"Inhale 4s · Hold 2s · Exhale 6s. Let your shoulders drop.", "吸气 4 秒 · 屏息 2 秒 · 呼气 6 秒，放下肩颈紧绷。"},
    Pair{"Rest Space", "休息空间"},
    Pair{"Tesmo · Rest Space", "Tesmo · 休息空间"},
    Pair{"Tesmo · Rest finished", "Tesmo · 休息结束"},
    Pair{"Tesmo · Rest record pending", "Tesmo · 休息记录待保存"},
    Pair{"Tesmo will keep this rest record and retry.", "Tesmo 会保留本次休息记录并重试。"},
    Pair{"Could not open the running panel. Use the tray icon.", "未能唤起已运行的面板，请使用托盘图标打开。"},
    Pair{"Quick Capture", "快速添加任务"},
    Pair{"Quick Search", "快速搜索"},
    Pair{"Clipboard", "剪贴板"},
    Pair{"Empty text", "空白文本"},
    Pair{"Image · {size}", "图片 · {size}"},
    Pair{"Screen activity tracking is off. When on, Tesmo records frontmost apps and idle state locally, never window titles or URLs.", "屏幕活动采集已关闭。开启后仅在本地记录前台应用与空闲状态，不读取窗口标题与网址。"},
    Pair{"Privacy pause. No frontmost apps are recorded.", "隐私暂停中，此期间不会记录任何前台应用。"},
    Pair{"The frontmost app is excluded; its screen activity is not recorded.", "当前前台应用在排除列表中，不记录其屏幕活动。"},
    Pair{"The graphics session is inactive or has no samples; continuity is disconnected.", "当前图形会话非活跃或没有可用样本，已断开连续性。"},
    Pair{"Waiting for a valid sample; coverage unknown.", "等待有效样本，当前覆盖未知。"},
    Pair{"Estimated from frontmost app samples; gaps in sampling are unknown.", "按前台应用样本估算，采样间隙覆盖未知。"},
    Pair{"Capture or storage failed; coverage unknown.", "采集或存储失败，覆盖未知。"},
    Pair{"Activity data could not be read; coverage unknown.", "活动记录读取失败，覆盖未知。"},
    Pair{"Native screen activity tracking is not supported on this platform.", "当前平台暂不支持原生屏幕活动采集。"},
};

// Built once; lookups hash the key's bytes and allocate nothing.
const std::unordered_map<std::string_view, std::string_view>& table() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<std::string_view, std::string_view>();
    m->reserve(kTable.size());
    for (const Pair& p : kTable) m->emplace(p.english, p.chinese);
    return m;
  }();
  return *map;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool starts_with_zh(std::string_view s) { return lower(s).starts_with("zh"); }

std::optional<std::string> non_empty(const Environment& env, std::string_view name) {
  auto v = env.get(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string tr(bool is_english, std::string_view english) {
  if (is_english) return std::string(english);
  const auto& t = table();
  auto it = t.find(english);
  return std::string(it == t.end() ? english : it->second);
}

std::vector<std::pair<std::string_view, std::string_view>> table_entries() {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  out.reserve(kTable.size());
  for (const Pair& p : kTable) out.emplace_back(p.english, p.chinese);
  return out;
}

std::string tr_current_params(std::string_view english,
                              const std::vector<std::pair<std::string_view, std::string_view>>& params) {
  std::string text = tr(current_is_english(), english);
  for (const auto& [name, value] : params) {
    std::string placeholder = "{" + std::string(name) + "}";
    std::size_t pos = 0;
    while ((pos = text.find(placeholder, pos)) != std::string::npos) {
      text.replace(pos, placeholder.size(), value);
      pos += value.size();
    }
  }
  return text;
}

Lang resolve_setting(std::string_view setting, const Environment& environment) {
  if (setting == "zh") return Lang::Chinese;
  if (setting == "en") return Lang::English;
  return system_is_chinese(environment) ? Lang::Chinese : Lang::English;
}

bool system_is_chinese(const Environment& environment) {
  static std::once_flag once;
  static bool cached = false;
  std::call_once(once, [&] { cached = detect_system_chinese(environment); });
  return cached;
}

namespace {

// The values the detection reads, most wanted first: one value, or LANGUAGE's entries; empty for none.
std::vector<std::string> language_sources(const Environment& environment) {
  if (auto v = environment.get("TESMO_LANG")) return {*v};
  // The system's preferred-language list: LANGUAGE is a colon-separated list, the locale variables hold one.
  if (auto list = non_empty(environment, "LANGUAGE")) {
    std::vector<std::string> entries;
    std::string_view rest(*list);
    while (true) {
      const std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() || entries.empty()) entries.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!entries.front().empty()) return entries;
  }
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES"}) {
    if (auto v = non_empty(environment, name)) return {*v};
  }
  if (auto v = environment.get("LANG")) return {*v};
  return {};
}

// "zh_CN.UTF-8@euro" → "zh-CN": the value up to its first byte that is no ASCII letter, digit, "-" or "_"
// (the codeset and modifier go, and so does anything a tag cannot hold), "_" written "-"; the C locale and an
// empty value → "en-US". Cutting never makes or breaks a leading "zh", so the tag starts with it exactly when
// the value does.
std::string language_tag(std::string_view value) {
  std::string tag;
  for (char c : value) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '_') break;
    tag.push_back(c == '_' ? '-' : c);
  }
  const std::string lowered = lower(tag);
  if (tag.empty() || lowered == "c" || lowered == "posix") return "en-US";
  return tag;
}

}  // namespace

bool detect_system_chinese(const Environment& environment) {
  const auto sources = language_sources(environment);
  return !sources.empty() && starts_with_zh(sources.front());
}

std::vector<std::string> preferred_languages(const Environment& environment) {
  std::vector<std::string> tags;
  for (const auto& value : language_sources(environment)) {
    std::string tag = language_tag(value);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  if (tags.empty()) tags.emplace_back("en-US");
  return tags;
}

std::optional<std::string> first_quoted_item(std::string_view text) {
  std::size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(open + 1);
  std::size_t close = rest.find('"');
  if (close == std::string_view::npos) {
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
  }
  return std::string(rest.substr(0, close));
}

}  // namespace tesmo::i18n
