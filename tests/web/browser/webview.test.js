'use strict';
// The web view in a real browser (Debian's Chromium, headless), against the real controller and
// server of tarnwick-web-probe. The page's own displayed reading is compared with the face's reading
// at the same instants, as the program computes it; a screenshot is probed where the hands must be.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { decodePNG } = require('./png');
const { freePort, Probe, launchBrowser, sleep, until, frameErrors, pageNow, apartMs } = require('./harness');

// What the page may differ from the face by, in face milliseconds.
const budgetMs = 20;

let port;
let probe;
let browser;
let page;

async function openPage(path = '/') {
  const p = await browser.newPage();
  await p.setViewport({ width: 800, height: 800 });
  await p.goto('http://127.0.0.1:' + port + path);
  await until('the page to draw the clock', () =>
    p.evaluate(() => window.tarnwickView && window.tarnwickView.connected && window.tarnwickView.seconds !== null &&
                     window.tarnwickView.rtt !== null));
  return p;
}

// Waits until the page shows what the program shows, then takes a second of frames and compares.
async function settledErrors(what) {
  await until(what, async () => {
    const since = await pageNow(page);
    await sleep(120);
    const e = await frameErrors(page, probe, since);
    return e.max <= budgetMs;
  }, 5000).catch(() => {});
  const since = await pageNow(page);
  await sleep(1000);
  return frameErrors(page, probe, since);
}

before(async () => {
  port = await freePort();
  probe = await Probe.start(port);
  browser = await launchBrowser();
  page = await openPage();
});

after(async () => {
  if (browser) await browser.close();
  if (probe) await probe.stop();
});

test('the page draws the face with the hands at the reading', async () => {
  // 10:08:30, paused, so the screenshot is taken of a still clock. The clock runs between the
  // restart and the pause (a few hundred milliseconds on a busy machine, which turns the seconds
  // hand past its width at the point probed), so the hands are laid out at the reading it stopped at.
  await probe.send('restart 36510 1');
  await probe.send('pause');
  // Date.now() is whole milliseconds, and on a fast machine the answer to a command comes back
  // within one: a reading asked for at once could name an instant just before the command took
  // effect. So every reading of a new state here is asked for a little after it.
  await sleep(20);
  const stopped = (await probe.send('readings ' + Date.now())).readings[0];
  await until('the page to show the paused reading', () =>
    page.evaluate((s) => window.tarnwickView.paused && Math.abs(window.tarnwickView.seconds - s) < 0.001, stopped));
  const layout = await page.evaluate(() => window.tarnwickView.layout);
  const hands = await probe.send('hands ' + stopped);
  const png = decodePNG(await page.screenshot({ type: 'png' }));
  const k = layout.side / 1000;
  const toScreen = ([x, y]) => [layout.x + x * k, layout.y + y * k];
  const centre = toScreen([500, 500]);
  const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
  const faceColour = [0xf2, 0xe0, 0xb5]; // the default face colour, 0.95, 0.88, 0.71
  const ink = [0, 0, 0];                   // black on that face

  // Around the face: black (no panel colour set), as the output window shows it.
  assert.deepEqual(png.at(5, 5), [0, 0, 0]);
  // Each hand: ink two thirds of the way from the centre to its tip, face colour at the same
  // distance a quarter turn away.
  for (const name of ['hour', 'minute']) {
    const tip = toScreen(hands[name][0]);
    const onHand = [centre[0] + (tip[0] - centre[0]) * 0.66, centre[1] + (tip[1] - centre[1]) * 0.66];
    const dx = onHand[0] - centre[0], dy = onHand[1] - centre[1];
    const offHand = [centre[0] - dy, centre[1] + dx];
    assert.ok(near(png.at(...onHand), ink, 40), name + ' hand at ' + onHand + ': ' + png.at(...onHand));
    assert.ok(near(png.at(...offHand), faceColour, 40), 'no ' + name + ' hand at ' + offHand + ': ' + png.at(...offHand));
  }
  // The seconds hand (thin, at 80 % opacity) darkens the face along its length.
  const secondsTip = toScreen(hands.seconds[1]);
  const onSeconds = [centre[0] + (secondsTip[0] - centre[0]) * 0.7, centre[1] + (secondsTip[1] - centre[1]) * 0.7];
  assert.ok(png.at(...onSeconds)[0] < 120, 'seconds hand at ' + onSeconds + ': ' + png.at(...onSeconds));
  // The hub at the centre.
  assert.ok(near(png.at(...centre), ink, 40));
  await probe.send('pause'); // running again for the next test
});

test('the page follows Set Time, a jump, pause and resume within the budget', async () => {
  const steps = [
    ['live', 'live time'],
    ['restart 3600 1', 'Set Time to 01:00:00'],
    ['restart 72000 2', 'a jump to 20:00:00 at 2x'],
    ['pause', 'a pause'],
    ['pause', 'the resume'],
    ['restart 86398 1', 'a run across midnight'],
  ];
  for (const [command, what] of steps) {
    await probe.send(command);
    const e = await settledErrors(what);
    assert.ok(e.max <= budgetMs, what + ': the page was ' + e.max.toFixed(2) + ' ms off the face over ' + e.count + ' frames');
    console.log('# ' + what + ': largest difference ' + e.max.toFixed(3) + ' ms over ' + e.count + ' frames');
  }
});

test('a catch-up to live at 10x is followed through its end and on at 1x', async () => {
  // Playback six seconds behind live time; catching up at 10x closes the gap in two thirds of a
  // second, and from then on the clock is live.
  await probe.send('live');
  await sleep(20);
  const now = await probe.send('readings ' + Date.now());
  await probe.send('restart ' + (Math.floor(now.readings[0]) - 6 + 86400) % 86400 + ' 1');
  await sleep(300);
  const since = await pageNow(page);
  await probe.send('catchup 10');
  await sleep(1500);
  const e = await frameErrors(page, probe, since);
  // The rate the page showed: some frames at 10x, then at 1x.
  let fast = 0, slow = 0;
  for (let i = 1; i < e.frames.length; ++i) {
    const dt = (e.frames[i][0] - e.frames[i - 1][0]) / 1000;
    if (dt <= 0) continue;
    const rate = (e.frames[i][1] - e.frames[i - 1][1]) / dt;
    if (rate > 8) ++fast;
    else if (rate > 0.5 && rate < 1.5) ++slow;
  }
  assert.ok(fast > 3 && slow > 3, 'frames at 10x: ' + fast + ', at 1x: ' + slow);
  // From the first frame after the page heard of the catch-up (the push's way over loopback).
  const differences = e.frames.map(([, s], i) => apartMs(s, e.readings[i]));
  const first = differences.findIndex((d) => d <= budgetMs);
  const worst = Math.max(...differences.slice(first));
  console.log('# catch-up: followed from frame ' + first + '; then largest difference ' + worst.toFixed(3) + ' ms');
  assert.ok(first >= 0 && worst <= budgetMs, 'the page was ' + worst.toFixed(2) + ' ms off the face during the catch-up');
});

test('the page stops exactly at the stop time and never passes it', async () => {
  await probe.send('restart 43200 1');
  await probe.send('stop 43202');
  // Frames drawn before the restart reaches the page still show the time before it.
  await until('the restart to reach the page', () =>
    page.evaluate(() => { const s = window.tarnwickView.seconds; return s !== null && s >= 43200 && s < 43203; }));
  const since = await pageNow(page);
  await sleep(2600);
  const e = await frameErrors(page, probe, since);
  const shown = e.frames.map(([, s]) => s);
  assert.ok(Math.max(...shown) <= 43202, 'the page showed ' + Math.max(...shown));
  assert.equal(shown[shown.length - 1], 43202);
  assert.ok(e.max <= budgetMs, 'the page was ' + e.max.toFixed(2) + ' ms off the face around the stop');
  assert.equal(await page.evaluate(() => window.tarnwickView.stopped), true);
  console.log('# stop: largest difference ' + e.max.toFixed(3) + ' ms over ' + e.count + ' frames');
});

test('a square face with marks on its edge lays its hands out as the program does', async () => {
  await probe.send('pref faceShape Square');
  await probe.send('pref squareTickLayout Square edge');
  await probe.send('pref squareRoundedCorners true');
  await probe.send('pref squareCornerRadius 20');
  await until('the square face', () => page.evaluate(() => window.tarnwickView.face.squareEdge));
  for (const seconds of [0, 5400, 16290, 27037.5, 40000]) {
    const expected = await probe.send('hands ' + seconds);
    const drawn = await page.evaluate((s) => window.tarnwickView.handPoints(s), seconds);
    for (const name of ['hour', 'minute', 'seconds']) {
      expected[name].forEach(([x, y], i) => {
        const [px, py] = drawn[name][i];
        assert.ok(Math.hypot(px - x, py - y) < 0.01, name + ' point ' + i + ' at ' + seconds + ': ' + [px, py] + ' vs ' + [x, y]);
      });
    }
  }
  await probe.send('pref faceShape Round');
});

test('the page says it is disconnected while the server is gone and recovers when it returns', async () => {
  await probe.stop();
  await until('the disconnected notice', () => page.evaluate(() =>
    document.body.dataset.connection === 'disconnected' &&
    document.getElementById('status').textContent.includes('Disconnected') &&
    getComputedStyle(document.getElementById('status')).display !== 'none'));
  probe = await Probe.start(port);
  await probe.send('restart 50000 1');
  await until('the reconnection', () => page.evaluate(() => document.body.dataset.connection === 'connected' &&
    getComputedStyle(document.getElementById('status')).display === 'none'), 15000);
  const e = await settledErrors('the clock after the reconnection');
  assert.ok(e.max <= budgetMs, 'after reconnecting the page was ' + e.max.toFixed(2) + ' ms off the face');
});

test('the readout shows the face time when asked for in the address', async () => {
  const withReadout = await openPage('/?readout=1');
  await probe.send('restart 45296 1'); // 12:34:56
  await probe.send('pause');
  await until('the readout', () => withReadout.evaluate(() => window.tarnwickView.readout === '12:34:56' &&
    document.querySelectorAll('use').length === 8));
  const box = await withReadout.evaluate(() => window.tarnwickView.layout.readout);
  assert.ok(box && box.size > 0);
  const png = decodePNG(await withReadout.screenshot({ type: 'png' }));
  // White text on black: some bright pixels along the readout's line, none right under it.
  let bright = 0;
  for (let x = box.x - 200; x < box.x + 200; ++x) if (png.at(x, box.y)[0] > 200) ++bright;
  assert.ok(bright > 10, 'bright pixels on the readout line: ' + bright);
  await withReadout.close();
  await probe.send('pause');
});

test('the page shows the clock state badges when the output window shows them', async () => {
  const badges = () => page.evaluate(() => JSON.stringify(window.tarnwickView.badges));
  await probe.send('restart 36000 2');
  await sleep(300);
  assert.equal(await badges(), '[]', 'off while the output shows none');
  await probe.send('pref outputShowsStateBadges true');
  await until('the speed badge', async () => (await badges()) === '["2\u00d7"]');
  // The plate is drawn in the top-left corner: red pixels there.
  const png = decodePNG(await page.screenshot({ type: 'png' }));
  let red = 0;
  for (let y = 0; y < 100; ++y) {
    for (let x = 0; x < 200; ++x) {
      const [r, g, b] = png.at(x, y);
      if (r > 170 && g < 90 && b < 80) ++red;
    }
  }
  assert.ok(red > 200, 'red plate pixels in the corner: ' + red);
  await probe.send('pause');
  await until('the paused badge', async () => (await badges()) === '["Paused"]');
  await probe.send('pref outputShowsStateBadges false');
  await until('no badges', async () => (await badges()) === '[]');
  await probe.send('live');
});
