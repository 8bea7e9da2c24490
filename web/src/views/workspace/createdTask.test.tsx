import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { FakeBridge, flush, installFakeBridge, onboardedReadiness, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, snapshot, task } from "../../test/workspaceFixtures";
import type { BootstrapDto, TaskDto } from "../../lib/types";
import { WorkspaceView } from "./WorkspaceView";

// Adding a task shows it from the create_task reply, before the reload that follows; these tests hold the reloads'
// replies back to see the page in between.

let bridge: FakeBridge;
let reloads: Array<ReturnType<typeof deferred<BootstrapDto>>>;

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", onboardedReadiness);
  reloads = [];
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
});

const older = [
  task("b", "Yesterday's task", { createdAt: 2_000 }),
  task("a", "Oldest task", { createdAt: 1_000 }),
  task("c", "Finished", { status: "completed", completedAt: 5, completedDateLocal: "2026-03-01", createdAt: 500 }),
];

async function mount(first: BootstrapDto) {
  let started = false;
  bridge.respond("get_bootstrap", () => {
    if (!started) {
      started = true;
      return first;
    }
    const reply = deferred<BootstrapDto>();
    reloads.push(reply);
    return reply.promise;
  });
  render(<WorkspaceView mode="main" section="tasks" />);
  await act(() => flush(10));
  fireEvent.click(screen.getByRole("button", { name: "List" }));
}

async function add(title: string) {
  const field = screen.getByRole("textbox", { name: "Quick Add Task" });
  fireEvent.change(field, { target: { value: title } });
  await act(async () => {
    fireEvent.keyDown(field, { key: "Enter" });
    await flush();
  });
}

async function answer(reply: ReturnType<typeof deferred<BootstrapDto>>, data: BootstrapDto) {
  await act(async () => {
    reply.resolve(data);
    await flush();
  });
}

const titles = () => [...document.querySelectorAll(".task-title")].map((el) => el.textContent);
const created = (extra: Partial<TaskDto> = {}) => task("n", "Brand new", { createdAt: 3_000, ...extra });

describe("adding a task", () => {
  it("shows the reply at once in the stored order, then takes the reload's list without a duplicate", async () => {
    await mount(snapshot({ tasks: older }));
    bridge.respond("create_task", () => created());
    await add("Brand new");
    expect(reloads).toHaveLength(1);
    expect(titles()).toEqual(["Brand new", "Yesterday's task", "Oldest task"]);
    expect(screen.getByRole("button", { name: "▾ Today · 3" })).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Quick Add Task" }) as HTMLInputElement).value).toBe("");

    // The stored record differs from the reply (another window tagged it meanwhile): the reload's version wins.
    await answer(reloads[0]!, snapshot({ tasks: [created({ tags: ["late"] }), ...older] }));
    expect(titles()).toEqual(["Brand new", "Yesterday's task", "Oldest task"]);
    expect(screen.getByRole("button", { name: "#late" })).toBeTruthy();
  });

  it("drops a reload asked for before the reply, which may not hold the task yet", async () => {
    await mount(snapshot({ tasks: older }));
    const reply = deferred<TaskDto>();
    bridge.respond("create_task", () => reply.promise);
    await add("Brand new");
    act(() => void bridge.emit("tesmo://state-changed"));
    expect(reloads).toHaveLength(1);
    await act(async () => {
      reply.resolve(created());
      await flush();
    });
    expect(reloads).toHaveLength(2);
    await answer(reloads[0]!, snapshot({ tasks: older }));
    expect(titles()).toContain("Brand new");
    await answer(reloads[1]!, snapshot({ tasks: [created(), ...older] }));
    expect(titles()).toEqual(["Brand new", "Yesterday's task", "Oldest task"]);
  });

  it("a task deleted elsewhere before the reload answered is gone once it answers", async () => {
    await mount(snapshot({ tasks: older }));
    bridge.respond("create_task", () => created());
    await add("Brand new");
    await answer(reloads[0]!, snapshot({ tasks: older }));
    expect(titles()).not.toContain("Brand new");
  });

  it("a refused add shows the error, keeps the text and the list, and reloads nothing", async () => {
    await mount(snapshot({ tasks: older }));
    bridge.reject("create_task", "invalid:task title");
    await add("Brand new");
    expect(screen.getByRole("alert").textContent).not.toBe("");
    expect((screen.getByRole("textbox", { name: "Quick Add Task" }) as HTMLInputElement).value).toBe("Brand new");
    expect(titles()).toEqual(["Yesterday's task", "Oldest task"]);
    expect(reloads).toHaveLength(0);
  });

  it("a reply that is not a task record is not shown; the reload brings the stored list", async () => {
    await mount(snapshot({ tasks: older }));
    bridge.respond("create_task", () => null);
    await add("Brand new");
    expect(titles()).toEqual(["Yesterday's task", "Oldest task"]);
    expect(screen.getByText("Added “Brand new”")).toBeTruthy();
    await answer(reloads[0]!, snapshot({ tasks: [created(), ...older] }));
    expect(titles()).toEqual(["Brand new", "Yesterday's task", "Oldest task"]);
  });
});
