// The board as seen from above, in plain SVG, from the drawing in /board:
// the outline, the debug connector, the part, the user LEDs or the RGB LED,
// the buttons and the header pads of the pins the board brings out, each
// pad showing its pin's level (or its volts). Units are millimetres.
"use strict";

const kSvg = "http://www.w3.org/2000/svg";

function svg(tag, attrs = {}, parent = null) {
  const el = document.createElementNS(kSvg, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  if (parent) parent.append(el);
  return el;
}

function label(parent, x, y, text, cls = "silk", anchor = "middle") {
  const t = svg("text", { x, y, class: cls, "text-anchor": anchor }, parent);
  t.textContent = text;
  return t;
}

// The part: a square package with its leads along the four sides and the
// dot of pin 1.
function drawPart(root, { x, y, size }, marking) {
  const g = svg("g", { class: "mcu" }, root);
  const half = size / 2;
  const leads = 12;
  for (let i = 0; i < leads; i++) {
    const at = -half + ((i + 0.5) * size) / leads;
    svg("line", { x1: x + at, y1: y - half - 1, x2: x + at, y2: y + half + 1, class: "lead" }, g);
    svg("line", { x1: x - half - 1, y1: y + at, x2: x + half + 1, y2: y + at, class: "lead" }, g);
  }
  svg("rect", { x: x - half, y: y - half, width: size, height: size, rx: 0.6, class: "package" }, g);
  svg("circle", { cx: x - half + 1.8, cy: y - half + 1.8, r: 0.7, class: "pin1" }, g);
  label(g, x, y + 1, marking, "marking");
}

function drawLed(root, led) {
  const g = svg("g", { class: "led-part" }, root);
  svg("rect", { x: led.x - 2.2, y: led.y - 1.6, width: 4.4, height: 3.2, rx: 0.4, class: "led-body" }, g);
  svg("circle", { cx: led.x, cy: led.y, r: 1.5, class: "led", "data-pin": led.pin }, g);
  label(g, led.x, led.y - 3, led.label);
  label(g, led.x, led.y + 5, led.name, "pin-name");
}

function drawRgb(root, { x, y }, leds) {
  const g = svg("g", { class: "led-part" }, root);
  svg("rect", { x: x - 4, y: y - 4, width: 8, height: 8, rx: 1, class: "led-body" }, g);
  svg("circle", { cx: x, cy: y, r: 3, id: "rgb" }, g);
  label(g, x, y - 5.5, "RGB LED");
  label(g, x, y + 7.5, leds.map((l) => `${l.name[0].toUpperCase()} ${l.pin}`).join("  "), "pin-name");
}

// A tactile switch: its square body and round cap; held while the pointer
// holds it, as on the board.
function drawButton(root, b, key, press) {
  const g = svg("g", { class: "sw", "data-button": b.button }, root);
  svg("rect", { x: b.x - 4, y: b.y - 4, width: 8, height: 8, rx: 0.6, class: "sw-body" }, g);
  svg("circle", { cx: b.x, cy: b.y, r: 2.6, class: "sw-cap" }, g);
  label(g, b.x, b.y - 5.2, `${b.button} [${key}]`);
  label(g, b.x, b.y + 7, b.pin, "pin-name");
  g.addEventListener("pointerdown", (e) => {
    g.setPointerCapture(e.pointerId);
    press(b.button, true);
  });
  const up = () => press(b.button, false);
  g.addEventListener("pointerup", up);
  g.addEventListener("pointercancel", up);
}

// A header pad; its name and role on the board's inner side, and for an
// analog input the volts it carries.
function drawPad(root, pad, width) {
  const inward = pad.x < width / 2 ? 1 : -1;
  const anchor = inward > 0 ? "start" : "end";
  const g = svg("g", { class: "pad", "data-pin": pad.pin, "data-role": pad.role }, root);
  svg("rect", { x: pad.x - 1.3, y: pad.y - 1.3, width: 2.6, height: 2.6, class: "pad-copper" }, g);
  svg("circle", { cx: pad.x, cy: pad.y, r: 0.8, class: "pad-level" }, g);
  label(g, pad.x + inward * 2.4, pad.y + 0.9, `${pad.pin} ${pad.role}`, "pad-name", anchor);
  if (pad.role.startsWith("AIN")) label(g, pad.x + inward * 2.4, pad.y + 3.4, "", "volts", anchor);
}

function drawBoardSvg(parent, b, press) {
  const d = b.drawing;
  if (!d) {
    parent.textContent = `no drawing of the ${b.board} board`;
    return;
  }
  const root = svg("svg", { id: "drawing", viewBox: `-2 -2 ${d.width + 4} ${d.height + 4}`, role: "img" }, parent);
  svg("title", {}, root).textContent = `${b.board}, seen from above`;
  svg("rect", { x: 0, y: 0, width: d.width, height: d.height, rx: 3, class: "pcb" }, root);
  for (const [x, y] of [[3.5, 3.5], [d.width - 3.5, 3.5], [3.5, d.height - 3.5], [d.width - 3.5, d.height - 3.5]])
    svg("circle", { cx: x, cy: y, r: 1.6, class: "hole" }, root);
  svg("rect", { x: d.usb.x - 6, y: d.usb.y - 4, width: 12, height: 6.5, rx: 0.8, class: "usb" }, root);
  label(root, d.usb.x, d.usb.y + 6, "DEBUG USB");
  drawPart(root, d.mcu, d.part);
  for (const led of d.leds) drawLed(root, led);
  if (d.rgb) drawRgb(root, d.rgb, b.leds);
  d.buttons.forEach((button, i) => drawButton(root, button, b.buttons[i]?.key ?? "", press));
  for (const pad of d.pins) drawPad(root, pad, d.width);
  label(root, d.width / 2, d.height - 2.5, b.board, "board-name");
}

// The pads' levels: high or low for a pin the run reports, a flash of the
// transmit pin while characters go out, pulled low while a button is held,
// an analog input's volts.
function showPads(levels, txActive, buttonsDown, volts) {
  for (const pad of document.querySelectorAll("#drawing .pad")) {
    const { pin, role } = pad.dataset;
    let level = levels.get(pin);
    if (role === "U0TX") level = txActive ? 1 : undefined;
    pad.classList.toggle("high", level === 1);
    pad.classList.toggle("low", level === 0);
    if (role.startsWith("AIN")) {
      const v = volts.get(Number(role.slice(3)));
      pad.querySelector(".volts").textContent = v === undefined ? "" : `${v.toFixed(2)} V`;
    }
  }
  for (const sw of document.querySelectorAll("#drawing .sw")) sw.classList.toggle("down", buttonsDown.has(sw.dataset.button));
}
