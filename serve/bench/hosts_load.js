#!/usr/bin/env node
// The load benchmark across two hosts: two quenmarl-serve on one throwaway
// PostgreSQL cluster behind the shipped nginx, all on loopback. The players
// register through / (either host) and play half on each host through its
// /h/NAME/ prefix; the watchers watch through the same prefixes. Prints the
// key-to-screen-update latency through the proxy, without and with watchers,
// and each host's CPU.
//
//   node serve/bench/hosts_load.js --server build/quenmarl-serve
//        [--players 200] [--watched 20] [--watchers 200] [--seconds 60]
//        [--cpus 0,1] [--cpus2 2,3]
//
// --cpus and --cpus2 pin the two hosts and their games (taskset), each as on
// a small machine of its own; this client and the proxy share the rest.
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const load = require('./load.js');
const {freePort} = require(path.join(root, 'tests/e2e/loopback.js'));
const {Proxy} = require(path.join(root, 'tests/e2e/nginx.js'));
const {startPostgres} = require(path.join(root, 'tests/e2e/postgres.js'));

const KEY_INTERVAL_MS = 200;
const CLOCK_TICKS = 100;
const HOSTS = ['eu1', 'us1'];

function options() {
  const given = {server: path.join(root, 'build/quenmarl-serve'), players: 200, watched: 20, watchers: 200,
                 seconds: 60, cpus: '', cpus2: ''};
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in given) || args[i + 1] === undefined) throw new Error(`unknown option ${args[i]}`);
    given[key] = ['server', 'cpus', 'cpus2'].includes(key) ? args[i + 1] : Number(args[i + 1]);
  }
  given.server = path.resolve(given.server);
  return given;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startHost(config, name, database, proxyPort, cpus) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `quenmarl-hosts-load-${name}-`));
  const port = await freePort();
  const command = [config.server, '--port', String(port), '--home', home, '--max-players', String(config.players),
                   '--database', database, '--host-name', name, '--behind-proxy',
                   '--public-url', `http://127.0.0.1:${proxyPort}/h/${name}/`,
                   '--max-connections-per-address', '100000', '--max-watchers-per-address', '100000',
                   '--registrations-per-minute', '1000000', '--registrations-per-day', '1000000',
                   '--games-per-address', '1000000'];
  if (cpus) command.unshift('taskset', '-c', cpus);
  const child = spawn(command[0], command.slice(1), {cwd: root, stdio: ['ignore', 'pipe', 'ignore']});
  await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`host ${name} did not start`)), 15000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('listening on')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.once('exit', (code) => reject(new Error(`host ${name} exited with ${code}`)));
  });
  return {name, child, home, port};
}

// Every player presses a key every 200 ms for `seconds`, each on its own
// phase of the interval, as load.js does.
async function measure(hosts, players, pools, seconds) {
  for (const player of players) Object.assign(player, {latencies: [], missed: 0, measuring: true});
  pools.forEach((pool) => pool.start());
  const ticks = hosts.map((host) => load.cpuTicks(host.child.pid));
  const started = performance.now();
  const timers = players.map((player, i) => setTimeout(() => {
    player.timer = setInterval(() => player.pressKey(), KEY_INTERVAL_MS);
    player.pressKey();
  }, (i * KEY_INTERVAL_MS) / players.length));
  await sleep(seconds * 1000);
  timers.forEach(clearTimeout);
  players.forEach((player) => clearInterval(player.timer));
  await sleep(500);
  const elapsed = (performance.now() - started) / 1000;
  for (const player of players) player.measuring = false;
  const watcherLatencies = (await Promise.all(pools.map((pool) => pool.stop()))).flat();
  return {
    all: load.summary(players.flatMap((p) => p.latencies)),
    watchers: load.summary(watcherLatencies),
    missed: players.reduce((sum, p) => sum + p.missed, 0),
    cpu: hosts.map((host, i) => (100 * (load.cpuTicks(host.child.pid) - ticks[i])) / CLOCK_TICKS / elapsed),
  };
}

const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(2)} ms` : '-');
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && a > 0 ? `${(b / a).toFixed(2)}` : '-');

function report(config, base, loaded) {
  const row = (label, a, b, r = '') => console.log(`| ${label} | ${a} | ${b} | ${r} |`);
  console.log(`\n${config.players} players over 2 hosts behind nginx on PostgreSQL, a key every ` +
              `${KEY_INTERVAL_MS} ms for ${config.seconds} s each phase; ${config.watchers} watchers on ` +
              `${config.watched} games in the second; hosts on CPUs ${config.cpus || 'all'} and ` +
              `${config.cpus2 || 'all'}; load average ${os.loadavg()[0].toFixed(1)} at the end.\n`);
  console.log(`| figure | no watchers (baseline) | ${config.watchers} watchers | ratio |`);
  console.log('| --- | --- | --- | --- |');
  for (const p of ['p50', 'p99', 'max']) row(`key to screen update, ${p}`, ms(base.all[p]), ms(loaded.all[p]), ratio(base.all[p], loaded.all[p]));
  row('key to a watcher\'s update, p50 / p99', '-', `${ms(loaded.watchers.p50)} / ${ms(loaded.watchers.p99)}`);
  row('keys answered / without an update in 200 ms', `${base.all.count} / ${base.missed}`, `${loaded.all.count} / ${loaded.missed}`);
  HOSTS.forEach((name, i) => row(`host ${name} CPU (one core = 100 %)`, `${base.cpu[i].toFixed(1)} %`, `${loaded.cpu[i].toFixed(1)} %`));
}

async function main() {
  const config = options();
  load.usePackages(path.join(path.dirname(config.server), 'web-npm/package.json'));
  const cluster = await startPostgres();
  const database = cluster.freshDatabase();
  const proxyPort = await freePort();
  const hosts = [];
  let proxy;
  try {
    hosts.push(await startHost(config, HOSTS[0], database, proxyPort, config.cpus));
    hosts.push(await startHost(config, HOSTS[1], database, proxyPort, config.cpus2));
    proxy = await Proxy.start({eu1: `127.0.0.1:${hosts[0].port}`, us1: `127.0.0.1:${hosts[1].port}`}, proxyPort);
    const through = {port: proxyPort, url: proxy.url};
    const names = Array.from({length: config.players}, (_, i) => `load${i + 1}`);
    const cookies = await load.inBatches(names, 4, (name) => load.register(through, name));
    const players = await load.inBatches(names, 20, async (name, i) => {
      const host = HOSTS[i % HOSTS.length];
      const player = new load.Player(name, await load.connect(through, `/h/${host}/ws/play`, cookies[i]));
      player.host = host;
      await player.createCharacter();
      return player;
    });
    const spacing = Math.max(1, Math.floor(players.length / config.watched));
    const watched = players.filter((_, i) => i % spacing === 0).slice(0, config.watched);
    const base = await measure(hosts, players, [], config.seconds);
    // One pool of watchers per host, each watching that host's games through its prefix.
    const pools = HOSTS.map((host) => {
      const theirs = watched.filter((p) => p.host === host);
      const count = Math.round((config.watchers * theirs.length) / watched.length);
      return new load.WatcherPool({...through, prefix: `/h/${host}`}, theirs, count);
    });
    await Promise.all(pools.map((pool) => pool.ready));
    const loaded = await measure(hosts, players, pools, config.seconds);
    report(config, base, loaded);
    pools.forEach((pool) => pool.close());
    for (const player of players) player.socket.terminate();
  } finally {
    await proxy?.stop();
    for (const host of hosts) {
      host.child.kill('SIGTERM');
      await new Promise((resolve) => host.child.once('exit', resolve));
      fs.rmSync(host.home, {recursive: true, force: true});
    }
    cluster.stop();
  }
}

main().catch((error) => {
  console.error(`hosts load benchmark: ${error.message}`);
  process.exit(1);
});
