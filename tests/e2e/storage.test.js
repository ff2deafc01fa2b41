// The server's records under faults: a full disk refuses with a clear page
// and a log line and leaves nothing half-done; a database the server may not
// write, or a corrupt one, stops it at start with the reason, and it starts
// again once mended; after a kill -9 the recordings index is mended from the
// files.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
const asRoot = process.getuid && process.getuid() === 0;

// Why a small tmpfs cannot be mounted as a home here, or false.
function noSmallHome() {
  if (!asRoot) return 'mounting a small home needs root';
  const probe = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-probe-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', probe], {stdio: 'pipe'});
    execFileSync('umount', [probe]);
    return false;
  } catch (error) {
    return `a tmpfs cannot be mounted here: ${String(error.stderr || error.message).trim()}`;
  } finally {
    fs.rmSync(probe, {recursive: true, force: true});
  }
}

const {signInForm, signedInCookie} = h;

// A home on its own small tmpfs, so the test can fill it.
function smallHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-small-'));
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8m,mode=0700', 'tmpfs', home]);
  return home;
}

function unmount(home) {
  execFileSync('umount', ['-l', home]);
  fs.rmSync(home, {recursive: true, force: true});
}

// Writes until the file system has no room left.
function fillUp(file) {
  const block = Buffer.alloc(64 * 1024, 1);
  const fd = fs.openSync(file, 'w');
  try {
    for (let i = 0; i < 100000; i += 1) fs.writeSync(fd, block);
    throw new Error('the small home never filled');
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    fs.closeSync(fd);
  }
  // The last bytes the block size left over.
  for (let size = 4096; size >= 1; size = Math.floor(size / 2)) {
    try {
      fs.appendFileSync(file, Buffer.alloc(size, 1));
    } catch (error) {
      if (error.code !== 'ENOSPC') throw error;
    }
  }
}

test('a full disk: no account, no cookie, no recording, each told; all well once mended',
     {skip: noSmallHome(), timeout: 60000}, async () => {
       const home = smallHome();
       const filler = path.join(home, 'filler');
       try {
         const server = await fixture.startServer([], home);
         const cookie = await signedInCookie(server, 'before1', 'register');
         fillUp(filler);

         const registered = await signInForm(server, 'during1', 'register');
         assert.equal(registered.status, 503, registered.text);
         assert.doesNotMatch(registered.text, /taken/i);
         assert.equal(registered.headers.get('set-cookie'), null);
         const loggedIn = await signInForm(server, 'before1', 'login');
         assert.equal(loggedIn.status, 503, loggedIn.text);
         assert.equal(loggedIn.headers.get('set-cookie'), null, 'no cookie without a stored session');
         await h.waitUntil('the failures in the log', () => (server.log.match(/database error/g) || []).length >= 2);

         // The game plays without its recording, and says why in the log.
         const {socket} = await h.openSocket(server, '/ws/play', {cookie});
         assert.ok(socket, 'the game started');
         await h.waitUntil('the refused recording in the log', () => /recording refused/.test(server.log));
         socket.close();

         fs.rmSync(filler);
         await signedInCookie(server, 'during1', 'register');
         await signedInCookie(server, 'before1', 'login');
         assert.ok(!fs.existsSync(path.join(home, 'recordings/before1/0.ttyrec')));
         await server.stop();
       } finally {
         unmount(home);
       }
     });

test('a full disk: a new character that cannot be saved is told on the page and in the log',
     {skip: noSmallHome(), timeout: 90000}, async () => {
       const home = smallHome();
       const filler = path.join(home, 'filler');
       try {
         const server = await fixture.startServer([], home);
         const page = await h.newPage(fixture.browser);
         await h.signIn(page, server, 'lost1', 'Register');
         await h.createCharacter(page, 'Vell');
         fillUp(filler);

         await h.press(page, 'q');
         await h.waitForScreen(page, 'The character could not be saved');
         await h.press(page, 'x');
         await page.waitForSelector('#end-panel', {timeout: 15000});
         const panel = await page.$eval('#end-panel', (p) => p.textContent);
         assert.match(panel, /could not be saved/);
         assert.doesNotMatch(panel, /was saved/, 'the panel does not also say it was saved');
         await h.waitUntil('the game ended in the log', () => /game ended name="lost1" status="1"/.test(server.log));
         assert.match(server.log, /game ended name="lost1" status="1" .*save="lost"/);
         assert.ok(!fs.existsSync(path.join(home, 'players/lost1/SAVE/VELLMOR.DAT')), 'no half-written save');
         await server.stop();
       } finally {
         unmount(home);
       }
     });

describe('the database file at start', () => {
  test('one the server may not write stops it, and it starts again once mended',
       {timeout: 60000}, async () => {
         const server = await fixture.startServer();
         await signedInCookie(server, 'kept1', 'register');
         await server.stop();
         const database = path.join(server.home, 'accounts.sqlite');
         assert.equal(fs.statSync(database).mode & 0o777, 0o600, 'the server\'s alone');
         fs.chmodSync(database, 0o444);
         await assert.rejects(h.Server.start([], server.home), /accounts\.sqlite: Permission denied/);
         assert.ok(!fs.existsSync(`${database}-shm`), 'nothing made beside it');
         fs.chmodSync(database, 0o600);
         const mended = await fixture.startServer([], server.home);
         await signedInCookie(mended, 'kept1', 'login');
       });

  test('a corrupt one stops it with the reason', {timeout: 30000}, async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-'));
    try {
      fs.writeFileSync(path.join(home, 'accounts.sqlite'), Buffer.alloc(8192, 'x'), {mode: 0o600});
      await assert.rejects(h.Server.start([], home), /accounts\.sqlite: file is not a database/);
    } finally {
      fs.rmSync(home, {recursive: true, force: true});
    }
  });
});

test('after a kill -9 the recordings index is mended from the files', {timeout: 90000}, async () => {
  const server = await fixture.startServer();
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, 'killed9', 'Register');
  await h.createCharacter(page, 'Vell');
  await h.sleep(2200);
  await h.walk(page, 'ArrowRight');
  server.child.kill('SIGKILL');
  await server.exited;
  await page.browserContext().close();

  const restarted = await fixture.startServer([], server.home);
  assert.match(restarted.log, /recordings repaired.*count="?1/);
  const {text} = await h.rawRequest(restarted, '/recordings/killed9');
  const row = /<tr><td><a href="\/recordings\/killed9\/1">.*?<\/tr>/.exec(text);
  assert.ok(row, text);
  const cells = Array.from(row[0].matchAll(/<td>(.*?)<\/td>/g), (m) => m[1]);
  const seconds = Number(/^(\d+) s$/.exec(cells[2])?.[1]);
  assert.ok(seconds >= 2, `the length from the file: ${cells[2]}`);
  assert.equal(cells[3], '129', 'hung up');
});
