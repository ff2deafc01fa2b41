// Starts Debian's nginx on a free loopback port with the shipped
// configuration of packaging/nginx/, its two example hosts (eu1 and us1)
// pointed at the addresses a test gives, TLS left out. Never the system's
// service: its own prefix, pid file and logs in a temporary folder.
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const {freePort} = require('./loopback.js');

const NGINX = process.env.QUENMARL_NGINX || '/usr/sbin/nginx';
const shipped = path.resolve(__dirname, '../../packaging/nginx');
// The example hosts' addresses in the shipped file, by host name.
const exampleAddresses = {eu1: '192.0.2.1:8080', us1: '192.0.2.2:8080'};

// The shipped site with the hosts' real addresses and a plain listener.
function siteFor(hosts, port) {
  let site = fs.readFileSync(path.join(shipped, 'quenmarl.conf'), 'utf8');
  for (const [name, address] of Object.entries(exampleAddresses)) {
    if (!hosts[name]) throw new Error(`no address for host ${name}`);
    site = site.split(address).join(hosts[name]);
  }
  site = site.replace(/^\s*(listen|ssl_\w+|server_name)\b.*\n/gm, '');
  return site.replace(/^server \{\n/m, `server {\n    listen 127.0.0.1:${port};\n`);
}

function mainConfig(dir) {
  const temp = (name) => `${name}_temp_path ${path.join(dir, name)};`;
  return [
    'worker_processes 1;',
    `error_log ${path.join(dir, 'error.log')} warn;`,
    'worker_rlimit_nofile 8192;',
    'events { worker_connections 4096; }',
    'http {',
    '    access_log off;',
    ...['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((name) => `    ${temp(name)}`),
    '    include quenmarl.conf;',
    '}',
    '',
  ].join('\n');
}

function connects(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

class Proxy {
  // `hosts`: {eu1: 'ADDRESS:PORT', us1: 'ADDRESS:PORT'}; `port` when the
  // hosts had to be told it first (their --public-url).
  static async start(hosts, port = undefined) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-nginx-'));
    // Its worker runs as nobody when the test runs as root.
    fs.chmodSync(dir, 0o755);
    port ??= await freePort();
    fs.copyFileSync(path.join(shipped, 'quenmarl-proxy.conf'), path.join(dir, 'quenmarl-proxy.conf'));
    fs.writeFileSync(path.join(dir, 'quenmarl.conf'), siteFor(hosts, port));
    fs.writeFileSync(path.join(dir, 'nginx.conf'), mainConfig(dir));
    const args = ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-e', path.join(dir, 'error.log'),
                  '-g', `daemon off; pid ${path.join(dir, 'nginx.pid')};`];
    const child = spawn(NGINX, args, {stdio: ['ignore', 'ignore', 'pipe']});
    const proxy = new Proxy(child, dir, port);
    const deadline = Date.now() + 10000;
    while (!(await connects(port))) {
      if (child.exitCode !== null || Date.now() > deadline)
        throw new Error(`nginx did not start:\n${proxy.log()}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return proxy;
  }

  constructor(child, dir, port) {
    this.child = child;
    this.dir = dir;
    this.port = port;
    this.url = `http://127.0.0.1:${port}`;
    this.stderr = '';
    child.stderr.on('data', (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    const orphaned = () => child.kill('SIGKILL');
    process.once('exit', orphaned);
    this.exited.then(() => process.removeListener('exit', orphaned));
  }

  log() {
    const file = path.join(this.dir, 'error.log');
    return this.stderr + (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');
  }

  // SIGTERM is nginx's fast stop, which closes open WebSockets too.
  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
    fs.rmSync(this.dir, {recursive: true, force: true});
  }
}

module.exports = {Proxy};
