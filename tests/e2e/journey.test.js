// A player's way through the server in a real browser: register, create a
// character with real key presses, walk, quit, come back to the same
// character; a second person watches, then replays the recording, and the
// score table shows the character.
'use strict';

const assert = require('node:assert/strict');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
let server;
let browser;
let player;
let positionAtQuit;
let firstGameEnd;  // the player's last screen of the first game

before(async () => {
  server = await fixture.startServer();
  browser = await fixture.launch();
  player = await h.newPage(browser);
});

async function walkEast(page) {
  const before = h.zonePosition(await h.settle(page));
  return {before, after: h.zonePosition(await h.walk(page, 'ArrowRight'))};
}

test('register, create a character with key presses, and walk', {timeout: 60000}, async () => {
  await h.signIn(player, server, 'ardan1', 'Register');
  assert.equal(new URL(player.url()).pathname, '/play');
  await player.waitForSelector('#terminal .xterm-rows > div');
  assert.equal(await player.$$eval('#terminal .xterm-rows > div', (rows) => rows.length), 25);
  const zone = await h.createCharacter(player, 'Ardan');
  assert.match(zone, /Current Zone: The Saltmar/);
  const step = await walkEast(player);
  assert.deepEqual(step.after, {x: step.before.x + 1, y: step.before.y});
});

test('reloading the page comes back to the running game as it stands', {timeout: 60000}, async () => {
  const before = h.zonePosition(await h.settle(player));
  await player.reload();
  const screen = await h.waitForScreen(player, h.ZONE);
  assert.deepEqual(h.zonePosition(screen), before);
  assert.ok(!screen.includes('Press any key to continue'), 'not a new game');
});

test('function keys and Esc reach the game', {timeout: 60000}, async () => {
  await h.press(player, 'F1');
  await h.waitForScreen(player, 'Setup Screen:');
  await h.press(player, 'x');
  await h.waitForScreen(player, h.ZONE);
  await h.press(player, 'F3');
  await h.waitForScreen(player, 'A for Armor Shop');
  await h.press(player, 'x');
  await h.waitForScreen(player, h.ZONE);
  await h.press(player, 'F2');
  await h.waitUntil('a fight', async () => !(await h.screenText(player)).includes(h.ZONE));
  await h.leaveFight(player);
});

test('a watcher sees the screen at once, follows it, and cannot type into it', {timeout: 60000}, async () => {
  const watcher = await h.newPage(browser);
  await watcher.goto(`${server.url}/lobby`);
  const row = await watcher.$eval('a[href="/watch/ardan1"]', (link) => link.closest('tr').textContent);
  assert.match(row, /ardan1/);
  await Promise.all([watcher.waitForNavigation(), watcher.click('a[href="/watch/ardan1"]')]);
  // The player is idle, so the screen can only come from the watch's first
  // paint: no deadline tighter than a page load is needed to show "at once".
  const seen = h.zonePosition(await h.waitForScreen(watcher, h.ZONE));
  assert.deepEqual(seen, h.zonePosition(await h.screenText(player)));

  const step = await walkEast(player);
  await h.waitForScreen(watcher, `Pos: ${String(step.after.x).padStart(2)}x`);

  const playerScreen = await h.settle(player);
  await watcher.click('#terminal');
  await h.press(watcher, 'ArrowLeft', 'ArrowLeft', 'q', 'Escape');
  await h.sleep(500);
  assert.equal(await h.settle(player), playerScreen, 'keys on the watch page reached the game');

  positionAtQuit = step.after;
  await h.press(player, 'q');
  await h.waitForStatus(player, 'The game has ended.');
  assert.match(await h.statusText(player), /status 0\b/);
  firstGameEnd = await h.settle(player);
  await h.waitForStatus(watcher, 'The game has ended.');
  await watcher.browserContext().close();
});

test('coming back starts the game again with the character kept', {timeout: 60000}, async () => {
  await player.goto(`${server.url}/play`);
  await h.waitForScreen(player, 'Press any key to continue', 15000);
  await h.press(player, 'x');
  const screen = await h.waitForScreen(player, h.ZONE);
  assert.deepEqual(h.zonePosition(screen), positionAtQuit);
  await h.press(player, 'Escape');
  await h.waitForStatus(player, 'The game has ended.');
});

test('the score table has a row for the character', async () => {
  const page = await h.newPage(browser);
  await page.goto(`${server.url}/scores`);
  const rows = await page.$$eval('table tr', (trs) => trs.map((tr) => Array.from(tr.cells, (c) => c.textContent.trim())));
  const row = rows.find((cells) => cells.includes('ardan1'));
  assert.ok(row, `no score row for ardan1 in ${JSON.stringify(rows)}`);
  for (const value of ['Ardan', '1', 'Hovan', 'Wendrak', 'The Saltmar']) assert.ok(row.includes(value), `${value} missing from ${row}`);
  await page.browserContext().close();
});

// Frames of a ttyrec file as {time, bytes}; fails on a cut or damaged file.
function readTtyrec(bytes) {
  const frames = [];
  let offset = 0;
  while (offset < bytes.length) {
    assert.ok(offset + 12 <= bytes.length, 'a whole frame header');
    const time = bytes.readUInt32LE(offset) + bytes.readUInt32LE(offset + 4) / 1e6;
    const length = bytes.readUInt32LE(offset + 8);
    assert.ok(offset + 12 + length <= bytes.length, 'a whole frame');
    frames.push({time, bytes: bytes.subarray(offset + 12, offset + 12 + length)});
    offset += 12 + length;
  }
  return frames;
}

test('a finished game replays with its timing, pauses, and downloads as ttyrec', {timeout: 60000}, async () => {
  const page = await h.newPage(browser);
  await page.goto(`${server.url}/recordings/ardan1`);
  const pages = await page.$$eval('a[href^="/recordings/ardan1/"]:not([href$=".ttyrec"])', (links) => links.map((a) => a.getAttribute('href')));
  const files = await page.$$eval('a[href$=".ttyrec"]', (links) => links.map((a) => a.getAttribute('href')));
  assert.equal(pages.length, 2, 'two finished games');
  assert.deepEqual(files.sort(), pages.map((href) => `${href}.ttyrec`).sort());

  let creation;
  for (const file of files) {
    const download = await fetch(`${server.url}${file}`);
    assert.equal(download.headers.get('content-type'), 'application/octet-stream');
    const frames = readTtyrec(Buffer.from(await download.arrayBuffer()));
    assert.ok(frames.length > 0);
    frames.slice(1).forEach((frame, i) => assert.ok(frame.time >= frames[i].time, 'frame times go forward'));
    const text = Buffer.concat(frames.map((f) => f.bytes)).toString('latin1');
    if (text.includes('Enter your name')) creation = file.replace(/\.ttyrec$/, '');
  }
  assert.ok(creation, 'one recording holds the character creation');

  // At 1x the replay takes the game's own time, so it is still going when the
  // pause comes; at 16x it runs to the game's last screen.
  await page.goto(`${server.url}${creation}`);
  await h.waitForStatus(page, 'Playing at 1x.');
  const [pause] = await page.$$('xpath/.//button[text()="Pause"]');
  await pause.click();
  await h.waitForStatus(page, 'Paused.');
  const paused = await h.screenText(page);
  await h.sleep(800);
  assert.equal(await h.screenText(page), paused, 'the screen stands still while paused');
  assert.notEqual(paused, firstGameEnd, 'paused before the end');
  const [speed16] = await page.$$('xpath/.//button[text()="16x"]');
  await speed16.click();
  await pause.click();
  await h.waitForStatus(page, 'The replay has ended.', 30000);
  // Rows compared without trailing blanks: cells the game never wrote and
  // cells it blanked look the same to a player.
  const text = (screen) => screen.split('\n').map((row) => row.trimEnd()).join('\n');
  assert.equal(text(await h.screenText(page)), text(firstGameEnd), 'the replay ends on the game\'s last screen');
  await page.browserContext().close();
});

test('a recording is found only under its own player and as a finished game', async () => {
  const {text} = await h.rawRequest(server, '/recordings/ardan1');
  const [id] = Array.from(text.matchAll(/href="\/recordings\/ardan1\/(\d+)"/g), (m) => m[1]);
  assert.ok(id, 'a finished game listed');
  assert.equal((await h.rawRequest(server, '/recordings/other1')).status, 200, 'an empty list for a name without games');
  const missing = [
    `/recordings/other1/${id}`, `/recordings/other1/${id}.ttyrec`, '/recordings/ardan1/999', '/recordings/ardan1/999.ttyrec',
    '/recordings/ardan1/.ttyrec', '/recordings/ardan1/0', `/recordings/ardan1/${id}x`, `/recordings/Ardan1/${id}`,
    `/recordings/ardan1/${id}/`,
  ];
  for (const pathname of missing) assert.equal((await h.rawRequest(server, pathname)).status, 404, pathname);
  assert.equal((await h.rawRequest(server, `/recordings/ardan1/${id}`)).status, 200);
  assert.equal((await h.rawRequest(server, `/recordings/ardan1/${id}.ttyrec`)).status, 200);
});
