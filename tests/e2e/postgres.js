// A throwaway PostgreSQL cluster for the browser tests and the benchmark:
// initdb in a temporary folder and pg_ctl start on a free loopback port, as
// an unprivileged user when this runs as root (PostgreSQL refuses root),
// stopped and removed by stop() or when the process exits.
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {freePort} = require('./loopback.js');

const BIN = '/usr/lib/postgresql/15/bin';
const USER = 'nobody';
const asRoot = process.getuid && process.getuid() === 0;

// Why the cluster cannot be made here, or null.
function postgresMissing() {
  return fs.existsSync(path.join(BIN, 'initdb')) ? null : `PostgreSQL is not installed (no ${BIN}/initdb)`;
}

function tool(folder, name, args) {
  const command = asRoot ? ['runuser', '-u', USER, '--', path.join(BIN, name), ...args] : [path.join(BIN, name), ...args];
  return execFileSync(command[0], command.slice(1), {cwd: folder, stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000}).toString();
}

async function startPostgres() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-pg-'));
  if (asRoot) execFileSync('chown', [USER, folder]);
  const port = await freePort();
  const data = path.join(folder, 'data');
  tool(folder, 'initdb', ['-D', data, '-U', 'quenmarl', '-A', 'trust', '-E', 'UTF8', '--no-sync']);
  const settings = `-p ${port} -k ${folder} -c listen_addresses=127.0.0.1 -c fsync=off`;
  const start = () => tool(folder, 'pg_ctl', ['-D', data, '-l', path.join(folder, 'server.log'), '-o', settings, '-w', '-t', '30', 'start']);
  start();
  let running = true;
  const stopServer = (mode = 'fast') => {
    if (!running) return;
    running = false;
    tool(folder, 'pg_ctl', ['-D', data, '-m', mode, '-w', 'stop']);
  };
  const stop = () => {
    try {
      stopServer('immediate');
    } finally {
      fs.rmSync(folder, {recursive: true, force: true});
    }
  };
  process.once('exit', () => {
    if (fs.existsSync(folder)) stop();
  });
  let made = 0;
  const cluster = {
    port,
    url: (database) => `postgresql://quenmarl@127.0.0.1:${port}/${database}`,
    // Constant SQL (no outside values) on one database; its rows, tab-separated.
    sql: (database, text) => tool(folder, 'psql', ['-h', '127.0.0.1', '-p', String(port), '-U', 'quenmarl', '-d', database, '-XAtqF', '\t', '-v', 'ON_ERROR_STOP=1', '-c', text]),
    freshDatabase: () => {
      const name = `e2e${++made}`;
      cluster.sql('postgres', `CREATE DATABASE ${name}`);
      return cluster.url(name);
    },
    // Stops and starts the server on the same data, as a restart would.
    pause: () => stopServer('fast'),
    resume: () => {
      start();
      running = true;
    },
    stop,
  };
  return cluster;
}

module.exports = {postgresMissing, startPostgres};
