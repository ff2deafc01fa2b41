// quenmarl-connect over https: Debian's nginx on a loopback port in front of
// the server, with the shipped proxy lines and a certificate authority made
// here by openssl. The client trusts it only with --ca, refuses a wrong name
// or an unknown authority, and says so clearly when the server stops.
'use strict';

const assert = require('node:assert/strict');
const {execFile, execFileSync, spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');
const {CONNECT, Pane} = require('./terminal.js');
const {freePort} = require('./loopback.js');

const NGINX = process.env.QUENMARL_NGINX || '/usr/sbin/nginx';
const fixture = h.fileFixture();

function openssl(...args) {
  execFileSync('openssl', args, {stdio: 'ignore'});
}

// A certificate authority and a certificate it signs for `names`.
function makeCertificates(dir) {
  const file = (name) => path.join(dir, name);
  for (const ca of ['ca', 'other-ca']) {
    openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
            '-subj', `/CN=Quenmarl test ${ca}`, '-keyout', file(`${ca}.key`), '-out', file(`${ca}.pem`));
  }
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', '/CN=localhost',
          '-keyout', file('server.key'), '-out', file('server.csr'));
  fs.writeFileSync(file('names.ext'), 'subjectAltName=DNS:localhost\n');
  openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
          '-CAcreateserial', '-days', '2', '-extfile', file('names.ext'), '-out', file('server.pem'));
}

class TlsProxy {
  static async start(server) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-tls-'));
    fs.chmodSync(dir, 0o755);  // nginx's worker runs as nobody under root
    makeCertificates(dir);
    const port = await freePort();
    fs.copyFileSync(path.join(h.root, 'packaging/nginx/quenmarl-proxy.conf'), path.join(dir, 'quenmarl-proxy.conf'));
    const temp = (name) => `${name}_temp_path ${path.join(dir, name)};`;
    fs.writeFileSync(path.join(dir, 'nginx.conf'), [
      'worker_processes 1;',
      'events { worker_connections 64; }',
      'http {',
      '  access_log off;',
      ...['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((name) => `  ${temp(name)}`),
      "  map $http_upgrade $quenmarl_connection { default upgrade; '' close; }",
      '  server {',
      `    listen 127.0.0.1:${port} ssl;`,
      `    ssl_certificate ${path.join(dir, 'server.pem')};`,
      `    ssl_certificate_key ${path.join(dir, 'server.key')};`,
      '    location / {',
      `      proxy_pass http://127.0.0.1:${server.port};`,
      '      include quenmarl-proxy.conf;',
      '    }',
      '  }',
      '}',
      '',
    ].join('\n'));
    const proxy = new TlsProxy(dir, port);
    await proxy.launch();
    return proxy;
  }

  constructor(dir, port) {
    this.dir = dir;
    this.port = port;
  }

  async launch() {
    const dir = this.dir;
    this.child = spawn(NGINX, ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-e', path.join(dir, 'error.log'),
                               '-g', `daemon off; pid ${path.join(dir, 'nginx.pid')};`], {stdio: 'ignore'});
    const child = this.child;
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    const orphaned = () => child.kill('SIGKILL');
    process.once('exit', orphaned);
    this.exited.then(() => process.removeListener('exit', orphaned));
    await h.waitUntil('nginx listening', () => new Promise((resolve) => {
      const socket = require('node:net').connect(this.port, '127.0.0.1');
      socket.once('connect', () => resolve(socket.destroy() || true));
      socket.once('error', () => resolve(false));
    }));
  }

  // nginx's fast stop, which closes open WebSockets too.
  async halt() {
    this.child.kill('SIGTERM');
    await this.exited;
  }

  file(name) {
    return path.join(this.dir, name);
  }

  async stop() {
    await this.halt();
    fs.rmSync(this.dir, {recursive: true, force: true});
  }
}

function run(args, env = {}) {
  return new Promise((resolve) => {
    execFile(CONNECT, args, {timeout: 15000, env: {...process.env, ...env}}, (error, stdout, stderr) =>
      resolve({status: error ? error.code : 0, stdout, stderr}));
  });
}

describe('over https through nginx', () => {
  let server;
  let proxy;
  before(async () => {
    server = await fixture.startServer(['--behind-proxy', '--grace', '3']);
    proxy = await TlsProxy.start(server);
  });
  after(async () => {
    if (proxy) await proxy.stop();
  });

  test('a wrong name or an unknown authority is refused with status 1 and one line', async () => {
    const cases = [
      {what: 'no --ca', args: [`https://localhost:${proxy.port}/`], reason: /certificate is refused: .*(issuer|self-signed)/},
      {what: 'another authority', args: ['--ca', proxy.file('other-ca.pem'), `https://localhost:${proxy.port}/`],
       reason: /certificate is refused: .*(issuer|self-signed)/},
      {what: 'a name the certificate lacks', args: ['--ca', proxy.file('ca.pem'), `https://127.0.0.1:${proxy.port}/`],
       reason: /certificate is refused: .*mismatch/i},
      {what: 'an unreadable --ca', args: ['--ca', proxy.file('nothing.pem'), `https://localhost:${proxy.port}/`],
       reason: /cannot use --ca/},
    ];
    for (const {what, args, reason} of cases) {
      const answer = await run(args);
      assert.equal(answer.status, 1, what);
      assert.match(answer.stderr, reason, what);
      assert.equal(answer.stderr.trim().split('\n').length, 1, `${what}: one line`);
    }
  });

  test('a dropped connection is tried again until it comes back, and the game goes on', async () => {
    const pane = Pane.start([CONNECT, '--ca', proxy.file('ca.pem'), `https://localhost:${proxy.port}/`]);
    try {
      await pane.register('back1', h.PASSWORD);
      pane.send('p');
      await pane.createCharacter('Bex');
      await proxy.halt();
      await pane.waitFor('[connection lost; trying again]');
      await h.sleep(700);  // a few tries fail meanwhile
      await proxy.launch();
      await pane.waitFor(/Pos: *40x, *13y/);
      await pane.walk('s');
    } finally {
      pane.kill();
    }
  });

  test('a connection that stays away past the grace ends the client with status 1', async () => {
    const pane = Pane.start([CONNECT, '--ca', proxy.file('ca.pem'), `https://localhost:${proxy.port}/`]);
    try {
      await pane.register('gone1', h.PASSWORD);
      pane.send('p');
      await pane.createCharacter('Gwen');
      await proxy.halt();
      await pane.waitFor('quenmarl-connect: the connection was lost and did not come back within 3 s', 15000);
      assert.equal(await pane.exitStatus(), 1);
    } finally {
      pane.kill();
      await proxy.launch();
    }
  });

  test('--ca accepts it; the client\'s address is the one nginx saw; the server stopped mid-game says so', async () => {
    // The client passes on SSH_CONNECTION's address, which nginx replaces.
    const pane = Pane.start(['env', 'SSH_CONNECTION=203.0.113.50 4000 127.0.0.1 22', 'sh', '-c',
                             '"$0" "$@"; s=$?; stty -a | tr "\\n;" "  "; echo; exit $s',
                             CONNECT, '--ca', proxy.file('ca.pem'), `https://localhost:${proxy.port}/`]);
    try {
      await pane.register('tls1', h.PASSWORD);
      assert.match(server.log, /registered name="tls1" address="127\.0\.0\.1"/);
      assert.doesNotMatch(server.log, /203\.0\.113\.50/);
      pane.send('p');
      await pane.createCharacter('Tessa');

      await server.stop();
      const screen = await pane.waitFor(/quenmarl-connect: (The server stopped|the connection was lost)/, 15000);
      assert.equal(await pane.exitStatus(), 1);
      assert.match(screen, / icanon /);
      assert.doesNotMatch(screen, /-icanon|-echo /);
    } finally {
      pane.kill();
    }
  });
});
