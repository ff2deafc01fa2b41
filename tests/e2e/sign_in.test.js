// Signing in as people expect: Enter registers a new name and logs in a
// known one, names fold to lower case, a refused name stays, signing in lands
// in the lobby without starting a game, and the nav shows only what applies.
'use strict';

const assert = require('node:assert/strict');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
let server;

before(async () => {
  server = await fixture.startServer();
});

async function navLinks(page) {
  return page.$$eval('nav a', (links) => links.map((a) => a.textContent));
}

async function submitWithEnter(page, name, password) {
  await page.goto(`${server.url}/`);
  await page.type('input[name=name]', name);
  await page.type('input[name=password]', password);
  await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
}

test('Enter registers a new name in lower case and lands in the lobby; no game starts', async () => {
  const page = await h.newPage(fixture.browser);
  assert.deepEqual((await page.goto(`${server.url}/`), await navLinks(page)), ['Sign in', 'Lobby', 'Scores']);
  assert.match(await page.$eval('#name-rules', (p) => p.textContent), /lower case/);
  await submitWithEnter(page, 'Newcomer1', h.PASSWORD);
  assert.equal(new URL(page.url()).pathname, '/lobby');
  assert.match(await page.$eval('main', (m) => m.textContent), /Signed in as newcomer1/);
  assert.ok(await page.$('main a.button[href="/play"]'), 'a Play button');
  assert.deepEqual(await navLinks(page), ['Lobby', 'Play', 'Scores', 'Password', 'Log out newcomer1']);
  assert.equal(server.gamePids().length, 0, 'watching never starts a game');
  assert.match(server.log, /registered name="newcomer1"/);

  await Promise.all([page.waitForNavigation(), page.click('nav a[href="/logout"]')]);
  await submitWithEnter(page, 'NEWCOMER1', h.PASSWORD);
  assert.equal(new URL(page.url()).pathname, '/lobby', 'the same name logs in');
  assert.match(server.log, /sign-in ok name="newcomer1"/);
  await page.browserContext().close();
});

test('a refused sign-in keeps the name and says why', async () => {
  const page = await h.newPage(fixture.browser);
  await submitWithEnter(page, 'newcomer1', 'not the password');
  assert.match(await page.$eval('[role=alert]', (p) => p.textContent), /Wrong name or password/);
  assert.equal(await page.$eval('input[name=name]', (i) => i.value), 'newcomer1');
  assert.deepEqual(await navLinks(page), ['Sign in', 'Lobby', 'Scores']);
  await page.browserContext().close();
});

test('a signed-out /play says to sign in to play', async () => {
  const page = await h.newPage(fixture.browser);
  await page.goto(`${server.url}/play`);
  assert.equal(await page.$eval('[role=status]', (p) => p.textContent), 'Sign in to play.');
  assert.ok(await page.$('input[name=name]'));
  await page.browserContext().close();
});
