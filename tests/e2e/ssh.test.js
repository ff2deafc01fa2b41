// The game over SSH, through the real OpenSSH server and the shipped
// drop-in: the same accounts, lobby and games as the browser, both ways, and
// nothing else reachable through the shared user.
'use strict';

const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const net = require('node:net');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');
const {Pane} = require('./terminal.js');
const {Sshd, missing} = require('./sshd.js');
const {freePort} = require('./loopback.js');

const why = missing();
const fixture = h.fileFixture();

// ssh's own run: its exit status, what it wrote, with a deadline.
function ssh(args, timeoutMs = 15000) {
  return new Promise((resolve) => {
    const child = spawn('ssh', args, {stdio: ['ignore', 'pipe', 'pipe']});
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (out += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve({status: code, out});
    });
  });
}

describe('over SSH', {skip: why ? `needs root, sshd and no user quenmarl (${why})` : false}, () => {
  let server;
  let sshd;
  before(async () => {
    server = await fixture.startServer();
    sshd = await Sshd.start(server);
  });
  after(async () => {
    if (sshd) await sshd.stop();
  });

  test('ssh -tt registers, plays and quits while a browser watches; the browser resumes it', async () => {
    // From 127.0.0.2, which the client passes on from SSH_CONNECTION.
    const pane = Pane.start(['ssh', '-tt', ...sshd.sshArgs(['-b', '127.0.0.2'])]);
    const page = await h.newPage(fixture.browser);
    try {
      await pane.register('sshp1', h.PASSWORD);
      assert.match(server.log, /registered name="sshp1" address="127\.0\.0\.2"/);
      pane.send('p');
      await pane.createCharacter('Shelly');

      await page.goto(`${server.url}/lobby`);
      await page.waitForFunction(() => document.body.textContent.includes('sshp1'));
      await page.goto(`${server.url}/watch/sshp1`);
      await h.waitForScreen(page, h.ZONE);
      const step = await pane.walk('s');  // the browser sees the step
      await h.waitForScreen(page, `${step.x}x,${step.y}y`);

      pane.send('Escape');
      await pane.waitFor('The game has ended. Exit status 0.');
      pane.send('q');
      assert.equal(await pane.exitStatus(), 0);

      await h.signIn(page, server, 'sshp1', 'Log in');
      await page.goto(`${server.url}/play`);
      await h.waitForScreen(page, 'Press any key');
      await h.press(page, 'x');
      const resumed = await h.waitForScreen(page, h.ZONE);
      assert.deepEqual(h.zonePosition(resumed), step, 'where the SSH game left it');
    } finally {
      pane.kill();
      await page.close();
    }
  });

  test('a browser game is watched from an SSH session', async () => {
    const page = await h.newPage(fixture.browser);
    await h.signIn(page, server, 'webp1', 'Register');
    await h.createCharacter(page, 'Webley');
    const pane = Pane.start(['ssh', '-tt', ...sshd.sshArgs()]);
    try {
      await pane.waitFor('w) Watch');
      pane.send('w');
      await pane.waitFor(/\) webp1 /);
      const letter = /([a-z])\) webp1 /.exec(pane.screen())[1];
      pane.send(letter);
      await pane.waitFor(h.ZONE);
      const step = h.zonePosition(await h.walk(page, 'ArrowDown'));
      await pane.waitFor(new RegExp(`Pos: *${step.x}x, *${step.y}y`));
      pane.send('q');
      await pane.waitFor('Live games');
    } finally {
      pane.kill();
      await page.close();
    }
  });

  test('no other command and no forwarding', async () => {
    const command = await ssh(sshd.sshArgs([], ['id']));
    assert.doesNotMatch(command.out, /uid=/);
    assert.match(command.out, /quenmarl-connect: this needs a terminal/);
    assert.equal(command.status, 1);

    const local = await freePort();
    const forward = spawn('ssh', sshd.sshArgs(['-N', '-o', 'LogLevel=INFO', '-L', `127.0.0.1:${local}:127.0.0.1:${server.port}`]),
                          {stdio: ['ignore', 'ignore', 'pipe']});
    let said = '';
    forward.stderr.on('data', (chunk) => (said += chunk));
    try {
      const answer = await h.waitUntil('the forwarded port', () => new Promise((resolve) => {
        // ssh listens, then closes or resets each connection it may not forward.
        const socket = net.connect(local, '127.0.0.1');
        let data = '';
        let connected = false;
        socket.on('data', (chunk) => (data += chunk));
        socket.once('error', () => resolve(connected && {data}));
        socket.once('connect', () => {
          connected = true;
          socket.write('GET / HTTP/1.0\r\n\r\n');
        });
        socket.once('close', () => resolve(connected && {data}));
      })).catch((error) => {
        error.message += `; ssh said: ${said}; sshd said: ${sshd.log}`;
        throw error;
      });
      assert.equal(answer.data, '', 'nothing came through');
      await h.waitUntil('ssh to say why', () => /administratively prohibited/.test(said));
    } finally {
      forward.kill();
    }
  });
});
