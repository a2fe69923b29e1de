// The kernel panel's timeline: each row's runs, ready spans and calls
// drawn over the window the panel and the strip chart share, its time
// axis, and the sentence for what is under the pointer. The data it draws
// are kernel_panel.js's.
"use strict";

// ---- the timeline -------------------------------------------------------------------

function drawTimeline() {
  const canvas = $("k-timeline");
  const labels = $("k-labels");
  const names = kernel.rows.map((r) => r.label).join("\n");
  if (labels.dataset.names !== names) {
    labels.dataset.names = names;
    labels.replaceChildren(
      ...kernel.rows.map((r) => {
        const d = document.createElement("div");
        d.textContent = r.label;
        d.title = r.label;
        return d;
      }),
    );
  }
  const width = canvas.clientWidth;
  const height = Math.max(1, kernel.rows.length) * kRowPx;
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  canvas.style.height = `${height}px`;
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, width, height);
  const { start, end, span: w } = timeWindow();
  const x = (t) => ((t - start) / w) * width;
  const css = getComputedStyle(document.documentElement);
  const colour = (name) => css.getPropertyValue(name);
  kernel.rows.forEach((r, i) => {
    r.index = i;
    const top = i * kRowPx;
    g.fillStyle = colour(i % 2 ? "--k-row" : "--k-row-alt");
    g.fillRect(0, top, width, kRowPx);
    // How much of each pixel's time the row was busy (ran, or was ready):
    // a column is as opaque as it was busy, and never fainter than a
    // glimpse, so that a run far shorter than a pixel still shows.
    const busy = new Float32Array(width), ready = new Float32Array(width);
    for (const item of visible(r.items, start, end))
      cover(item.kind === "ready" ? ready : busy, x(item.from), x(item.to ?? page.now));
    // The idle task's runs dimmer: the time nothing else wanted.
    const solid = colour(r.isTask ? (r.idle ? "--k-idle" : "--k-run") : "--k-handler");
    columns(g, ready, colour("--k-ready"), top + kRowPx / 2 - 1, 2);
    columns(g, busy, solid, top + 2, kRowPx - 4);
    // A call: a tick across the row with a notch on top; one a pixel.
    g.fillStyle = colour("--k-call");
    let drawn = -1;
    for (let k = firstAt(r.marks, start); k < r.marks.length && r.marks[k].t <= end; k++) {
      const mx = Math.round(x(r.marks[k].t));
      if (mx === drawn) continue;
      drawn = mx;
      g.fillRect(mx, top, 1, kRowPx);
      g.beginPath();
      g.moveTo(mx + 0.5, top + kMarkPx);
      g.lineTo(mx + 0.5 - kMarkPx, top);
      g.lineTo(mx + 0.5 + kMarkPx, top);
      g.fill();
    }
  });
  // From each call that woke a task to that task's next run; one a pixel.
  g.strokeStyle = colour("--k-wake");
  g.lineWidth = 1;
  g.beginPath();
  let drawn = -1;
  for (let k = firstAt(kernel.wakes, start); k < kernel.wakes.length && kernel.wakes[k].t <= end; k++) {
    const wake = kernel.wakes[k];
    const mark = kernel.calls.get(wake.id);
    const to = kernel.byKey.get(`task:${wake.task}`);
    const x0 = mark ? Math.round(x(mark.t)) : -1;
    if (!mark || !to || wake.run === null || x0 === drawn) continue;
    drawn = x0;
    g.moveTo(x(mark.t), mark.row.index * kRowPx + kRowPx / 2);
    g.lineTo(x(wake.run), to.index * kRowPx + kRowPx / 2);
  }
  g.stroke();
  // What was not sent: too many events to draw.
  g.fillStyle = colour("--k-gap");
  for (const gap of kernel.gaps) {
    if (gap.to < start || gap.from > end) continue;
    g.fillRect(x(gap.from), 0, Math.max(1, x(gap.to) - x(gap.from)), height);
  }
  drawAxis($("k-axis"), start, end);
  $("k-follow").textContent = view.end === null ? "pause" : "follow";
}

// The index of the first of a list in time order at or after t.
function firstAt(list, t) {
  let lo = 0, hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].t < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Adds the span from x0 to x1 to the columns it covers, by the part of
// each it covers.
function cover(cols, x0, x1) {
  x0 = Math.max(0, x0);
  x1 = Math.min(cols.length, x1);
  for (let c = Math.floor(x0); c < x1 && c < cols.length; c++) cols[c] += Math.min(x1, c + 1) - Math.max(x0, c);
}

function columns(g, cols, style, y, h) {
  g.fillStyle = style;
  for (let c = 0; c < cols.length; c++) {
    if (cols[c] <= 0) continue;
    g.globalAlpha = Math.min(1, 0.4 + 0.6 * cols[c]);
    g.fillRect(c, y, 1, h);
  }
  g.globalAlpha = 1;
}

// The items of a row that overlap [start, end]: those ended before start
// sit at its front, those begun after end at its back.
function* visible(items, start, end) {
  let lo = 0, hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((items[mid].to ?? Infinity) < start) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < items.length && items[i].from <= end; i++) {
    if ((items[i].to ?? Infinity) >= start) yield items[i];
  }
}

// Ticks at a round step of 1, 2 or 5 in a power of ten, labelled with the
// virtual time, as many digits as the step needs.
function drawAxis(canvas, start, end) {
  if (!canvas) return;
  const width = canvas.clientWidth;
  if (canvas.width !== width) canvas.width = width;
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  const w = end - start;
  if (w <= 0 || width <= 0) return;
  const target = (w / width) * 90;  // a label every 90 px or so
  const pow = 10 ** Math.floor(Math.log10(target));
  const step = [1, 2, 5, 10].map((m) => m * pow).find((s) => s >= target);
  const digits = Math.min(9, Math.max(0, -Math.floor(Math.log10(step / 1e9))));
  const css = getComputedStyle(document.documentElement);
  g.strokeStyle = g.fillStyle = css.getPropertyValue("--dim");
  g.font = "10px ui-monospace, monospace";
  g.textBaseline = "top";
  let free = 0;  // where the last label ended
  for (let t = Math.ceil(start / step) * step; t <= end; t += step) {
    const x = Math.round(((t - start) / w) * width) + 0.5;
    g.beginPath();
    g.moveTo(x, 0);
    g.lineTo(x, 4);
    g.stroke();
    const label = `${(t / 1e9).toFixed(digits)} s`;
    const lw = g.measureText(label).width;
    const lx = Math.min(Math.max(0, x - lw / 2), width - lw);
    if (lx < free) continue;
    g.fillText(label, lx, 6);
    free = lx + lw + 8;
  }
}

// ---- the pointer ------------------------------------------------------------------

// What is under the pointer at (x, y) of the timeline, as a sentence.
function describeAt(px, py) {
  const canvas = $("k-timeline");
  const r = kernel.rows[Math.floor(py / kRowPx)];
  if (!r) return "";
  const { start, span: w } = timeWindow();
  const perPx = w / canvas.clientWidth;
  const t = start + px * perPx;
  let best = null;
  for (let k = firstAt(r.marks, t - kMarkPx * perPx); k < r.marks.length && r.marks[k].t <= t + kMarkPx * perPx; k++) {
    const d = Math.abs(r.marks[k].t - t);
    if (!best || d < best.d) best = { d, m: r.marks[k] };
  }
  if (best) return describeCall(best.m);
  const gap = kernel.gaps.find((g) => g.from <= t && t <= g.to);
  if (gap) return `${gap.dropped} kernel events between ${at(gap.from)} and ${at(gap.to)} were too many to send`;
  // A handler's run above the ready span beneath it; the narrowest first.
  const hits = [...visible(r.items, t - perPx, t + perPx)].sort((a, b) => (a.kind === "ready") - (b.kind === "ready"));
  return hits.length ? describeItem(hits[0]) : `${r.label}: nothing at ${at(t)}`;
}

function describeItem(it) {
  const to = it.to ?? page.now;
  const when = `${at(it.from)} for ${span(to - it.from)}${it.to === null ? " so far" : ""}`;
  if (it.kind === "ready") return `${it.task} ready but not running from ${when}`;
  if (it.kind === "handler") {
    const latency = it.latency !== undefined ? `, ${span(it.latency)} after it was pended` : "";
    const chained = it.chained ? ", tail-chained" : "";
    return `interrupt ${it.n} (${it.name}) ran from ${when}${latency}${chained}`;
  }
  const began = it.why === "first" ? ", the first task" : it.after ? `, as ${it.after} ${kStopped[it.why] ?? it.why}` : "";
  const ended = it.to === null ? "" : `; then it ${kStopped[it.end] ?? it.end}${it.on ? ` on ${it.on}` : ""}`;
  return `${it.task} ran from ${when}${began}${ended}`;
}

// Why a task stopped running, as the switch's reason says.
const kStopped = {
  preempted: "was preempted",
  blocked: "blocked",
  delayed: "delayed itself",
  yielded: "yielded",
  "time slice": "used up its time slice",
};

function describeCall(m) {
  const object = m.object ? ` on ${m.object}` : "";
  let out = `${at(m.t)}: ${m.by} called ${m.op}${object}`;
  if (m.end) {
    const waited = m.end.t > m.t ? ` after ${span(m.end.t - m.t)}` : "";
    out += `: ${m.end.outcome}${waited}`;
  }
  if (m.woke.length) out += `; woke ${m.woke.join(", ")}`;
  return out;
}
