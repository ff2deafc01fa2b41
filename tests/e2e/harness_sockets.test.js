// The harness's own socket opener: messages that come in the same read as
// the first one reach the listener the test adds after awaiting it.
'use strict';

const assert = require('node:assert/strict');
const http = require('node:http');
const {createRequire} = require('node:module');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness.js');

const WebSocket = createRequire(path.join(h.build, 'web-npm/package.json'))('ws');

test('openSocket keeps the messages that come with the first for the listener added after it', async () => {
  const server = http.createServer();
  const sockets = new WebSocket.WebSocketServer({server});
  // Written in one go with the handshake, as the server's repaint and the
  // game's first output can be.
  sockets.on('connection', (socket) => ['repaint', 'logo', 'more'].forEach((text) => socket.send(text)));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const {port} = server.address();
  try {
    const {socket, first} = await h.openSocket({port, url: `http://127.0.0.1:${port}`}, '/');
    const later = [];
    socket.on('message', (data) => later.push(String(data)));
    await h.waitUntil('the other two messages', () => later.length >= 2, 2000, 10);
    assert.deepEqual([String(first.data), ...later], ['repaint', 'logo', 'more']);
    socket.close();
  } finally {
    sockets.close();
    server.close();
  }
});
