'use strict';
// Measures the web view in Chromium against tarnwick-web-probe: the page's first paint of the clock
// on loopback, and how far the time the page shows is from the face's reading at the same instants,
// live and after playback jumps. Run by scripts/measure-web; prints one line per figure.
const { freePort, Probe, launchBrowser, sleep, until, frameErrors, pageNow } = require('./harness');

const loads = Number(process.env.LOADS || 10);

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return 'median ' + at(0.5).toFixed(2) + ', p99 ' + at(0.99).toFixed(2) + ', max ' + sorted[sorted.length - 1].toFixed(2);
}

(async () => {
  const port = await freePort();
  const probe = await Probe.start(port);
  const browser = await launchBrowser();
  try {
    // First paint: a fresh page each time, timed from the start of its navigation.
    const clockPaints = [];
    const contentPaints = [];
    for (let i = 0; i < loads; ++i) {
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 720 });
      await page.goto('http://127.0.0.1:' + port + '/');
      await until('the first frame', () => page.evaluate(() => window.tarnwickView.firstPaint !== null));
      // The frame with the hands is on screen at the end of the frame it was computed in.
      const [clock, content, steps] = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
        const fcp = performance.getEntriesByName('first-contentful-paint')[0];
        const nav = performance.getEntriesByType('navigation')[0];
        const t = window.tarnwickView.timeline;
        const steps = { request: nav.requestStart, response: nav.responseEnd, ...t };
        resolve([window.tarnwickView.firstPaint, fcp ? fcp.startTime : NaN, steps]);
      })));
      if (process.env.STEPS)
        console.log('  ' + Object.entries(steps).map(([k, v]) => k + ' ' + v.toFixed(1)).join(', '));
      clockPaints.push(clock);
      contentPaints.push(content);
      await page.close();
    }
    console.log('first frame with the clock after navigation start (ms, ' + loads + ' loads): ' + summary(clockPaints) +
                ' (each: ' + clockPaints.map((v) => v.toFixed(0)).join(', ') + ')');
    // NaN comes back from the page as null; headless Chromium does not always report the entry.
    const reported = contentPaints.filter((v) => typeof v === 'number' && !isNaN(v));
    console.log('first contentful paint as Chromium reports it (ms): ' +
                (reported.length ? summary(reported) + ' (' + reported.length + ' of ' + loads + ' loads)' : 'not reported'));

    // Accuracy: every frame the page drew against the face's reading at that instant.
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto('http://127.0.0.1:' + port + '/');
    await until('the clock', () => page.evaluate(() => window.tarnwickView.seconds !== null && window.tarnwickView.rtt !== null));
    const phases = [
      ['live', 'live'],
      ['restart 3600 1', 'after a jump to 01:00:00 at 1x'],
      ['restart 50000 10', 'after a jump to 13:53:20 at 10x'],
      ['restart 86390 1', 'after a jump to 23:59:50 at 1x'],
    ];
    for (const [command, what] of phases) {
      const before = await pageNow(page);
      await probe.send(command);
      const sent = await pageNow(page);
      await sleep(3000);
      const e = await frameErrors(page, probe, before);
      const errors = e.frames.map(([, s], i) => Math.min(Math.abs(s - e.readings[i]) % 86400, 86400 - Math.abs(s - e.readings[i]) % 86400) * 1000);
      // Each jump moves the face by hours: frames that far off were drawn before the new state
      // reached the page, and every frame after is counted, however far off.
      const arrived = errors.findIndex((d) => d < 1000);
      const following = arrived < 0 ? errors.length : arrived;
      const settled = errors.slice(following);
      if (settled.length === 0) throw new Error(what + ': the new state never reached the page');
      console.log(what + ': ' + settled.length + ' frames, page minus face (face ms): ' + summary(settled) +
                  (following > 0 ? '; the first ' + following + ' frame(s) before the new state arrived' : ''));
    }
    const rtt = await page.evaluate(() => window.tarnwickView.rtt);
    console.log('fastest time exchange round trip (ms): ' + rtt.toFixed(3));
  } finally {
    await browser.close();
    await probe.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
