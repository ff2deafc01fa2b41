// The page's weight and speed on a slow link, as Chromium's network
// emulation makes one: 1.6 Mbit/s each way and 150 ms of latency. /play
// must cost at most 150 KB on a first load and 10 KB on a reload, and show
// the game's first screen within 1.5 s; the static files come compressed,
// under hashed names kept for good, and pages answer 304 when unchanged.
'use strict';

const assert = require('node:assert/strict');
const {before, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();
let server;

const SLOW_LINK = {download: 1.6e6 / 8, upload: 1.6e6 / 8, latency: 150};

before(async () => {
  server = await fixture.startServer();
});

// Bytes on the wire (headers and bodies) of every HTTP answer the page gets.
async function countBytes(page) {
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  const counted = {http: 0, requests: [], socket: 0};
  client.on('Network.responseReceived', ({response}) => counted.requests.push({url: response.url, status: response.status, fromCache: response.fromDiskCache || response.fromMemoryCache}));
  client.on('Network.loadingFinished', ({encodedDataLength}) => (counted.http += encodedDataLength));
  client.on('Network.webSocketFrameReceived', ({response}) => (counted.socket += response.payloadData.length));
  return counted;
}

// A fresh browser with an empty cache that holds only a session cookie.
async function signedInPage(name) {
  const answer = await h.rawRequest(server, '/', {
    method: 'POST',
    headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url},
    body: new URLSearchParams({name, password: h.PASSWORD, register: '1'}).toString(),
  });
  const [cookie] = answer.headers.get('set-cookie').split(';');
  const [cookieName, value] = cookie.split('=');
  const page = await h.newPage(fixture.browser);
  await page.setCookie({name: cookieName, value, url: server.url});
  return page;
}

test('/play on a slow link: light on the first load, lighter on a reload, quick to the first screen', {timeout: 60000}, async () => {
  const page = await signedInPage('weigh1');
  await page.emulateNetworkConditions(SLOW_LINK);
  const first = await countBytes(page);
  const started = Date.now();
  await page.goto(`${server.url}/play`);
  await h.waitForScreen(page, 'Press any key to continue', 10000);
  const firstScreenMs = Date.now() - started;
  console.log(`first load: ${first.http} bytes over HTTP (+${first.socket} of game output), first screen after ${firstScreenMs} ms`);
  assert.ok(first.http <= 150 * 1024, `first load ${first.http} bytes`);
  assert.ok(firstScreenMs <= 1500, `first screen after ${firstScreenMs} ms`);

  const reload = await countBytes(page);
  await page.reload();
  await h.waitForScreen(page, 'Press any key to continue', 10000);
  console.log(`reload: ${reload.http} bytes over HTTP (+${reload.socket} of game output)`);
  assert.ok(reload.http <= 10 * 1024, `reload ${reload.http} bytes: ${JSON.stringify(reload.requests)}`);
});

test('static files: the encoding asked for, hashed names kept for good, pages tagged', async () => {
  const {text: play} = await h.rawRequest(server, '/watch/nobody');
  const xterm = /src="(\/static\/xterm\.[0-9a-f]{12}\.js)"/.exec(play)?.[1];
  assert.ok(xterm, 'the page links the hashed name');
  const cases = [
    {path: xterm, accept: 'gzip, deflate, br', encoding: 'br', cache: /immutable/},
    {path: xterm, accept: 'gzip', encoding: 'gzip', cache: /max-age=31536000/},
    {path: xterm, accept: 'br;q=0, identity', encoding: null, cache: /immutable/},
    {path: '/static/xterm.js', accept: 'br', encoding: 'br', cache: /^no-cache$/},
    {path: '/favicon.ico', accept: '', encoding: null, cache: /^no-cache$/},
  ];
  for (const {path, accept, encoding, cache} of cases) {
    const response = await fetch(`${server.url}${path}`, {headers: {'Accept-Encoding': accept}});
    await response.arrayBuffer();
    assert.equal(response.status, 200, path);
    assert.equal(response.headers.get('content-encoding'), encoding, `${path} with ${accept}`);
    assert.match(response.headers.get('cache-control'), cache, path);
    assert.equal(response.headers.get('vary'), 'Accept-Encoding');
  }
  assert.equal((await fetch(`${server.url}/favicon.ico`)).headers.get('content-type'), 'image/svg+xml');

  const lobby = await h.rawRequest(server, '/lobby');
  const tag = lobby.headers.get('etag');
  assert.match(tag, /^"[0-9a-f]{12}(-gzip)?"$/, 'gzipped for a client that takes it, as the static files');
  const again = await h.rawRequest(server, '/lobby', {headers: {'If-None-Match': tag}});
  assert.deepEqual([again.status, again.text], [304, '']);
  const changed = await h.rawRequest(server, '/lobby', {headers: {'If-None-Match': '"000000000000"'}});
  assert.equal(changed.status, 200);
});
