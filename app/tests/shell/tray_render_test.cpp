// The tray's running display: the presentation of every state and display mode, the time text and label
// truncation, and the apply step's change detection against a recording tray.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake/fake_platform.hpp"
#include "i18n/i18n.hpp"
#include "shell/tray/tray_icons.hpp"
#include "shell/tray/tray_render.hpp"

namespace tesmo {
namespace {

using tesmo_core::ActiveFocusStatus;

struct English {
  English() { i18n::set_current(i18n::Lang::English); }
  ~English() { i18n::set_current(i18n::Lang::Chinese); }
};

TrayRenderSnapshot focus(std::int64_t elapsed, bool paused = false, bool needs_ack = false,
                         std::optional<std::string> title = std::nullopt) {
  TrayRenderSnapshot s;
  tesmo_core::timer::TimerSnapshot t;
  t.focus.status = paused ? ActiveFocusStatus::Paused : ActiveFocusStatus::Running;
  t.focus.needs_recovery_ack = needs_ack;
  t.elapsed_sec = elapsed;
  s.focus = t;
  s.focus_task_title = std::move(title);
  return s;
}

TrayRenderSnapshot pomodoro(TrayPomodoroStatus status, TrayPomodoroPhase phase, std::int64_t remaining,
                            std::uint32_t round = 1) {
  TrayRenderSnapshot s;
  s.pomodoro_status = status;
  s.pomodoro_phase = phase;
  s.pomodoro_remaining_sec = remaining;
  s.pomodoro_round = round;
  return s;
}

template <class F>
TrayRenderSnapshot with(TrayRenderSnapshot s, F f) {
  f(s);
  return s;
}

TEST(TrayTimeText, MinutesUpToAnHourThenHoursUnbounded) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "00:00"}, {0, "00:00"}, {5, "00:05"}, {75, "01:15"}, {3599, "59:59"},
      {3600, "01:00:00"}, {3661, "01:01:01"}, {360000, "100:00:00"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(tray_time_text(t), text) << t;
}

TEST(TruncateLabel, CountsUnicodeScalarValuesNotBytes) {
  EXPECT_EQ(truncate_label("Write report", 12), "Write report");     // exactly 12: whole
  EXPECT_EQ(truncate_label("Write reports", 12), "Write report…");   // 13: first 12 and the ellipsis
  EXPECT_EQ(truncate_label("写季度报告写季度报告写季度", 12), "写季度报告写季度报告写季…");
  EXPECT_EQ(truncate_label("写季度报告写季度报告写季", 12), "写季度报告写季度报告写季");
  EXPECT_EQ(truncate_label("🍅🍅🍅🍅🍅🍅🍅🍅🍅🍅🍅", 10), "🍅🍅🍅🍅🍅🍅🍅🍅🍅🍅…");
  EXPECT_EQ(truncate_label("", 10), "");
}

TEST(TrayPresentation, EveryStateInModeBoth) {
  English en;
  struct Case {
    const char* what;
    TrayRenderSnapshot snapshot;
    const char* tooltip;
    const char* title;
    bool active;
  };
  const Case cases[] = {
      {"nothing", TrayRenderSnapshot{}, "Tesmo · Tasks & Focus", "", false},
      {"running focus with a long task title", focus(75, false, false, "Write the quarterly report"),
       "Tesmo · Write the qu… 01:15", " 01:15", true},
      {"running focus, 12-character title", focus(5, false, false, "Write report"), "Tesmo · Write report 00:05",
       " 00:05", true},
      {"free focus", focus(3599), "Tesmo · Free Focus 59:59", " 59:59", true},
      {"free focus past an hour", focus(3600), "Tesmo · Free Focus 01:00:00", " 01:00:00", true},
      {"paused focus", focus(75, true, false, "Task"), "Tesmo · Stopwatch paused 01:15", " · 01:15", false},
      {"interrupted focus", focus(75, true, true), "Tesmo · Interrupted · Needs Review 01:15", " · 01:15", false},
      {"work phase", pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::work, 1500, 2),
       "Tesmo · Pomodoro round 2 25:00", " 25:00", true},
      {"paused work phase", pomodoro(TrayPomodoroStatus::paused, TrayPomodoroPhase::work, 1500, 3),
       "Tesmo · Pomodoro round 3 25:00", " · 25:00", false},
      {"short break", pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::short_break, 299),
       "Tesmo · Short Break 04:59", " · 04:59", false},
      {"long break", pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::long_break, 900),
       "Tesmo · Long Break 15:00", " · 15:00", false},
      {"pomodoro wins over a focus",
       with(pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::work, 60), [](auto& s) { s.focus = focus(9).focus; }),
       "Tesmo · Pomodoro round 1 01:00", " 01:00", true},
      {"work next", pomodoro(TrayPomodoroStatus::awaiting_next, TrayPomodoroPhase::work, 0),
       "Tesmo · Ready for the next round", "", false},
      {"break next", pomodoro(TrayPomodoroStatus::awaiting_next, TrayPomodoroPhase::short_break, 0),
       "Tesmo · Focus complete, ready to rest", "", false},
      {"due task while a work phase runs",
       with(pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::work, 1500, 2), [](auto& s) { s.attention = 1; }),
       "Tesmo · Pomodoro round 2 25:00 · Task Due", " 25:00", true},
      {"completion notice, nothing running", with(TrayRenderSnapshot{}, [](auto& s) { s.attention = 2; }),
       "Tesmo · Tasks & Focus · Pomodoro Complete", " Pomodoro Complete", false},
      {"due task and reminders, nothing running",
       with(TrayRenderSnapshot{}, [](auto& s) { s.attention = 1; s.reminders_pending = true; }),
       "Tesmo · Tasks & Focus · Task Due · Wellbeing reminders pending", " Task Due •", false},
      {"rest hides the pomodoro and the attention",
       with(pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::work, 1500), [](auto& s) {
         s.rest_active = true;
         s.attention = 1;
         s.show_current_app = true;
         s.current_app_name = "Editor";
       }),
       "Tesmo · Rest Space active", " Resting", false},
      {"rest with reminders", with(TrayRenderSnapshot{}, [](auto& s) { s.rest_active = true; s.reminders_pending = true; }),
       "Tesmo · Rest Space active · Wellbeing reminders pending", " Resting •", false},
      {"current application beside the time",
       with(focus(5), [](auto& s) { s.show_current_app = true; s.current_app_name = "Text Editor Pro"; }),
       "Tesmo · Free Focus 00:05", " 00:05 · Text Edito…", true},
      {"current application alone",
       with(TrayRenderSnapshot{}, [](auto& s) { s.show_current_app = true; s.current_app_name = "Terminal"; }),
       "Tesmo · Tasks & Focus", " Terminal", false},
      {"current application switched off",
       with(TrayRenderSnapshot{}, [](auto& s) { s.current_app_name = "Terminal"; }), "Tesmo · Tasks & Focus", "", false},
  };
  for (const Case& c : cases) {
    TrayPresentation p = render_tray_presentation(c.snapshot);
    EXPECT_EQ(p.tooltip, c.tooltip) << c.what;
    EXPECT_EQ(p.title, c.title) << c.what;
    EXPECT_EQ(p.active, c.active) << c.what;
    EXPECT_TRUE(p.show_icon) << c.what;
  }
}

TEST(TrayPresentation, IconModeShowsNoTitleAndKeepsTooltipsAndImage) {
  English en;
  const TrayRenderSnapshot states[] = {
      TrayRenderSnapshot{}, focus(75), focus(75, true),
      pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::short_break, 299),
      with(TrayRenderSnapshot{}, [](auto& s) { s.attention = 1; s.reminders_pending = true; }),
      with(TrayRenderSnapshot{}, [](auto& s) { s.rest_active = true; }),
      with(focus(5), [](auto& s) { s.show_current_app = true; s.current_app_name = "Terminal"; }),
  };
  for (TrayRenderSnapshot s : states) {
    const TrayPresentation both = render_tray_presentation(s);
    s.display_mode = "icon";
    const TrayPresentation icon = render_tray_presentation(s);
    EXPECT_EQ(icon.title, "");
    EXPECT_EQ(icon.tooltip, both.tooltip);
    EXPECT_EQ(icon.active, both.active);
    EXPECT_TRUE(icon.show_icon);
  }
}

TEST(TrayPresentation, DataModeHasNoImageAndNeverAnEmptyTitle) {
  English en;
  auto data = [](TrayRenderSnapshot s) {
    s.display_mode = "data";
    return render_tray_presentation(s);
  };
  EXPECT_EQ(data(TrayRenderSnapshot{}).title, " Tesmo");
  EXPECT_FALSE(data(TrayRenderSnapshot{}).show_icon);
  EXPECT_EQ(data(pomodoro(TrayPomodoroStatus::awaiting_next, TrayPomodoroPhase::work, 0)).title, " Tesmo");
  EXPECT_EQ(data(focus(5)).title, " 00:05");
  EXPECT_FALSE(data(focus(5)).show_icon);
  // Any other mode text counts as "both".
  TrayRenderSnapshot odd = focus(5);
  odd.display_mode = "Data";
  EXPECT_EQ(render_tray_presentation(odd).title, " 00:05");
  EXPECT_TRUE(render_tray_presentation(odd).show_icon);
}

TEST(TrayPresentation, ChineseTextsComeFromTheTable) {
  i18n::set_current(i18n::Lang::Chinese);
  EXPECT_EQ(render_tray_presentation(TrayRenderSnapshot{}).tooltip, "Tesmo · 待办与专注");
  EXPECT_EQ(render_tray_presentation(pomodoro(TrayPomodoroStatus::running, TrayPomodoroPhase::work, 60, 4)).tooltip,
            "Tesmo · 番茄第 4 轮 01:00");
}

class TrayApply : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fakes.tray.build("tesmo", tray_icons::idle_image_png(), "Tesmo", {}).has_value());
    fakes.tray.log.clear();
  }
  void redraw(const TrayRenderSnapshot& s) {
    Platform platform = fakes.platform();
    update_tray_ui(platform, controls, s);
    fakes.main_thread.run_pending();
  }
  English en;
  fake::FakePlatform fakes;
  std::shared_ptr<TrayControls> controls = std::make_shared<TrayControls>();
};

TEST_F(TrayApply, FirstRedrawSetsTooltipAndTitleThenOnlyChangesAreApplied) {
  redraw(TrayRenderSnapshot{});
  EXPECT_EQ(fakes.tray.log.lines(), (std::vector<std::string>{"set_tooltip Tesmo · Tasks & Focus", "set_title "}));
  fakes.tray.log.clear();
  redraw(TrayRenderSnapshot{});
  EXPECT_TRUE(fakes.tray.log.lines().empty()) << "an identical redraw changes nothing";

  redraw(focus(5));
  EXPECT_EQ(fakes.tray.log.lines(),
            (std::vector<std::string>{fmt::format("set_icon {}", tray_icons::active_image_png().size()),
                                      "set_tooltip Tesmo · Free Focus 00:05", "set_title  00:05"}));
  EXPECT_EQ(fakes.tray.icon(), tray_icons::active_image_png());
  fakes.tray.log.clear();
  redraw(focus(6));
  EXPECT_EQ(fakes.tray.log.lines(),
            (std::vector<std::string>{"set_tooltip Tesmo · Free Focus 00:06", "set_title  00:06"}))
      << "a tick changes title and tooltip only";
  fakes.tray.log.clear();
  redraw(focus(6, true));
  EXPECT_EQ(fakes.tray.icon(), tray_icons::idle_image_png());
  fakes.tray.log.clear();

  TrayRenderSnapshot data = focus(6, true);
  data.display_mode = "data";
  redraw(data);
  EXPECT_EQ(fakes.tray.log.lines(), (std::vector<std::string>{"remove_icon"})) << "same texts, image removed";
  EXPECT_EQ(controls->icon_state.load(), 3);
}

TEST_F(TrayApply, NothingHappensWithoutControlsOrIconOrWithAPoisonedRecord) {
  fake::FakePlatform bare;
  apply_tray_ui_on_main(bare.tray, controls.get(), focus(5));
  EXPECT_TRUE(bare.tray.log.lines().empty()) << "no icon yet";
  apply_tray_ui_on_main(fakes.tray, nullptr, focus(5));
  EXPECT_TRUE(fakes.tray.log.lines().empty()) << "no controls yet";

  try {
    auto guard = controls->presentation.lock();
    ASSERT_TRUE(guard.has_value());
    throw std::runtime_error("fails while holding the record");
  } catch (const std::runtime_error&) {
  }
  redraw(focus(5));
  EXPECT_TRUE(fakes.tray.log.lines().empty());
}

TEST_F(TrayApply, RedrawsArePostedEvenOnTheMainThreadAndRunInOrder) {
  Platform platform = fakes.platform();
  update_tray_ui(platform, controls, focus(1));
  update_tray_ui(platform, controls, focus(2));
  EXPECT_TRUE(fakes.tray.log.lines().empty());
  EXPECT_EQ(fakes.main_thread.pending(), 2u);
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.tray.title(), " 00:02");
}

TEST(TrayImages, BlackTemplateImagesThatDifferOnlyInTheEyes) {
  const auto idle = tray_icons::idle_image_rgba(), active = tray_icons::active_image_rgba();
  ASSERT_EQ(idle.size(), 44u * 44u * 4u);
  ASSERT_EQ(active.size(), idle.size());
  int differing = 0, partial = 0;
  for (std::size_t i = 0; i < idle.size(); i += 4) {
    EXPECT_EQ(idle[i] | idle[i + 1] | idle[i + 2] | active[i] | active[i + 1] | active[i + 2], 0);
    if (idle[i + 3] != active[i + 3]) ++differing;
    if (idle[i + 3] != 0 && idle[i + 3] != 255) ++partial;
  }
  EXPECT_GT(differing, 0);
  EXPECT_LT(differing, 200) << "only the eyes differ";
  EXPECT_GT(partial, 0) << "anti-aliased edges";
  const auto& png = tray_icons::idle_image_png();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_EQ(png[16 + 8], 8);  // bit depth
  EXPECT_EQ(png[16 + 9], 6);  // RGBA
  EXPECT_EQ(png[16 + 12], 0);  // not interlaced
}

}  // namespace
}  // namespace tesmo
