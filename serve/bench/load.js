#!/usr/bin/env node
// Load benchmark of the browser server: simulated players on loopback
// WebSockets, each creating a character and then pressing a key every 200 ms,
// measured first without watchers (the baseline), then with watchers on some
// of the games, then with the watchers and clients that load /scores and
// /lobby over and over. Prints key-to-screen-update latency, the server's CPU
// and memory, and the memory per game.
//
//   node serve/bench/load.js --server build/quenmarl-serve
//        [--players 200] [--watched 20] [--watchers 200] [--seconds 60] [--cpus 0,1]
//        [--accounts 0] [--page-loops 4]
//
// --cpus pins the server and its games to those processors (taskset), as on
// a small machine; this client then runs on the others. --accounts adds that
// many accounts without characters to the database before the server starts
// (written straight into it, as hashing each would take hours).
'use strict';

const {spawn, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {createRequire} = require('node:module');
const {monitorEventLoopDelay} = require('node:perf_hooks');
const {Worker, isMainThread, parentPort, workerData} = require('node:worker_threads');

const root = path.resolve(__dirname, '../..');
const {freePort} = require(path.join(root, 'tests/e2e/loopback.js'));

let WebSocket;
let packages;
const FIGHT_BANNER = '█'.repeat(10);  // the encounter banner's big letters
const KEY_INTERVAL_MS = 200;
const PASSWORD = 'benchmark password';
const CLOCK_TICKS = 100;  // USER_HZ on Linux
const SERVER_LOG = path.join(os.tmpdir(), 'quenmarl-load-server.log');

function options() {
  const given = {server: path.join(root, 'build/quenmarl-serve'), players: 200, watched: 20, watchers: 200, seconds: 60, cpus: '',
                 accounts: 0, 'page-loops': 4};
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in given) || args[i + 1] === undefined) throw new Error(`unknown option ${args[i]}`);
    if (key === 'server') given[key] = path.resolve(args[i + 1]);
    else if (key === 'cpus') given[key] = args[i + 1];
    else given[key] = Number(args[i + 1]);
  }
  return given;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms)));
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// A first start makes the database; the accounts go in while it is stopped.
async function prepareAccounts(config, home) {
  const first = await startServer(config, home);
  await stopServer(first);
  const database = path.join(home, 'accounts.sqlite');
  const owner = fs.statSync(database);
  const insert = 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' +
                 `${Number(config.accounts)}) INSERT INTO accounts(name, password_hash) SELECT 'many' || i, 'none' FROM n;`;
  const result = spawnSync('sqlite3', [database, insert], {stdio: ['ignore', 'ignore', 'pipe']});
  if (result.status !== 0) throw new Error(`sqlite3: ${result.stderr || result.error}`);
  fs.chownSync(database, owner.uid, owner.gid);
}

async function stopServer(server) {
  server.child.kill('SIGTERM');
  await withTimeout(new Promise((resolve) => server.child.once('exit', resolve)), 10000, 'server exit')
      .catch(() => server.child.kill('SIGKILL'));
}

async function startServer({server: binary, players, cpus}, home, extraArgs = []) {
  const port = await freePort();
  // Every client comes from loopback: the per-address limits are not measured here.
  const command = [binary, '--port', String(port), '--home', home, '--max-players', String(players),
                   '--max-connections-per-address', '100000', '--max-watchers-per-address', '100000',
                   '--registrations-per-minute', '1000000', '--registrations-per-day', '1000000',
                   '--games-per-address', '1000000', ...extraArgs];
  if (cpus) {
    command.unshift('taskset', '-c', cpus);  // taskset runs the server in its own process
    pinClientAwayFrom(cpus);
  }
  // The server's event log, kept for a look after a failed run.
  const log = fs.openSync(SERVER_LOG, 'a');
  const child = spawn(command[0], command.slice(1), {cwd: root, stdio: ['ignore', 'pipe', log]});
  fs.closeSync(log);
  let out = '';
  await withTimeout(new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('listening on')) resolve();
    });
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  }), 15000, 'server start');
  return {child, home, port, url: `http://127.0.0.1:${port}`};
}

function pinClientAwayFrom(cpus) {
  const taken = new Set(cpus.split(',').map(Number));
  const others = os.cpus().map((_, i) => i).filter((i) => !taken.has(i));
  if (others.length) spawn('taskset', ['-p', '-c', others.join(','), String(process.pid)], {stdio: 'ignore'});
}

async function register(server, name) {
  const response = await fetch(`${server.url}/`, {
    method: 'POST',
    redirect: 'manual',
    headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url},
    body: new URLSearchParams({name, password: PASSWORD, register: '1'}).toString(),
  });
  const cookie = response.headers.get('set-cookie');
  if (response.status !== 303 || !cookie) throw new Error(`registering ${name}: HTTP ${response.status}`);
  return cookie.split(';')[0];
}

// Runs `task` over `items`, `width` at a time.
async function inBatches(items, width, task) {
  const results = [];
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await task(items[index], index);
    }
  };
  await Promise.all(Array.from({length: width}, worker));
  return results;
}

function connect(server, pathname, cookie) {
  const socket = new WebSocket(`ws://127.0.0.1:${server.port}${pathname}`,
                               {origin: server.url, headers: cookie ? {Cookie: cookie} : {}, perMessageDeflate: false});
  // The server's first message can come in the same read as the handshake,
  // before whoever awaits the socket can listen: it is kept for them.
  socket.early = [];
  const keep = (data, isBinary) => socket.early.push([data, isBinary]);
  socket.on('message', keep);
  socket.takeEarly = () => {
    socket.off('message', keep);
    return socket.early.splice(0);
  };
  return withTimeout(new Promise((resolve, reject) => {
    socket.once('open', () => resolve(socket));
    socket.once('error', reject);
    socket.once('unexpected-response', (_, response) => reject(new Error(`${pathname}: HTTP ${response.statusCode}`)));
  }), 10000, `connect ${pathname}`);
}

// The text of some terminal output as it reads on the screen: a move right
// stands for the blanks it skips, other control sequences for nothing.
function plainText(output) {
  return output.replace(/\x1b\[(\d*)C/g, (_, count) => ' '.repeat(Number(count || 1)))
      .replace(/\x1b\[[0-9;?]*[ -\/]*[@-~]/g, '')
      .replace(/\x1b[^[]/g, '');
}

// One simulated player: drives character creation by what the screen says,
// then walks west and east, fighting when a monster comes.
class Player {
  constructor(name, socket) {
    this.name = name;
    this.socket = socket;
    this.recent = '';
    this.inZone = true;
    this.step = 0;
    this.sentAt = null;
    this.latencies = [];
    this.missed = 0;
    this.ended = false;
    socket.on('message', (data, isBinary) => this.receive(data, isBinary));
    for (const [data, isBinary] of socket.takeEarly()) this.receive(data, isBinary);
    socket.on('close', () => (this.ended = true));
  }

  receive(data, isBinary) {
    if (!isBinary) {
      if (String(data).includes('"ended"')) this.ended = true;
      return;
    }
    const now = performance.now();
    if (this.sentAt !== null) {
      if (this.measuring) this.latencies.push(now - this.sentAt);
      this.sentAt = null;
    }
    const text = plainText(data.toString('utf8'));
    this.recent = (this.recent + text).slice(-8192);
    // The zone screen's position bar comes whole only when the zone screen is
    // drawn afresh; a fight screen or the encounter banner replaces it.
    if (text.includes('Pos: ')) this.inZone = true;
    else if (text.includes('(F)lee') || text.includes(FIGHT_BANNER)) this.inZone = false;
  }

  send(keys) {
    this.sentAt = performance.now();
    if (this.keyTimes) this.keyTimes[this.keySlot] = performance.timeOrigin + this.sentAt;
    this.socket.send(keys);
  }

  async waitFor(text, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    while (!this.recent.includes(text)) {
      if (this.ended || Date.now() > deadline) throw new Error(`${this.name}: "${text}" did not appear`);
      await sleep(20);
    }
    this.recent = '';
  }

  async createCharacter() {
    await this.waitFor('Press any key');
    this.send('x');
    await this.waitFor('Enter your name');
    this.send(`${this.name.slice(0, 12)}\r`);
    await this.waitFor('Pick a race:');
    this.send('h');
    await this.waitFor('Pick a class:');
    this.send('w');
    await this.waitFor('Pos: ');
    this.sentAt = null;
  }

  // One key of the steady phase; a key still unanswered from last time counts
  // as missed.
  pressKey() {
    if (this.ended) return;
    if (this.sentAt !== null && this.measuring) this.missed += 1;
    this.step += 1;
    this.send(!this.inZone ? 'a' : this.step % 2 ? 'a' : 'd');
  }
}

// Clients in a thread of their own, started, stopped (answering with their
// figures) and closed by messages.
class ClientThread {
  constructor(workerData) {
    this.worker = new Worker(__filename, {workerData});
    this.ready = new Promise((resolve, reject) => {
      this.worker.once('message', resolve);
      this.worker.once('error', reject);
    });
  }

  start() {
    this.worker.postMessage('start');
  }

  stop() {
    const figures = new Promise((resolve) => this.worker.once('message', resolve));
    this.worker.postMessage('stop');
    return figures;
  }

  close() {
    this.worker.postMessage('close');
  }
}

// The watchers run in a thread of their own, so their messages never queue in
// front of a player's in this thread's event loop. Each notes how long after
// its player's key (a shared clock reading) the first frame came.
class WatcherPool extends ClientThread {
  constructor(server, players, count) {
    const keyTimes = new Float64Array(new SharedArrayBuffer(8 * players.length));
    super({packages, port: server.port, url: server.url, prefix: server.prefix || '',
           names: players.map((p) => p.name), count, keyTimes});
    this.keyTimes = keyTimes;
    players.forEach((player, slot) => Object.assign(player, {keyTimes, keySlot: slot}));
  }
}

// Clients that load /scores and /lobby one after the other as fast as the
// server answers, measured while they run.
class PageLoops extends ClientThread {
  constructor(server, count) {
    super({pageLoops: count, url: server.url});
  }
}

async function runPageLoops({pageLoops, url}) {
  let running = false;
  let latencies = [];
  let bytes = 0;
  const loop = async () => {
    for (let i = 0; running; i += 1) {
      const started = performance.now();
      const response = await fetch(`${url}${i % 2 ? '/lobby' : '/scores'}`);
      bytes += (await response.arrayBuffer()).byteLength;
      if (response.status !== 200) throw new Error(`page loop: HTTP ${response.status}`);
      latencies.push(performance.now() - started);
    }
  };
  let loops = [];
  parentPort.on('message', async (command) => {
    if (command === 'start') {
      running = true;
      latencies = [];
      bytes = 0;
      loops = Array.from({length: pageLoops}, loop);
    } else {
      running = false;
      await Promise.all(loops);
      parentPort.postMessage({latencies, bytes});
      parentPort.close();
    }
  });
  parentPort.postMessage('ready');
}

async function runWatchers({packages, port, url, prefix, names, count, keyTimes}) {
  WebSocket = createRequire(packages)('ws');
  const server = {port, url};
  let measuring = false;
  let latencies = [];
  const sockets = await inBatches(Array.from({length: count}, (_, i) => i % names.length), 20, async (slot) => {
    const socket = await connect(server, `${prefix}/ws/watch/${names[slot]}`);
    socket.takeEarly();  // the repaint on joining is not a key's answer
    let seen = 0;
    socket.on('message', (data, isBinary) => {
      const key = keyTimes[slot];
      if (!isBinary || !measuring || !key || key === seen) return;
      seen = key;
      latencies.push(performance.timeOrigin + performance.now() - key);
    });
    return socket;
  });
  parentPort.on('message', (command) => {
    if (command === 'start') {
      latencies = [];
      measuring = true;
    } else if (command === 'stop') {
      measuring = false;
      parentPort.postMessage(latencies);
    } else {
      sockets.forEach((socket) => socket.terminate());
      parentPort.close();
    }
  });
  parentPort.postMessage('ready');
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function summary(values) {
  const sorted = Float64Array.from(values).sort();
  return {count: sorted.length, p50: percentile(sorted, 50), p99: percentile(sorted, 99), max: sorted[sorted.length - 1]};
}

function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);  // utime, stime
}

function kib(pid, file, field) {
  const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(fs.readFileSync(`/proc/${pid}/${file}`, 'utf8'));
  return match ? Number(match[1]) : NaN;
}

function childPids(pid) {
  let text = '';
  try {
    text = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim();
  } catch {
    // a process that ended
  }
  return text ? text.split(/\s+/).map(Number) : [];
}

// The games: the server's children, or in a sandbox the sandbox's own.
function gamePids(serverPid) {
  return childPids(serverPid).flatMap((pid) => {
    const inside = childPids(pid);
    return inside.length ? inside : [pid];
  });
}

function memory(serverPid) {
  const games = gamePids(serverPid).map((pid) => kib(pid, 'smaps_rollup', 'Pss')).filter(Number.isFinite);
  return {
    serverRss: kib(serverPid, 'status', 'VmRSS'),
    serverPss: kib(serverPid, 'smaps_rollup', 'Pss'),
    serverPeak: kib(serverPid, 'status', 'VmHWM'),
    gamePss: games.reduce((a, b) => a + b, 0) / Math.max(games.length, 1),
    games: games.length,
  };
}

// Every player presses a key every 200 ms for `seconds`, each on its own
// phase of the interval.
async function measure(server, players, watchers, seconds, pageLoops = null) {
  for (const player of players) Object.assign(player, {latencies: [], missed: 0, measuring: true});
  if (watchers) watchers.start();
  if (pageLoops) pageLoops.start();
  const loop = monitorEventLoopDelay({resolution: 5});
  loop.enable();
  const gameTicks = new Map(gamePids(server.child.pid).map((pid) => [pid, cpuTicks(pid)]));
  const ticks = cpuTicks(server.child.pid);
  const started = performance.now();
  const timers = players.map((player, i) => {
    const offset = (i * KEY_INTERVAL_MS) / players.length;
    return setTimeout(() => {
      player.timer = setInterval(() => player.pressKey(), KEY_INTERVAL_MS);
      player.pressKey();
    }, offset);
  });
  await sleep(seconds * 1000);
  timers.forEach(clearTimeout);
  players.forEach((player) => clearInterval(player.timer));
  await sleep(500);  // the last answers
  const elapsed = (performance.now() - started) / 1000;
  loop.disable();
  let gamesCpu = 0;
  for (const [pid, before] of gameTicks) {
    try {
      gamesCpu += cpuTicks(pid) - before;
    } catch {
      // a game that ended
    }
  }
  for (const player of players) player.measuring = false;
  const watcherLatencies = watchers ? await watchers.stop() : [];
  const pages = pageLoops ? await pageLoops.stop() : {latencies: [], bytes: 0};
  return {
    pages: {...summary(pages.latencies), perSecond: pages.latencies.length / elapsed, bytes: pages.bytes},
    all: summary(players.flatMap((p) => p.latencies)),
    watched: summary(players.filter((p) => p.watched).flatMap((p) => p.latencies)),
    unwatched: summary(players.filter((p) => !p.watched).flatMap((p) => p.latencies)),
    watchers: summary(watcherLatencies),
    missed: players.reduce((sum, p) => sum + p.missed, 0),
    keys: players.reduce((sum, p) => sum + p.latencies.length + p.missed, 0),
    ended: players.filter((p) => p.ended).length,
    serverCpu: (100 * (cpuTicks(server.child.pid) - ticks)) / CLOCK_TICKS / elapsed,
    gamesCpu: (100 * gamesCpu) / CLOCK_TICKS / elapsed,
    loopP99: loop.percentile(99) / 1e6,
    memory: memory(server.child.pid),
  };
}

const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(2)} ms` : '-');
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && a > 0 ? `${(b / a).toFixed(2)}` : '-');
const mib = (k) => `${(k / 1024).toFixed(1)} MiB`;

function report(config, idle, base, loaded, paged) {
  const row = (label, a, b, r = '', c = '-', rc = '') => console.log(`| ${label} | ${a} | ${b} | ${r} | ${c} | ${rc} |`);
  console.log(`\n${config.players} players, a key every ${KEY_INTERVAL_MS} ms for ${config.seconds} s each phase; ` +
              `${config.watchers} watchers on ${config.watched} games in the second and third, ` +
              `${config['page-loops']} clients loading /scores and /lobby in turn in the third; ` +
              `${config.players + config.accounts} accounts; ` +
              `server on ${config.cpus ? `CPUs ${config.cpus}` : `all ${os.cpus().length} CPUs`}; ` +
              `load average ${os.loadavg()[0].toFixed(1)} at the end.\n`);
  const loops = `${config.watchers} watchers and ${config['page-loops']} page loops`;
  console.log(`| figure | no watchers (baseline) | ${config.watchers} watchers | ratio | ${loops} | ratio to watchers alone |`);
  console.log('| --- | --- | --- | --- | --- | --- |');
  for (const p of ['p50', 'p99', 'max'])
    row(`key to screen update, ${p}`, ms(base.all[p]), ms(loaded.all[p]), ratio(base.all[p], loaded.all[p]),
        ms(paged.all[p]), ratio(loaded.all[p], paged.all[p]));
  row('the watched games, p99', ms(base.watched.p99), ms(loaded.watched.p99), ratio(base.watched.p99, loaded.watched.p99),
      ms(paged.watched.p99), ratio(loaded.watched.p99, paged.watched.p99));
  // Watched against unwatched games in the same minute: the same machine noise.
  row('the other games, p99', ms(base.unwatched.p99), ms(loaded.unwatched.p99), ratio(base.unwatched.p99, loaded.unwatched.p99),
      ms(paged.unwatched.p99), ratio(loaded.unwatched.p99, paged.unwatched.p99));
  row('watched / other games, p99', ratio(base.unwatched.p99, base.watched.p99), ratio(loaded.unwatched.p99, loaded.watched.p99),
      '', ratio(paged.unwatched.p99, paged.watched.p99));
  row('key to a watcher\'s update, p50 / p99', '-', `${ms(loaded.watchers.p50)} / ${ms(loaded.watchers.p99)}`, '',
      `${ms(paged.watchers.p50)} / ${ms(paged.watchers.p99)}`);
  row('keys answered / without an update in 200 ms', `${base.all.count} / ${base.missed}`, `${loaded.all.count} / ${loaded.missed}`, '',
      `${paged.all.count} / ${paged.missed}`);
  row('pages loaded a second, p50 / p99 of one', '-', '-', '',
      `${paged.pages.perSecond.toFixed(0)}, ${ms(paged.pages.p50)} / ${ms(paged.pages.p99)}`);
  row('server CPU (one core = 100 %)', `${base.serverCpu.toFixed(1)} %`, `${loaded.serverCpu.toFixed(1)} %`, ratio(base.serverCpu, loaded.serverCpu),
      `${paged.serverCpu.toFixed(1)} %`, ratio(loaded.serverCpu, paged.serverCpu));
  row('games\' CPU, all together', `${base.gamesCpu.toFixed(1)} %`, `${loaded.gamesCpu.toFixed(1)} %`, '', `${paged.gamesCpu.toFixed(1)} %`);
  row('server memory, RSS / PSS', `${mib(base.memory.serverRss)} / ${mib(base.memory.serverPss)}`,
      `${mib(loaded.memory.serverRss)} / ${mib(loaded.memory.serverPss)}`, ratio(base.memory.serverPss, loaded.memory.serverPss),
      `${mib(paged.memory.serverRss)} / ${mib(paged.memory.serverPss)}`);
  row('server memory, peak RSS', mib(base.memory.serverPeak), mib(loaded.memory.serverPeak), '', mib(paged.memory.serverPeak));
  row('server memory before any player, RSS / PSS', `${mib(idle.serverRss)} / ${mib(idle.serverPss)}`, '');
  row('memory per game, PSS', mib(base.memory.gamePss), mib(loaded.memory.gamePss), '', mib(paged.memory.gamePss));
  row('games running at the end', String(base.memory.games), String(loaded.memory.games), '', String(paged.memory.games));
  row('this client\'s event-loop delay, p99', ms(base.loopP99), ms(loaded.loopP99), '', ms(paged.loopP99));
}

async function main() {
  const config = options();
  // The packages of serve/web/package-lock.json, as the build installed them.
  packages = path.join(path.dirname(config.server), 'web-npm/package.json');
  WebSocket = createRequire(packages)('ws');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-load-'));
  fs.rmSync(SERVER_LOG, {force: true});
  if (config.accounts > 0) await prepareAccounts(config, home);
  const server = await startServer(config, home);
  const idle = memory(server.child.pid);
  try {
    const names = Array.from({length: config.players}, (_, i) => `load${i + 1}`);
    const started = performance.now();
    const cookies = await inBatches(names, 4, (name) => register(server, name));
    const registered = performance.now();
    const players = await inBatches(names, 20, async (name, i) => {
      const player = new Player(name, await connect(server, '/ws/play', cookies[i]));
      await player.createCharacter();
      return player;
    });
    console.log(`set-up: ${config.players} accounts in ${((registered - started) / 1000).toFixed(1)} s, ` +
                `characters created in ${((performance.now() - registered) / 1000).toFixed(1)} s`);

    // Spread over the key interval, as games that happen to be watched are,
    // not bunched into the first few milliseconds of it.
    const spacing = Math.max(1, Math.floor(players.length / config.watched));
    const watched = players.filter((_, i) => i % spacing === 0).slice(0, config.watched);
    watched.forEach((p) => (p.watched = true));
    const base = await measure(server, players, null, config.seconds);
    const pool = new WatcherPool(server, watched, config.watchers);
    await pool.ready;
    const loaded = await measure(server, players, pool, config.seconds);
    const loops = new PageLoops(server, config['page-loops']);
    await loops.ready;
    const paged = await measure(server, players, pool, config.seconds, loops);
    report(config, idle, base, loaded, paged);
    pool.close();
    for (const player of players) player.socket.terminate();
  } finally {
    await stopServer(server);
    fs.rmSync(home, {recursive: true, force: true});
  }
}

// Its parts, for the run across several hosts (hosts_load.js).
function usePackages(file) {
  packages = file;
  WebSocket = createRequire(packages)('ws');
}
module.exports = {Player, WatcherPool, connect, cpuTicks, inBatches, measure, register, startServer, stopServer,
                  summary, usePackages};

if (!isMainThread) {
  if (workerData.pageLoops) runPageLoops(workerData);
  else runWatchers(workerData);
} else if (require.main === module) {
  main().catch((error) => {
    console.error(`load benchmark: ${error.message} (the server's log: ${SERVER_LOG})`);
    process.exit(1);
  });
}
