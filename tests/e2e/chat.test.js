// The chat beside a watched game: the player and signed-in watchers talk,
// messages come as text (markup stays text), over-long and too many are
// refused, the log names the sender but never the text, the player can hide
// it, and a player in a terminal is shown as not seeing it.
'use strict';

const assert = require('node:assert/strict');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
let server;
let player;
let watcher;

before(async () => {
  server = await fixture.startServer();
  const browser = await fixture.launch();
  player = await h.newPage(browser);
  await h.signIn(player, server, 'talker1', 'Register');
  await h.createCharacter(player, 'Vell');
  watcher = await h.newPage(browser);
  await h.signIn(watcher, server, 'looker1', 'Register', {play: false});
  await watcher.goto(`${server.url}/watch/talker1`);
  await h.waitForScreen(watcher, h.ZONE);
});

async function chatLines(page) {
  return page.$$eval('#chat .chat-log li', (items) => items.map((li) => li.textContent));
}

async function say(page, text) {
  await page.type('#chat input[name=message]', text);
  await page.click('#chat button[type=submit]');
}

// Each message JSON text the socket gets, in order.
function messagesOf(socket) {
  const seen = [];
  socket.on('message', (data) => seen.push(JSON.parse(data.toString())));
  return seen;
}

test('a player and a watcher talk; markup arrives as text', {timeout: 60000}, async () => {
  await say(watcher, 'hello from the road');
  await h.waitUntil('the player sees it', async () => (await chatLines(player)).includes('looker1: hello from the road'));
  await say(player, '<img src=x onerror="document.title=1">hi');
  const line = 'talker1: <img src=x onerror="document.title=1">hi';
  await h.waitUntil('the watcher sees it', async () => (await chatLines(watcher)).includes(line));
  assert.equal(await watcher.$('#chat .chat-log img'), null, 'no image made of it');
  assert.match(server.log, /chat game="talker1" from="looker1"/);
  assert.ok(!server.log.includes('hello from the road') && !server.log.includes('onerror'), 'no text in the log');
  assert.equal(await player.$eval('#chat .chat-player', (p) => p.textContent), 'With talker1 and the watchers.');
});

test('too long and too many are refused; signed out there is no chat', {timeout: 30000}, async () => {
  const cookie = await h.cookieHeader(watcher);
  const {socket, first} = await h.openSocket(server, '/ws/chat/talker1', {cookie});
  assert.equal(JSON.parse(first.data.toString()).type, 'chat-joined');
  const seen = messagesOf(socket);
  socket.send('x'.repeat(201));
  await h.waitUntil('the refusal', () => seen.some((m) => m.type === 'chat-refused'));
  assert.match(seen.find((m) => m.type === 'chat-refused').reason, /at most 200 characters/);
  // The game's earlier messages may come on joining; the refused one never does.
  assert.ok(!seen.some((m) => m.type === 'chat' && m.text.startsWith('xxx')), 'not sent to anyone');
  socket.send('é'.repeat(200));  // 200 characters, 400 bytes
  for (let i = 0; i < 6; i += 1) socket.send(`quick ${i}`);
  await h.waitUntil('the limit', () => seen.filter((m) => m.type === 'chat-refused').length >= 2);
  assert.match(seen.filter((m) => m.type === 'chat-refused')[1].reason, /Too many messages/);
  assert.ok(seen.some((m) => m.type === 'chat' && m.text === 'é'.repeat(200)));
  socket.close();

  assert.equal((await h.openSocket(server, '/ws/chat/talker1')).status, 401);
  const visitor = await h.newPage(fixture.browser);
  await visitor.goto(`${server.url}/watch/talker1`);
  assert.match(await visitor.$eval('aside.chat', (a) => a.textContent), /Sign in to chat/);
  await visitor.browserContext().close();
});

test('the player hides the chat, and the page remembers', {timeout: 30000}, async () => {
  await player.click('#chat .chat-toggle');
  assert.equal(await player.$eval('#chat .chat-body', (b) => b.hidden), true);
  await player.reload();
  await h.waitForScreen(player, h.ZONE);
  assert.equal(await player.$eval('#chat .chat-toggle', (b) => b.textContent), 'Show chat');
  assert.equal(await player.$eval('#chat .chat-body', (b) => b.hidden), true);
  await player.click('#chat .chat-toggle');
  assert.equal(await player.$eval('#chat .chat-body', (b) => b.hidden), false);
});

test('a player in a terminal is shown as not seeing the chat', {timeout: 30000}, async () => {
  const cookie = await h.signedInCookie(server, 'typist1', 'register');
  const {socket} = await h.openSocket(server, '/ws/play', {cookie, headers: {'User-Agent': 'quenmarl-connect/1.0'}});
  const page = await h.newPage(fixture.browser);
  await h.signIn(page, server, 'looker2', 'Register', {play: false});
  await page.goto(`${server.url}/watch/typist1`);
  await h.waitUntil('the note', async () =>
    /typist1 plays in a terminal and does not see the chat/.test(await page.$eval('#chat', (c) => c.textContent)));
  await page.goto(`${server.url}/lobby`);
  await h.waitUntil('the lobby row', async () =>
    (await page.$eval('tbody tr[data-player="typist1"]', (tr) => tr.textContent).catch(() => '')).includes('typist1 (in a terminal)'));
  socket.close();
  await page.browserContext().close();
});
