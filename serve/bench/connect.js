#!/usr/bin/env node
// Key-to-screen latency through quenmarl-connect against the browser path
// (a raw WebSocket client, as in load.js), in the same run on loopback: each
// presses keys one at a time in its own game and times the first screen
// bytes that answer. The client runs on a pseudo-terminal that Python's pty
// module relays to this script, as a terminal emulator would. Afterwards the
// client's terminal output must hold its game's recording byte for byte.
//
//   node serve/bench/connect.js [--server build/quenmarl-serve]
//        [--client build/quenmarl-connect] [--keys 400]
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {createRequire} = require('node:module');

const root = path.resolve(__dirname, '../..');
const {freePort} = require(path.join(root, 'tests/e2e/loopback.js'));

const PASSWORD = 'benchmark password';
const FIGHT_BANNER = '█'.repeat(10);
const PAUSE_MS = 30;  // after each answer, for the rest of the screen to come

function options() {
  const given = {server: path.join(root, 'build/quenmarl-serve'), client: path.join(root, 'build/quenmarl-connect'),
                 keys: 400};
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in given) || args[i + 1] === undefined) throw new Error(`unknown option ${args[i]}`);
    given[key] = key === 'keys' ? Number(args[i + 1]) : path.resolve(args[i + 1]);
  }
  return given;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await sleep(5);
  }
}

async function startServer(binary) {
  const port = await freePort();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-connect-bench-'));
  const child = spawn(binary, ['--port', String(port), '--home', home], {stdio: ['ignore', 'pipe', 'ignore']});
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  await until('the server to listen', () => out.includes('listening on'));
  return {child, home, port, url: `http://127.0.0.1:${port}`};
}

async function register(server, name) {
  const response = await fetch(`${server.url}/`, {
    method: 'POST', redirect: 'manual',
    headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url, Accept: 'application/json'},
    body: new URLSearchParams({name, password: PASSWORD, register: '1'}).toString(),
  });
  if (response.status !== 200) throw new Error(`registering ${name}: HTTP ${response.status}`);
  return response.headers.get('set-cookie').split(';')[0];
}

// A screen to drive: bytes come in through `feed`, keys go out through `write`.
class Driver {
  constructor(write) {
    this.write = write;
    this.recent = '';
    this.all = [];
    this.sentAt = null;
    this.latencies = [];
    this.inZone = true;
    this.step = 0;
  }

  feed(bytes) {
    const now = performance.now();
    if (this.sentAt !== null) {
      this.latencies.push(now - this.sentAt);
      this.sentAt = null;
    }
    this.all.push(Buffer.from(bytes));
    const text = Buffer.from(bytes).toString('utf8');
    this.recent = (this.recent + text).slice(-16384);
    if (text.includes('Pos: ')) this.inZone = true;
    else if (text.includes('(F)lee') || text.includes(FIGHT_BANNER)) this.inZone = false;
  }

  async waitFor(text) {
    await until(`"${text}"`, () => this.recent.includes(text));
    this.recent = '';
  }

  async createCharacter(name) {
    await this.waitFor('Press any key');
    this.write('x');
    await this.waitFor('Enter your name');
    this.write(`${name}\r`);
    await this.waitFor('Pick a race:');
    this.write('h');
    await this.waitFor('Pick a class:');
    this.write('w');
    await this.waitFor('Pos: ');
  }

  async backToZone() {
    for (let round = 0; round < 300 && !this.inZone; round += 1) {
      this.write('a');
      await sleep(100);
    }
    await sleep(300);
  }

  // Walks west and east, fighting what comes; each key waits for its answer.
  async pressKeys(count) {
    this.latencies = [];
    for (let i = 0; i < count; i += 1) {
      this.step += 1;
      this.sentAt = performance.now();
      this.write(!this.inZone ? 'a' : this.step % 2 ? 'a' : 'd');
      await until('an answer to a key', () => this.sentAt === null, 5000);
      await sleep(PAUSE_MS);
    }
    return this.latencies;
  }
}

async function browserPath(server, keys, WebSocket) {
  const cookie = await register(server, 'benchraw');
  const socket = new WebSocket(`ws://127.0.0.1:${server.port}/ws/play`,
                               {origin: server.url, headers: {Cookie: cookie}, perMessageDeflate: false});
  const driver = new Driver((text) => socket.send(text));
  socket.on('message', (data, isBinary) => isBinary && driver.feed(data));
  await new Promise((resolve, reject) => socket.once('open', resolve).once('error', reject));
  await driver.createCharacter('Rawley');
  const latencies = await driver.pressKeys(keys);
  socket.close();
  return latencies;
}

async function terminalPath(server, client, keys) {
  await register(server, 'benchterm');
  const relay = "import pty, sys; pty.spawn(sys.argv[1:])";
  const child = spawn('python3', ['-c', relay, client, '--name', 'benchterm', `${server.url}/`],
                      {stdio: ['pipe', 'pipe', 'inherit'], env: {...process.env, TERM: 'xterm-256color', LINES: '25', COLUMNS: '80'}});
  const driver = new Driver((text) => child.stdin.write(text));
  child.stdout.on('data', (chunk) => driver.feed(chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await driver.waitFor('Password:');
  driver.write(`${PASSWORD}\r`);
  await driver.waitFor('p) Play');
  driver.write('p');
  await driver.createCharacter('Termley');
  const latencies = await driver.pressKeys(keys);
  await driver.backToZone();
  driver.write('\x1b');
  await driver.waitFor('The game has ended');
  driver.write('q');
  await exited;
  return {latencies, output: Buffer.concat(driver.all)};
}

// The game's output as the server recorded it: ttyrec frames' payloads.
function recordedBytes(home, name) {
  const folder = path.join(home, 'recordings', name);
  const file = fs.readdirSync(folder).find((each) => each.endsWith('.ttyrec'));
  const data = fs.readFileSync(path.join(folder, file));
  const payloads = [];
  for (let at = 0; at + 12 <= data.length;) {
    const length = data.readUInt32LE(at + 8);
    payloads.push(data.subarray(at + 12, at + 12 + length));
    at += 12 + length;
  }
  return Buffer.concat(payloads);
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function row(label, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const ms = (v) => v.toFixed(3).padStart(8);
  return `${label.padEnd(34)} ${ms(percentile(sorted, 50))} ${ms(percentile(sorted, 90))} ${ms(percentile(sorted, 99))} ${ms(sorted.at(-1))}`;
}

async function main() {
  const config = options();
  const WebSocket = createRequire(path.join(root, 'build/web-npm/package.json'))('ws');
  const server = await startServer(config.server);
  try {
    const raw = await browserPath(server, config.keys, WebSocket);
    const terminal = await terminalPath(server, config.client, config.keys);
    const recorded = recordedBytes(server.home, 'benchterm');
    const identical = recorded.length > 0 && terminal.output.indexOf(recorded) >= 0;
    const p99 = (values) => percentile([...values].sort((a, b) => a - b), 99);
    console.log(`key-to-screen latency, ${config.keys} keys each, ms   p50      p90      p99      max`);
    console.log(row('browser path (raw WebSocket)', raw));
    console.log(row('quenmarl-connect on a pty', terminal.latencies));
    console.log(`p99 difference: ${(p99(terminal.latencies) - p99(raw)).toFixed(3)} ms (goal: within 1 ms)`);
    console.log(`terminal bytes hold the game's ${recorded.length} recorded bytes unchanged: ${identical ? 'yes' : 'NO'}`);
    if (!identical) process.exitCode = 1;
  } finally {
    server.child.kill('SIGTERM');
    await new Promise((resolve) => server.child.once('exit', resolve));
    fs.rmSync(server.home, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
