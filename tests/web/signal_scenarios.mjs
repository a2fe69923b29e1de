// The analog inputs' waveform chooser, in page_test.mjs's browser: a
// signal chosen on the page reaches the board, is named on the page and
// drawn in the chart, and the image's conversions follow it.
export function signalScenarios({ check, waitFor }) {
  // Every AIN0 value voltscan has printed, in order.
  const printed = (page) =>
    page.$eval("#console", (el) => [...el.textContent.matchAll(/AIN0 = (\d+\.\d\d)V/g)].map((m) => parseFloat(m[1])));

  // The drawn trace's top row in each column of AIN0's chart; null where
  // nothing is drawn.
  const traceTops = (page) =>
    page.$eval('#chart canvas[data-ain="0"]', (canvas) => {
      const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      const tops = [];
      for (let x = 0; x < width; x++) {
        let top = null;
        for (let y = 0; y < height && top === null; y++) if (data[(y * width + x) * 4 + 1] > 150) top = y;
        tops.push(top);
      }
      return { tops, height };
    });

  return {
    // A 2 Hz sine of 1 V about 1.65 V on AIN0.
    async signals(page) {
      await waitFor((() => printed(page)), (v) => v.length > 0 && v[v.length - 1] === 0, 10000, "AIN0 = 0.00V on the console");
      const flat = await traceTops(page);
      const flatRows = new Set(flat.tops.filter((t) => t !== null));
      check(flatRows.size === 1, `0 V drawn on rows ${[...flatRows]} of AIN0's chart`);
      await page.select("#ain0-shape", "sine");
      const fields = await page.$$eval("#ain0-shape + .ain-params input", (els) => els.map((e) => e.dataset.param));
      check(fields.join() === "offset,amplitude,freq,phase", `the sine's fields: ${fields}`);
      const set = async (param, value) => {
        const field = await page.$(`#ain0-${param}`);
        await field.click({ clickCount: 3 });
        await field.type(String(value));
      };
      await set("offset", 1.65);
      await set("amplitude", 1);
      await set("freq", 2);
      const answer = page.waitForResponse((r) => r.url().endsWith("/ain") && r.request().method() === "POST");
      await page.click("#ain0-apply");
      const res = await answer;
      check(res.ok(), `POST /ain answered ${res.status()}`);
      check(JSON.parse(res.request().postData()).signal === "sine:1.65,1,2,0", `sent ${res.request().postData()}`);
      const label = () => page.$eval("#ain0-signal", (el) => el.textContent);
      await waitFor(label, (s) => s === "sine:1.65,1,2,0", 3000, "AIN0's label to name the sine");
      // The console keeps 1000 lines: the last 100 AIN0 values, a second
      // or more (two periods), all printed after the sine was set.
      const from = await page.$eval("#time", (el) => parseFloat(el.textContent));
      await waitFor(() => page.$eval("#time", (el) => parseFloat(el.textContent)), (t) => t >= from + 1.5, 10000,
                    "1.5 s of the sine");
      const values = (await printed(page)).slice(-100);
      check(values.length === 100, `only ${values.length} AIN0 lines on the console`);
      const lo = Math.min(...values), hi = Math.max(...values);
      check(lo < 0.8 && hi > 2.5, `AIN0 printed from ${lo} to ${hi} V under a sine from 0.65 to 2.65 V`);
      check(values.every((v) => v >= 0.63 && v <= 2.67), `AIN0 printed outside the sine: ${values.join(" ")}`);
      // The last second of the chart: the trace rises and falls over most of its height.
      const { tops, height } = await traceTops(page);
      const recent = tops.slice(Math.floor(tops.length / 2)).filter((t) => t !== null);
      check(recent.length > tops.length / 3, `the sine drawn in ${recent.length} of ${tops.length} columns`);
      const spread = Math.max(...recent) - Math.min(...recent);
      check(spread >= height / 3, `the sine's trace spans ${spread} of ${height} rows`);
    },
  };
}
