// The shipped nginx configuration in front of two hosts: first two small
// echo servers that show what reaches a host, then real quenmarl-serve hosts
// played through it in Chromium.
'use strict';

const assert = require('node:assert/strict');
const http = require('node:http');
const {createRequire} = require('node:module');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');
const {freePort} = require('./loopback.js');
const {Proxy} = require('./nginx.js');

const WebSocket = createRequire(path.join(h.build, 'web-npm/package.json'))('ws');

// A host that answers every request with what it was asked, as JSON, and
// echoes WebSocket messages with its name in front.
function echoHost(name) {
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'application/json');
    response.end(JSON.stringify({host: name, url: request.url, headers: request.headers}));
  });
  const sockets = new WebSocket.WebSocketServer({server});
  sockets.on('connection', (socket, request) => {
    socket.on('message', (data) => socket.send(`${name} ${request.url} ${data}`));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const close = () => new Promise((done) => {
        for (const client of sockets.clients) client.terminate();
        server.closeAllConnections();
        server.close(done);
      });
      resolve({address: `127.0.0.1:${server.address().port}`, close});
    });
  });
}

async function asked(proxy, pathname, headers = {}) {
  const response = await fetch(`${proxy.url}${pathname}`, {headers, redirect: 'manual'});
  const text = await response.text();
  return {status: response.status, location: response.headers.get('location'),
          seen: response.status === 200 ? JSON.parse(text) : null};
}

function echoOver(proxy, pathname, message) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`ws://127.0.0.1:${proxy.port}${pathname}`);
    const timer = setTimeout(() => {
      socket.terminate();
      reject(new Error(`no echo on ${pathname}`));
    }, 5000);
    socket.once('open', () => socket.send(message));
    socket.once('message', (data) => {
      clearTimeout(timer);
      socket.close();
      resolve(String(data));
    });
    socket.once('error', reject);
  });
}

describe('the shipped nginx configuration', () => {
  let hosts;
  let proxy;
  before(async () => {
    hosts = {eu1: await echoHost('eu1'), us1: await echoHost('us1')};
    proxy = await Proxy.start({eu1: hosts.eu1.address, us1: hosts.us1.address});
  });
  after(async () => {
    await proxy?.stop();
    for (const host of Object.values(hosts ?? {})) await host.close();
  });

  test('/h/NAME/ reaches that host with the prefix stripped', async () => {
    const cases = [
      {path: '/h/eu1/lobby?x=1', host: 'eu1', url: '/lobby?x=1'},
      {path: '/h/us1/', host: 'us1', url: '/'},
      {path: '/h/us1/watch/vell', host: 'us1', url: '/watch/vell'},
      {path: '/h/eu1/h/us1/', host: 'eu1', url: '/h/us1/'},
    ];
    for (const c of cases) {
      const {status, seen} = await asked(proxy, c.path);
      assert.equal(status, 200, c.path);
      assert.deepEqual([seen.host, seen.url], [c.host, c.url], c.path);
    }
    const bare = await asked(proxy, '/h/eu1');
    assert.equal(bare.status, 301);
    assert.match(bare.location, /\/h\/eu1\/$/);
  });

  test('a host sees the address nginx saw, never one the client wrote, and the scheme', async () => {
    for (const pathname of ['/', '/h/eu1/']) {
      const {seen} = await asked(proxy, pathname, {'X-Forwarded-For': '203.0.113.9',
                                                   'X-Forwarded-Proto': 'https'});
      assert.equal(seen.headers['x-forwarded-for'], '127.0.0.1', pathname);
      assert.equal(seen.headers['x-forwarded-proto'], 'http', pathname);
      assert.equal(seen.headers.host, `127.0.0.1:${proxy.port}`, 'the Host asked for, with its port');
    }
  });

  test('/ reaches every host', async () => {
    const seen = new Set();
    for (let i = 0; i < 10; i += 1) seen.add((await asked(proxy, '/lobby')).seen.host);
    assert.deepEqual([...seen].sort(), ['eu1', 'us1']);
  });

  test('WebSocket upgrades pass through, to the host named and to any', async () => {
    assert.equal(await echoOver(proxy, '/h/us1/ws/play', 'hi'), 'us1 /ws/play hi');
    assert.match(await echoOver(proxy, '/ws/watch/vell', 'hi'), /^(eu1|us1) \/ws\/watch\/vell hi$/);
  });

  test('a host that is gone is left out of /, and its own prefix says so', async () => {
    await hosts.eu1.close();
    for (let i = 0; i < 6; i += 1) {
      const {status, seen} = await asked(proxy, '/lobby');
      assert.equal(status, 200);
      assert.equal(seen.host, 'us1');
    }
    assert.equal((await asked(proxy, '/h/eu1/lobby')).status, 502);
  });
});

describe('quenmarl-serve behind the shipped nginx', () => {
  const fixture = h.fileFixture();
  let proxy;
  let server;
  let proxyPort;
  before(async () => {
    proxyPort = await freePort();
    server = await fixture.startServer(['--behind-proxy', '--host-name', 'eu1',
                                        '--public-url', `http://127.0.0.1:${proxyPort}/h/eu1/`]);
    const address = `127.0.0.1:${server.port}`;
    proxy = await Proxy.start({eu1: address, us1: address}, proxyPort);
  });
  after(async () => proxy?.stop());

  test('a player registers and plays through a host prefix', {timeout: 60000}, async () => {
    const page = await h.newPage(fixture.browser);
    await h.signIn(page, {url: `${proxy.url}/h/eu1`}, 'proxied1', 'Register');
    assert.equal(await page.$eval('#terminal', (t) => t.dataset.ws), `${proxy.url}/h/eu1/ws/play`,
                 'the game socket goes to this host, whichever host served the page');
    await h.createCharacter(page, 'Vell');
    assert.match(server.log, /registered name="proxied1" address="127\.0\.0\.1"/);
    await page.browserContext().close();
  });
});
