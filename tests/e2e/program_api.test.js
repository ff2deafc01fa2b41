// What the server offers programs besides its pages: JSON answers for
// register, log in and change password, the machine-readable lobby, the
// change-password page, the player's terminal size, and X-Forwarded-For
// taken only from the loopback address a proxy or the SSH client uses.
'use strict';

const assert = require('node:assert/strict');
const http = require('node:http');
const {before, describe, test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

// One request with the headers given, as a program sends it; `from` binds
// the client's end to another loopback address.
function request(server, pathname, {method = 'GET', headers = {}, body = '', from} = {}) {
  return new Promise((resolve, reject) => {
    const outgoing = http.request({host: '127.0.0.1', port: server.port, path: pathname, method,
                                   headers: {...headers, 'Content-Length': Buffer.byteLength(body)},
                                   localAddress: from}, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (text += chunk));
      response.on('end', () => resolve({response, text}));
    });
    outgoing.setTimeout(10000, () => outgoing.destroy(new Error(`no answer on ${pathname}`)));
    outgoing.on('error', reject);
    outgoing.end(body);
  });
}

// A form POST from a program: its own Origin, JSON asked for.
async function post(server, pathname, fields, {cookie, from, forwardedFor, origin = server.url} = {}) {
  const headers = {'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json',
                   Origin: origin};
  if (cookie) headers.Cookie = cookie;
  if (forwardedFor) headers['X-Forwarded-For'] = forwardedFor;
  const body = new URLSearchParams(fields).toString();
  const {response, text} = await request(server, pathname, {method: 'POST', headers, body, from});
  const setCookie = response.headers['set-cookie'];
  return {status: response.statusCode, type: response.headers['content-type'], json: JSON.parse(text),
          cookie: setCookie && setCookie[0].split(';')[0]};
}

const signIn = (server, name, password, button, options) =>
  post(server, '/', {name, password, [button]: '1'}, options);

async function lobby(server) {
  const answer = await h.rawRequest(server, '/lobby', {headers: {Accept: 'application/json'}});
  assert.equal(answer.status, 200);
  assert.match(answer.headers.get('content-type'), /^application\/json/);
  return JSON.parse(answer.text).games;
}

describe('JSON answers', () => {
  let server;
  before(async () => {
    server = await fixture.startServer(['--grace', '7']);
  });

  test('registering and logging in answer ok with the name, the grace and a session', async () => {
    for (const button of ['register', 'login']) {
      const answer = await signIn(server, 'json1', h.PASSWORD, button);
      assert.equal(answer.status, 200, button);
      assert.match(answer.type, /^application\/json/);
      assert.deepEqual(answer.json, {status: 'ok', name: 'json1', grace: 7});
      assert.match(answer.cookie, /^quenmarl_session=[0-9a-f]{64}$/);
    }
  });

  const refusals = [
    {what: 'a name against the rules', name: 'js-on', password: h.PASSWORD, button: 'register', status: 400, reason: /name/i},
    {what: 'a short password', name: 'json2', password: 'short', button: 'register', status: 400, reason: /password/i},
    {what: 'a taken name', name: 'json1', password: h.PASSWORD, button: 'register', status: 409, reason: /taken/i},
    {what: 'a wrong password', name: 'json1', password: 'not the password', button: 'login', status: 403, reason: /wrong/i},
    {what: 'neither button', name: 'json1', password: h.PASSWORD, button: 'other', status: 400, reason: /Register or Log in/},
  ];
  for (const refusal of refusals) {
    test(`${refusal.what} is refused with ${refusal.status} and its reason`, async () => {
      const answer = await signIn(server, refusal.name, refusal.password, refusal.button);
      assert.equal(answer.status, refusal.status);
      assert.equal(answer.json.status, 'refused');
      assert.match(answer.json.reason, refusal.reason);
      assert.equal(answer.cookie, undefined);
    });
  }

  test('a form from another site is refused as JSON', async () => {
    const answer = await signIn(server, 'json1', h.PASSWORD, 'login', {origin: 'http://evil.example'});
    assert.equal(answer.status, 403);
    assert.equal(answer.json.status, 'refused');
  });

  test('a refused game socket says why in JSON when asked', async () => {
    const {response, text} = await request(server, '/ws/play', {
      headers: {Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', Origin: server.url, Accept: 'application/json'},
    });
    assert.equal(response.statusCode, 401);
    assert.deepEqual(JSON.parse(text), {status: 'refused', reason: 'Sign in to play.'});
  });
});

describe('changing the password', () => {
  let server;
  before(async () => {
    server = await fixture.startServer();
  });

  test('refusals keep the old password; success ends the other sessions', async () => {
    const first = await signIn(server, 'pass1', h.PASSWORD, 'register');
    const other = await signIn(server, 'pass1', h.PASSWORD, 'login');
    const change = (fields, cookie = first.cookie) => post(server, '/password', fields, {cookie});
    const cases = [
      {fields: {password: 'not the password', new: 'a new password'}, status: 403, reason: /wrong/i},
      {fields: {password: h.PASSWORD, new: 'a new password', again: 'another one'}, status: 400, reason: /differ/i},
      {fields: {password: h.PASSWORD, new: 'short'}, status: 400, reason: /password/i},
    ];
    for (const {fields, status, reason} of cases) {
      const answer = await change(fields);
      assert.equal(answer.status, status, JSON.stringify(fields));
      assert.match(answer.json.reason, reason);
    }
    const unsigned = await change({password: h.PASSWORD, new: 'a new password'}, 'quenmarl_session=' + '0'.repeat(64));
    assert.equal(unsigned.status, 401);
    assert.equal((await signIn(server, 'pass1', h.PASSWORD, 'login')).status, 200, 'the old password still works');

    const done = await change({password: h.PASSWORD, new: 'a new password', again: 'a new password'});
    assert.deepEqual([done.status, done.json], [200, {status: 'ok'}]);
    assert.match(done.cookie, /^quenmarl_session=/);
    assert.equal((await signIn(server, 'pass1', h.PASSWORD, 'login')).status, 403);
    assert.equal((await signIn(server, 'pass1', 'a new password', 'login')).status, 200);
    for (const cookie of [first.cookie, other.cookie])
      assert.equal((await change({password: 'a new password', new: 'a third password'}, cookie)).status, 401,
                   'an older session has ended');
  });

  test('the browser page changes it and says so', async () => {
    const page = await h.newPage(fixture.browser);
    assert.equal((await h.rawRequest(server, '/password')).headers.get('location'), '/', 'signed out: to sign in');
    await h.signIn(page, server, 'pass2', 'Register');
    await page.goto(`${server.url}/`);
    await Promise.all([page.waitForNavigation(), page.click('a[href="/password"]')]);
    await page.type('input[name=password]', h.PASSWORD);
    await page.type('input[name=new]', 'a new password');
    await page.type('input[name=again]', 'a new password');
    await Promise.all([page.waitForNavigation(), page.click('form button')]);
    assert.equal(await page.$eval('[role=status]', (e) => e.textContent), 'Your password was changed.');
    await page.goto(`${server.url}/play`);
    assert.equal(new URL(page.url()).pathname, '/play', 'the page keeps a session');
    await page.close();
    assert.equal((await signIn(server, 'pass2', 'a new password', 'login')).status, 200);
  });
});

describe('the lobby and the terminal size for programs', () => {
  let server;
  before(async () => {
    server = await fixture.startServer();
  });

  test('a running game is a lobby row; a small terminal gets the notice, a large one 80x25', async () => {
    assert.deepEqual(await lobby(server), []);
    const {cookie} = await signIn(server, 'size1', h.PASSWORD, 'register');
    const {socket} = await h.openSocket(server, '/ws/play', {cookie});
    let output = '';
    socket.on('message', (data, isBinary) => {
      if (isBinary) output += data.toString('latin1');
    });
    const games = await lobby(server);
    assert.equal(games.length, 1);
    assert.equal(games[0].player, 'size1');
    assert.equal(games[0].watchers, 0);
    assert.equal(typeof games[0].idle, 'number');

    await h.waitUntil('the logo', () => output.includes('Press any key'));
    socket.send(Buffer.from('columns=70&rows=20'), {binary: true});
    await h.waitUntil('the size notice', () => output.includes('80x25 needed, this terminal is 70x20'));
    output = '';
    socket.send(Buffer.from('columns=200&rows=60'), {binary: true});
    await h.waitUntil('the game again', () => output.includes('Press any key'));
    assert.ok(!output.includes('needed'));
    socket.close();
  });
});

describe('X-Forwarded-For', () => {
  let server;
  before(async () => {
    server = await fixture.startServer();
  });

  // The address the server logged for one refused log-in.
  async function loggedAddress(options) {
    const marker = `xff${Math.floor(Math.random() * 1e9)}`;
    await signIn(server, marker, h.PASSWORD, 'login', options);
    const line = await h.waitUntil('the refusal logged', () =>
      server.log.split('\n').find((l) => l.includes('sign-in refused') && l.includes(`"${marker}"`)));
    return /address="([^"]*)"/.exec(line)[1];
  }

  // 127.0.0.2 is on this machine's loopback interface but is not the
  // address a proxy or the SSH client uses; it stands for any outside peer.
  const cases = [
    {what: 'from 127.0.0.1 it is the client', from: '127.0.0.1', header: '203.0.113.7', address: '203.0.113.7'},
    {what: 'the last entry counts', from: '127.0.0.1', header: '198.51.100.1, 203.0.113.8', address: '203.0.113.8'},
    {what: 'a value that is no address is ignored', from: '127.0.0.1', header: 'nobody', address: '127.0.0.1'},
    {what: 'from another peer it is ignored', from: '127.0.0.2', header: '203.0.113.9', address: '127.0.0.2'},
  ];
  for (const {what, from, header, address} of cases) {
    test(what, async () => {
      assert.equal(await loggedAddress({from, forwardedFor: header}), address);
    });
  }
});
