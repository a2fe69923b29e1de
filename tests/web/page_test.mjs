// The board's page in a headless browser: starts an image with --web,
// opens its page, acts as a person would (clicks, keys, a slider) and
// checks what the page shows (the DOM, computed styles, the chart's
// pixels). Saves a screenshot of the page in the output folder.
//
//   node page_test.mjs SCENARIO IMAGE OUTPUT_DIR
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { kernelScenarios } from "./kernel_scenarios.mjs";
import { signalScenarios } from "./signal_scenarios.mjs";

const [scenario, image, outDir] = process.argv.slice(2);
const browserPath = process.env.KX_CHROMIUM || "/usr/bin/chromium";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A deadline that does not keep the process alive once all else is done.
const deadline = (ms) => new Promise((r) => setTimeout(r, ms).unref());

class Failure extends Error {}
function check(ok, what) {
  if (!ok) throw new Failure(what);
}

// Polls `probe` until `done` holds for its value; fails with `what` and
// the last value after `ms`.
async function waitFor(probe, done, ms, what) {
  const end = Date.now() + ms;
  let value;
  for (;;) {
    value = await probe();
    if (done(value)) return value;
    if (Date.now() > end) throw new Failure(`${what}; the page shows ${JSON.stringify(value)}`);
    await sleep(25);
  }
}

// The run starts on a free port and says where.
function startBoard(args) {
  const child = spawn(image, ["--web", "0", "--quiet", ...args], { stdio: ["ignore", "ignore", "pipe"] });
  let errors = "";
  const url = new Promise((resolve, reject) => {
    child.stderr.on("data", (d) => {
      errors += d;
      const m = errors.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) resolve(m[0]);
    });
    child.on("exit", (code) => reject(new Error(`${image} ended (${code}) before serving: ${errors}`)));
    setTimeout(() => reject(new Error(`${image} printed no URL: ${errors}`)), 20000).unref();
  });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
  return { child, url, exited, errors: () => errors };
}

// Ctrl-C's cousin: the run must end as an interrupted run does (143),
// every thread of the server stopped and nothing reported by the checks
// the image was built with.
async function stopBoard(board) {
  board.child.kill("SIGTERM");
  const code = await Promise.race([board.exited, deadline(10000).then(() => "still running")]);
  if (code === "still running") board.child.kill("SIGKILL");
  return code;
}

// Virtual seconds the page's clock shows.
const shownTime = (page) => page.$eval("#time", (el) => parseFloat(el.textContent));

// ---- the scenarios ---------------------------------------------------------------

const litLeds = (page) =>
  page.$$eval(".led", (els) =>
    els.filter((e) => getComputedStyle(e).fill === "rgb(80, 255, 120)").map((e) => e.dataset.pin),
  );

// The drawn board: where each part is on the screen, and what it shows.
const drawn = (page) =>
  page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    const all = (sel, f) => [...document.querySelectorAll(sel)].map((el) => ({ ...box(el), ...f(el) }));
    const pcb = document.querySelector("#drawing .pcb");
    return {
      board: pcb ? box(pcb) : null,
      part: document.querySelector("#drawing .package") ? box(document.querySelector("#drawing .package")) : null,
      leds: all("#drawing .led", (el) => ({ pin: el.dataset.pin })),
      rgb: document.querySelector("#drawing #rgb") !== null,
      buttons: all("#drawing .sw", (el) => ({ button: el.dataset.button })),
      pads: all("#drawing .pad", (el) => ({
        pin: el.dataset.pin,
        role: el.dataset.role,
        level: el.classList.contains("high") ? 1 : el.classList.contains("low") ? 0 : null,
        volts: el.querySelector(".volts")?.textContent ?? null,
      })),
    };
  });

// Every part inside the outline, the pads named as the board names them.
function checkDrawing(d, pads) {
  check(d.board && d.part, "no board drawn");
  const inside = (p) => p.left >= d.board.left && p.right <= d.board.right && p.top >= d.board.top && p.bottom <= d.board.bottom;
  for (const p of [...d.leds, ...d.buttons, ...d.pads]) check(inside(p), `${p.pin ?? p.button} drawn off the board`);
  const named = d.pads.map((p) => `${p.pin} ${p.role}`).join(", ");
  check(named === pads.join(", "), `the pads: ${named}`);
}

async function holdButton(page, name, ms) {
  const box = await (await page.$(`.sw[data-button="${name}"]`)).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await sleep(ms);
  await page.mouse.up();
}

const scenarios = {
  // SW1 moves the lit LED up one; SW2 (its key, 2) moves it back.
  async pressflag(page) {
    // The main board as seen from above: the four LEDs in a row below the
    // part, D1 (PN1) to D4 (PF0) from left to right; SW1 in the bottom
    // left corner, SW2 in the bottom right; the pins on the side headers.
    const d = await drawn(page);
    checkDrawing(d, ["PA0 U0RX", "PA1 U0TX", "PE3 AIN0", "PE2 AIN1", "PE1 AIN2", "PE0 AIN3", "PL4 timer", "PL5 timer"]);
    check(d.leds.map((l) => l.pin).join() === "PN1,PN0,PF4,PF0", `the LEDs: ${d.leds.map((l) => l.pin)}`);
    check(d.leds.every((l, i) => i === 0 || (l.x > d.leds[i - 1].x && l.y === d.leds[0].y)), "the LEDs not in a row");
    check(d.leds.every((l) => l.y > d.part.bottom), "the LEDs not below the part");
    const [sw1, sw2] = d.buttons;
    check(sw1.button === "SW1" && sw2.button === "SW2", "the buttons");
    check(sw1.x < d.part.left && sw2.x > d.part.right && sw1.y > d.part.bottom && sw2.y > d.part.bottom,
          "the buttons not in the bottom corners");
    await waitFor(() => shownTime(page), (t) => t >= 0.4, 10000, "the clock to pass 0.4 s");
    await waitFor(() => litLeds(page), (l) => l.join() === "PN1", 5000, "PN1 alone lit at the start");
    await holdButton(page, "SW1", 100);
    await waitFor(() => litLeds(page), (l) => l.join() === "PN0", 3000, "PN0 alone lit after SW1");
    // The release reaches the board after the press has moved the LED.
    const shownHeld = () => page.$eval('.sw[data-button="SW1"]', (el) => el.classList.contains("down"));
    await waitFor(shownHeld, (h) => !h, 3000, "SW1 shown released after its release");
    await sleep(300);  // past the firmware's 200 ms between two presses
    await page.keyboard.down("2");
    await sleep(100);
    await page.keyboard.up("2");
    await waitFor(() => litLeds(page), (l) => l.join() === "PN1", 3000, "PN1 alone lit again after key 2");
    // Pause holds the clock; resume and ×10 move it on, faster.
    await page.click("#pause");
    await waitFor(() => page.$eval("#state", (el) => el.textContent), (s) => s === "paused", 3000, "the state paused");
    const held = await shownTime(page);
    await sleep(400);
    check((await shownTime(page)) === held, "the clock moved while paused");
    await page.click('#speeds button[data-speed="10"]');
    await page.click("#resume");
    await waitFor(() => page.$eval("#state", (el) => el.textContent), (s) => s === "×10", 3000, "the state ×10");
    // The rate reached, measured over the last second.
    const rate = () => page.$eval("#rate", (el) => parseFloat(el.textContent.match(/^([\d.,]+)× real time$/)?.[1]));
    await waitFor(rate, (r) => r > 5 && r < 11, 5000, "the rate reached near ×10");
    const from = await shownTime(page);
    await sleep(500);
    const moved = (await shownTime(page)) - from;
    // Paced, not as fast as it goes; and well past real time.
    check(moved > 1 && moved < 7.5, `at ×10 the clock moved ${moved} s in half a wall second`);
    // Reset: the run starts again from power-on, the LED at its start.
    await sleep(300);
    await holdButton(page, "SW1", 100);
    await waitFor(() => litLeds(page), (l) => l.join() === "PN0", 3000, "PN0 alone lit after SW1 again");
    const before = await shownTime(page);
    await page.click("#reset");
    await waitFor(() => shownTime(page), (t) => t < before && t > 0, 10000, `the clock to start again below ${before} s`);
    await waitFor(() => litLeds(page), (l) => l.join() === "PN1", 5000, "PN1 alone lit after the reset");
  },

  // AIN0's slider moved with the mouse: the console's AIN0 line shows the
  // voltage the slider's field shows.
  async voltscan(page) {
    const lastAin0 = () =>
      page.$eval("#console", (el) => {
        const all = [...el.textContent.matchAll(/AIN0 = (\d+\.\d\d)V/g)];
        return all.length ? parseFloat(all[all.length - 1][1]) : null;
      });
    await waitFor(lastAin0, (v) => v === 0, 10000, "AIN0 = 0.00V on the console");
    const box = await (await page.$("#ain0")).boundingBox();
    await page.mouse.click(box.x + box.width * 0.6, box.y + box.height / 2);
    const volts = await page.$eval("#ain0-volts", (el) => parseFloat(el.value));
    check(volts > 1 && volts < 3.3, `the slider's field shows ${volts} V after the click at 60%`);
    await waitFor(lastAin0, (v) => v !== null && Math.abs(v - volts) <= 0.02, 5000, `AIN0 near ${volts} V on the console`);
    // AIN0's pad on the board shows the volts it carries.
    const pad = async () => (await drawn(page)).pads.find((p) => p.role === "AIN0").volts;
    await waitFor(pad, (v) => v === `${volts.toFixed(2)} V`, 3000, `the AIN0 pad to show ${volts.toFixed(2)} V`);
  },

  // The RGB LED shows off, red, blue, magenta, green, yellow, cyan, white
  // in turn, each for about half a second.
  async huecycle(page) {
    const order = ["0,0,0", "255,0,0", "0,0,255", "255,0,255", "0,255,0", "255,255,0", "0,255,255", "255,255,255"];
    await page.waitForSelector("#rgb");
    // The RGB board: one RGB LED below the part, no user buttons, the
    // console's pins on its header; and an image that sends nothing there.
    const d = await drawn(page);
    checkDrawing(d, ["PA0 U0RX", "PA1 U0TX"]);
    check(d.rgb && d.leds.length === 0 && d.buttons.length === 0, "the RGB board's parts");
    const pane = await page.$eval("#console", (el) => el.textContent);
    check(pane === "huecycle does not use the console: nothing is sent on UART0.", `the console pane: ${pane}`);
    // Sampled in the page on every frame for five seconds.
    const shown = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const seen = [];
          const t0 = performance.now();
          const sample = () => {
            const c = getComputedStyle(document.getElementById("rgb")).fill.replace(/[^\d,]/g, "");
            const now = performance.now();
            if (seen.length && seen[seen.length - 1].c === c) seen[seen.length - 1].until = now;
            else seen.push({ c, from: now, until: now });
            if (now - t0 < 5000) requestAnimationFrame(sample);
            else resolve(seen);
          };
          requestAnimationFrame(sample);
        }),
    );
    // Colours shown for a moment only (a frame between two pins' changes)
    // are not steps.
    const steps = [];
    for (const s of shown) if (s.until - s.from >= 150 && steps[steps.length - 1] !== s.c) steps.push(s.c);
    // Every step is the next colour of the cycle, and all eight show.
    check(new Set(steps).size === order.length && steps.every((c) => order.includes(c)), `the colours: ${steps.join(" | ")}`);
    for (let i = 1; i < steps.length; i++) {
      const expected = order[(order.indexOf(steps[i - 1]) + 1) % order.length];
      check(steps[i] === expected, `after ${steps[i - 1]} came ${steps[i]}, not ${expected}: ${steps.join(" | ")}`);
    }
  },

  // Both PWM outputs toggle across the chart; an LED pin the image leaves
  // alone stays flat.
  async twinduty(page) {
    // The page draws from when it joined the run: a second after that.
    await waitFor(() => shownTime(page), (t) => t > 0, 10000, "the clock to start");
    const joined = await shownTime(page);
    await waitFor(() => shownTime(page), (t) => t >= Math.max(1.5, joined + 1), 10000, "the clock to pass 1.5 s");
    const toggling = (pin) =>
      page.$eval(`#chart canvas[data-pin="${pin}"]`, (canvas) => {
        const g = canvas.getContext("2d");
        const { data, width, height } = g.getImageData(0, 0, canvas.width, canvas.height);
        const lit = (x, y) => data[(y * width + x) * 4 + 3] > 0;
        let both = 0;
        for (let x = 0; x < width; x++) if (lit(x, 4) && lit(x, height - 4)) both++;
        return { both, width };
      });
    // The right quarter of the chart: the last half second of PWM.
    for (const pin of ["PL4", "PL5"]) {
      const { both, width } = await toggling(pin);
      check(both >= width / 4, `${pin} toggles in ${both} of ${width} columns of the chart`);
    }
    // On the board, PL4's pad goes high and low.
    const seen = new Set();
    for (let n = 0; n < 200 && seen.size < 2; n++) {
      seen.add((await drawn(page)).pads.find((p) => p.pin === "PL4").level);
      await sleep(10);
    }
    check(seen.has(0) && seen.has(1), `PL4's pad shows only ${[...seen]}`);
    const flat = await toggling("PN1");
    check(flat.both === 0, `PN1 toggles in ${flat.both} columns, yet twinduty never drives it`);
  },
};

// A page that comes late, after the console has sent far more than the
// server keeps of the events: the stream starts with a snapshot, within a
// few hundred kilobytes, and the page shows the pins' levels set at the
// start (PN1 low from 0.6 ms on) and the console's screen.
scenarios.late = {
  async before(url) {
    await post(url, "/control", { action: "speed", speed: "max" });
    // Ten virtual seconds are some 115,000 console bytes.
    await waitFor(() => streamStatus(url).then((s) => s.t / 1e9), (t) => t >= 40, 20000, "the run to pass 40 s");
    const { bytes, found } = await streamUntil(url, "event: snapshot", 1 << 20);
    check(found, `no snapshot in the stream's first ${bytes} bytes`);
    check(bytes < 300000, `the snapshot came after ${bytes} bytes`);
  },
  async run(page) {
    await waitFor(() => shownTime(page), (t) => t >= 40, 5000, "the clock past 40 s");
    const low = await page.$eval('#chart canvas[data-pin="PN1"]', (canvas) => {
      const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      let lit = 0;
      for (let x = 0; x < width; x++) if (data[((height - 4) * width + x) * 4 + 3] > 0) lit++;
      return lit / width;
    });
    check(low > 0.9, `PN1's low level drawn across ${Math.round(low * 100)}% of the chart`);
    const text = await page.$eval("#console", (el) => el.textContent);
    check(/AIN3 = \d\.\d\dV/.test(text), `the console shows ${JSON.stringify(text.slice(-200))}`);
  },
};

// The run ends (--for 2s) with the page open: its last state stays, with
// how it ended.
scenarios.ended = {
  args: ["--for", "2s"],
  exit: 0,
  async run(page) {
    const state = () => page.$eval("#state", (el) => el.textContent);
    await waitFor(state, (s) => s === "run ended, exit status 0", 10000, "the state to say the run ended");
    await sleep(1000);
    check((await state()) === "run ended, exit status 0", `the state became ${await state()}`);
    check((await shownTime(page)) === 2, `the clock shows ${await shownTime(page)} s, not 2 s`);
    check((await litLeds(page)).join() === "PN1", "PN1 no longer lit");
  },
};

// A burst of resets: each run hands its listening socket to the next, so
// that no request made meanwhile is refused; the page then shows the
// last run from its start.
scenarios.resets = {
  async before(url) {
    let stop = false, refused = 0, served = 0;
    const why = new Set();
    const poll = (async () => {
      while (!stop) {
        try {
          if ((await fetch(new URL("/board", url))).ok) served++;
        } catch (e) {
          refused++;
          why.add(e.cause?.code ?? e.message);
        }
        await sleep(5);
      }
    })();
    for (let n = 0; n < 5; n++) {
      const res = await post(url, "/control", { action: "reset" });
      check(res.status === 204, `reset ${n + 1} answered ${res.status}`);
      await sleep(150);
    }
    await sleep(500);
    stop = true;
    await poll;
    check(refused === 0, `${refused} of ${refused + served} requests failed during the resets (${[...why]})`);
  },
  async run(page) {
    await waitFor(() => litLeds(page), (l) => l.join() === "PN1", 10000, "PN1 alone lit after the resets");
  },
};

// (Test firmware.) SW2 makes the board report a diagnostic, SW1 a bus
// fault that stops the processor: both show in the banner as the runner
// prints them, and the page says the board has stopped.
scenarios.mishap = async (page) => {
  const bannerText = () => page.$eval("#banner", (el) => (el.hidden ? "" : el.textContent));
  await waitFor(() => shownTime(page), (t) => t >= 0.1, 10000, "the clock to pass 0.1 s");
  check((await bannerText()) === "", "a banner before anything went wrong");
  await holdButton(page, "SW2", 60);
  await waitFor(bannerText, (b) => /^\[ *\d+\.\d{6} s\] board: .+/.test(b), 3000, "the diagnostic in the banner");
  await holdButton(page, "SW1", 60);
  await waitFor(bannerText, (b) => /\] processor stopped in \S+/.test(b), 3000, "the halt in the banner");
  await waitFor(() => page.$eval("#state", (el) => el.textContent), (s) => s === "stopped", 3000, "the state stopped");
};

// ---- the server, as a plain client ---------------------------------------------

function post(url, path, body) {
  return fetch(new URL(path, url), { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
}

// Reads the event stream until `text` appears or `limit` bytes came.
async function streamUntil(url, text, limit) {
  const controller = new AbortController();
  const res = await fetch(new URL("/events", url), { signal: controller.signal });
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let got = "", bytes = 0, found = false;
  while (bytes < limit) {
    const { value, done } = await reader.read();
    if (done) break;
    bytes += value.length;
    got += decoder.decode(value, { stream: true });
    if ((found = got.includes(text))) break;
    if (got.length > text.length) got = got.slice(-text.length);
  }
  controller.abort();
  return { bytes, found };
}

// The run's status, from the first status message of a new stream.
async function streamStatus(url) {
  const controller = new AbortController();
  const res = await fetch(new URL("/events", url), { signal: controller.signal });
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let got = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) throw new Failure("the stream ended before a status");
    got += decoder.decode(value, { stream: true });
    const m = got.match(/event: status\ndata: (.*)\n/);
    if (m) {
      controller.abort();
      return JSON.parse(m[1]);
    }
  }
}

// The kernel panel's scenarios, with this file's helpers.
Object.assign(scenarios, kernelScenarios({ check, waitFor, sleep, holdButton, litLeds, outDir }));
Object.assign(scenarios, signalScenarios({ check, waitFor }));

// ---- the run -------------------------------------------------------------------

async function main() {
  const entry = scenarios[scenario];
  const { args = [], exit = 143, before, run: body } = typeof entry === "function" ? { run: entry } : entry ?? {};
  if (!body || !image || !outDir) {
    console.error(`usage: node page_test.mjs ${Object.keys(scenarios).join("|")} IMAGE OUTPUT_DIR`);
    return 2;
  }
  const started = Date.now();
  const board = startBoard(args);
  let browser;
  try {
    const url = await board.url;
    if (before) await before(url);
    browser = await puppeteer.launch({
      executablePath: browserPath,
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 760 });
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    // Every request the page makes is answered, its icon's too.
    page.on("response", (r) => r.status() >= 400 && pageErrors.push(`${r.url()} answered ${r.status()}`));
    await page.goto(url);
    await page.waitForSelector("#chart canvas");
    let failure = null;
    try {
      await body(page);
    } catch (e) {
      if (!(e instanceof Failure)) throw e;
      failure = e.message;
    }
    check(pageErrors.length === 0, `the page failed: ${pageErrors.join("; ")}`);
    mkdirSync(outDir, { recursive: true });
    const shot = path.join(outDir, `${scenario}.png`);
    await page.screenshot({ path: shot });
    console.log(`screenshot: ${shot}`);
    if (failure) throw new Failure(failure);
    await browser.close();
    browser = null;
    const code = exit === 143 ? await stopBoard(board) : await board.exited;
    check(code === exit, `the run ended with ${code}, not ${exit}`);
    console.log(`${scenario}: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    return 0;
  } catch (e) {
    console.error(`${scenario}: FAILED: ${e.message}`);
    if (board.errors()) console.error(`the run's messages:\n${board.errors()}`);
    return 1;
  } finally {
    if (browser) await browser.close();
    if (board.child.exitCode === null && board.child.signalCode === null) await stopBoard(board);
  }
}

process.exitCode = await main();
