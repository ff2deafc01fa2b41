// The score table as a visitor reads it: every player ranked by experience,
// then level, then gold, those without a character last, and a game that
// ended in the character's death counted beside the save it kept.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

// A save as the game writes it: 42 lines, CR LF. Neither armour nor weapon,
// so a character with 1 hit point dies in its first fight.
function saveText({name, hp, experience, level, gold}) {
  const lines = [name, 0, 0, hp, 2000, 25, 25, 0, experience, level, 16, 16, 16, 16, 16, 0, 0, 0, 1, 0, 0,
                 gold, 0, 0, 40, 13, 1, 1];
  while (lines.length < 42) lines.push(0);
  return lines.map((line) => `${line}\r\n`).join('');
}

function writeSave(server, player, character) {
  const folder = path.join(server.home, 'players', player, 'SAVE');
  fs.mkdirSync(folder, {recursive: true});
  fs.writeFileSync(path.join(folder, 'VELLMOR.DAT'), saveText(character));
}

async function scoreRows(page, server) {
  await page.goto(`${server.url}/scores`);
  return page.$$eval('table tbody tr', (trs) => trs.map((tr) => Array.from(tr.cells, (c) => c.textContent.trim())));
}

test('the scores rank every player and count a death', {timeout: 90000}, async () => {
  // Accounts of earlier games, their saves in place when the server starts.
  const first = await fixture.startServer();
  for (const name of ['newbie1', 'mortal1', 'rich1', 'poorer1']) await h.signedInCookie(first, name, 'register');
  await first.stop();
  writeSave(first, 'rich1', {name: 'Rich', hp: 50, experience: 5000, level: 3, gold: 10});
  writeSave(first, 'poorer1', {name: 'Poorer', hp: 50, experience: 5000, level: 3, gold: 5});
  writeSave(first, 'mortal1', {name: 'Mortal', hp: 1, experience: 300, level: 100, gold: 999});
  const server = await fixture.startServer([], first.home);

  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, 'mortal1', 'Log in');
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  await h.press(page, 'x');
  await h.waitForScreen(page, h.ZONE);
  await h.press(page, 'F2');
  for (let key = 0; key < 200 && !(await h.statusText(page)).includes('ended'); key += 1) {
    await h.press(page, (await h.screenText(page)).includes('(F)lee') ? 'a' : 'x');
    await h.sleep(50);
  }

  const visitor = await h.newPage(fixture.browser);
  const rows = await h.waitUntil('the death counted', async () => {
    const shown = await scoreRows(visitor, server);
    const mortal = shown.find((cells) => cells[1] === 'mortal1');
    return mortal && mortal.at(-1) === '1' && shown;
  });
  assert.deepEqual(rows.map((cells) => cells[1]), ['rich1', 'poorer1', 'mortal1', 'newbie1'],
                   'experience first, then gold; no character last');
  assert.deepEqual(rows.map((cells) => cells[0]), ['1', '2', '3', '4']);
  const mortal = rows[2];
  assert.ok(mortal.includes('Mortal') && mortal.includes('300') && mortal.includes('100'), `${mortal}`);
  assert.notEqual(mortal.at(-2), 'never', 'when it was last played');
  assert.match(rows[3].join(' '), /no character saved yet/);
  assert.match(await visitor.content(), /ranked by experience, then level, then gold/);
});
