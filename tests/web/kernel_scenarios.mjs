// The kernel panel in the browser: the scenarios page_test.mjs runs on
// pressflag (both cores) and mailbag, given its helpers.
import { mkdirSync } from "node:fs";
import path from "node:path";

export function kernelScenarios({ check, waitFor, sleep, holdButton, litLeds, outDir }) {
  const scenarios = {};

  const taskTable = (page) =>
    page.$$eval("#k-tasks tbody tr", (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const timelineRows = (page) => page.$$eval("#k-labels div", (els) => els.map((e) => e.textContent));

  // Where a kernel call is on the timeline, in the page's pixels, with what
  // the panel knows of it; the view paused first, so that it stays there.
  async function callOnTimeline(page, op) {
    return page.evaluate((op) => {
      const canvas = document.getElementById("k-timeline");
      const marks = kernel.rows.flatMap((r, i) => r.marks.map((m) => ({ m, i })));
      const found = marks.filter(({ m }) => m.op === op).pop();
      if (!found) return null;
      const { start, span } = timeWindow();
      const box = canvas.getBoundingClientRect();
      const x = ((found.m.t - start) / span) * canvas.clientWidth;
      return { t: found.m.t, woke: found.m.woke, x: box.left + x, y: box.top + found.i * 16 + 8, row: found.i };
    }, op);
  }

  // pressflag: the LED task waits on the semaphore; a press of SW1 shows the
  // port J interrupt giving it and the LED task running right after, and
  // the pointer on the give says so.
  scenarios["kernel-pressflag"] = async (page) => {
    const objects = () =>
      page.$$eval("#k-objects li", (els) => els.map((e) => ({ name: e.dataset.object, text: e.textContent })));
    const [semaphore] = await waitFor(objects, (o) => o.length === 1, 10000, "one kernel object");
    check(/binary semaphore/.test(semaphore.text) && /0\/1/.test(semaphore.text), `the semaphore shows ${semaphore.text}`);
    const table = await waitFor(
      () => taskTable(page),
      (rows) => rows.some((r) => r[0] === "LED" && r[1] === "1" && r[2] === "blocked" && r[3] === semaphore.name),
      10000,
      `LED at priority 1 blocked on ${semaphore.name} in the task table`,
    );
    check(table.some((r) => r[0] === "IDLE" && r[1] === "0"), `no idle task at priority 0: ${JSON.stringify(table)}`);
    // The host core's margins are of the PC's stacks, and say so.
    const margins = await waitFor(() => taskTable(page), (rows) => rows.every((r) => /^\d+ B$/.test(r[4])), 10000,
                                  "each task's host stack margin in the table");
    const heading = await page.$eval("#k-margin", (el) => el.textContent);
    check(heading === "stack margin (x86-64)", `the margins' heading on the host core: ${heading}`);
    for (const r of margins) {
      const bytes = parseInt(r[4], 10);
      check(bytes > 128 * 1024 && bytes < 256 * 1024, `${r[0]}'s host stack margin is ${r[4]} of 256 KB`);
    }
    check(!(await timelineRows(page)).some((r) => /^67 /.test(r)), "a row for interrupt 67 before any press");

    await holdButton(page, "SW1", 100);
    await waitFor(() => timelineRows(page), (rows) => rows.some((r) => /^67 xButtonsHandler/.test(r)), 3000,
                  "a row for interrupt 67, xButtonsHandler, after SW1");
    await waitFor(() => litLeds(page), (l) => l.join() === "PN0", 3000, "PN0 alone lit after SW1");
    // Paused, then zoomed in on the give and the LED task's run after it,
    // the give a quarter in.
    await page.click("#k-follow");
    const give = await waitFor(() => callOnTimeline(page, "xQueueGiveFromISR"), (g) => g !== null, 3000,
                               "xQueueGiveFromISR on the timeline");
    check(give.woke.includes("LED"), `the give woke ${JSON.stringify(give.woke)}, not LED`);
    const span = await page.evaluate((t) => {
      const run = kernel.byKey.get("task:LED").items.find((it) => it.kind === "run" && it.from >= t);
      view.span = Math.min(40e3, Math.max(1e3, 2 * ((run?.to ?? t) - t)));
      view.end = t + view.span * 0.75;
      return view.span;
    }, give.t);
    await sleep(100);
    const at = await callOnTimeline(page, "xQueueGiveFromISR");
    await page.mouse.move(at.x, at.y);
    const said = await waitFor(() => page.$eval("#k-hover", (el) => el.textContent), (s) => s !== "", 2000,
                               "a description under the pointer");
    check(said.includes(`xButtonsHandler called xQueueGiveFromISR on ${semaphore.name}: done`) && /woke LED/.test(said),
          `under the pointer on the give: ${said}`);
    // The picture of the panel: the board, the tables and the press up close.
    const panel = await page.$eval("#k-time", (el) => {
      const a = el.getBoundingClientRect(), b = document.getElementById("k-state").getBoundingClientRect();
      return { x: 0, y: b.top - 8, width: document.documentElement.clientWidth, height: a.bottom - b.top + 16 };
    });
    mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, "kernel-panel.png"), clip: panel });
    // The LED task's row is lit, in the run colour, within 30 us after the give.
    const ran = await page.evaluate((x0) => {
      const canvas = document.getElementById("k-timeline");
      const row = kernel.rows.findIndex((r) => r.label === "LED");
      const box = canvas.getBoundingClientRect();
      const g = canvas.getContext("2d");
      const run = getComputedStyle(document.documentElement).getPropertyValue("--k-run").trim();
      const [r, gr, b] = [1, 3, 5].map((i) => parseInt(run.slice(i, i + 2), 16));
      const { data } = g.getImageData(Math.round(x0 - box.left), row * 16 + 8, canvas.width - Math.round(x0 - box.left), 1);
      for (let i = 0; i < data.length; i += 4) if (data[i] === r && data[i + 1] === gr && data[i + 2] === b) return i / 4;
      return -1;
    }, at.x);
    check(ran >= 0, "the LED task's row shows no run after the give");
    const pointer = await page.evaluate(() => document.getElementById("k-timeline").clientWidth);
    check(ran * (span / pointer) < 30e3, `the LED task ran ${ran} px after the give`);
    // Back to following the run: the window ends at now again.
    await page.click("#k-follow");
    await waitFor(() => page.$eval("#k-span", (el) => el.textContent), (s) => /^the last /.test(s), 2000,
                  "the window following the run");
  };

  // mailbag: the table follows the run: the queues' fill and the tasks'
  // states change from one look to the next; a queue is never over full.
  // The tasks' states come from the events alone: each "k-state" line is
  // held back from the task table, and what the table says when one comes
  // is checked against it (but after left-out events, which it cannot know).
  scenarios["kernel-mailbag"] = async (page) => {
    await waitFor(() => taskTable(page), (rows) => rows.length >= 6, 10000, "mailbag's six tasks");
    await page.evaluate(() => {
      const live = (window.live = { states: 0, agreed: 0, wrong: [], gap: false });
      const follow = onKernelEvent;
      onKernelEvent = (e) => {
        if (e.ev === "k-gap") live.gap = true;
        if (e.ev !== "k-state") return follow(e);
        if (live.gap) {
          live.gap = false;
          return follow(e);
        }
        live.states++;
        const shown = new Map(kernel.state.tasks.map((t) => [t.task, `${t.state} ${t.on}`]));
        const wrong = e.state.tasks.filter((t) => shown.get(t.task) !== `${t.state} ${t.on}`);
        if (wrong.length) live.wrong.push({ t: e.t, shown: [...shown], told: e.state.tasks });
        else live.agreed++;
        follow({ ...e, state: { ...e.state, tasks: kernel.state.tasks } });
      };
    });
    const seen = new Set();
    const fills = new Set();
    for (let i = 0; i < 40 && (seen.size < 3 || fills.size < 2); i++) {
      const rows = await taskTable(page);
      seen.add(JSON.stringify(rows.map((r) => r[2])));
      for (const q of await page.$$eval("#k-objects li", (els) => els.map((e) => [e.dataset.object, e.querySelector(".k-fill")?.textContent]))) {
        const [fill, length] = q[1].split("/").map(Number);
        check(length === 4 && fill >= 0 && fill <= 4, `${q[0]} shows ${q[1]}`);
        fills.add(`${q[0]} ${q[1]}`);
      }
      await sleep(50);
    }
    check(seen.size >= 3, `the tasks' states took only ${seen.size} forms in two seconds`);
    const live = await page.evaluate(() => window.live);
    check(live.wrong.length === 0, `the table from the events differs from the state: ${JSON.stringify(live.wrong[0])}`);
    check(live.agreed >= 3, `only ${live.agreed} of ${live.states} states came after no left-out events`);
    check(fills.size >= 2, `the queues showed only ${[...fills].join(", ")}`);
    check((await timelineRows(page)).includes("TX1"), "no row for TX1 on the timeline");
  };

  // pressflag's exact image on the arm core: the table shows each task's
  // stack margin, the LED task's within its 800 bytes, and a press the give
  // that wakes it.
  scenarios["kernel-arm"] = {
    args: ["--core", "arm"],
    async run(page) {
      const rows = await waitFor(() => taskTable(page), (r) => r.some((t) => t[0] === "LED" && /^\d+ B$/.test(t[4])),
                                 10000, "the LED task's stack margin in the table");
      const margin = parseInt(rows.find((t) => t[0] === "LED")[4], 10);
      check(margin > 0 && margin < 800, `the LED task's stack margin is ${margin} bytes of 800`);
      check(rows.every((t) => /^\d+ B$/.test(t[4])), `a task without its margin: ${JSON.stringify(rows)}`);
      const heading = await page.$eval("#k-margin", (el) => el.textContent);
      check(heading === "stack margin", `the margins' heading on the arm core: ${heading}`);
      await holdButton(page, "SW1", 100);
      const give = await waitFor(() => callOnTimeline(page, "xQueueGiveFromISR"), (g) => g !== null && g.woke.length > 0,
                                 3000, "a give that woke a task");
      check(give.woke.join() === "LED", `the give woke ${give.woke.join()}`);
    },
  };

  return scenarios;
}
