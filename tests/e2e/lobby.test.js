// The live lobby: rows come and go, and their watchers, zone and level
// change, on an open page without a reload; the feed itself is JSON on
// /ws/lobby for any client.
'use strict';

const assert = require('node:assert/strict');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
let server;

before(async () => {
  server = await fixture.startServer();
});

async function lobbyRow(page, player) {
  return page.$$eval(`tbody tr[data-player="${player}"] td`, (cells) => cells.map((c) => c.textContent));
}

// The first message of a fresh feed connection, parsed.
async function feedNow() {
  const {socket, first} = await h.openSocket(server, '/ws/lobby');
  socket.close();
  assert.equal(first.isBinary, false);
  return JSON.parse(first.data.toString());
}

test('rows appear, change and leave on an open lobby page', {timeout: 90000}, async () => {
  const visitor = await h.newPage(fixture.browser);
  await visitor.goto(`${server.url}/lobby`);
  assert.equal(await visitor.$eval('#lobby-empty', (p) => p.hidden), false);
  const loads = [];
  visitor.on('load', () => loads.push(visitor.url()));

  const player = await h.newPage(fixture.browser);
  await h.signIn(player, server, 'feed1', 'Register');
  await h.createCharacter(player, 'Feeder');
  await h.waitUntil('the new row', async () => (await lobbyRow(visitor, 'feed1'))[3] === 'The Saltmar');
  const row = await lobbyRow(visitor, 'feed1');
  assert.deepEqual([row[0], row[1], row[2], row[3], row[5]], ['feed1', '', '1', 'The Saltmar', '0']);
  assert.match(row[4], /^\d+ s$/);
  assert.equal(await visitor.$eval('#lobby-empty', (p) => p.hidden), true);

  const watcher = await h.newPage(fixture.browser);
  await watcher.goto(`${server.url}/watch/feed1`);
  await h.waitForScreen(watcher, h.ZONE);
  await h.waitUntil('one watcher', async () => (await lobbyRow(visitor, 'feed1'))[5] === '1');
  await watcher.close();
  await h.waitUntil('no watcher', async () => (await lobbyRow(visitor, 'feed1'))[5] === '0');

  // The character sheet tells the level; the row keeps it.
  await h.press(player, 'c');
  await h.waitForScreen(player, 'Character Info');
  const feed = await feedNow();
  assert.deepEqual(feed.games.map((g) => [g.player, g.level, g.zone, g.watchers, g.watch]),
                   [['feed1', 1, 'The Saltmar', 0, '/watch/feed1']]);
  assert.ok(Number.isInteger(feed.games[0].idle) && feed.games[0].idle >= 0);

  await h.press(player, 'x');
  await h.waitForScreen(player, h.ZONE);
  await h.press(player, 'q');
  await h.waitUntil('the row gone', async () => (await lobbyRow(visitor, 'feed1')).length === 0);
  assert.equal(await visitor.$eval('#lobby-empty', (p) => p.hidden), false);
  assert.deepEqual(loads, [], 'the lobby page was never reloaded');
  assert.deepEqual((await feedNow()).games, []);
});

test('the feed refuses another site, like the game sockets', async () => {
  const refused = await h.openSocket(server, '/ws/lobby', {origin: 'http://evil.example'});
  assert.equal(refused.status, 403);
});
