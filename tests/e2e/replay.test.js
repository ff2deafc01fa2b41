// Replays: a seek bar that draws the game as it stood at any point, restart,
// the current speed marked, Space to pause and the digits for speed.
'use strict';

const assert = require('node:assert/strict');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
let server;
let replay;  // the path of the replay page of a finished game

before(async () => {
  server = await fixture.startServer();
  const page = await h.newPage(await fixture.launch());
  await h.signIn(page, server, 'replay1', 'Register');
  await h.createCharacter(page, 'Vell');
  await h.walk(page, 'ArrowRight');
  await h.press(page, 'q');
  await page.waitForSelector('#end-panel');
  replay = await page.$eval('#end-panel a[href^="/recordings/replay1/"]', (a) => a.getAttribute('href'));
  await page.browserContext().close();
});

async function seekTo(page, fraction) {
  await page.$eval('.replay-controls input[type=range]', (bar, f) => {
    bar.value = String(Number(bar.max) * f);
    bar.dispatchEvent(new Event('input'));
  }, fraction);
}

async function pressedSpeeds(page) {
  return page.$$eval('.replay-controls button[aria-pressed="true"]', (buttons) => buttons.map((b) => b.textContent));
}

test('seek, restart, speeds marked, Space and digits', {timeout: 60000}, async () => {
  const page = await h.newPage(fixture.browser);
  await page.goto(`${server.url}${replay}`);
  await h.waitForStatus(page, 'Playing at 1x.');
  assert.deepEqual(await pressedSpeeds(page), ['1x']);
  await page.$eval('h1', (heading) => heading.click());  // keys to the page, not a button
  // Paused first: at 16x the short recording may end before a slow machine
  // delivers the next key.
  await h.press(page, 'Space');
  await h.waitForStatus(page, 'Paused.');
  await h.press(page, '5');
  await h.waitUntil('16x marked', async () => (await pressedSpeeds(page)).join() === '16x');
  await h.waitForStatus(page, 'Paused.');

  await seekTo(page, 1);
  await h.waitForStatus(page, 'The replay has ended.');
  await h.waitForScreen(page, 'The character was saved in ~/SAVE/VELLMOR.DAT');
  const clock = await page.$eval('.replay-clock', (c) => c.textContent);
  const [shown, total] = clock.split(' / ');
  assert.equal(shown, total, 'the clock at the end');

  await seekTo(page, 0.5);
  await h.waitUntil('the middle of the game', async () => {
    const screen = await h.screenText(page);
    return !screen.includes('The character was saved') && screen.trim().length > 0;
  });
  await page.click('xpath/.//button[text()="Restart"]');
  assert.equal(await page.$eval('.replay-controls input[type=range]', (bar) => Number(bar.value)), 0);
  await h.sleep(300);
  assert.ok(!(await h.screenText(page)).includes('The character was saved'), 'back at the start');
  await page.click('xpath/.//button[text()="2x"]');
  assert.deepEqual(await pressedSpeeds(page), ['2x']);
  await page.click('xpath/.//button[text()="Resume"]');
  await h.waitForStatus(page, 'The replay has ended.');
  await h.waitForScreen(page, 'The character was saved in ~/SAVE/VELLMOR.DAT');
  await page.browserContext().close();
});
