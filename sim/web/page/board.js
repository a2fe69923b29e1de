// The board's page: draws the board from /board, follows the run's events
// from /events (the trace's JSON lines, a batch a message), and sends the
// inputs as small JSON requests.
"use strict";

const kWindowNs = 2e9;       // the strip chart's span of virtual time
const kConsoleLines = 1000;  // the console keeps this many lines
const kConsoleColumns = 200; // and wraps a longer one
const kRgb = { red: 0, green: 1, blue: 2 };

const page = {
  board: null,
  now: 0,               // virtual ns the run has reached
  status: null,
  ended: false,         // the run is over; its last state stays
  linked: false,        // the event stream is open
  levels: new Map(),    // pin -> its level now
  history: new Map(),   // chart pin -> [[t, level], ...]
  console: { lines: [""], col: 0, dirty: true },
  txAt: -Infinity,      // wall ms of the last character sent
  buttonsDown: new Set(),
  volts: new Map(),     // analog input -> volts
  dragging: new Set(),  // analog inputs whose slider is held
};

const $ = (id) => document.getElementById(id);

function post(path, body) {
  return fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
}

// "   1.250000 s", as the runner stamps its lines.
function stamp(ns) {
  const us = Math.floor(ns / 1000);
  return `${String(Math.floor(us / 1e6)).padStart(4)}.${String(us % 1e6).padStart(6, "0")} s`;
}

// ---- the board ---------------------------------------------------------------

function drawBoard(b) {
  $("image").textContent = b.image;
  $("board-name").textContent = b.board;
  document.title = `${b.image}: virtual ${b.board}`;
  drawBoardSvg($("drawing-box"), b, press);
  for (let n = 0; n < b.analog_inputs; n++) $("analog").append(analogInput(n, b.max_volts), signalChooser(n, b.max_volts));
  for (const pin of b.chart_pins) {
    const row = document.createElement("div");
    row.className = "row";
    const name = document.createElement("span");
    name.textContent = pin;
    const canvas = document.createElement("canvas");
    canvas.dataset.pin = pin;
    canvas.height = 24;
    row.append(name, canvas);
    $("chart").append(row);
  }
  for (let n = 0; n < b.analog_inputs; n++) $("chart").append(analogChartRow(n));
  if (!b.console) {
    $("console").classList.add("silent");
    $("console").textContent = `${b.image} does not use the console: nothing is sent on UART0.`;
  }
}

function analogInput(n, max) {
  const row = document.createElement("div");
  row.className = "ain";
  row.innerHTML = `<label for="ain${n}">AIN${n}</label>
    <input type="range" id="ain${n}" min="0" max="${max}" step="0.001" value="0">
    <input type="number" id="ain${n}-volts" min="0" max="${max}" step="0.001" value="0"><span>V</span>`;
  const slider = row.querySelector('input[type="range"]');
  const field = row.querySelector('input[type="number"]');
  const send = sender(n);
  slider.addEventListener("input", () => {
    field.value = slider.value;
    send(Number(slider.value));
  });
  slider.addEventListener("pointerdown", () => page.dragging.add(n));
  slider.addEventListener("pointerup", () => page.dragging.delete(n));
  field.addEventListener("change", () => {
    const v = Number(field.value);
    if (field.value === "" || !(v >= 0 && v <= max)) return;
    slider.value = field.value;
    send(v);
  });
  return row;
}

// One request at a time per input; while one is on its way only the
// latest value waits.
function sender(n) {
  let busy = false, waiting = null;
  const go = (v) => {
    busy = true;
    post("/ain", { input: n, volts: v }).finally(() => {
      busy = false;
      if (waiting !== null) {
        const next = waiting;
        waiting = null;
        go(next);
      }
    });
  };
  return (v) => (busy ? (waiting = v) : go(v));
}

const held = new Set();
function press(button, down) {
  if (down === held.has(button)) return;
  down ? held.add(button) : held.delete(button);
  post("/button", { button, pressed: down });
}

// The keys the terminal view uses: 1, 2, ... press the buttons while held.
function keyButton(e) {
  if (e.target instanceof HTMLInputElement || !page.board) return null;
  const entry = page.board.buttons.find((b) => b.key === e.key);
  return entry ? entry.button : null;
}
document.addEventListener("keydown", (e) => {
  const b = keyButton(e);
  if (b && !e.repeat) press(b, true);
});
document.addEventListener("keyup", (e) => {
  const b = keyButton(e);
  if (b) press(b, false);
});
// A page that loses the focus never hears the key go up: let go then.
window.addEventListener("blur", () => {
  for (const b of [...held]) press(b, false);
});

// ---- the run's events ------------------------------------------------------------

// A snapshot is where a page starts: every followed pin's level and when
// it last changed, the console's screen, the inputs, the time. The events
// that follow it are the ones after it.
function onSnapshot(snap) {
  page.now = snap.t;
  page.status = snap.status;
  page.ended = false;
  page.levels.clear();
  page.history.clear();
  for (const [pin, [t, level]] of Object.entries(snap.pins)) {
    page.levels.set(pin, level);
    page.history.set(pin, [[t, level]]);
  }
  page.console = { lines: snap.console.lines.slice(), col: snap.console.col, dirty: true };
  page.buttonsDown = new Set(Object.keys(snap.buttons).filter((b) => snap.buttons[b] === 1));
  page.volts.clear();
  for (const [input, volts] of Object.entries(snap.ain)) showAnalog(Number(input), volts);
  resetAnalogTraces(snap);
  Object.assign(trouble, { diag: "", more: 0, halt: "" });
  if (snap.diag) {
    trouble.diag = `[${stamp(snap.diag.t)}] board: ${snap.diag.text}`;
    trouble.more = snap.diag.more;
  }
  if (snap.halt) trouble.halt = `[${stamp(snap.halt.t)}] processor stopped in ${snap.halt.where}`;
  showBanner();
  showLeds();
  // Other panels take their parts of it from here.
  document.dispatchEvent(new CustomEvent("snapshot", { detail: snap }));
}

function showAnalog(input, volts) {
  page.volts.set(input, volts);
  if (page.dragging.has(input)) return;
  const slider = $(`ain${input}`);
  if (slider) slider.value = $(`ain${input}-volts`).value = String(volts);
}

// As the runner reports them: the first diagnostic and how many more
// came, and the halt.
const trouble = { diag: "", more: 0, halt: "" };
function showBanner() {
  const lines = [];
  if (trouble.diag) {
    const s = trouble.more === 1 ? "" : "s";
    lines.push(trouble.diag + (trouble.more ? ` (and ${trouble.more} more diagnostic${s})` : ""));
  }
  if (trouble.halt) lines.push(trouble.halt);
  $("banner").textContent = lines.join("\n");
  $("banner").hidden = lines.length === 0;
}

function onEvent(e) {
  if (e.t > page.now) page.now = e.t;
  switch (e.ev) {
    case "pin": {
      page.levels.set(e.pin, e.level);
      const h = page.history.get(e.pin) ?? [];
      h.push([e.t, e.level]);
      page.history.set(e.pin, h);
      break;
    }
    case "uart":
      if (e.port === 0) consoleByte(e.byte);
      page.txAt = performance.now();
      break;
    case "press":
      if (e.level === 1) page.buttonsDown.add(e.button);
      else page.buttonsDown.delete(e.button);
      break;
    case "ain":
      noteAnalog(e);
      if (!("signal" in e)) showAnalog(e.input, e.volts);
      break;
    case "halt":
      trouble.halt = `[${stamp(e.t)}] processor stopped in ${e.where}`;
      showBanner();
      break;
    case "diag":
      if (trouble.diag) trouble.more++;
      else trouble.diag = `[${stamp(e.t)}] board: ${e.text}`;
      showBanner();
      break;
    default:
      if (e.ev.startsWith("k-")) onKernelEvent(e);
  }
}

// As a serial terminal: a carriage return goes back to the start of the
// line, and what follows writes over it; a line longer than the screen's
// width wraps. The server keeps its screen by the same rules.
function consoleByte(byte) {
  const c = page.console;
  if (byte === 13) {
    c.col = 0;
  } else if (byte === 10) {
    newLine(c);
  } else {
    if (c.col === kConsoleColumns) newLine(c);
    const line = c.lines[c.lines.length - 1];
    const ch = String.fromCharCode(byte);
    c.lines[c.lines.length - 1] = line.slice(0, c.col).padEnd(c.col) + ch + line.slice(c.col + 1);
    c.col++;
  }
  c.dirty = true;
}

function newLine(c) {
  c.lines.push("");
  c.col = 0;
  if (c.lines.length > kConsoleLines) c.lines.shift();
}

function showLeds() {
  if (!page.board) return;
  const lit = (pin) => page.levels.get(pin) === 1;
  if (page.board.rgb_led) {
    const rgb = [0, 0, 0];
    for (const led of page.board.leds) if (lit(led.pin) && led.name in kRgb) rgb[kRgb[led.name]] = 255;
    const el = $("rgb");
    if (el) {
      el.style.fill = `rgb(${rgb.join(", ")})`;
      el.classList.toggle("lit", rgb.some((v) => v));
    }
  } else {
    for (const el of document.querySelectorAll(".led")) el.classList.toggle("lit", lit(el.dataset.pin));
  }
  showPads(page.levels, performance.now() - page.txAt < 100, page.buttonsDown, page.volts);
}

function showStatus() {
  const s = page.status;
  $("time").textContent = stamp(page.now).trim();
  if (!s) return;
  const speed = s.speed === 0 ? "max" : String(s.speed);
  for (const b of document.querySelectorAll("#speeds button")) b.classList.toggle("chosen", b.dataset.speed === speed);
  $("state").textContent = runState(s);
  $("rate").textContent = page.ended || !page.linked ? "" : `${rateText(s.rate)}× real time`;
}

// The rate reached, to three figures: "0.998", "9.97", "412", "12,800".
function rateText(rate) {
  return rate >= 1000 ? Math.round(rate).toLocaleString("en") : Number(rate.toPrecision(3)).toString();
}

function runState(s) {
  if (page.ended) return `run ended, exit status ${s.exit}`;
  if (!page.linked) return s.reset ? "resetting" : "reconnecting";
  if (s.halted) return "stopped";
  if (s.paused) return "paused";
  return s.speed === 0 ? "as fast as possible" : `×${s.speed}`;
}

// The chart: each pin's level over the timeline's window; a pin that
// toggles faster than a pixel shows as a band.
function drawChart() {
  const { start, span } = timeWindow();
  const keep = historyStart();
  for (const canvas of document.querySelectorAll("#chart canvas[data-pin]")) {
    const width = canvas.clientWidth;
    if (canvas.width !== width) canvas.width = width;
    const g = canvas.getContext("2d");
    g.clearRect(0, 0, canvas.width, canvas.height);
    const h = page.history.get(canvas.dataset.pin);
    if (!h || h.length === 0) continue;
    // Keep one change from before the window: the level the window starts at.
    let first = 0;
    while (first + 1 < h.length && h[first + 1][0] <= keep) first++;
    if (first > 0) h.splice(0, first);
    const x = (t) => Math.max(0, ((t - start) / span) * width);
    const y = (level) => (level ? 4 : canvas.height - 4);
    g.strokeStyle = getComputedStyle(document.documentElement).getPropertyValue("--trace");
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(x(h[0][0]), y(h[0][1]));
    for (let i = 1; i < h.length; i++) {
      g.lineTo(x(h[i][0]), y(h[i - 1][1]));
      g.lineTo(x(h[i][0]), y(h[i][1]));
    }
    g.lineTo(width, y(h[h.length - 1][1]));
    g.stroke();
  }
}

function frame() {
  showLeds();
  showStatus();
  drawChart();
  drawSignals();
  drawKernel();
  const c = page.console;
  if (c.dirty && page.board.console) {
    const pre = $("console");
    const atBottom = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
    pre.textContent = c.lines.join("\n");
    if (atBottom) pre.scrollTop = pre.scrollHeight;
    c.dirty = false;
  }
  requestAnimationFrame(frame);
}

function connect() {
  const source = new EventSource("/events");
  source.addEventListener("snapshot", (m) => onSnapshot(JSON.parse(m.data)));
  source.addEventListener("message", (m) => {
    for (const line of m.data.split("\n")) if (line) onEvent(JSON.parse(line));
  });
  source.addEventListener("status", (m) => {
    page.status = JSON.parse(m.data);
    if (page.status.t > page.now) page.now = page.status.t;
    // The run is over: what it left stays on the page.
    if (page.status.ended) {
      page.ended = true;
      source.close();
    }
  });
  source.addEventListener("open", () => (page.linked = true));
  source.addEventListener("error", () => (page.linked = false));
}

async function start() {
  page.board = await (await fetch("/board")).json();
  drawBoard(page.board);
  $("pause").addEventListener("click", () => post("/control", { action: "pause" }));
  $("resume").addEventListener("click", () => post("/control", { action: "resume" }));
  $("reset").addEventListener("click", () => post("/control", { action: "reset" }));
  for (const b of document.querySelectorAll("#speeds button")) {
    const speed = b.dataset.speed === "max" ? "max" : Number(b.dataset.speed);
    b.addEventListener("click", () => post("/control", { action: "speed", speed }));
  }
  setupKernelPanel();
  connect();
  requestAnimationFrame(frame);
}

// Once every script of the page has run: the kernel panel's comes after this one.
document.addEventListener("DOMContentLoaded", start);
