// Each game's sandbox, seen from inside a game: the probe (tests/serve/probe)
// is the server's --game, so it starts exactly as a game does, and it tries
// to reach the accounts, another player, the server and the network. And a
// server where bubblewrap cannot make its namespaces refuses to start.
'use strict';

const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness.js');
const {freePort} = require('./loopback.js');

const fixture = h.fileFixture();

// The probe, copied where the games' unprivileged user can run it.
function readableProbe() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-probe-'));
  fs.chmodSync(dir, 0o755);
  const probe = path.join(dir, 'sandbox_probe');
  fs.copyFileSync(path.join(h.build, 'tests/sandbox_probe'), probe);
  fs.chmodSync(probe, 0o755);
  process.once('exit', () => fs.rmSync(dir, {recursive: true, force: true}));
  return probe;
}

// A folder below the server's home, owned as the server made it.
function folderOfTheServer(server, ...parts) {
  const folder = path.join(server.home, ...parts);
  const {uid, gid} = fs.statSync(server.home);
  fs.mkdirSync(folder, {recursive: true, mode: 0o700});
  fs.chownSync(folder, uid, gid);
  return folder;
}

test('from inside a game, the accounts, another player, the server and the network are out of reach',
     {timeout: 60000}, async () => {
       const server = await fixture.startServer(['--game', readableProbe()]);
       const database = path.join(server.home, 'accounts.sqlite');
       assert.equal(fs.statSync(server.home).mode & 0o777, 0o700, 'the home is the server\'s alone');
       assert.equal(fs.statSync(database).mode & 0o777, 0o600, 'and so is the database');
       const other = folderOfTheServer(server, 'players', 'other1');
       fs.writeFileSync(path.join(other, 'SECRET'), 'not yours\n');
       // Where the probe finds what to try: the real paths, pid and port.
       const folder = folderOfTheServer(server, 'players', 'probe1');
       fs.writeFileSync(path.join(folder, 'probe-targets'),
                        `database ${database}\nfolder ${other}\npid ${server.child.pid}\nconnect ${server.port}\n`);

       const page = await h.newPage(fixture.browser);
       await h.signIn(page, server, 'probe1', 'Register');
       const screen = await h.waitForScreen(page, 'probe done');
       for (const what of ['open the database', 'list another player\'s folder', 'ptrace the server',
                           'signal the server', 'connect to 127.0.0.1', 'fork'])
         assert.match(screen, new RegExp(`try ${what}: refused \\(`), screen);
       assert.doesNotMatch(screen, /NOT REFUSED/);
       assert.match(screen, /probe done: 7 of 7 refused/);
       // The probe did run, as a game does: in its own folder, with only its
       // terminal, as the first process of its own namespace.
       assert.match(screen, /own folder writable: yes/);
       assert.match(screen, /open descriptors: 3/);
       assert.match(screen, /pid 1, no new privileges 1/);
       assert.ok(fs.existsSync(path.join(folder, 'probe-wrote')));
       await page.browserContext().close();
     });

// The server inside a user namespace that may make no other: bubblewrap
// cannot run there, as on a machine without unprivileged user namespaces.
async function serverWithoutUserNamespaces(extraArgs) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-e2e-nouserns-'));
  const asRoot = process.getuid() === 0;
  if (asRoot) fs.chownSync(home, 65534, 65534);
  const port = await freePort();
  // Stopping the wrapper, which passes no signal on, ends the server too.
  const args = ['--unshare-user', '--disable-userns', '--die-with-parent', '--dev-bind', '/', '/', '--',
                h.serverBinaryAnyoneCanRun(), '--port', String(port), '--home', home,
                ...h.filesTheGamesCanReach(), ...extraArgs];
  const child = spawn('/usr/bin/bwrap', args, {cwd: os.tmpdir(), stdio: ['ignore', 'pipe', 'pipe'],
                                               ...(asRoot ? {uid: 65534, gid: 65534} : {})});
  const server = new h.Server(child, home, port);
  server.listening.catch(() => {});  // a refusal is what the test waits for
  fixture.servers.push(server);
  return server;
}

test('where bubblewrap cannot run, the server refuses to start and says why, unless --no-sandbox',
     {timeout: 30000}, async () => {
       const refused = await serverWithoutUserNamespaces([]);
       assert.deepEqual(await refused.exited, {code: 1, signal: null}, refused.log);
       assert.match(refused.log, /the games' sandbox cannot run here \(.*bwrap: .*namespace/);
       assert.match(refused.log, /--no-sandbox runs the games without it/);
       assert.doesNotMatch(refused.stdout, /listening on/);

       const unsandboxed = await serverWithoutUserNamespaces(['--no-sandbox']);
       await unsandboxed.listening;
       assert.match(unsandboxed.log, /sandbox off option="--no-sandbox" risk="games can read the accounts/);
       await h.waitUntil('the start logged', () => /started .* sandbox="off"/.test(unsandboxed.log));
       const cookie = await h.signedInCookie(unsandboxed, 'nosandbox1', 'Register');
       const {socket} = await h.openSocket(unsandboxed, '/ws/play', {cookie});
       socket.close();
     });
