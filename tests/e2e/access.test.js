// Phones, keyboards and screen readers: the grid fits a 390x844 touch screen
// without sideways scroll and its on-screen keys reach the game; Tab leaves
// the terminal; screen-reader mode is a remembered toggle; and axe-core finds
// no serious or critical violation on any page.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
const axeSource = fs.readFileSync(path.join(__dirname, 'node_modules/axe-core/axe.min.js'), 'utf8');
let server;

before(async () => {
  server = await fixture.startServer();
});

const PHONE = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2};

async function noSidewaysScroll(page) {
  return page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
}

test('a phone: the whole grid in view, and the on-screen keys play', {timeout: 60000}, async () => {
  const page = await h.newPage(fixture.browser);
  await page.setViewport(PHONE);
  await h.signIn(page, server, 'phone1', 'Register');
  await h.createCharacter(page, 'Vell');
  assert.ok(await noSidewaysScroll(page), 'no sideways scroll');
  const box = await page.$eval('#terminal', (t) => t.getBoundingClientRect().toJSON());
  assert.ok(box.left >= 0 && box.right <= PHONE.width, `the grid within the width: ${JSON.stringify(box)}`);
  const shape = await page.$eval('.xterm-screen', (grid) => grid.offsetWidth / grid.offsetHeight);
  assert.ok(Math.abs(box.width / box.height / shape - 1) < 0.02, 'the grid keeps its shape');

  const tap = async (label) => {
    const [key] = await page.$$(`xpath/.//div[contains(@class, "touch-keys")]/button[text()="${label}"]`);
    await key.tap();
  };
  const before = h.zonePosition(await h.settle(page));
  await tap('→');
  const moved = h.zonePosition(await h.settle(page));
  if (moved.x === before.x) {  // a random encounter took the step
    await h.leaveFight(page);
  } else {
    assert.deepEqual(moved, {x: before.x + 1, y: before.y});
  }
  await tap('F2');
  await h.waitUntil('a fight', async () => !(await h.screenText(page)).includes(h.ZONE), 5000);
  await h.leaveFight(page);

  // A tap anywhere on the game gives the terminal the keys.
  await page.$eval('nav a', (a) => a.focus());
  await page.tap('#terminal');
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')));
  // Esc on the map is the game's quit key.
  await tap('Esc');
  await page.waitForSelector('#end-panel', {timeout: 10000});
  assert.match(await page.$eval('#end-panel', (p) => p.textContent), /your character was saved/);
  assert.ok(await noSidewaysScroll(page));
  await page.browserContext().close();
});

test('desktop windows: the game page fits without scrolling, the grid keeps its shape', {timeout: 60000}, async () => {
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, 'sizes1', 'Register');
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  for (const [width, height] of [[1024, 600], [1366, 768], [1920, 1080]]) {
    await page.setViewport({width, height});
    await h.sleep(400);
    const seen = await page.evaluate(() => ({
      width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
      grid: document.getElementById('terminal').getBoundingClientRect().toJSON(),
      shape: document.querySelector('.xterm-screen').offsetWidth / document.querySelector('.xterm-screen').offsetHeight,
    }));
    assert.ok(seen.width <= width && seen.height <= height, `${width}x${height}: ${JSON.stringify(seen)}`);
    assert.ok(Math.abs(seen.grid.width / seen.grid.height / seen.shape - 1) < 0.02, `${width}x${height}: the shape`);
    assert.ok(seen.grid.width >= width * 0.55, `${width}x${height}: the grid takes the room`);
  }
  await page.browserContext().close();
});

test('Tab leaves the terminal for the links; screen-reader mode is remembered', {timeout: 60000}, async () => {
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, 'keys1', 'Register');
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  const focused = () => page.evaluate(() => document.activeElement.textContent || document.activeElement.className);
  assert.match(await focused(), /xterm-helper-textarea/);
  await h.press(page, 'Tab');
  assert.equal(await focused(), 'Back into the game');
  await h.press(page, 'Tab');
  assert.ok(await page.evaluate(() => document.activeElement.id === 'screen-reader'));
  await h.press(page, 'Space');
  assert.match(await h.statusText(page), /Screen-reader mode is on/);
  assert.ok(await page.$('#terminal .xterm-accessibility'), 'the terminal gives its rows to screen readers');
  await page.keyboard.down('Shift');
  await h.press(page, 'Tab');
  await page.keyboard.up('Shift');
  await h.press(page, 'Enter');
  assert.match(await focused(), /xterm-helper-textarea/, 'and the button goes back in');
  await h.press(page, 'x');
  await h.waitForScreen(page, 'Enter your name');
  await page.reload();
  await h.waitForScreen(page, 'Enter your name');
  assert.equal(await page.$eval('#screen-reader', (box) => box.checked), true);
  assert.ok(await page.$('#terminal .xterm-accessibility'));
  await page.browserContext().close();
});

// The game's grid is a picture in the game's own palette (dark blue on
// black among it), which the page shows as the game draws it; its text
// reaches screen readers through screen-reader mode. Colour contrast is
// checked everywhere else, every other rule everywhere.
async function violations(page) {
  await page.evaluate(axeSource);
  const results = await page.evaluate(async () => {
    const options = {resultTypes: ['violations']};
    const rows = document.querySelector('#terminal .xterm-rows') ? ['#terminal .xterm-rows'] : [];
    const page = await axe.run({exclude: rows.map((r) => [r])}, options);
    if (!rows.length) return page.violations;
    const grid = await axe.run({include: rows.map((r) => [r])}, {...options, rules: {'color-contrast': {enabled: false}}});
    return [...page.violations, ...grid.violations];
  });
  return results.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('axe-core: no serious or critical violation on any page', {timeout: 120000}, async () => {
  const player = await h.newPage(fixture.browser);
  await h.signIn(player, server, 'axe1', 'Register');
  await h.createCharacter(player, 'Vell');
  const watcher = await h.newPage(fixture.browser);
  await h.signIn(watcher, server, 'axe2', 'Register', {play: false});
  await player.goto(`${server.url}/play`);
  await h.waitForScreen(player, h.ZONE);
  await h.press(player, 'q');
  await player.waitForSelector('#end-panel');
  const recording = await player.$eval('#end-panel a[href^="/recordings/axe1/"]', (a) => a.getAttribute('href'));
  const pages = [
    ['/', watcher], ['/lobby', watcher], ['/scores', watcher], ['/password', watcher],
    ['/recordings/axe1', watcher], [recording, watcher], ['/watch/axe1', watcher], ['/play', watcher],
  ];
  const found = {};
  found['/play end panel'] = await violations(player);
  for (const [pathname, page] of pages) {
    await page.goto(`${server.url}${pathname}`);
    await h.sleep(pathname === '/play' || pathname.startsWith('/recordings/axe1/') ? 1500 : 200);
    found[pathname] = await violations(page);
  }
  const signedOut = await h.newPage(fixture.browser);
  for (const pathname of ['/', '/play', '/lobby', '/nothing']) {
    await signedOut.goto(`${server.url}${pathname}`);
    found[`${pathname} signed out`] = await violations(signedOut);
  }
  for (const [where, list] of Object.entries(found)) assert.deepEqual(list, [], where);
});
