// The limits that keep one address from filling or stalling the server: new
// accounts per address, the password-check queue, and failed logins counted
// per name and address, with a slower count per name that a stranger cannot
// use to lock the owner out. Behind a proxy the client's address comes from
// X-Forwarded-For, which lets one test speak from several addresses.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const h = require('./harness.js');

const fixture = h.fileFixture();

function signInForm(server, name, password, button, address) {
  const headers = {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url};
  if (address) headers['X-Forwarded-For'] = address;
  return h.rawRequest(server, '/', {
    method: 'POST', headers, body: new URLSearchParams({name, password, [button]: '1'}).toString(),
  });
}

const signedIn = (answer) => answer.status === 303 && answer.headers.get('set-cookie') !== null;

test('new accounts are limited per address, a minute and a day; another address still registers',
     {timeout: 60000}, async () => {
       const cases = [
         {limit: 'minute', args: ['--registrations-per-minute', '3'], allowed: 3},
         {limit: 'day', args: ['--registrations-per-day', '2', '--registrations-per-minute', '10'], allowed: 2},
       ];
       for (const c of cases) {
         const server = await fixture.startServer(['--behind-proxy', ...c.args]);
         for (let i = 0; i < c.allowed; i += 1)
           assert.ok(signedIn(await signInForm(server, `reg${i}`, h.PASSWORD, 'register', '10.0.0.1')), c.limit);
         const refused = await signInForm(server, 'regover', h.PASSWORD, 'register', '10.0.0.1');
         assert.equal(refused.status, 429, c.limit);
         assert.equal(refused.headers.get('set-cookie'), null);
         assert.match(refused.text, /too many new accounts/i);
         assert.match(server.log, /sign-in refused .*reason="Too many new accounts/);
         assert.equal((await signInForm(server, 'regover', h.PASSWORD, 'login', '10.0.0.3')).status, 403,
                      'the refused account was not made');
         assert.ok(signedIn(await signInForm(server, 'regother', h.PASSWORD, 'register', '10.0.0.2')), c.limit);
       }
     });

test('past the password-check queue, sign-in answers 503 busy at once and makes nothing', {timeout: 60000},
     async () => {
       const server = await fixture.startServer(['--hash-queue', '2', '--registrations-per-minute', '24']);
       const answers = await Promise.all(Array.from({length: 24}, (_, i) =>
         signInForm(server, `busy${i}`, h.PASSWORD, 'register')));
       const busy = answers.filter((answer) => answer.status === 503);
       // How many find the queue full depends on how fast the machine hashes.
       assert.ok(busy.length >= 1, `${busy.length} of 24 answered busy`);
       for (const answer of busy) {
         assert.equal(answer.headers.get('set-cookie'), null);
         assert.equal(answer.headers.get('retry-after'), '5');
         assert.match(answer.text, /busy; try again/);
       }
       assert.match(server.log, /sign-in refused .*reason="hash queue full"/);
       const made = answers.filter(signedIn).length;
       assert.equal(made + busy.length, 24, 'each was either made or refused');
       // Those refused were not made: their names are free.
       // and a busy answer used up none of the address's 24 registrations.
       for (const [i, answer] of answers.entries()) {
         if (answer.status === 503) assert.ok(signedIn(await signInForm(server, `busy${i}`, h.PASSWORD, 'register')));
       }
       assert.equal((await signInForm(server, 'busyover', h.PASSWORD, 'register')).status, 429);
     });

test('a stranger who fails a name\'s logins is held at their own address; the owner still signs in',
     {timeout: 60000}, async () => {
       const server = await fixture.startServer(['--behind-proxy', '--login-failures-per-name', '8']);
       assert.ok(signedIn(await signInForm(server, 'owner1', h.PASSWORD, 'register', '10.0.1.1')));
       assert.ok(signedIn(await signInForm(server, 'owner1', h.PASSWORD, 'login', '10.0.1.1')));
       // Five a minute for the name from one address, then even the right
       // password is refused there.
       for (let i = 0; i < 5; i += 1)
         assert.equal((await signInForm(server, 'owner1', 'wrong password', 'login', '10.0.2.1')).status, 403);
       assert.equal((await signInForm(server, 'owner1', h.PASSWORD, 'login', '10.0.2.1')).status, 429);
       assert.ok(signedIn(await signInForm(server, 'owner1', h.PASSWORD, 'login', '10.0.1.1')),
                 'the owner at their own address');
       // The slower count for the name from every address stops a spread
       // attack at new addresses, never at one the owner signed in from.
       for (const address of ['10.0.3.1', '10.0.3.2', '10.0.3.3'])
         assert.equal((await signInForm(server, 'owner1', 'wrong password', 'login', address)).status, 403);
       assert.equal((await signInForm(server, 'owner1', h.PASSWORD, 'login', '10.0.4.1')).status, 429,
                    'a new address once the name has had its failures');
       assert.ok(signedIn(await signInForm(server, 'owner1', h.PASSWORD, 'login', '10.0.1.1')),
                 'the owner is never locked out by others');
     });

test('games are limited per address: one more gets 429 and starts nothing; another address plays',
     {timeout: 60000}, async () => {
       const server = await fixture.startServer(['--behind-proxy', '--games-per-address', '2']);
       const cookies = [];
       for (const name of ['game1', 'game2', 'game3', 'game4']) {
         const answer = await signInForm(server, name, h.PASSWORD, 'register', '10.0.5.1');
         cookies.push(answer.headers.get('set-cookie').split(';')[0]);
       }
       const from = (address) => ({'X-Forwarded-For': address});
       const sockets = [];
       for (const cookie of cookies.slice(0, 2)) {
         const opened = await h.openSocket(server, '/ws/play', {cookie, headers: from('10.0.5.1')});
         assert.ok(opened.socket, 'a game within the limit');
         sockets.push(opened.socket);
       }
       assert.equal((await h.openSocket(server, '/ws/play', {cookie: cookies[2], headers: from('10.0.5.1')})).status, 429);
       const page = await h.rawRequest(server, '/play', {headers: {Cookie: cookies[2], ...from('10.0.5.1')}});
       assert.equal(page.status, 429);
       assert.match(page.text, /as many games running as it may/);
       assert.equal(server.gamePids().length, 2, 'nothing started');
       assert.match(server.log, /game refused name="game3" address="10.0.5.1" reason="games per address"/);
       const again = await h.openSocket(server, '/ws/play', {cookie: cookies[0], headers: from('10.0.5.1')});
       assert.ok(again.socket, 'a running game is always reached again');
       sockets.push(again.socket);
       const other = await h.openSocket(server, '/ws/play', {cookie: cookies[3], headers: from('10.0.5.2')});
       assert.ok(other.socket, 'another address');
       sockets.push(other.socket);
       for (const socket of sockets) socket.close();
     });
