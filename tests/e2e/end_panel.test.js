// The end of a game leads on: a panel says how it ended (saved, died with
// the epitaph, hung up, the server stopped) with buttons to play again,
// watch others, see this game's recording and the scores; no server path is
// shown or recorded; and a page whose server restarts joins again by itself.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

async function panel(page) {
  await page.waitForSelector('#end-panel', {timeout: 15000});
  return page.$eval('#end-panel', (p) => ({
    title: p.querySelector('h2').textContent,
    text: p.textContent,
    buttons: Array.from(p.querySelectorAll('a.button'), (a) => [a.textContent, new URL(a.href).pathname]),
    focused: document.activeElement === p.querySelector('h2'),
  }));
}

async function playerInZone(server, name) {
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, name, 'Register');
  await h.createCharacter(page, 'Vell');
  await h.walk(page, 'ArrowRight');
  return page;
}

async function watcherOf(server, name) {
  const page = await h.newPage(fixture.browser);
  await page.goto(`${server.url}/watch/${name}`);
  await h.waitForScreen(page, h.ZONE);
  return page;
}

// Every recording of a player, as bytes: none may hold the server's folder.
function assertRecordingsKeepNoServerPath(server, name) {
  const folder = path.join(server.home, 'recordings', name);
  for (const file of fs.readdirSync(folder)) {
    const bytes = fs.readFileSync(path.join(folder, file)).toString('latin1');
    assert.ok(!bytes.includes(server.home), `${file} holds the server's folder`);
  }
}

// The character's save with 1 hit point at level 100: the next fight ends it.
function weakenSave(server, name) {
  const file = path.join(server.home, 'players', name, 'SAVE', 'VELLMOR.DAT');
  const lines = fs.readFileSync(file, 'latin1').split('\n');
  lines[3] = '1';   // hp
  lines[9] = '100';  // level
  fs.writeFileSync(file, lines.join('\n'), 'latin1');
}

test('a quit: saved, focus on the panel, and each button leads on', {timeout: 90000}, async () => {
  const server = await fixture.startServer();
  const page = await playerInZone(server, 'quit1');
  const watcher = await watcherOf(server, 'quit1');
  await h.press(page, 'q');
  const seen = await panel(page);
  assert.equal(seen.title, 'The game has ended');
  assert.match(seen.text, /your character was saved/);
  assert.ok(seen.focused, 'keyboard focus moved to the panel');
  const recording = seen.buttons.find(([label]) => label === "This game's recording")[1];
  assert.match(recording, /^\/recordings\/quit1\/\d+$/);
  assert.deepEqual(seen.buttons.map(([label, to]) => [label, to === recording ? 'R' : to]),
                   [['Play again', '/play'], ['Watch others', '/lobby'], ["This game's recording", 'R'], ['Scores', '/scores']]);
  assert.ok(!(await h.screenText(page)).includes(server.home), 'no server path on the screen');
  const watched = await panel(watcher);
  assert.match(watched.text, /quit1 left the game; the character was saved/);
  assert.ok(!watched.buttons.some(([label]) => label === 'Play again'), 'a watcher has no game to play again');

  for (const [label, heading] of [["This game's recording", /Game \d+ of quit1/], ['Scores', /Scores/], ['Watch others', /Lobby/]]) {
    await page.goto(`${server.url}/play`);  // a new game, ended at once below
    await h.waitForScreen(page, 'Press any key to continue', 15000);
    await h.press(page, 'x');
    await h.waitForScreen(page, h.ZONE);
    await h.press(page, 'q');
    await panel(page);
    const [link] = await page.$$(`xpath/.//a[contains(@class, "button")][text()="${label}"]`);
    await Promise.all([page.waitForNavigation(), link.click()]);
    assert.match(await page.$eval('h1', (e) => e.textContent), heading, label);
  }
  await page.goto(`${server.url}/play`);
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  const [again] = [await page.$('#end-panel')];
  assert.equal(again, null, 'Play again starts a game');
  assertRecordingsKeepNoServerPath(server, 'quit1');
});

test('a death: the epitaph, and Play again goes back to the last save', {timeout: 90000}, async () => {
  const server = await fixture.startServer();
  const page = await playerInZone(server, 'dead1');
  await h.press(page, 'q');
  await panel(page);
  weakenSave(server, 'dead1');
  await Promise.all([page.waitForNavigation(), page.click('#end-panel a[href="/play"]')]);
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  await h.press(page, 'x');
  await h.waitForScreen(page, h.ZONE);
  await h.press(page, 'F2');
  let seen = null;
  for (let round = 0; round < 100 && !seen; round += 1) {
    await h.press(page, 'a');
    await h.sleep(150);
    if (await page.$('#end-panel')) seen = await panel(page);
  }
  assert.ok(seen, 'the character died');
  assert.match(seen.text, /Your character died/);
  assert.match(await page.$eval('#end-panel .epitaph', (e) => e.textContent), /^Here lies Vell, /);
  assert.match(seen.text, /Play again goes back to your character as it was last saved/);
  await Promise.all([page.waitForNavigation(), page.click('#end-panel a[href="/play"]')]);
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  await h.press(page, 'x');
  const screen = await h.waitForScreen(page, h.ZONE);
  assert.ok(!screen.includes('Enter your name'), 'the saved character, not a new one');
  assertRecordingsKeepNoServerPath(server, 'dead1');
});

test('a hang-up after the grace period, as its watcher sees it', {timeout: 60000}, async () => {
  const server = await fixture.startServer(['--grace', '1']);
  const page = await playerInZone(server, 'hung1');
  const watcher = await watcherOf(server, 'hung1');
  await page.browserContext().close();
  const seen = await panel(watcher);
  assert.match(seen.text, /hung1 was away longer than the grace period/);
  assert.ok(seen.buttons.some(([label]) => label === "This game's recording"));
});

test('a watch page of a name with no game says so and links on', async () => {
  const server = await fixture.startServer();
  const page = await h.newPage(fixture.browser);
  await page.goto(`${server.url}/watch/nobody1`);
  const seen = await panel(page);
  assert.equal(seen.title, 'nobody1 is not playing now');
  assert.deepEqual(seen.buttons.map(([label]) => label), ['Watch others', "nobody1's recordings", 'Scores']);
});

test('the server stops: the panel says so, and the page joins again when it is back', {timeout: 90000}, async () => {
  const server = await fixture.startServer();
  const page = await playerInZone(server, 'back1');
  const watcher = await watcherOf(server, 'back1');
  await server.stop();
  const seen = await panel(page);
  assert.match(seen.text, /The server stopped; your character was saved/);
  await h.waitUntil('a retry', async () => /Trying again/.test(await h.statusText(page)));

  await fixture.startServer([], server.home, {port: server.port});
  await h.waitForScreen(page, 'Press any key to continue', 30000);
  assert.equal(await page.$('#end-panel'), null, 'the panel left with the new game');
  await h.press(page, 'x');
  await h.waitForScreen(page, h.ZONE);
  await h.waitForScreen(watcher, h.ZONE, 30000);
});
