#!/usr/bin/env node
// The load benchmark on each store in the same run: one host on SQLite in
// its home, then one host on a throwaway PostgreSQL cluster, each with the
// same players creating characters and pressing a key every 200 ms and the
// same watchers on some of the games. Prints key-to-screen-update latency,
// the set-up times (the database's writes) and the server's CPU side by
// side, with PostgreSQL's ratio to SQLite.
//
//   node serve/bench/store_load.js --server build/quenmarl-serve
//        [--players 200] [--watched 20] [--watchers 200] [--seconds 60] [--cpus 0,1]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const load = require('./load.js');
const {startPostgres} = require(path.join(root, 'tests/e2e/postgres.js'));

function options() {
  const given = {server: path.join(root, 'build/quenmarl-serve'), players: 200, watched: 20, watchers: 200,
                 seconds: 60, cpus: ''};
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in given) || args[i + 1] === undefined) throw new Error(`unknown option ${args[i]}`);
    given[key] = ['server', 'cpus'].includes(key) ? args[i + 1] : Number(args[i + 1]);
  }
  given.server = path.resolve(given.server);
  return given;
}

// One host on one store: set up, then one measured phase with the watchers.
async function runOn(config, label, extraArgs) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-store-load-'));
  const server = await load.startServer(config, home, extraArgs);
  try {
    const names = Array.from({length: config.players}, (_, i) => `store${i + 1}`);
    const started = performance.now();
    const cookies = await load.inBatches(names, 4, (name) => load.register(server, name));
    const registered = performance.now();
    const players = await load.inBatches(names, 20, async (name, i) => {
      const player = new load.Player(name, await load.connect(server, '/ws/play', cookies[i]));
      await player.createCharacter();
      return player;
    });
    const created = performance.now();
    const spacing = Math.max(1, Math.floor(players.length / config.watched));
    const watched = players.filter((_, i) => i % spacing === 0).slice(0, config.watched);
    watched.forEach((p) => (p.watched = true));
    const pool = new load.WatcherPool(server, watched, config.watchers);
    await pool.ready;
    const result = await load.measure(server, players, pool, config.seconds);
    pool.close();
    for (const player of players) player.socket.terminate();
    console.log(`${label}: done`);
    return {...result, registerSeconds: (registered - started) / 1000, createSeconds: (created - registered) / 1000};
  } finally {
    await load.stopServer(server);
    fs.rmSync(home, {recursive: true, force: true});
  }
}

const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(2)} ms` : '-');
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && a > 0 ? (b / a).toFixed(2) : '-');

function report(config, sqlite, postgres) {
  console.log(`\n${config.players} players, a key every 200 ms for ${config.seconds} s, ${config.watchers} watchers ` +
              `on ${config.watched} games; server on ${config.cpus ? `CPUs ${config.cpus}` : `all ${os.cpus().length} CPUs`}; ` +
              `load average ${os.loadavg()[0].toFixed(1)} at the end.\n`);
  console.log('| figure | SQLite | PostgreSQL | ratio |');
  console.log('| --- | --- | --- | --- |');
  const row = (label, a, b, r = '') => console.log(`| ${label} | ${a} | ${b} | ${r} |`);
  for (const p of ['p50', 'p99', 'max'])
    row(`key to screen update, ${p}`, ms(sqlite.all[p]), ms(postgres.all[p]), ratio(sqlite.all[p], postgres.all[p]));
  row('key to a watcher\'s update, p99', ms(sqlite.watchers.p99), ms(postgres.watchers.p99),
      ratio(sqlite.watchers.p99, postgres.watchers.p99));
  row('keys answered / without an update in 200 ms', `${sqlite.all.count} / ${sqlite.missed}`,
      `${postgres.all.count} / ${postgres.missed}`);
  row(`${config.players} registrations (4 at a time)`, `${sqlite.registerSeconds.toFixed(1)} s`,
      `${postgres.registerSeconds.toFixed(1)} s`, ratio(sqlite.registerSeconds, postgres.registerSeconds));
  row('games started and characters made (20 at a time)', `${sqlite.createSeconds.toFixed(1)} s`,
      `${postgres.createSeconds.toFixed(1)} s`, ratio(sqlite.createSeconds, postgres.createSeconds));
  row('server CPU (one core = 100 %)', `${sqlite.serverCpu.toFixed(1)} %`, `${postgres.serverCpu.toFixed(1)} %`,
      ratio(sqlite.serverCpu, postgres.serverCpu));
}

async function main() {
  const config = options();
  load.usePackages(path.join(path.dirname(config.server), 'web-npm/package.json'));
  const sqlite = await runOn(config, 'SQLite', []);
  const cluster = await startPostgres();
  try {
    const postgres = await runOn(config, 'PostgreSQL', ['--database', cluster.freshDatabase()]);
    report(config, sqlite, postgres);
  } finally {
    cluster.stop();
  }
}

main().catch((error) => {
  console.error(`store benchmark: ${error.message}`);
  process.exit(1);
});
