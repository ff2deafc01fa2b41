// Two hosts over one PostgreSQL cluster behind the shipped nginx, all on
// loopback and started here: one account and one character on any host, a
// host killed outright, and the database stopped during play.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');
const {freePort} = require('./loopback.js');
const {Proxy} = require('./nginx.js');
const {postgresMissing, startPostgres} = require('./postgres.js');

const fixture = h.fileFixture();

// The two hosts of the shipped configuration, on one database.
async function startHosts(cluster) {
  const database = cluster.freshDatabase();
  const proxyPort = await freePort();
  const host = (name) => fixture.startServer([
    '--database', database, '--host-name', name, '--behind-proxy', '--grace', '2',
    '--public-url', `http://127.0.0.1:${proxyPort}/h/${name}/`]);
  const eu1 = await host('eu1');
  const us1 = await host('us1');
  const proxy = await Proxy.start({eu1: `127.0.0.1:${eu1.port}`, us1: `127.0.0.1:${us1.port}`}, proxyPort);
  const via = (name) => ({url: `${proxy.url}/h/${name}`});
  return {database: database.split('/').pop(), eu1, us1, proxy, via};
}

// A browser page signed in as `name`, registered through `through`.
async function signedInPage(through, name, button = 'register') {
  const cookie = await h.signedInCookie(through, name, button);
  const [key, value] = cookie.split('=');
  const page = await h.newPage(fixture.browser);
  await page.setCookie({name: key, value, url: through.url, path: '/'});
  return page;
}

// Plays on the host `through` names: from the logo to the zone screen,
// a new character when there is none.
async function playOn(page, through, character) {
  await page.goto(`${through.url}/play`);
  if (character) return h.createCharacter(page, character);
  await h.waitForScreen(page, 'Press any key to continue', 15000);
  await h.press(page, 'x');
  return h.waitForScreen(page, h.ZONE);
}

async function quit(page) {
  await h.press(page, 'q');
  await h.waitForStatus(page, 'The game has ended.');
}

async function lobbyGames(through) {
  const {text} = await h.rawRequest(through, '/lobby', {headers: {Accept: 'application/json'}});
  return JSON.parse(text).games;
}

function hostOfGame(games, player) {
  return games.find((game) => game.player === player)?.host;
}

describe('several hosts', {skip: postgresMissing() ?? false}, () => {
  let cluster;
  before(async () => {
    cluster = await startPostgres();
  });
  after(() => cluster?.stop());

  test('one account and one character, played through either host', {timeout: 120000}, async () => {
    const {database, eu1, us1, proxy, via} = await startHosts(cluster);
    try {
      const page = await signedInPage(via('eu1'), 'roamer1');
      await page.goto(`${via('eu1').url}/play`);
      await h.waitForScreen(page, 'Press any key to continue', 15000);
      await h.waitUntil('the other host to list the game within 2 s', async () =>
        hostOfGame(await lobbyGames(via('us1')), 'roamer1') === 'eu1', 2000, 100);
      await h.createCharacter(page, 'Vell');
      const position = h.zonePosition(await h.walk(page, 'ArrowRight'));

      const watcher = await h.newPage(fixture.browser);
      await watcher.goto(`${via('us1').url}/lobby`);
      await h.waitUntil('the lobby page to show the game with its host', () => watcher.$$eval(
        'main table tbody tr[data-player="roamer1"] td', (cells) => cells.map((cell) => cell.textContent))
        .then((cells) => cells[0] === 'roamer1' && cells[1] === 'eu1'));
      await watcher.goto(`${via('us1').url}/watch/roamer1`);
      assert.equal(new URL(watcher.url()).pathname, '/h/eu1/watch/roamer1', 'sent to the host that runs it');
      await h.waitForScreen(watcher, h.ZONE);
      await watcher.browserContext().close();
      // A program's watch socket at the other host is told where the game runs.
      const {first} = await h.openSocket({port: proxy.port, url: proxy.url}, '/h/us1/ws/watch/roamer1');
      assert.match(String(first.data), new RegExp(`runs on eu1: watch it at ${proxy.url}/h/eu1/watch/roamer1`));

      await quit(page);
      await h.waitUntil('the game to leave the lobbies', async () =>
        !hostOfGame(await lobbyGames(via('us1')), 'roamer1'), 5000, 100);
      const resumed = await playOn(page, via('us1'));
      assert.deepEqual(h.zonePosition(resumed), position, 'the same character, where it was saved');
      assert.equal(hostOfGame(await lobbyGames(via('eu1')), 'roamer1'), 'us1');
      assert.equal(fs.readFileSync(path.join(us1.home, 'players/roamer1/SAVE/VELLMOR.DAT'), 'latin1'),
                   fs.readFileSync(path.join(eu1.home, 'players/roamer1/SAVE/VELLMOR.DAT'), 'latin1'));

      // While it runs on us1, eu1 sends the player there.
      const cookie = (await page.cookies(proxy.url)).map((c) => `${c.name}=${c.value}`).join('; ');
      const sent = await h.rawRequest(via('eu1'), '/play', {headers: {Cookie: cookie}});
      assert.equal(sent.status, 303);
      assert.equal(sent.headers.get('location'), `${proxy.url}/h/us1/play`);
      await quit(page);

      // eu1's recording plays through us1: the index says where its file is.
      const id = cluster.sql(database, "SELECT min(id) FROM recordings WHERE name = 'roamer1' AND host = 'eu1'").trim();
      const file = await fetch(`${via('us1').url}/recordings/roamer1/${id}.ttyrec`);
      assert.equal(file.status, 200);
      assert.match(file.url, /\/h\/eu1\/recordings\//);
      assert.ok(Buffer.from(await file.arrayBuffer()).equals(
        fs.readFileSync(path.join(eu1.home, `recordings/roamer1/${id}.ttyrec`))));

      // A character that only ever played on us1 is ranked on eu1 too.
      const other = await signedInPage(via('us1'), 'stayer1');
      await playOn(other, via('us1'), 'Orrin');
      await quit(other);
      await h.waitUntil('eu1 to rank both', async () => {
        const {text} = await h.rawRequest(via('eu1'), '/scores');
        return text.includes('roamer1') && text.includes('stayer1');
      }, 5000, 200);
      await page.browserContext().close();
      await other.browserContext().close();
    } finally {
      await proxy.stop();
    }
  });

  test('a host killed outright: its player goes on elsewhere from the last stored save', {timeout: 120000},
       async () => {
         const {database, eu1, proxy, via} = await startHosts(cluster);
         try {
           const page = await signedInPage(via('eu1'), 'crash1');
           await playOn(page, via('eu1'), 'Vell');
           const saved = h.zonePosition(await h.walk(page, 'ArrowRight'));
           await quit(page);
           await playOn(page, via('eu1'));
           const lost = h.zonePosition(await h.walk(page, 'ArrowRight'));
           assert.notDeepEqual(lost, saved);
           const games = eu1.gamePids();
           eu1.child.kill('SIGKILL');
           for (const pid of games) process.kill(pid, 'SIGKILL');  // not yet in a sandbox of its own
           const killed = Date.now();
           // The database ends the dead host's session a moment after the kill;
           // until then us1 sends the player to eu1, as a reload finds out.
           await h.waitUntil('us1 to take the game', async () => {
             await page.goto(`${via('us1').url}/play`);
             return new URL(page.url()).pathname === '/h/us1/play';
           }, 6000, 200);
           await h.waitForScreen(page, 'Press any key to continue', 15000);
           await h.press(page, 'x');
           const resumed = await h.waitForScreen(page, h.ZONE);
           assert.ok(Date.now() - killed < 6000, 'within the heartbeat timeout');
           assert.deepEqual(h.zonePosition(resumed), saved, 'the last stored save, nothing older');
           await quit(page);
           const rows = (query) => cluster.sql(database, query).trim();
           assert.equal(rows("SELECT count(*) FROM accounts WHERE name = 'crash1'"), '1');
           assert.equal(rows("SELECT count(*) FROM saves WHERE name = 'crash1'"), '1');
           assert.equal(rows("SELECT count(*), count(DISTINCT id) FROM recordings WHERE name = 'crash1'"),
                        '3\t3', 'two games on eu1 and one on us1');
           await page.browserContext().close();
         } finally {
           await proxy.stop();
         }
       });

  test('a host drained with SIGTERM saves its games where every host finds them', {timeout: 90000}, async () => {
    const {eu1, proxy, via} = await startHosts(cluster);
    try {
      const page = await signedInPage(via('eu1'), 'drained1');
      await playOn(page, via('eu1'), 'Vell');
      const position = h.zonePosition(await h.walk(page, 'ArrowRight'));
      await eu1.stop();
      assert.match(eu1.log, /game ended name="drained1"/);
      assert.deepEqual(h.zonePosition(await playOn(page, via('us1'))), position, 'saved at the hang-up');
      await quit(page);
      await page.browserContext().close();
    } finally {
      await proxy.stop();
    }
  });

  test('the database stopped during play: games go on, sign-ins wait, and all comes back', {timeout: 120000},
       async () => {
         const {database, eu1, us1, proxy, via} = await startHosts(cluster);
         try {
           const ending = await signedInPage(via('eu1'), 'steady1');
           await playOn(ending, via('eu1'), 'Vell');
           const running = await signedInPage(via('eu1'), 'steady2');
           await playOn(running, via('eu1'), 'Orrin');

           cluster.pause();
           const before = h.zonePosition(await h.walk(running, 'ArrowRight'));
           const moved = h.zonePosition(await h.walk(running, 'ArrowRight'));
           assert.notDeepEqual(moved, before, 'the running game goes on');
           assert.equal((await h.signInForm(via('us1'), 'newbie1', 'register')).status, 503);
           const endedAt = h.zonePosition(await h.walk(ending, 'ArrowDown'));
           await quit(ending);
           await h.waitUntil('the save to be kept', async () => eu1.log.includes('save kept in the folder name="steady1"'));

           cluster.resume();
           await h.waitUntil('eu1 to take its lock back and store the kept save', async () =>
             eu1.log.includes('database ready host="eu1" games="1" saves stored="1"'), 10000, 200);
           const rows = (query) => cluster.sql(database, query).trim();
           assert.equal(rows("SELECT host FROM live_games WHERE name = 'steady2'"), 'eu1');
           assert.equal(rows("SELECT count(*) FROM pg_locks l JOIN hosts h ON h.backend_pid = l.pid " +
                             "WHERE l.locktype = 'advisory' AND h.name = 'eu1'"), '1', "the running game's lock");
           const kept = fs.readFileSync(path.join(eu1.home, 'players/steady1/SAVE/VELLMOR.DAT'));
           assert.equal(rows("SELECT md5(bytes) FROM saves WHERE name = 'steady1'"),
                        crypto.createHash('md5').update(kept).digest('hex'), 'the save as the game wrote it');
           // And the rest comes back: sign-ins, and the kept save played on the other host
           // once that host is back in the registry too.
           await h.waitUntil('sign-ins to work again', async () =>
             (await h.signInForm(via('us1'), 'newbie1', 'register')).status === 303, 15000, 300);
           await h.waitUntil('us1 to be back in the registry', async () =>
             us1.log.split('database ready host="us1"').length === 3, 10000, 200);
           // The pooled connections that sat idle through the restart are made
           // again before use, so the first try plays.
           assert.deepEqual(h.zonePosition(await playOn(ending, via('us1'))), endedAt);
           await quit(ending);
           await ending.browserContext().close();
           await running.browserContext().close();
         } finally {
           await proxy.stop();
         }
       });
});
