// The server under network pressure: more connections than its open-files
// limit, with and without room for refusals, and downloads read slowly or
// not at all.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

const GET = 'GET / HTTP/1.1\r\nHost: x\r\n\r\n';
const statusLine = (answer) => answer.split('\r\n')[0];

// `count` connections opened at once, each held until closed.
async function holdConnections(server, count) {
  const settled = await Promise.allSettled(Array.from({length: count}, () => h.idleConnection(server)));
  return settled.filter((s) => s.status === 'fulfilled').map((s) => s.value);
}

// The server's processor time while a new user knocks every 50 ms for `ms`.
async function cpuWhileKnocking(server, ms) {
  const before = h.cpuSeconds(server.child.pid);
  const knocks = [];
  for (const end = Date.now() + ms; Date.now() < end; await h.sleep(50)) knocks.push(h.rawExchange(server, GET, 500));
  await Promise.all(knocks);
  return h.cpuSeconds(server.child.pid) - before;
}

const count = (server, pattern) => (server.log.match(pattern) || []).length;

describe('more connections than the open-files limit', () => {
  test('past the cap that fits the limit, new users are refused with 503, and it recovers',
       {timeout: 60000}, async () => {
         const server = await fixture.startServer(['--max-players', '2', '--idle-timeout', '60'], undefined,
                                                  {openFiles: 256});
         const cap = Number(/connection limits open files="256" connections="(\d+)"/.exec(server.log)?.[1]);
         assert.ok(cap > 0 && cap < 256, `a cap below the limit: ${cap}`);
         const held = await holdConnections(server, 300);
         await h.waitUntil('the cap to be reached', () => count(server, /reason="connection cap"/g) > 0);
         await h.sleep(2500);  // the first refusals have had their moment
         const refused = await h.rawExchange(server, GET);
         assert.equal(statusLine(refused), 'HTTP/1.1 503 Service Unavailable');
         assert.match(refused, /The server is busy/);
         const cpu = await cpuWhileKnocking(server, 3000);
         assert.ok(cpu < 0.3, `the server used ${cpu} s of processor time in 3 s`);
         for (const socket of held) socket.destroy();
         await h.waitUntil('answers again', async () => statusLine(await h.rawExchange(server, GET, 1000)) === 'HTTP/1.1 200 OK',
                           10000, 200);
       });

  test('out of descriptors, accepting backs off without spinning, is logged once, and recovers',
       {timeout: 60000}, async () => {
         const server = await fixture.startServer(['--max-players', '1', '--max-connections', '1000',
                                                   '--idle-timeout', '60'], undefined, {openFiles: 128});
         assert.match(server.log, /connection cap above the open-files limit/);
         const held = await holdConnections(server, 200);
         await h.waitUntil('accepting to fail', () => count(server, /accept failed/g) > 0);
         const cpu = await cpuWhileKnocking(server, 3000);
         assert.ok(cpu < 0.3, `the server used ${cpu} s of processor time in 3 s`);
         assert.equal(count(server, /accept failed/g), 1, 'logged once, not per try');
         for (const socket of held) socket.destroy();
         await h.waitUntil('answers again', async () => statusLine(await h.rawExchange(server, GET, 1000)) === 'HTTP/1.1 200 OK',
                           10000, 200);
         await h.waitUntil('the recovery logged', () => /accepting again/.test(server.log));
       });
});

// Reads `pathname` at most `bytesPerSecond`, after `stallMs` of reading
// nothing; resolves to how much came and how long it took.
function download(server, pathname, {bytesPerSecond = Infinity, stallMs = 0} = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1');
    const started = Date.now();
    let received = 0;
    let head = '';
    socket.pause();
    setTimeout(() => socket.resume(), stallMs);
    socket.on('data', (chunk) => {
      if (received < 4096) head += chunk.subarray(0, 4096).toString('latin1');
      received += chunk.length;
      const due = (received / bytesPerSecond) * 1000 - (Date.now() - started - stallMs);
      if (due > 0) {
        socket.pause();
        setTimeout(() => socket.resume(), due);
      }
    });
    socket.on('end', () => {
      const length = Number(/content-length: (\d+)/i.exec(head)?.[1]);
      const body = received - (head.indexOf('\r\n\r\n') + 4);
      resolve({status: statusLine(head), length, body, seconds: (Date.now() - started) / 1000});
    });
    socket.on('error', reject);
    socket.write(`GET ${pathname} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
  });
}

describe('recording downloads', () => {
  const idleSeconds = 2;
  let server;
  let file;
  const recording = '/recordings/slow1/1.ttyrec';

  test('a slow but steady download of any length goes through', {timeout: 60000}, async () => {
    server = await fixture.startServer(['--idle-timeout', String(idleSeconds)]);
    const cookie = await h.signedInCookie(server, 'slow1', 'register');
    await h.openSocket(server, '/ws/play', {cookie});
    const [game] = server.gamePids();
    process.kill(game, 'SIGKILL');  // a finished game, with its recording
    await h.waitUntil('the recording to be finished', async () => (await h.rawRequest(server, '/recordings/slow1/1')).status === 200);
    file = path.join(server.home, 'recordings/slow1/1.ttyrec');
    fs.appendFileSync(file, Buffer.alloc(40 << 20));
    const size = fs.statSync(file).size;

    const slow = await download(server, recording, {bytesPerSecond: 8 << 20});
    assert.equal(slow.status, 'HTTP/1.1 200 OK');
    assert.equal(slow.length, size);
    assert.equal(slow.body, size, 'every byte came');
    assert.ok(slow.seconds > 2 * idleSeconds, `it took ${slow.seconds} s, longer than the idle time`);
  });

  test('a download that stops moving is cut after the idle time, and logged', {timeout: 60000}, async () => {
    const stalled = await download(server, recording, {stallMs: 3 * idleSeconds * 1000});
    assert.ok(stalled.body < fs.statSync(file).size, `${stalled.body} bytes came`);
    await h.waitUntil('the log line', () => /connection error address="127\.0\.0\.1" during="write"/.test(server.log));
  });
});
