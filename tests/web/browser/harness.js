'use strict';
// The pieces the browser tests share: the program side (tarnwick-web-probe) on a free loopback
// port, Debian's Chromium through puppeteer-core, and ways to wait for the page.
const { spawn } = require('node:child_process');
const net = require('node:net');
const readline = require('node:readline');
const puppeteer = require('puppeteer-core');

const probeProgram = process.env.TARNWICK_WEB_PROBE;
const chromium = process.env.TARNWICK_CHROMIUM || '/usr/bin/chromium';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class Probe {
  static async start(port) {
    if (!probeProgram) throw new Error('TARNWICK_WEB_PROBE names no program');
    const probe = new Probe();
    probe.child = spawn(probeProgram, [String(port)], { stdio: ['pipe', 'pipe', 'inherit'] });
    probe.lines = [];
    probe.waiters = [];
    readline.createInterface({ input: probe.child.stdout }).on('line', (line) => {
      const waiter = probe.waiters.shift();
      if (waiter) waiter(JSON.parse(line));
      else probe.lines.push(JSON.parse(line));
    });
    probe.exited = new Promise((resolve) => probe.child.once('exit', resolve));
    const ready = await probe.next();
    if (!ready.ready) throw new Error('the probe did not start: ' + JSON.stringify(ready));
    return probe;
  }

  next() {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the probe did not answer')), 10000);
      this.waiters.push((value) => { clearTimeout(timer); resolve(value); });
    });
  }

  async send(line) {
    this.child.stdin.write(line + '\n');
    const answer = await this.next();
    if (answer.error) throw new Error(line + ': ' + answer.error);
    return answer;
  }

  async stop() {
    if (this.child.exitCode === null) {
      this.child.stdin.end();
      this.child.kill('SIGTERM');
    }
    await this.exited;
  }
}

async function launchBrowser() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // As root in CI the sandbox cannot start; the page under test is our own.
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await sleep(25);
  }
}

// The shorter way round the day between two readings, in milliseconds of face time.
function apartMs(a, b) {
  const d = Math.abs(a - b) % 86400;
  return Math.min(d, 86400 - d) * 1000;
}

// The page's frames since `sinceMs` (page clock) as [wall-clock ms, seconds shown], and the face's
// reading at each of those instants from the program: the largest difference, in face milliseconds.
async function frameErrors(page, probe, sinceMs) {
  const frames = await page.evaluate((since) => {
    const v = window.tarnwickView;
    return v.frames.filter(([at]) => at >= since).map(([at, s]) => [performance.timeOrigin + at, s]);
  }, sinceMs);
  if (frames.length === 0) throw new Error('the page drew no frame');
  const answer = await probe.send('readings ' + frames.map(([wall]) => wall.toFixed(4)).join(' '));
  const errors = frames.map(([, s], i) => apartMs(s, answer.readings[i]));
  return { count: frames.length, max: Math.max(...errors), frames, readings: answer.readings };
}

async function pageNow(page) {
  return page.evaluate(() => performance.now());
}

module.exports = { freePort, Probe, launchBrowser, sleep, until, frameErrors, pageNow, apartMs };
