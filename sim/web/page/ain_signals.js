// The analog inputs' signals: a waveform chooser per input, applied with
// POST /ain, and each input's waveform in the strip chart, computed from
// its SIGNAL as the board computes it, its time counted from when it was set.
"use strict";

// Each shape's parameters in the order of its SIGNAL: name, default.
const kShapes = {
  constant: [],
  sine: [["offset", 1.65], ["amplitude", 1], ["freq Hz", 1], ["phase °", 0]],
  square: [["low", 0], ["high", 3.3], ["freq Hz", 1], ["duty", 0.5]],
  triangle: [["low", 0], ["high", 3.3], ["freq Hz", 1]],
  noise: [["mean", 1.65], ["sd", 0.1], ["seed", 1]],
};
const kSamplesPerColumn = 8;

// input -> [{t, volts} or {t, description, wave}], oldest first.
const ainTraces = new Map();

// Cycles of `hz` done at `ns`, the whole ones dropped.
function cycleFraction(hz, ns) {
  const c = hz * (ns / 1e9);
  return c - Math.floor(c);
}

// "1s", "250ms", "10us", "500ns" in ns; null otherwise.
function durationNs(text) {
  const m = /^(\d+(?:\.\d+)?)(s|ms|us|ns)$/.exec(text);
  return m ? Number(m[1]) * { s: 1e9, ms: 1e6, us: 1e3, ns: 1 }[m[2]] : null;
}

// A SIGNAL's waveform: its volts at ns after it was set, or its band
// (noise: the mean and ±SD); null for a form the page cannot compute.
function parseWave(description) {
  const colon = description.indexOf(":");
  if (colon < 0) return null;
  const shape = description.slice(0, colon);
  const args = description.slice(colon + 1).split(",");
  const [a, b, c, d] = args.map(Number);
  switch (shape) {
    case "sine":
      return { at: (ns) => a + b * Math.sin(2 * Math.PI * cycleFraction(c, ns) + ((d || 0) * Math.PI) / 180), mean: a };
    case "square": {
      const duty = args.length > 3 ? d : 0.5;
      return { at: (ns) => (cycleFraction(c, ns) < duty ? b : a), mean: a + (b - a) * duty };
    }
    case "triangle":
      return {
        at: (ns) => {
          const f = cycleFraction(c, ns);
          return f < 0.5 ? a + (b - a) * 2 * f : b - (b - a) * (2 * f - 1);
        },
        mean: (a + b) / 2,
      };
    case "ramp": {
      const span = durationNs(args[2]);
      if (!span) return null;
      return { at: (ns) => (ns >= span ? b : a + (b - a) * (ns / span)), mean: b };
    }
    case "noise":
      return { band: [a - b, a + b], mean: a };
    default:
      return null;
  }
}

function signalChooser(n, max) {
  const row = document.createElement("div");
  row.className = "ain-wave";
  const select = document.createElement("select");
  select.id = `ain${n}-shape`;
  select.setAttribute("aria-label", `AIN${n} waveform`);
  for (const shape of Object.keys(kShapes)) select.append(new Option(shape, shape));
  const fields = document.createElement("span");
  fields.className = "ain-params";
  const apply = document.createElement("button");
  apply.type = "button";
  apply.id = `ain${n}-apply`;
  apply.textContent = "apply";
  const shown = document.createElement("span");
  shown.id = `ain${n}-signal`;
  shown.className = "ain-signal";
  const showFields = () => {
    fields.replaceChildren();
    for (const [name, value] of kShapes[select.value]) {
      const label = document.createElement("label");
      label.textContent = name;
      const field = document.createElement("input");
      Object.assign(field, { type: "number", step: "any", value: String(value) });
      field.dataset.param = name.split(" ")[0];
      field.id = `ain${n}-${field.dataset.param}`;
      label.append(field);
      fields.append(label);
    }
  };
  select.addEventListener("change", showFields);
  apply.addEventListener("click", () => applySignal(n, select.value, fields, shown, max));
  showFields();
  row.append(select, fields, apply, shown);
  return row;
}

async function applySignal(n, shape, fields, shown, max) {
  const values = [...fields.querySelectorAll("input")].map((f) => f.value.trim());
  const body =
    shape === "constant"
      ? { input: n, volts: Math.min(max, Math.max(0, Number($(`ain${n}-volts`).value))) }
      : { input: n, signal: `${shape}:${values.join(",")}` };
  const res = await post("/ain", body);
  shown.classList.toggle("refused", !res.ok);
  if (!res.ok) shown.textContent = `refused: ${await res.text()}`;
}

// From the stream: a voltage or a signal set on an input at e.t.
function noteAnalog(e) {
  const trace = ainTraces.get(e.input) ?? [];
  const shown = $(`ain${e.input}-signal`);
  if ("signal" in e) {
    trace.push({ t: e.t, description: e.signal, wave: parseWave(e.signal) });
    if (shown) shown.textContent = e.signal;
  } else {
    trace.push({ t: e.t, volts: e.volts });
    if (shown) shown.textContent = "";
  }
  if (shown) shown.classList.remove("refused");
  ainTraces.set(e.input, trace);
}

// The snapshot holds the volts of each input set (a signal's last sample)
// only; one never set is at 0 V, as from power-on.
function resetAnalogTraces(snap) {
  ainTraces.clear();
  for (let n = 0; n < page.board.analog_inputs; n++) {
    ainTraces.set(n, [{ t: snap.t, volts: snap.ain[n] ?? 0 }]);
    const shown = $(`ain${n}-signal`);
    if (shown) shown.textContent = "";
  }
}

// The pads of inputs that carry a signal: its volts now, clipped (noise:
// its mean); nothing for a signal the page cannot compute.
function showSignalVolts() {
  const max = page.board.max_volts;
  for (const [input, trace] of ainTraces) {
    const last = trace[trace.length - 1];
    if (last.volts !== undefined) continue;
    if (!last.wave) page.volts.delete(input);
    else {
      const v = last.wave.at ? last.wave.at(page.now - last.t) : last.wave.mean;
      page.volts.set(input, Math.min(max, Math.max(0, v)));
    }
  }
}

function analogChartRow(n) {
  const row = document.createElement("div");
  row.className = "row";
  const name = document.createElement("span");
  name.textContent = `AIN${n}`;
  const canvas = document.createElement("canvas");
  canvas.dataset.ain = String(n);
  canvas.className = "ain-trace";
  canvas.height = 40;
  row.append(name, canvas);
  return row;
}

// A segment's lowest and highest volts over [t0, t1), and its band.
function columnRange(seg, t0, t1) {
  if (seg.volts !== undefined) return { lo: seg.volts, hi: seg.volts };
  if (!seg.wave) return null;
  if (seg.wave.band) return { lo: seg.wave.mean, hi: seg.wave.mean, band: seg.wave.band };
  let lo = Infinity, hi = -Infinity;
  for (let i = 0; i < kSamplesPerColumn; i++) {
    const v = seg.wave.at(Math.max(0, t0 + ((t1 - t0) * i) / (kSamplesPerColumn - 1) - seg.t));
    lo = Math.min(lo, v);
    hi = Math.max(hi, v);
  }
  return { lo, hi };
}

// Each input's volts over the chart's window, 0 V at the bottom and the
// board's highest at the top, clipped there as the board clips them; a
// signal faster than a pixel shows as a band, noise as its mean in ±SD.
function drawSignals() {
  const { start, span } = timeWindow();
  const keep = historyStart();
  const max = page.board.max_volts;
  showSignalVolts();
  const css = getComputedStyle(document.documentElement);
  for (const canvas of document.querySelectorAll("#chart canvas[data-ain]")) {
    const width = canvas.clientWidth;
    if (canvas.width !== width) canvas.width = width;
    const g = canvas.getContext("2d");
    g.clearRect(0, 0, canvas.width, canvas.height);
    const trace = ainTraces.get(Number(canvas.dataset.ain));
    if (!trace || trace.length === 0) continue;
    while (trace.length > 1 && trace[1].t <= keep) trace.shift();
    const y = (v) => Math.round(2 + (1 - Math.min(max, Math.max(0, v)) / max) * (canvas.height - 4));
    const dt = span / width;
    let s = 0;
    for (let x = 0; x < width; x++) {
      const t0 = start + x * dt;
      if (t0 > page.now) break;
      while (s + 1 < trace.length && trace[s + 1].t <= t0) s++;
      if (trace[s].t > t0 + dt) continue;
      const r = columnRange(trace[s], Math.max(t0, trace[s].t), Math.min(t0 + dt, page.now));
      if (!r) continue;
      if (r.band) {
        g.fillStyle = css.getPropertyValue("--band");
        g.fillRect(x, y(r.band[1]), 1, y(r.band[0]) - y(r.band[1]) + 1);
      }
      g.fillStyle = css.getPropertyValue("--trace");
      g.fillRect(x, y(r.hi), 1, y(r.lo) - y(r.hi) + 1);
    }
  }
}
