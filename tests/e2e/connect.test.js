// quenmarl-connect in a real terminal against the server: its start-up
// checks, the menus, playing, watching, and the server's refusals as the
// client shows them.
'use strict';

const assert = require('node:assert/strict');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {before, describe, test} = require('node:test');
const h = require('./harness.js');
const {CONNECT, Pane} = require('./terminal.js');

const fixture = h.fileFixture();

function run(args) {
  return new Promise((resolve) => {
    execFile(CONNECT, args, {timeout: 15000}, (error, stdout, stderr) =>
      resolve({status: error ? error.code : 0, stdout, stderr}));
  });
}

// Logs in or registers (key l or r) with the texts given.
async function signIn(pane, key, name, password, again = password) {
  pane.send(key);
  const prompts = [['Name:', name], ['Password:', password]];
  await pane.answer(key === 'r' ? [...prompts, ['Password again:', again]] : prompts);
}

function startClient(server, args = [], size = {}) {
  return Pane.start([CONNECT, ...args, `${server.url}/`], size);
}

// Runs `body` with a client in a terminal of its own, closed after.
async function withClient(server, args, body, size = {}) {
  const pane = startClient(server, args, size);
  try {
    return await body(pane);
  } finally {
    pane.kill();
  }
}

// --name NAME asks only for the password.
async function typePassword(pane, password = h.PASSWORD) {
  await pane.waitFor('Password:');
  pane.type(password);
  pane.send('Enter');
  return pane.waitFor('Signed in as');
}

describe('starting', () => {
  test('--help and --version answer on stdout with status 0', async () => {
    const help = await run(['--help']);
    assert.equal(help.status, 0);
    assert.match(help.stdout, /^usage: quenmarl-connect \[--name NAME \| --watch NAME\] \[--ca FILE\] URL/);
    const version = await run(['--version']);
    assert.equal(version.status, 0);
    assert.match(version.stdout, /^quenmarl-connect \d+\.\d+\.\d+\n$/);
  });

  test('a server that cannot be reached or is none gives status 1 and one line', async () => {
    const other = http.createServer((request, response) => response.writeHead(404).end('<html>no</html>'));
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    const cases = [
      {url: 'http://127.0.0.1:1/', line: /^quenmarl-connect: cannot reach http:\/\/127\.0\.0\.1:1\/: Connection refused\n$/},
      {url: `http://127.0.0.1:${other.address().port}/`, line: /^quenmarl-connect: .* is not a quenmarl-serve server \(it answered 404\)\n$/},
    ];
    for (const {url, line} of cases) {
      const answer = await run([url]);
      assert.equal(answer.status, 1, url);
      assert.match(answer.stderr, line);
    }
    other.close();
    for (const args of [[], ['ftp://127.0.0.1/'], ['--bogus', 'http://127.0.0.1/']])
      assert.equal((await run(args)).status, 2, args.join(' '));
  });
});

describe('playing and watching', () => {
  let server;
  before(async () => {
    server = await fixture.startServer();
  });

  test('registers, creates a character, walks, quits; the terminal is as it was, nothing on disk', async () => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-connect-home-'));
    const pane = Pane.start(['env', `HOME=${home}`, 'sh', '-c', '"$0" "$1"; s=$?; stty -a | tr "\\n;" "  "; echo; exit $s',
                             CONNECT, `${server.url}/`]);
    try {
      await pane.waitFor('l) Log in');
      for (const line of ['r) Register', 'w) Watch', 'q) Quit']) assert.ok(pane.screen().includes(line));
      await signIn(pane, 'r', 'term1', h.PASSWORD);
      await pane.waitFor('Signed in as term1.');
      for (const line of ['p) Play', 'w) Watch', 'c) Change password', 'q) Quit']) assert.ok(pane.screen().includes(line));
      assert.ok(!pane.screen().includes(h.PASSWORD), 'the password is not echoed');
      pane.send('p');
      await pane.createCharacter('Termo');
      const start = h.zonePosition(pane.screen());
      const step = await pane.walk('d');
      assert.ok(step.x === start.x + 1 || step.y !== start.y);
      pane.send('Escape');  // saves and quits at once: no Esc delay on the way
      await pane.waitFor('The game has ended. Exit status 0.', 5000);
      pane.send('q');
      assert.equal(await pane.exitStatus(), 0);
      const after = pane.screen();
      assert.match(after, / echo /);
      assert.match(after, / icanon /);
      assert.doesNotMatch(after, /-icanon|-echo /);
      assert.deepEqual(fs.readdirSync(home), [], 'the session cookie was kept in memory only');
    } finally {
      pane.kill();
      fs.rmSync(home, {recursive: true, force: true});
    }
  });

  test('a signal mid-game leaves the terminal as it was', async () => {
    const pane = Pane.start(['sh', '-c', '"$0" "$@"; s=$?; stty -a | tr "\\n;" "  "; echo; exit $s',
                             CONNECT, `${server.url}/`]);
    try {
      await pane.register('signal1', h.PASSWORD);  // its game stays after, for the grace
      pane.send('p');
      await pane.createCharacter('Siggy');
      process.kill(pane.pidOf(CONNECT), 'SIGTERM');
      assert.equal(await pane.exitStatus(), 128 + 15);
      const after = pane.screen();
      assert.match(after, / icanon /);
      assert.doesNotMatch(after, /-icanon|-echo /);
    } finally {
      pane.kill();
    }
  });

  test('watches a game from the live list, keys never reach it, q goes back', async () => {
    const pane = startClient(server);
    const page = await h.newPage(fixture.browser);
    try {
      await pane.waitFor('w) Watch');
      pane.send('w');
      await pane.waitFor('Live games');
      // The list updates itself as a game starts.
      await h.signIn(page, server, 'term2', 'Register');
      await h.createCharacter(page, 'Webby');
      const list = await pane.waitFor(/[a-z]\) term2 +1 +\S/);
      assert.match(list, /Player +Level +Zone +Idle +Watchers/);
      pane.send(/([a-z])\) term2 /.exec(list)[1]);
      await pane.waitFor(h.ZONE);
      await h.waitUntil('the watcher counted', async () => (await h.rawRequest(server, '/lobby', {headers: {Accept: 'application/json'}})).text.includes('"watchers":1'));
      pane.send('d');
      pane.send('d');
      const step = h.zonePosition(await h.walk(page, 'ArrowDown'));
      await pane.waitFor(new RegExp(`Pos: *${step.x}x, *${step.y}y`));
      assert.equal(step.x, 40, 'the watcher\'s keys never took it east');
      pane.send('q');
      await pane.waitFor('Live games');
      pane.send('q');
      await pane.waitFor('w) Watch');
      pane.send('q');
      assert.equal(await pane.exitStatus(), 0);
    } finally {
      pane.kill();
      await page.close();
    }
  });

  test('--watch goes straight to the game; --name asks only for the password', async () => {
    await withClient(server, ['--watch', 'term2'], (pane) => pane.waitFor(h.ZONE));
    await withClient(server, ['--name', 'term1'], async (pane) => {
      await pane.waitFor('Password:');
      assert.ok(!pane.screen().includes('Name:'));
      await typePassword(pane);
    });
  });

  test('a terminal under 80x25 gets the game\'s own notice, and a resize passes on', async () => {
    await withClient(server, ['--name', 'term1'], async (pane) => {
      await typePassword(pane);
      pane.send('p');
      await pane.waitFor('80x25 needed, this terminal is 70x20');
      pane.resize(80, 25);
      await pane.waitFor('Press any key to continue');
      pane.resize(79, 25);
      await pane.waitFor('80x25 needed, this terminal is 79x25');
    }, {columns: 70, rows: 20});
  });

  test('names and passwords are edited a character at a time, non-ASCII ones too', async () => {
    await withClient(server, [], async (pane) => {
      await pane.waitFor('r) Register');
      pane.send('r');
      await pane.answer([['Name:', 'utf1']]);
      for (const prompt of ['Password:', 'Password again:']) {
        await pane.waitFor(prompt);
        pane.type('hörbar wörtö');
        pane.send('BSpace');  // the ö goes, both of its bytes
        pane.send('Enter');
      }
      await pane.waitFor('Signed in as utf1.');
    });
    const answer = await fetch(`${server.url}/`, {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url, Accept: 'application/json'},
      body: new URLSearchParams({name: 'utf1', password: 'hörbar wört', login: '1'}).toString(),
    });
    assert.equal(answer.status, 200, 'the password is the UTF-8 of what was left typed');
  });

  test('changes the password', async () => {
    await withClient(server, ['--name', 'term1'], async (pane) => {
      await typePassword(pane);
      pane.send('c');
      await pane.answer([['Password:', h.PASSWORD], ['New password:', 'a new password'],
                         ['New password again:', 'a new password']]);
      await pane.waitFor('The password was changed.');
    });
    await withClient(server, ['--name', 'term1'], (pane) => typePassword(pane, 'a new password'));
  });
});

describe('refusals as the client shows them', () => {
  let server;
  before(async () => {
    server = await fixture.startServer(['--max-players', '1']);
    await withClient(server, [], async (pane) => {
      await pane.waitFor('l) Log in');
      await signIn(pane, 'r', 'taken1', h.PASSWORD);
      await pane.waitFor('Signed in as taken1.');
    });
  });

  const rows = [
    {what: 'a name against the rules', key: 'r', name: 'Bad Name', password: h.PASSWORD, shows: /name/i},
    {what: 'a short password', key: 'r', name: 'short1', password: 'short', shows: /Password.*8/i},
    {what: 'a taken name', key: 'r', name: 'taken1', password: h.PASSWORD, shows: 'That name is taken.'},
    {what: 'passwords that differ', key: 'r', name: 'differ1', password: h.PASSWORD, again: 'another one', shows: 'The passwords differ.'},
    {what: 'a wrong password', key: 'l', name: 'taken1', password: 'not the password', shows: 'Wrong name or password.'},
  ];
  for (const row of rows) {
    test(`${row.what}`, async () => {
      await withClient(server, [], async (pane) => {
        await pane.waitFor('l) Log in');
        await signIn(pane, row.key, row.name, row.password, row.again);
        const screen = await pane.waitFor(row.shows);
        assert.ok(screen.includes('Not signed in.'));
      });
    });
  }

  test('a full server', async () => {
    const page = await h.newPage(fixture.browser);
    await h.signIn(page, server, 'first1', 'Register');
    await h.waitForScreen(page, 'Press any key');
    await withClient(server, ['--name', 'taken1'], async (pane) => {
      await typePassword(pane);
      pane.send('p');
      await pane.waitFor(/Every place is taken/);
      assert.ok(pane.screen().includes('p) Play'), 'back at the menu');
    });
    await page.close();
  });

  test('too many failed tries', async () => {
    await withClient(server, [], async (pane) => {
      await pane.waitFor('l) Log in');
      // The refusals above have used some of the name's tries already.
      const shown = [];
      for (let i = 0; i < 6 && shown.at(-1) !== 'too many'; i += 1) {
        await signIn(pane, 'l', 'taken1', `wrong password ${i}`);
        const screen = await pane.waitFor(/Wrong name or password\.|Too many failed tries; wait a minute\./);
        shown.push(screen.includes('Too many') ? 'too many' : 'wrong');
      }
      assert.equal(shown.at(-1), 'too many');
      assert.ok(shown.length > 1 && shown.slice(0, -1).every((each) => each === 'wrong'), shown.join());
    });
  });
});

describe('the server\'s limits as the client shows them', () => {
  let server;
  before(async () => {
    server = await fixture.startServer(['--registrations-per-minute', '1', '--games-per-address', '1',
                                        '--max-watchers-per-game', '1']);
  });

  test('new accounts, games and watchers from one address', async () => {
    await withClient(server, [], async (player) => {
      await player.register('lim1', h.PASSWORD);
      await withClient(server, [], async (pane) => {
        await pane.waitFor('r) Register');
        await signIn(pane, 'r', 'lim2', h.PASSWORD);
        await pane.waitFor('Too many new accounts from your address');
      });

      player.send('p');
      await player.waitFor('Press any key');
      // Another account, from elsewhere as far as the server knows.
      const other = await fetch(`${server.url}/`, {
        method: 'POST',
        headers: {'Content-Type': 'application/x-www-form-urlencoded', Origin: server.url,
                  'X-Forwarded-For': '198.51.100.7', Accept: 'application/json'},
        body: new URLSearchParams({name: 'lim3', password: h.PASSWORD, register: '1'}).toString(),
      });
      assert.equal(other.status, 200);
      await withClient(server, ['--name', 'lim3'], async (pane) => {
        await typePassword(pane);
        pane.send('p');
        await pane.waitFor('Your address has as many games running as it may');
      });

      await withClient(server, ['--watch', 'lim1'], async (first) => {
        await first.waitFor('Press any key');
        await withClient(server, [], async (pane) => {
          await pane.waitFor('w) Watch');
          pane.send('w');
          await pane.waitFor('a) lim1');
          pane.send('a');
          await pane.waitFor('This game has as many watchers as it takes');
          assert.ok(pane.screen().includes('Live games'), 'back at the list');
        });
      });
    });
  });
});
