// Starts the browser server on a free loopback port with its own home folder,
// drives headless Chromium against it, and reads the terminal's rows back.
// Every wait here has a deadline, so a broken server fails a test instead of
// hanging it.
'use strict';

const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const {createRequire} = require('node:module');
const {after, before} = require('node:test');
const {freePort} = require('./loopback.js');

const root = path.resolve(__dirname, '../..');
const build = path.resolve(root, process.env.QUENMARL_BUILD || 'build');
// The packages of serve/web/package-lock.json, as the build installed them.
const requireWebPackage = createRequire(path.join(build, 'web-npm/package.json'));
const puppeteer = requireWebPackage('puppeteer-core');
const WebSocket = requireWebPackage('ws');

const CHROMIUM = process.env.QUENMARL_CHROMIUM || '/usr/bin/chromium';
const PASSWORD = 'correct horse battery';

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function waitUntil(what, check, timeoutMs = 10000, everyMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

// Started as root, the server runs its games as an unprivileged user, who may
// not reach into this checkout (a clone inside a private folder). Then the
// game, its data and the pages are copied once to a folder anyone can read.
let readableDir = null;
let readableFiles = null;
function filesTheGamesCanReach() {
  if (!(process.getuid && process.getuid() === 0)) return [];
  if (!readableFiles) {
    readableDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-files-'));
    fs.chmodSync(readableDir, 0o755);
    for (const name of ['quenmarl', 'quenmarl-serve', 'play', 'web'])
      fs.cpSync(path.join(build, name), path.join(readableDir, name), {recursive: true, dereference: true});
    process.once('exit', () => fs.rmSync(readableDir, {recursive: true, force: true}));
    readableFiles = ['--game', path.join(readableDir, 'quenmarl'), '--data', path.join(readableDir, 'play'),
                     '--web', path.join(readableDir, 'web')];
  }
  return readableFiles;
}

// The server's binary where the games' unprivileged user can run it too, for
// a test that starts the server as that user from a private checkout.
function serverBinaryAnyoneCanRun() {
  filesTheGamesCanReach();
  return readableDir ? path.join(readableDir, 'quenmarl-serve') : path.join(build, 'quenmarl-serve');
}

// Every test comes from 127.0.0.1, so the per-address limits a test does not
// test are lifted; a test of one passes its own value after these.
const LIFTED_LIMITS = ['--registrations-per-minute', '1000000', '--registrations-per-day', '1000000',
                       '--games-per-address', '1000000', '--max-connections-per-address', '1000000',
                       '--max-watchers-per-address', '1000000'];

// One server process: its URL, its home folder, its log, and how it ended.
class Server {
  // A fresh home folder unless one is given (a restart on the same state).
  // `openFiles`: the server's open-files limit, set by prlimit, which then
  // becomes the server (the same process). `port`: a given one, so that a
  // restart's pages find it again; else a free one.
  static async start(extraArgs = [], home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-')),
                     {openFiles, port} = {}) {
    port ??= await freePort();
    const args = ['--port', String(port), '--home', home, ...filesTheGamesCanReach(), ...LIFTED_LIMITS,
                  ...extraArgs];
    const binary = path.join(build, 'quenmarl-serve');
    const command = openFiles ? ['prlimit', `--nofile=${openFiles}:${openFiles}`, '--', binary] : [binary];
    const child = spawn(command[0], [...command.slice(1), ...args], {cwd: root, stdio: ['ignore', 'pipe', 'pipe']});
    const server = new Server(child, home, port);
    await server.listening;
    return server;
  }

  constructor(child, home, port) {
    this.child = child;
    this.home = home;
    this.port = port;
    this.url = `http://127.0.0.1:${port}`;
    this.stdout = '';
    this.log = '';
    this.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({code, signal})));
    // A test run that dies on its own takes its servers with it.
    const orphaned = () => child.kill('SIGKILL');
    process.once('exit', orphaned);
    this.exited.then(() => process.removeListener('exit', orphaned));
    child.stderr.on('data', (chunk) => (this.log += chunk));
    this.listening = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`server did not start:\n${this.log}`)), 15000);
      child.stdout.on('data', (chunk) => {
        this.stdout += chunk;
        if (this.stdout.includes(`listening on http://127.0.0.1:${port}/\n`)) {
          clearTimeout(timer);
          resolve();
        }
      });
      this.exited.then(({code, signal}) => {
        clearTimeout(timer);
        reject(new Error(`server exited (${code ?? signal}) before listening:\n${this.log}`));
      });
    });
  }

  // SIGTERM, then SIGKILL if it is still there after the deadline.
  async stop(timeoutMs = 6000) {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return this.exited;
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), timeoutMs);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }

  remove() {
    fs.rmSync(this.home, {recursive: true, force: true});
  }

  // The game processes the server runs, found as its children: each game's
  // bubblewrap, whose end (with --die-with-parent) ends its game.
  gamePids() {
    const file = `/proc/${this.child.pid}/task/${this.child.pid}/children`;
    const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim() : '';
    return text ? text.split(/\s+/).map(Number) : [];
  }
}

async function launchBrowser() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args, protocolTimeout: 30000});
  // Closing waits for Chromium to exit; only then is its profile done with.
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, {recursive: true, force: true, maxRetries: 5});
  };
  return browser;
}

// A fresh browser context is a second person: its own cookies.
async function newPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(15000);
  await page.setViewport({width: 1100, height: 760});
  return page;
}

// Signs in through the page's one form as a person would (Enter in the
// password field); `intent` ('Register' or 'Log in') is what the test means,
// since the server registers a new name and logs in a known one. The page
// lands in the lobby; then, unless {play: false}, it goes on to /play.
async function signIn(page, server, name, intent, {password = PASSWORD, play = true} = {}) {
  assert.ok(intent === 'Register' || intent === 'Log in', intent);
  await page.goto(`${server.url}/`);
  await page.type('input[name=name]', name);
  await page.type('input[name=password]', password);
  await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
  if (play) await page.goto(`${server.url}/play`);
}

async function screenRows(page) {
  return page.$$eval('#terminal .xterm-rows > div', (rows) => rows.map((row) => row.textContent));
}

async function screenText(page) {
  return (await screenRows(page)).join('\n');
}

async function waitForScreen(page, text, timeoutMs = 10000) {
  try {
    return await waitUntil(`"${text}" on screen`, async () => {
      const screen = await screenText(page);
      return screen.includes(text) && screen;
    }, timeoutMs);
  } catch (error) {
    error.message += `; the screen was:\n${await screenText(page).catch(() => '(unreadable)')}`;
    throw error;
  }
}

// Waits for the screen to stop changing for a moment.
async function settle(page, quietMs = 300, timeoutMs = 5000) {
  let before = await screenText(page);
  let since = Date.now();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    await sleep(50);
    const now = await screenText(page);
    if (now !== before) {
      before = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return now;
    }
  }
  return before;
}

async function statusText(page) {
  return page.$eval('#status', (element) => element.textContent);
}

async function waitForStatus(page, text, timeoutMs = 10000) {
  return waitUntil(`status "${text}"`, async () => (await statusText(page)).includes(text), timeoutMs);
}

// Presses keys as a player would: focus on the terminal, real key events.
async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
  }
}

async function typeText(page, text) {
  await page.keyboard.type(text);
}

function zonePosition(screen) {
  const match = /Pos: *(\d+)x, *(\d+)y/.exec(screen);
  return match && {x: Number(match[1]), y: Number(match[2])};
}

// From the logo through character creation to the zone screen.
async function createCharacter(page, characterName) {
  await page.waitForSelector('#terminal .xterm-rows');
  await waitForScreen(page, 'Press any key to continue', 15000);
  await press(page, 'x');
  await waitForScreen(page, 'Enter your name');
  await typeText(page, characterName);
  await press(page, 'Enter');
  await waitForScreen(page, 'Pick a race:');
  await press(page, 'h');
  await waitForScreen(page, 'Pick a class:');
  await press(page, 'w');
  return waitForScreen(page, ZONE);
}

// The zone screen is the one with the position bar; the fight and menu
// screens show the zone's name too, but not the position.
const ZONE = ' Pos: ';

// Leaves a fight or its banner (a random encounter while walking) by fighting.
async function leaveFight(page) {
  for (let round = 0; round < 300; round += 1) {
    const screen = await settle(page, 150);
    if (screen.includes(ZONE)) return screen;
    await press(page, screen.includes('(F)lee') ? 'a' : 'x');
  }
  throw new Error(`the fight did not end:\n${await screenText(page)}`);
}

function samePosition(a, b) {
  return Boolean(a && b && a.x === b.x && a.y === b.y);
}

// One key on the zone screen, and the screen once the step shows: waited for
// by the position, not by a quiet moment, which a busy machine can give before
// the game has answered. A random encounter on the way is fought out, and the
// key pressed again if it came before the step.
async function walk(page, key) {
  const from = zonePosition(await screenText(page));
  for (let tries = 0; tries < 5; tries += 1) {
    await press(page, key);
    const answer = await waitUntil(`the step "${key}" from ${JSON.stringify(from)}`, async () => {
      const screen = await screenText(page);
      return (!screen.includes(ZONE) || !samePosition(zonePosition(screen), from)) && screen;
    });
    const screen = answer.includes(ZONE) ? answer : await leaveFight(page);
    if (!samePosition(zonePosition(screen), from)) return settle(page);
  }
  throw new Error(`the step "${key}" was never taken:\n${await screenText(page)}`);
}

// One browser for a test file, and every server the file starts, stopped and
// its home removed when the file is done.
function fileFixture() {
  const fixture = {browser: null, servers: []};
  fixture.startServer = async (args = [], home = undefined, limits = {}) => {
    const server = await Server.start(args, home, limits);
    fixture.servers.push(server);
    return server;
  };
  // A file's own before hook may need the browser first: whoever asks first
  // launches it.
  fixture.launch = () => (fixture.launching ??= launchBrowser().then((browser) => (fixture.browser = browser)));
  before(fixture.launch);
  after(async () => {
    if (fixture.browser) await fixture.browser.close();
    for (const server of fixture.servers) {
      await server.stop();
      server.remove();
    }
  });
  return fixture;
}

// The sign-in form sent as a script would: Register or Log in.
function signInForm(server, name, button, password = PASSWORD) {
  return rawRequest(server, '/', {
    method: 'POST',
    headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url},
    body: new URLSearchParams({name, password, [button]: '1'}).toString(),
  });
}

// Registers or logs in through the form; the session cookie as a Cookie header.
async function signedInCookie(server, name, button) {
  const answer = await signInForm(server, name, button);
  if (answer.status !== 303) throw new Error(`${button} ${name}: ${answer.status} ${answer.text}`);
  return answer.headers.get('set-cookie').split(';')[0];
}

// Sends `bytes` on a connection of its own and resolves to what came back
// before the server closed it, or after `timeoutMs`. 127.0.0.1 is where a
// proxy on the same machine connects from, with no cap of its own on
// connections: a test of that cap comes `from` another loopback address.
function rawExchange(server, bytes, timeoutMs = 5000, from = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect({port: server.port, host: '127.0.0.1', localAddress: from});
    let answer = '';
    const done = () => {
      clearTimeout(timer);
      socket.destroy();
      resolve(answer);
    };
    const timer = setTimeout(done, timeoutMs);
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('end', done);
    socket.on('error', done);
    socket.write(bytes);
  });
}

// An open connection that has sent nothing yet.
function idleConnection(server, from = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const socket = net.connect({port: server.port, host: '127.0.0.1', localAddress: from}, () => resolve(socket));
    socket.once('error', reject);
  });
}

// The processor time (user and system, in seconds) the process has used.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in USER_HZ ticks
}

// Reads the raw HTTP answer (no redirects followed, no cookies kept).
async function rawRequest(server, pathname, {method = 'GET', headers = {}, body} = {}) {
  const response = await fetch(`${server.url}${pathname}`, {method, headers, body, redirect: 'manual'});
  return {status: response.status, headers: response.headers, text: await response.text()};
}

// Messages that come in the same read as the first are emitted before the
// caller's `await` resumes: they are held for the first 'message' listener it
// adds, and given to it before anything later.
function holdUntilListened(socket) {
  const held = [];
  const hold = (data, isBinary) => held.push([data, isBinary]);
  socket.on('message', hold);
  socket.on('newListener', function added(event, listener) {
    if (event !== 'message') return;
    socket.off('newListener', added);
    socket.off('message', hold);
    queueMicrotask(() => held.splice(0).forEach(([data, isBinary]) => listener(data, isBinary)));
  });
}

// Opens a WebSocket as a script would, with the headers given. Resolves to
// {socket, first} once the first message came, or {status} when the upgrade
// was refused.
// `from`: the local address to connect from, one of loopback's.
function openSocket(server, pathname, {cookie, origin = server.url, headers: extra = {}, from} = {},
                    timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const headers = cookie ? {Cookie: cookie, ...extra} : {...extra};
    const socket = new WebSocket(`ws://127.0.0.1:${server.port}${pathname}`, {headers, origin, localAddress: from});
    const timer = setTimeout(() => {
      socket.terminate();
      reject(new Error(`no answer on ${pathname}`));
    }, timeoutMs);
    socket.once('unexpected-response', (request, response) => {
      clearTimeout(timer);
      resolve({status: response.statusCode});
      request.destroy();
    });
    socket.once('message', (data, isBinary) => {
      clearTimeout(timer);
      holdUntilListened(socket);
      resolve({socket, first: {data, isBinary}});
    });
    socket.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}

function socketClosed(socket, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the socket stayed open')), timeoutMs);
    socket.once('close', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

// The session cookie of a signed-in page, as a Cookie header.
async function cookieHeader(page) {
  const cookies = await page.cookies();
  return cookies.map((c) => `${c.name}=${c.value}`).join('; ');
}

module.exports = {
  PASSWORD,
  ZONE,
  build,
  cookieHeader,
  cpuSeconds,
  createCharacter,
  fileFixture,
  filesTheGamesCanReach,
  serverBinaryAnyoneCanRun,
  idleConnection,
  launchBrowser,
  leaveFight,
  newPage,
  openSocket,
  press,
  rawExchange,
  rawRequest,
  root,
  screenRows,
  screenText,
  Server,
  settle,
  signIn,
  signInForm,
  signedInCookie,
  sleep,
  socketClosed,
  statusText,
  typeText,
  waitForScreen,
  waitForStatus,
  waitUntil,
  walk,
  zonePosition,
};
