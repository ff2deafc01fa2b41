// How games end when nobody quits them: the page closed for longer than the
// grace period or before any key, a client that froze, a game killed
// outright, and the server told to stop.
'use strict';

const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const {createRequire} = require('node:module');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

// A signed-in player on the zone screen one step east of the start.
async function playerInZone(server, name) {
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, name, 'Register');
  await h.createCharacter(page, 'Vell');
  return {page, position: h.zonePosition(await h.walk(page, 'ArrowRight'))};
}

async function lobbyNames(server) {
  const {text} = await h.rawRequest(server, '/lobby');
  return Array.from(text.matchAll(/href="\/watch\/([a-z0-9]+)"/g), (m) => m[1]);
}

async function resumedPosition(server, name) {
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, name, 'Log in');
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  await h.press(page, 'x');
  const screen = await h.waitForScreen(page, h.ZONE);
  await h.press(page, 'q');
  await h.waitForStatus(page, 'The game has ended.');
  await page.browserContext().close();
  return h.zonePosition(screen);
}

test('a closed page keeps the game for the grace period, then it is hung up and saved', {timeout: 90000},
     async () => {
       const server = await fixture.startServer(['--grace', '1']);
       const {page, position} = await playerInZone(server, 'grace1');
       await page.browserContext().close();
       assert.deepEqual(await lobbyNames(server), ['grace1'], 'the game waits for its player');
       await h.waitUntil('the hung-up game to leave the lobby', async () => (await lobbyNames(server)).length === 0,
                         10000, 200);
       assert.deepEqual(await resumedPosition(server, 'grace1'), position, 'saved where it stood');
     });

test('a page closed before any key, just after its game started, gives its place back at once', async () => {
  const server = await fixture.startServer(['--max-players', '1', '--grace', '60']);
  const cookie = await h.signedInCookie(server, 'early1', 'register');
  const opened = await h.openSocket(server, '/ws/play', {cookie});
  opened.socket.close();
  await h.socketClosed(opened.socket);
  const reload = await h.openSocket(server, '/ws/play', {cookie});
  assert.equal(reload.first.isBinary, true, 'a reload at once comes back to the game, not to its end');
  reload.socket.close();
  await h.waitUntil('the game to leave the lobby', async () => (await lobbyNames(server)).length === 0, 5000, 100);
  assert.match(server.log, /game given back name="early1" reason="page closed before any key"/);
  const next = await h.openSocket(server, '/ws/play', {cookie: await h.signedInCookie(server, 'early2', 'register')});
  assert.ok(next.socket, 'the one place was free again');
  next.socket.close();
});

// A player that presses a key, then is stopped: its kernel still takes the
// bytes, but nothing answers the pings.
const FROZEN_CLIENT = `
  const WebSocket = require(process.env.WS_MODULE);
  const socket = new WebSocket(process.env.SOCKET_URL, {headers: {Cookie: process.env.COOKIE}, origin: process.env.ORIGIN});
  socket.once('message', () => { socket.send('x'); process.stdout.write('ready\\n'); });
`;

test('a frozen client is closed within 20 s and its game hung up after the grace', {timeout: 60000}, async () => {
  const grace = 2;
  const server = await fixture.startServer(['--grace', String(grace)]);
  const env = {
    ...process.env,
    WS_MODULE: createRequire(path.join(h.build, 'web-npm/package.json')).resolve('ws'),
    SOCKET_URL: `ws://127.0.0.1:${server.port}/ws/play`,
    COOKIE: await h.signedInCookie(server, 'frozen1', 'register'),
    ORIGIN: server.url,
  };
  const client = spawn(process.execPath, ['-e', FROZEN_CLIENT], {env, stdio: ['ignore', 'pipe', 'inherit']});
  try {
    await h.waitUntil('the client to be playing', () => client.stdout.read()?.toString().includes('ready'), 10000);
    client.kill('SIGSTOP');
    const frozen = Date.now();
    await h.waitUntil('the game to be hung up', () => /grace over name="frozen1"/.test(server.log), 35000, 100);
    const seconds = (Date.now() - frozen) / 1000;
    assert.ok(seconds <= 20 + grace + 1, `hung up after ${seconds} s`);
    assert.ok(seconds >= 10, `hung up after ${seconds} s, before a ping could go unanswered`);
    assert.match(server.log, /connection closed name="frozen1" role="player" .*reason="no answer to pings"/);
    await h.waitUntil('the game to leave the lobby', async () => (await lobbyNames(server)).length === 0, 10000, 250);
  } finally {
    client.kill('SIGKILL');
  }
});

test('a game killed outright ends on the page and the server goes on', {timeout: 90000}, async () => {
  const server = await fixture.startServer([]);
  const {page} = await playerInZone(server, 'killed1');
  const [game] = server.gamePids();
  assert.ok(game, 'the game runs as a child of the server');
  process.kill(game, 'SIGKILL');
  await h.waitForStatus(page, 'The game has ended.');
  assert.match(await h.statusText(page), /status 137\b/);
  assert.equal((await h.rawRequest(server, '/lobby')).status, 200);
  await page.goto(`${server.url}/play`);
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  await page.browserContext().close();
});

test('SIGTERM hangs up every game and the server exits 0 within 5 s', {timeout: 90000}, async () => {
  const args = ['--grace', '60'];
  const server = await fixture.startServer(args);
  const players = [await playerInZone(server, 'term1'), await playerInZone(server, 'term2')];
  const games = server.gamePids();
  assert.equal(games.length, 2);
  const started = Date.now();
  server.child.kill('SIGTERM');
  const exit = await Promise.race([server.exited, h.sleep(5000).then(() => null)]);
  assert.ok(exit, 'the server exited within 5 s');
  assert.deepEqual(exit, {code: 0, signal: null});
  assert.ok(Date.now() - started < 5000);
  const gone = (pid) => {
    try {
      process.kill(pid, 0);
      return false;
    } catch {
      return true;
    }
  };
  await h.waitUntil('every game to end', () => games.every(gone), 5000);
  for (const {page} of players) await page.browserContext().close();

  const again = await fixture.startServer(args, server.home);
  assert.deepEqual(await resumedPosition(again, 'term1'), players[0].position, 'saved where it stood');
  assert.deepEqual(await resumedPosition(again, 'term2'), players[1].position, 'saved where it stood');
});
