'use strict';
// One visit of a real browser to the clock's web view, for the soak: Debian's Chromium, driven by
// puppeteer-core from the browser tests' packages, opens the page, waits until it is connected and
// shows a time, watches the face move for SECONDS, and leaves. Prints one line of JSON:
// {"connected":true,"frames":N,"moved":face seconds,"ms":...} or {"error":"..."} (exit status 1).
//
//   node tests/soak/browser-visit.js URL SECONDS
const path = require('node:path');
const puppeteer = require(path.join(__dirname, '../web/browser/node_modules/puppeteer-core'));

const [url, staySeconds] = [process.argv[2], Number(process.argv[3] || 3)];
const chromium = process.env.TARNWICK_CHROMIUM || '/usr/bin/chromium';

async function until(check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return true;
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function visit() {
  const began = Date.now();
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    // The clock's messages as the browser received them on the page's socket.
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    let frames = 0;
    cdp.on('Network.webSocketFrameReceived', () => { frames += 1; });
    const response = await page.goto(url, { waitUntil: 'load', timeout: 15000 });
    if (!response || response.status() !== 200) return { error: 'the page: ' + (response ? response.status() : 'no answer') };
    const shown = () => page.evaluate(() => document.body.dataset.connection === 'connected' &&
      window.tarnwickView.seconds !== null);
    if (!(await until(shown, 10000))) {
      const connection = await page.evaluate(() => document.body.dataset.connection);
      return { error: 'not connected within 10 s (' + connection + ')' };
    }
    const first = await page.evaluate(() => window.tarnwickView.seconds);
    await new Promise((resolve) => setTimeout(resolve, staySeconds * 1000));
    const last = await page.evaluate(() => window.tarnwickView.seconds);
    const connection = await page.evaluate(() => document.body.dataset.connection);
    if (connection !== 'connected') return { error: 'disconnected while watching (' + connection + ')' };
    if (!(Math.abs(last - first) > 0)) return { error: 'the face did not move in ' + staySeconds + ' s' };
    return { connected: true, frames, moved: last - first, ms: Date.now() - began };
  } finally {
    await browser.close();
  }
}

visit()
  .catch((error) => ({ error: String(error.message || error) }))
  .then((result) => {
    process.stdout.write(JSON.stringify(result) + '\n');
    process.exit(result.error ? 1 : 0);
  });
