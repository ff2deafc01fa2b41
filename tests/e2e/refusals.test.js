// Every refusal the server promises, with what it answers and a check that
// the refused request created or changed nothing.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {before, describe, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

// What the home folder holds, less the database files whose pages change on
// every read.
function homeFiles(server) {
  const files = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (!/\.(db|sqlite3?)(-wal|-shm|-journal)?$/.test(entry.name)) files.push(path.relative(server.home, full));
    }
  };
  walk(server.home);
  return files.sort();
}

function signInForm(server, name, password, button) {
  return h.rawRequest(server, '/', {
    method: 'POST',
    headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url},
    body: new URLSearchParams({name, password, [button]: '1'}).toString(),
  });
}

function assertRefusedSignIn(answer, reason) {
  assert.ok(answer.status === 200 || (answer.status >= 400 && answer.status < 500), `status ${answer.status}`);
  assert.equal(answer.headers.get('set-cookie'), null, 'no session cookie');
  if (answer.status !== 429) assert.match(answer.text, new RegExp(`role="alert"[^>]*>[^<]*${reason}`, 'i'));
}

async function gameCount(server) {
  const {text} = await h.rawRequest(server, '/lobby');
  return (text.match(/href="\/watch\//g) || []).length;
}

describe('sign-in refusals', () => {
  let server;
  before(async () => {
    server = await fixture.startServer();
    const answer = await signInForm(server, 'taken1', h.PASSWORD, 'register');
    assert.equal(answer.status, 303, 'the first registration succeeds');
  });

  const cases = [
    {what: 'a dash', name: 'ar-dan', password: h.PASSWORD, button: 'register', reason: 'name'},
    {what: 'a space', name: 'a b', password: h.PASSWORD, button: 'register', reason: 'name'},
    {what: 'an empty name', name: '', password: h.PASSWORD, button: 'register', reason: 'name'},
    {what: 'a 20-character name', name: 'a'.repeat(20), password: h.PASSWORD, button: 'register', reason: 'name'},
    {what: 'a non-ASCII name', name: 'ärdan', password: h.PASSWORD, button: 'register', reason: 'name'},
    {what: 'a markup name', name: '<b>x</b>', password: h.PASSWORD, button: 'register', reason: 'name'},
    {what: 'a 7-character password', name: 'short1', password: 'a'.repeat(7), button: 'register', reason: 'password'},
    {what: 'a 129-character password', name: 'long1', password: 'a'.repeat(129), button: 'register', reason: 'password'},
    {what: 'a taken name', name: 'taken1', password: 'another password', button: 'register', reason: 'taken'},
    {what: 'a wrong password', name: 'taken1', password: 'not the password', button: 'login', reason: 'password'},
    {what: 'an unknown name', name: 'nobody1', password: h.PASSWORD, button: 'login', reason: 'password'},
    // The page's one button: a known name logs in, a new one registers.
    {what: 'a wrong password', name: 'taken1', password: 'not the password', button: 'signin', reason: 'password'},
    {what: 'a new name and a 7-character password', name: 'short2', password: 'a'.repeat(7), button: 'signin', reason: 'password'},
  ];
  for (const refusal of cases) {
    test(`${refusal.button} with ${refusal.what} is refused and creates nothing`, async () => {
      const files = homeFiles(server);
      const answer = await signInForm(server, refusal.name, refusal.password, refusal.button);
      assertRefusedSignIn(answer, refusal.reason);
      assert.ok(!answer.text.includes('<b>x</b>'), 'the name is shown escaped');
      const shown = refusal.name.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
      assert.ok(answer.text.includes(`value="${shown}"`), 'the refused name stays in the field');
      assert.deepEqual(homeFiles(server), files);
    });
  }

  test('the refused registrations left the accounts as they were', async () => {
    assert.equal((await signInForm(server, 'taken1', h.PASSWORD, 'login')).status, 303);
    assert.notEqual((await signInForm(server, 'taken1', 'another password', 'login')).status, 303);
    assert.notEqual((await signInForm(server, 'short1', 'a'.repeat(7), 'login')).status, 303);
  });

  test('pages and game sockets without a session', async () => {
    const play = await h.rawRequest(server, '/play');
    assert.equal(play.status, 200);
    assert.match(play.text, /role="status">Sign in to play\.</);
    assert.match(play.text, /<form method="post" action="\/">/, 'the sign-in form');
    assert.equal((await h.openSocket(server, '/ws/play')).status, 401);
    assert.equal((await h.openSocket(server, '/ws/play', {cookie: 'quenmarl_session=' + '0'.repeat(64)})).status, 401);
    assert.equal(await gameCount(server), 0, 'no game started');
  });
});

describe('game socket refusals', () => {
  let server;
  let page;
  before(async () => {
    server = await fixture.startServer();
    page = await h.newPage(fixture.browser);
    await h.signIn(page, server, 'sock1', 'Register');
    await h.createCharacter(page, 'Sock');
  });

  test('a foreign Origin is refused with 403 and starts nothing', async () => {
    await page.goto(`${server.url}/lobby`);  // the game now waits for its player
    const cookie = await h.cookieHeader(page);
    const files = homeFiles(server);
    for (const pathname of ['/ws/play', '/ws/watch/sock1']) {
      assert.equal((await h.openSocket(server, pathname, {cookie, origin: 'http://evil.example'})).status, 403, pathname);
    }
    assert.equal(await gameCount(server), 1);
    assert.equal(server.gamePids().length, 1);
    assert.deepEqual(homeFiles(server), files);
  });

  test('a key message over 1 KiB closes the socket with 1009 and never reaches the game', async () => {
    const cookie = await h.cookieHeader(page);
    const {socket} = await h.openSocket(server, '/ws/play', {cookie});
    const closed = h.socketClosed(socket);
    socket.send('d'.repeat(1025));  // 1025 steps east, if it got through
    assert.equal(await closed, 1009);

    await page.goto(`${server.url}/play`);
    const screen = await h.waitForScreen(page, h.ZONE);
    assert.deepEqual(h.zonePosition(screen), {x: 40, y: 13}, 'the player has not moved');
  });

  test('keys sent on a watch socket never reach the game', async () => {
    await page.goto(`${server.url}/lobby`);
    const {socket} = await h.openSocket(server, '/ws/watch/sock1');
    for (let i = 0; i < 5; i += 1) socket.send('d');
    await h.sleep(500);
    socket.close();
    await page.goto(`${server.url}/play`);
    const screen = await h.waitForScreen(page, h.ZONE);
    assert.deepEqual(h.zonePosition(screen), {x: 40, y: 13}, 'the player has not moved');
  });

  test('pasted text longer than 1 KiB goes in pieces, so the socket stays open', async () => {
    const pieces = await page.evaluate(() => splitInput('é'.repeat(700) + 'x'));
    assert.ok(pieces.length > 1 && pieces.every((p) => Buffer.byteLength(p) <= 1024));
    assert.equal(pieces.join(''), 'é'.repeat(700) + 'x');

    await page.keyboard.sendCharacter('x'.repeat(1500));  // a key the zone screen ignores
    await h.press(page, 'F1');
    await h.waitForScreen(page, 'Setup Screen:');
    assert.equal(await h.statusText(page), 'Connected.');
    await h.press(page, 'x');
    await h.waitForScreen(page, h.ZONE);
  });
});

test('the player cap refuses one more game with 503 and starts nothing', {timeout: 60000}, async () => {
  const server = await fixture.startServer(['--max-players', '1']);
  const first = await h.newPage(fixture.browser);
  await h.signIn(first, server, 'cap1', 'Register');
  await h.waitForScreen(first, 'Press any key to continue', 15000);
  const second = await h.newPage(fixture.browser);
  await h.signIn(second, server, 'cap2', 'Register');  // the way to /play ends on the refusal
  const answer = await second.goto(`${server.url}/play`);
  assert.equal(answer.status(), 503);
  assert.match(await second.content(), /role="alert"/);
  const {status} = await h.openSocket(server, '/ws/play', {cookie: await h.cookieHeader(second)});
  assert.equal(status, 503);
  assert.equal(server.gamePids().length, 1);
  assert.equal(await gameCount(server), 1);
});

test('failed logins are rate-limited: after the limit even the right password gets no session', {timeout: 60000},
     async () => {
       const server = await fixture.startServer();
       assert.equal((await signInForm(server, 'limited1', h.PASSWORD, 'register')).status, 303);
       let limited;
       for (let attempt = 0; attempt < 30 && !limited; attempt += 1) {
         const answer = await signInForm(server, 'limited1', 'not the password', 'login');
         assertRefusedSignIn(answer, '');
         if (answer.status === 429 || /too many/i.test(answer.text)) limited = attempt + 1;
       }
       assert.ok(limited, 'no rate limit within 30 failed logins');
       assertRefusedSignIn(await signInForm(server, 'limited1', h.PASSWORD, 'login'), 'too many');
     });

describe('network refusals', () => {
  const statusLine = (answer) => answer.split('\r\n')[0];
  // The log comes through a pipe, a moment after the answer.
  const logShows = (server, line) => h.waitUntil(`${line} in the log`, () => line.test(server.log), 5000);

  test('a sign-in form without an Origin is refused with 403 and makes no account', async () => {
    const server = await fixture.startServer();
    const files = homeFiles(server);
    const answer = await h.rawRequest(server, '/', {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      body: new URLSearchParams({name: 'noorigin1', password: h.PASSWORD, register: '1'}).toString(),
    });
    assert.equal(answer.status, 403);
    assert.equal(answer.headers.get('set-cookie'), null);
    await logShows(server, /sign-in refused address="127\.0\.0\.1" origin="" reason="no origin"/);
    assert.notEqual((await signInForm(server, 'noorigin1', h.PASSWORD, 'login')).status, 303, 'no such account');
    assert.deepEqual(homeFiles(server), files);
  });

  test('malformed requests get 400, each with its reason in the log, and change nothing', async () => {
    const server = await fixture.startServer();
    const files = homeFiles(server);
    const requests = [
      'GET /\r\n\r\n',  // HTTP/0.9
      'POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n',
      'POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello',
      'GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n',
    ];
    for (const request of requests) {
      assert.equal(statusLine(await h.rawExchange(server, request)), 'HTTP/1.1 400 Bad Request', JSON.stringify(request));
    }
    await h.waitUntil('a log line each', () => (server.log.match(/request refused address=/g) || []).length === requests.length);
    assert.deepEqual(homeFiles(server), files);
  });

  test('past the connections of one address, the next is refused with 429 until one closes', async () => {
    const server = await fixture.startServer(['--max-connections-per-address', '4']);
    const from = '127.0.0.2';
    const get = 'GET / HTTP/1.1\r\nHost: x\r\n\r\n';
    const held = [];
    for (let i = 0; i < 4; i += 1) held.push(await h.idleConnection(server, from));
    const refused = await h.rawExchange(server, get, 5000, from);
    assert.equal(statusLine(refused), 'HTTP/1.1 429 Too Many Requests');
    assert.match(refused, /Retry-After: 10/i);
    await logShows(server, /connection refused address="127\.0\.0\.2" reason="connections per address"/);
    assert.equal(statusLine(await h.rawExchange(server, get)), 'HTTP/1.1 200 OK', 'another address is let in');
    held.pop().destroy();
    await h.waitUntil('the place given back', async () =>
      statusLine(await h.rawExchange(server, get, 1000, from)) === 'HTTP/1.1 200 OK');
    for (const socket of held) socket.destroy();
  });

  test('watchers past a game\'s cap get 503 and past an address\'s 429, and the lobby counts neither', async () => {
    const server = await fixture.startServer(['--max-watchers-per-game', '1', '--max-watchers-per-address', '1']);
    const players = [];
    for (const name of ['watched1', 'watched2']) {
      const cookie = await h.signedInCookie(server, name, 'register');
      players.push((await h.openSocket(server, '/ws/play', {cookie})).socket);
    }
    const from = '127.0.0.2';
    const watcher = await h.openSocket(server, '/ws/watch/watched1', {from});
    assert.ok(watcher.socket, 'the first watcher is let in');
    assert.equal((await h.openSocket(server, '/ws/watch/watched1', {from: '127.0.0.3'})).status, 503);
    assert.equal((await h.openSocket(server, '/ws/watch/watched2', {from})).status, 429);
    await logShows(server, /websocket refused name="watched1" address="127\.0\.0\.3" reason="watchers per game"/);
    await logShows(server, /websocket refused name="watched2" address="127\.0\.0\.2" reason="watchers per address"/);
    const {text} = await h.rawRequest(server, '/lobby', {headers: {Accept: 'application/json'}});
    const watchers = Object.fromEntries(JSON.parse(text).games.map((game) => [game.player, game.watchers]));
    assert.deepEqual(watchers, {watched1: 1, watched2: 0});
    for (const socket of [watcher.socket, ...players]) socket.close();
  });
});
