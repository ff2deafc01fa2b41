// The server on PostgreSQL, in a throwaway cluster the test starts: one
// account for every host, a schema newer than the program refused, and the
// import of a single host's home, run twice to the same database.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');
const {postgresMissing, startPostgres} = require('./postgres.js');

const fixture = h.fileFixture();

const {rawRequest, signInForm, signedInCookie} = h;

// Plays a moment and hangs up, which leaves a finished recording.
async function playBriefly(server, cookie) {
  const {socket} = await h.openSocket(server, '/ws/play', {cookie});
  await h.sleep(500);
  socket.close();
}

async function recordingIds(server, name) {
  const {text} = await h.rawRequest(server, `/recordings/${name}`);
  return Array.from(text.matchAll(new RegExp(`href="/recordings/${name}/(\\d+)"`, 'g')), (m) => Number(m[1]));
}

describe('on PostgreSQL', {skip: postgresMissing() ?? false}, () => {
  let cluster;
  before(async () => {
    cluster = await startPostgres();
  });
  after(() => cluster?.stop());

  test('an account made through one host signs in on another, and games are indexed', {timeout: 60000},
       async () => {
         const database = cluster.freshDatabase();
         const first = await fixture.startServer(['--database', database, '--host-name', 'one', '--grace', '0']);
         const cookie = await signedInCookie(first, 'shared1', 'register');
         await playBriefly(first, cookie);
         await h.waitUntil('the game to be indexed', async () => (await recordingIds(first, 'shared1')).length === 1);
         const second = await fixture.startServer(['--database', database, '--host-name', 'two']);
         await signedInCookie(second, 'shared1', 'login');
         assert.deepEqual(await recordingIds(second, 'shared1'), await recordingIds(first, 'shared1'));
         const taken = await signInForm(second, 'shared1', 'register');
         assert.equal(taken.status, 409, 'the name is taken on every host');
       });

  test('the limits count on every host together: registrations and failed logins from one address',
       {timeout: 60000}, async () => {
         const database = cluster.freshDatabase();
         const limits = ['--behind-proxy', '--registrations-per-minute', '3'];
         const hosts = [
           await fixture.startServer(['--database', database, '--host-name', 'one', ...limits]),
           await fixture.startServer(['--database', database, '--host-name', 'two', ...limits]),
         ];
         const from = (server, address, name, button, password = h.PASSWORD) => rawRequest(server, '/', {
           method: 'POST',
           headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url,
                     'X-Forwarded-For': address},
           body: new URLSearchParams({name, password, [button]: '1'}).toString(),
         });
         for (let i = 0; i < 3; i += 1)
           assert.equal((await from(hosts[i % 2], '10.0.0.1', `spread${i}`, 'register')).status, 303);
         for (const server of hosts) {
           const refused = await from(server, '10.0.0.1', 'spreadover', 'register');
           assert.equal(refused.status, 429, 'past the limit on either host');
           assert.match(refused.text, /too many new accounts/i);
         }
         assert.equal((await from(hosts[1], '10.0.0.2', 'spreadover', 'register')).status, 303,
                      'another address still registers');
         // Five wrong passwords a minute for a name from one address, spread too.
         for (let i = 0; i < 5; i += 1)
           assert.equal((await from(hosts[i % 2], '10.0.0.3', 'spread0', 'login', 'wrong-password')).status, 403);
         for (const server of hosts)
           assert.equal((await from(server, '10.0.0.3', 'spread0', 'login')).status, 429,
                        'even the right password waits');
         assert.equal((await from(hosts[0], '10.0.0.4', 'spread0', 'login')).status, 303,
                      'from another address the owner signs in');
       });

  test('games at once per address count the games of every host', {timeout: 60000}, async () => {
    const database = cluster.freshDatabase();
    const limits = ['--behind-proxy', '--games-per-address', '1', '--grace', '0'];
    const one = await fixture.startServer(['--database', database, '--host-name', 'one', ...limits]);
    const two = await fixture.startServer(['--database', database, '--host-name', 'two', ...limits]);
    const cookies = [];
    for (const name of ['addr1', 'addr2', 'addr3']) cookies.push(await signedInCookie(one, name, 'register'));
    const from = (address) => ({'X-Forwarded-For': address});
    const first = await h.openSocket(one, '/ws/play', {cookie: cookies[0], headers: from('10.0.6.1')});
    assert.ok(first.socket, 'within the limit');
    await h.waitUntil('host two to hear of the game', async () => {
      const {text} = await rawRequest(two, '/lobby', {headers: {Accept: 'application/json'}});
      return text.includes('"addr1"');
    }, 5000, 100);
    const refused = await h.openSocket(two, '/ws/play', {cookie: cookies[1], headers: from('10.0.6.1')});
    assert.equal(refused.status, 429, 'the game on host one counts on host two');
    assert.match(two.log, /game refused name="addr2" address="10.0.6.1" reason="games per address"/);
    const other = await h.openSocket(two, '/ws/play', {cookie: cookies[2], headers: from('10.0.6.2')});
    assert.ok(other.socket, 'another address');
    for (const socket of [first.socket, other.socket]) socket.close();
  });

  test('PostgreSQL stopped during a game: the game plays on, sign-ins and game starts get 503, all recovers',
       {timeout: 90000}, async () => {
         const database = cluster.freshDatabase();
         const server = await fixture.startServer(['--database', database, '--grace', '0']);
         const cookie = await signedInCookie(server, 'lost1', 'register');
         const {socket} = await h.openSocket(server, '/ws/play', {cookie});
         let frames = 0;
         socket.on('message', () => (frames += 1));
         await h.sleep(500);  // the recording's row is made
         cluster.pause();
         try {
           socket.send('x');
           await h.waitUntil('the game to answer a key', () => frames > 0);
           const asked = Date.now();
           const refused = await signInForm(server, 'lost1', 'login');
           assert.equal(refused.status, 503, refused.text);
           assert.equal(refused.headers.get('set-cookie'), null);
           assert.ok(Date.now() - asked < 5000, 'refused within seconds');
           const other = await h.openSocket(server, '/ws/play', {cookie});
           assert.equal(other.status, 503, 'no game starts while the database is away');
           socket.close();
           await h.waitUntil('the ended game kept for later', () => /database write kept for later/.test(server.log));
         } finally {
           cluster.resume();
         }
         await h.waitUntil('the kept write to land', () => /database write landed/.test(server.log), 15000);
         await signedInCookie(server, 'lost1', 'login');
         assert.equal((await recordingIds(server, 'lost1')).length, 1, 'the game ended while it was away is indexed');
       });

  test('a database that cannot be reached stops the start with the reason', {timeout: 30000}, async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-'));
    try {
      await assert.rejects(h.Server.start(['--database', 'postgresql://quenmarl@127.0.0.1:1/none'], home),
                           /127\.0\.0\.1.*port 1 failed: Connection refused/);
    } finally {
      fs.rmSync(home, {recursive: true, force: true});
    }
  });

  test('a database with a newer schema than the program is refused at start', {timeout: 30000}, async () => {
    const database = cluster.freshDatabase();
    const server = await fixture.startServer(['--database', database]);
    await server.stop();
    cluster.sql(database.split('/').pop(), 'INSERT INTO schema_version VALUES (999)');
    await assert.rejects(h.Server.start(['--database', database], server.home),
                         /schema is version 999, newer than this quenmarl-serve knows/);
  });

  test('the import of a single host moves accounts, saves and recordings once', {timeout: 90000}, async () => {
    const single = await fixture.startServer(['--grace', '0']);
    const cookie = await signedInCookie(single, 'moved1', 'register');
    await signedInCookie(single, 'moved2', 'register');
    await playBriefly(single, cookie);
    await h.waitUntil('the game to be indexed', async () => (await recordingIds(single, 'moved1')).length === 1);
    await single.stop();
    const saveLines = Array.from({length: 42}, (_, i) => `line ${i}`).join('\r\n') + '\r\n';
    fs.writeFileSync(path.join(single.home, 'players/moved1/SAVE/VELLMOR.DAT'), saveLines);
    // A name entered in cp437: bytes that are not UTF-8, moved as they are.
    fs.mkdirSync(path.join(single.home, 'players/moved2/SAVE'), {recursive: true});
    fs.writeFileSync(path.join(single.home, 'players/moved2/SAVE/VELLMOR.DAT'), Buffer.from([0x8e, 0x84, 0x72, 0x77, 0x94, 0x6e, 0xff, 0x0a]));

    const database = cluster.freshDatabase();
    const name = database.split('/').pop();
    const importOnce = () => execFileSync(path.join(h.build, 'quenmarl-serve'),
                                          ['--import-sqlite', single.home, '--database', database, '--host-name', 'old'])
                                 .toString();
    const dump = () => ['SELECT name, password_hash, created FROM accounts ORDER BY name',
                        "SELECT name, encode(bytes, 'hex'), saved, host FROM saves ORDER BY name",
                        'SELECT id, name, started, ended, status, host FROM recordings ORDER BY id']
                           .map((query) => cluster.sql(name, query));
    assert.equal(importOnce(), 'accounts: 2 new of 2\nsaves: 2 new of 2\nrecordings: 1 new of 1\n');
    const once = dump();
    assert.equal(importOnce(), 'accounts: 0 new of 2\nsaves: 0 new of 2\nrecordings: 0 new of 1\n');
    assert.deepEqual(dump(), once, 'a second run changes nothing');
    assert.match(once[0], /^moved1\t\$argon2id\$/m, 'the hash as it was');
    const savesDumped = once[1].trim().split('\n').map((row) => row.split('\t')[1]);
    assert.deepEqual(savesDumped, [Buffer.from(saveLines).toString('hex'), '8e847277946eff0a'],
                     'the save files byte for byte');

    // The old home served from PostgreSQL: the same account, the same games.
    const moved = await fixture.startServer(['--database', database, '--host-name', 'old'], single.home);
    await signedInCookie(moved, 'moved1', 'login');
    const [id] = await recordingIds(moved, 'moved1');
    const file = await h.rawRequest(moved, `/recordings/moved1/${id}.ttyrec`);
    assert.equal(file.status, 200);
    assert.ok(file.text.length > 0, 'the recording plays from its file');
  });
});
