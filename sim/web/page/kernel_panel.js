// The kernel panel: the tasks and objects as they are now (the "k-state"
// lines, the whole state each time, and between them each task's state
// from the switches and wakes as they come), and a timeline of the recent past
// drawn from the kernel's events (the "k-" lines of /events): a row per
// task with the times it ran and was ready, a row per interrupt with its
// handler's runs, the kernel calls as marks on their caller's row and a
// line from each call that woke a task to that task's next run. The strip
// chart shares the timeline's window and its time axis.
"use strict";

const kHistoryNs = 10e9;       // what the timeline keeps of the past
const kMaxItems = 200000;      // and at most this many runs and marks in all
const kMinSpanNs = 10e3;       // the closest zoom: 10 µs across
const kRowPx = 16;
const kMarkPx = 3;             // how near the pointer a call's mark is found

// The window both the timeline and the strip chart show: the last `span`
// ns, or, paused, the span that ends at `end`.
const view = { span: kWindowNs, end: null };

function timeWindow() {
  const end = view.end ?? page.now;
  return { start: end - view.span, end, span: view.span };
}

function windowText() {
  return view.end === null ? `the last ${span(view.span)}` : `${span(view.span)} up to ${at(view.end)}`;
}

// The oldest time anything shown must keep.
function historyStart() {
  return Math.min(timeWindow().start, page.now - kHistoryNs);
}

const kernel = {
  state: null,          // the latest "k-state"
  stateShown: false,
  rows: [],             // {key, label, items: [{from, to, ...}], marks: [{t, ...}]}, tasks first
  byKey: new Map(),
  calls: new Map(),     // call id -> its mark
  wakes: [],            // {t, id, task, run: when the task next ran}
  waking: new Map(),    // task -> its wakes that wait for its next run
  gaps: [],             // {from, to, dropped}
  running: null,        // the open run of the task on the processor
  ready: new Map(),     // task -> its open ready span
  handlers: [],         // the open handler runs, innermost last
  count: 0,             // items and marks held
};

function clearKernel() {
  Object.assign(kernel, { rows: [], byKey: new Map(), calls: new Map(), wakes: [], waking: new Map(), gaps: [],
                          running: null, ready: new Map(), handlers: [], count: 0 });
}

// "123.4 µs": a span of virtual time in the unit that suits it.
function span(ns) {
  if (ns >= 1e9) return `${+(ns / 1e9).toPrecision(4)} s`;
  if (ns >= 1e6) return `${+(ns / 1e6).toPrecision(4)} ms`;
  if (ns >= 1e3) return `${+(ns / 1e3).toPrecision(4)} µs`;
  return `${ns} ns`;
}
const at = (ns) => `${(ns / 1e9).toFixed(6)} s`;

// ---- rows -----------------------------------------------------------------------

function taskRow(name) {
  return row(`task:${name}`, name, true);
}
function handlerRow(n, name) {
  return row(`irq:${n}`, `${n} ${name || "exception"}`, false);
}
function row(key, label, isTask) {
  let r = kernel.byKey.get(key);
  if (!r) {
    r = { key, label, isTask, items: [], marks: [] };
    kernel.byKey.set(key, r);
    // Tasks above the interrupts, each group in the order first seen.
    const at = isTask ? kernel.rows.findIndex((x) => !x.isTask) : -1;
    at < 0 ? kernel.rows.push(r) : kernel.rows.splice(at, 0, r);
  }
  return r;
}

function open(r, item) {
  r.items.push(item);
  kernel.count++;
  return item;
}

function runTask(t, name, why, after = "") {
  if (!name) return;
  closeReady(t, name);
  kernel.running = open(taskRow(name), { kind: "run", task: name, from: t, to: null, why, after });
  for (const wake of kernel.waking.get(name) ?? []) wake.run = t;
  kernel.waking.delete(name);
}

function openReady(t, name) {
  if (!name || kernel.ready.has(name) || kernel.running?.task === name) return;
  kernel.ready.set(name, open(taskRow(name), { kind: "ready", task: name, from: t, to: null }));
}
function closeReady(t, name) {
  const r = kernel.ready.get(name);
  if (r) r.to = t;
  kernel.ready.delete(name);
}

// ---- the events -------------------------------------------------------------------

function onKernelEvent(e) {
  followTasks(e);
  switch (e.ev) {
    case "k-task":
      taskRow(e.task).idle = e.prio === 0;
      break;
    case "k-switch": {
      const r = kernel.running;
      if (r && r.to === null) Object.assign(r, { to: e.t, end: e.why, on: e.on || "" });
      if (e.from && ["preempted", "yielded", "time slice"].includes(e.why)) openReady(e.t, e.from);
      runTask(e.t, e.to, e.why, e.from);
      for (const name of e.ready || []) openReady(e.t, name);
      break;
    }
    case "k-enter": {
      const r = handlerRow(e.n, e.name);
      kernel.handlers.push(open(r, { kind: "handler", n: e.n, name: e.name, from: e.t, to: null,
                                     latency: e.latency, chained: !!e.chained }));
      break;
    }
    case "k-exit": {
      const i = kernel.handlers.findLastIndex((h) => h.n === e.n);
      if (i >= 0) kernel.handlers.splice(i, 1)[0].to = e.t;
      break;
    }
    case "k-call": {
      const r = e.by_irq ? handlerRow(e.by_irq, e.by) : taskRow(e.by || "main");
      const mark = { t: e.t, id: e.id, op: e.op, object: e.object || "", by: e.by || "main", end: null, woke: [], row: r };
      r.marks.push(mark);
      kernel.count++;
      kernel.calls.set(e.id, mark);
      break;
    }
    case "k-return": {
      const mark = kernel.calls.get(e.id);
      if (mark) mark.end = { t: e.t, outcome: e.outcome, value: e.value };
      break;
    }
    case "k-wake": {
      const mark = kernel.calls.get(e.id);
      if (mark) mark.woke.push(e.task);
      const wake = { t: e.t, id: e.id, task: e.task, run: null };
      kernel.wakes.push(wake);
      if (!kernel.waking.has(e.task)) kernel.waking.set(e.task, []);
      kernel.waking.get(e.task).push(wake);
      openReady(e.t, e.task);
      break;
    }
    case "k-state":
      setKernelState(e.state);
      break;
    case "k-gap": {
      // What ran in it is not known: the picture starts again at its end.
      kernel.gaps.push({ from: e.t, to: e.to, dropped: e.dropped });
      for (const it of [kernel.running, ...kernel.handlers, ...kernel.ready.values()]) if (it && it.to === null) it.to = e.t;
      kernel.handlers = [];
      kernel.ready.clear();
      runTask(e.to, e.running, "after the gap");
      break;
    }
  }
}

// Drops what ended before the oldest time kept, a row's front at a time
// (its items are in time order).
function trimKernel() {
  const keep = kernel.count > kMaxItems ? page.now - kHistoryNs / 4 : historyStart();
  const old = (to) => to !== null && to < keep;
  for (const r of kernel.rows) {
    let i = 0;
    while (i < r.items.length && old(r.items[i].to)) i++;
    let j = 0;
    while (j < r.marks.length && r.marks[j].t < keep) kernel.calls.delete(r.marks[j++].id);
    if (i) r.items.splice(0, i);
    if (j) r.marks.splice(0, j);
    kernel.count -= i + j;
  }
  const w = firstAt(kernel.wakes, keep);
  if (w) kernel.wakes.splice(0, w);
  for (const [task, list] of kernel.waking) {
    const n = firstAt(list, keep);
    if (n === list.length) kernel.waking.delete(task);
    else if (n) list.splice(0, n);
  }
  while (kernel.gaps.length && kernel.gaps[0].to < keep) kernel.gaps.shift();
}

// ---- the tables -------------------------------------------------------------------

function setKernelState(s) {
  kernel.state = s;
  for (const task of s.tasks) if (task.prio === 0) taskRow(task.task).idle = true;
  // The tasks' rows in the table's order, the exceptions' by number.
  const order = new Map(s.tasks.map((task, i) => [`task:${task.task}`, i]));
  const rank = (r) => (r.isTask ? order.get(r.key) ?? s.tasks.length : 1e6 + Number(r.key.slice(4)));
  kernel.rows.sort((a, b) => rank(a) - rank(b));
  kernel.stateShown = false;
}

// The task table between two "k-state" lines, told by the events as the
// server tells its state: a switch leaves its first task blocked on what
// it waits for, delayed or ready, the tasks it names ready and its second
// running; a wake readies a task that is not running. So the table follows
// the run at the page's rate; the next "k-state" has the last word.
function liveTask(name) {
  kernel.state ??= { tasks: [], objects: [] };
  let task = kernel.state.tasks.find((x) => x.task === name);
  if (!task) {
    task = { task: name, state: "ready", on: "" };
    kernel.state.tasks.push(task);
    kernel.stateShown = false;
  }
  return task;
}

function setTaskState(name, state, on = "") {
  if (!name) return;
  const task = liveTask(name);
  if (task.state === state && task.on === on) return;
  Object.assign(task, { state, on });
  kernel.stateShown = false;
}

function followTasks(e) {
  switch (e.ev) {
    case "k-task": {
      const task = liveTask(e.task);
      if (task.prio === undefined) Object.assign(task, { prio: e.prio, base: e.prio });
      break;
    }
    case "k-switch":
      if (e.why === "blocked") setTaskState(e.from, "blocked", e.on || "a notification");
      else setTaskState(e.from, e.why === "delayed" ? "delayed" : "ready");
      for (const name of e.ready || []) if (liveTask(name).state !== "running") setTaskState(name, "ready");
      setTaskState(e.to, "running");
      break;
    case "k-wake":
      if (liveTask(e.task).state !== "running") setTaskState(e.task, "ready");
      break;
    case "k-gap":
      // What the left-out events did is not known but for the task running
      // at their end; the next "k-state" tells the rest.
      for (const task of kernel.state?.tasks ?? []) if (task.state === "running") setTaskState(task.task, "ready");
      setTaskState(e.running, "running");
      break;
  }
}

// Once a frame: the tables when the state changed, the timeline always.
function drawKernel() {
  if (!kernel.stateShown) showKernelState();
  kernel.stateShown = true;
  const { start, end } = timeWindow();
  drawAxis($("chart-axis"), start, end);
  $("window").textContent = $("k-span").textContent = windowText();
  if ($("kernel").hidden) return;
  trimKernel();
  drawTimeline();
}

function showKernelState() {
  const s = kernel.state;
  $("kernel").hidden = !s || s.tasks.length === 0;
  if (!s) return;
  // A host core's margins are of the PC's stacks: their bytes are no target's.
  $("k-margin").textContent = s.stack ? `stack margin (${s.stack})` : "stack margin";
  const tbody = $("k-tasks").tBodies[0];
  tbody.replaceChildren(
    ...s.tasks.map((task) => {
      const tr = document.createElement("tr");
      tr.dataset.task = task.task;
      tr.dataset.state = task.state;
      const prio = task.prio === undefined ? "?" : task.prio === task.base ? String(task.prio) : `${task.prio} (from ${task.base})`;
      const margin = task.margin === undefined || task.margin === null ? "–" : `${task.margin} B`;
      for (const text of [task.task, prio, task.state, task.on || "", margin]) {
        const td = document.createElement("td");
        td.textContent = text;
        tr.append(td);
      }
      return tr;
    }),
  );
  const list = $("k-objects");
  list.replaceChildren(...s.objects.map(objectLine));
}

// An object as a bar: a queue's items of its length, a semaphore's count
// of its maximum; a mutex names its holder.
function objectLine(o) {
  const li = document.createElement("li");
  li.dataset.object = o.object;
  const name = document.createElement("span");
  name.className = "k-name";
  name.textContent = o.object;
  name.title = o.object;
  const kind = document.createElement("span");
  kind.className = "k-kind";
  kind.textContent = o.kind;
  li.append(name, kind);
  if (o.kind.includes("mutex")) {
    const holder = document.createElement("span");
    holder.className = "k-holder";
    holder.textContent = o.holder ? `held by ${o.holder}` : "free";
    li.append(holder);
  } else {
    const bar = document.createElement("div");
    bar.className = "k-bar";
    const fill = document.createElement("div");
    fill.style.width = `${(100 * Math.min(o.fill, o.capacity)) / Math.max(1, o.capacity)}%`;
    bar.append(fill);
    const n = document.createElement("span");
    n.className = "k-fill";
    n.textContent = `${o.fill}/${o.capacity}`;
    li.append(bar, n);
  }
  return li;
}

// ---- zoom and pause -------------------------------------------------------------

// Zooms by `factor` about the time under the pointer's x (a fraction of
// the width); a view that follows the run keeps its end at now.
function zoom(factor, fraction = 1) {
  const { start, span: w } = timeWindow();
  const next = Math.min(kHistoryNs, Math.max(kMinSpanNs, w * factor));
  if (view.end !== null) {
    const pivot = start + w * fraction;
    view.end = Math.min(page.now, pivot + (view.end - pivot) * (next / w));
  }
  view.span = next;
}

function setupKernelPanel() {
  // A page that (re)joins the run gets the tables whole; its timeline
  // starts from there.
  document.addEventListener("snapshot", (e) => {
    clearKernel();
    const s = e.detail.kernel;
    if (!s) return;
    setKernelState(s);
    // The rows in the table's order, and the task on the processor running
    // from the snapshot on; how it came to run is before the page's time.
    for (const task of s.tasks) {
      taskRow(task.task);
      if (task.state === "running") runTask(e.detail.t, task.task, "");
      else if (task.state === "ready") openReady(e.detail.t, task.task);
    }
  });
  const canvas = $("k-timeline");
  const hover = $("k-hover");
  $("k-in").addEventListener("click", () => zoom(0.5));
  $("k-out").addEventListener("click", () => zoom(2));
  $("k-follow").addEventListener("click", () => (view.end = view.end === null ? page.now : null));
  const wheel = (e) => {
    e.preventDefault();
    const box = e.currentTarget.getBoundingClientRect();
    zoom(e.deltaY > 0 ? 1.25 : 0.8, (e.clientX - box.left) / box.width);
  };
  canvas.addEventListener("wheel", wheel, { passive: false });
  $("chart").addEventListener("wheel", wheel, { passive: false });
  // A drag moves the window through the past, and pauses it.
  let drag = null;
  canvas.addEventListener("pointerdown", (e) => {
    canvas.setPointerCapture(e.pointerId);
    drag = { x: e.clientX, end: timeWindow().end };
  });
  canvas.addEventListener("pointerup", () => (drag = null));
  canvas.addEventListener("pointermove", (e) => {
    const box = canvas.getBoundingClientRect();
    if (drag && Math.abs(e.clientX - drag.x) > 2) {
      const moved = ((e.clientX - drag.x) / box.width) * view.span;
      view.end = Math.min(page.now, Math.max(page.now - kHistoryNs + view.span, drag.end - moved));
    }
    hover.textContent = describeAt(e.clientX - box.left, e.clientY - box.top);
  });
  canvas.addEventListener("pointerleave", () => (hover.textContent = ""));
}
