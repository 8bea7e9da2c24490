import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "./language";
import { describeError, describeShortcutError } from "./errors";

afterEach(() => applyLanguage("zh"));

describe("describeError", () => {
  it.each([
    [
      "task_in_use:active focus timer",
      "This task has a running stopwatch. End or discard it before deleting.",
      "该待办正在正计时中，请先结束或放弃当前计时后再删除。",
    ],
    [
      "task_in_use:focus history",
      "This task has focus history. It cannot be deleted to protect your footprint.",
      "该待办已关联历史专注记录，为保护足迹账本不允许直接删除。",
    ],
    [
      "task_in_use:child tasks",
      "This task still has subtasks and cannot be deleted.",
      "该待办仍有子任务，无法直接删除。",
    ],
    [
      "x task_in_use:child tasks",
      "Action failed (x task_in_use:child tasks)",
      "操作未完成（x task_in_use:child tasks）",
    ],
    [
      "active_focus_exists",
      "A stopwatch is already running or paused. End or discard it before starting another.",
      "已有正在进行或已暂停的正计时，请先结束或放弃后再开启新的计时。",
    ],
    ["active_focus_exists:x", "Action failed (active_focus_exists:x)", "操作未完成（active_focus_exists:x）"],
    [
      "pomodoro_active",
      "A pomodoro is in progress. Finish or reset it before starting a free stopwatch.",
      "番茄工作计时正在进行中，请先完成或重置番茄后再启动自由正计时。",
    ],
    [
      "invalid:focus duration under 1 second",
      "The session is under 1 second and cannot be saved. Keep timing or discard it.",
      "已确认计时不足 1 秒，无法结算入库，可继续计时或点击放弃。",
    ],
    [
      "invalid:pending active focus",
      "This range overlaps an unsaved timer. Save it before backfilling another range.",
      "该时间段与待结算计时重叠。请先结算计时，再选择其他区间补录。",
    ],
    [
      "rest_space_already_running",
      "Rest Space is active. End the rest before starting a timer.",
      "休息空间正在使用，结束休息后可开始计时。",
    ],
    [
      "rest_space_busy",
      "The current desktop state is not suitable for automatic full-screen rest.",
      "当前桌面状态暂不适合自动进入全屏休息。",
    ],
    [
      "invalid:task binding is fixed for this round",
      "This pomodoro is already bound to a task. Switch before the next round.",
      "当前番茄已绑定任务。请在下一轮开始前切换。",
    ],
    [
      "overlap:focus session",
      "This range overlaps an existing focus session and was rejected.",
      "该时间段与已有专注记录重叠，已拒绝写入。",
    ],
    [
      "invalid:task changed since reschedule",
      "Some tasks changed after rescheduling. Undo was cancelled to avoid overwriting newer edits.",
      "部分待办在改期后已被修改，已中止撤销以免覆盖最新内容。",
    ],
    ["invalid:task title", "Task title cannot be empty.", "待办标题不能为空。"],
    [
      "invalid:due_revision",
      "The date or time is invalid. Check it and try again.",
      "日期或时间格式无效，请检查后重试。",
    ],
    [
      "invalid:clock rollback detected",
      "The system clock moved backwards. Correct the time and try again.",
      "检测到系统时间回拨，请校正时间后再继续。",
    ],
    ["storage_unavailable", "The local database is unavailable. Try again.", "本地数据库暂时不可用，请重试。"],
    [
      "storage_error",
      "Could not write to local storage. Check the database and try again.",
      "本地存储写入失败，请检查数据库状态后重试。",
    ],
    ["storage_error:disk full", "Action failed (storage_error:disk full)", "操作未完成（storage_error:disk full）"],
    ["STORAGE_ERROR", "Action failed (STORAGE_ERROR)", "操作未完成（STORAGE_ERROR）"],
    [
      "<img src=x onerror=alert(1)>",
      "Action failed (<img src=x onerror=alert(1)>)",
      "操作未完成（<img src=x onerror=alert(1)>）",
    ],
  ])("%j", (raw, en, zh) => {
    applyLanguage("en");
    expect(describeError(raw)).toBe(en);
    applyLanguage("zh");
    expect(describeError(raw)).toBe(zh);
  });

  it("uses an error object's message, and the translated fallback for anything else", () => {
    applyLanguage("en");
    expect(describeError(new Error("pomodoro_active"))).toBe(
      "A pomodoro is in progress. Finish or reset it before starting a free stopwatch.",
    );
    expect(describeError({})).toBe("Action failed (Something went wrong)");
    expect(describeError(undefined)).toBe("Action failed (Something went wrong)");
    applyLanguage("zh");
    expect(describeError({ code: 1 })).toBe("操作未完成（操作失败）");
  });
});

describe("describeShortcutError", () => {
  it.each([
    [
      "shortcut_conflict:Quick Search",
      "Conflicts with “Quick Search”. Change or clear that shortcut first.",
      "与「快速搜索」冲突，请先修改或清除该快捷键。",
    ],
    [
      "shortcut_conflict:Clipboard",
      "Conflicts with “Clipboard”. Change or clear that shortcut first.",
      "与「剪贴板」冲突，请先修改或清除该快捷键。",
    ],
    [
      "shortcut_conflict:Quick Capture",
      "Conflicts with “Quick Capture”. Change or clear that shortcut first.",
      "与「快速添加任务」冲突，请先修改或清除该快捷键。",
    ],
    [
      "shortcut_unavailable",
      "The system refused this shortcut, possibly because another app is using it. Try another combination.",
      "系统拒绝注册该组合键，可能已被其他应用占用。请换一个组合。",
    ],
    [
      "shortcut_unavailable:grab failed",
      "The system refused this shortcut, possibly because another app is using it. Try another combination.",
      "系统拒绝注册该组合键，可能已被其他应用占用。请换一个组合。",
    ],
    [
      "x:shortcut_requires_modifier",
      "Global shortcuts need at least one of Ctrl, Alt, or Super (function keys excepted).",
      "全局快捷键至少需要 Ctrl、Alt 或 Super 之一（功能键除外）。",
    ],
    ["invalid_shortcut", "This shortcut is not recognized. Record it again.", "无法识别该组合键，请重新录入。"],
    ["invalid:shortcut action", "This shortcut is not recognized. Record it again.", "无法识别该组合键，请重新录入。"],
    [
      "shortcut_save_failed",
      "The shortcut was registered but could not be saved. Try again.",
      "快捷键已注册但未能保存，请重试。",
    ],
    ["storage_unavailable", "The shortcut could not be saved. Try again later.", "快捷键未能保存，请稍后重试。"],
  ])("%j", (raw, en, zh) => {
    applyLanguage("en");
    expect(describeShortcutError(raw)).toBe(en);
    applyLanguage("zh");
    expect(describeShortcutError(raw)).toBe(zh);
  });

  it("reads error objects and converts other values to text", () => {
    applyLanguage("en");
    expect(describeShortcutError(new Error("shortcut_save_failed"))).toBe(
      "The shortcut was registered but could not be saved. Try again.",
    );
    expect(describeShortcutError(42)).toBe("The shortcut could not be saved. Try again later.");
  });
});
