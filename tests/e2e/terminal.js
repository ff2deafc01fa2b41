// A program in a real terminal: a tmux pane of its own size on a tmux server
// of this test run's own, its screen read back as text. A shell waits for
// the program and prints its exit status, then keeps the pane open.
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {ZONE, build, sleep, waitUntil, zonePosition} = require('./harness.js');

// QUENMARL_CONNECT: another build's client, such as the sanitizers'.
const CONNECT = process.env.QUENMARL_CONNECT || path.join(build, 'quenmarl-connect');
const socketName = `quenmarl-e2e-${process.pid}`;
let panes = 0;

function tmux(...args) {
  return execFileSync('tmux', ['-L', socketName, ...args],
                      {encoding: 'utf8', env: {...process.env, LANG: 'C.UTF-8', TERM: 'xterm-256color'},
                       stdio: ['ignore', 'pipe', 'pipe']});
}

class Pane {
  // `argv` is passed on as it is, never parsed by the shell.
  static start(argv, {columns = 80, rows = 25} = {}) {
    const name = `p${(panes += 1)}`;
    const waiter = '"$@"; echo "[exit status $?]"; exec sleep 600';
    tmux('new-session', '-d', '-s', name, '-x', String(columns), '-y', String(rows), '--',
         'sh', '-c', waiter, 'sh', ...argv);
    tmux('set-option', '-s', 'escape-time', '0');
    return new Pane(name);
  }

  constructor(name) {
    this.name = name;
  }

  // Keys by tmux's names (Enter, Escape, Up) or, with literal, as text.
  send(keys, {literal = false} = {}) {
    tmux('send-keys', '-t', this.name, ...(literal ? ['-l', keys] : [keys]));
  }

  type(text) {
    this.send(text, {literal: true});
  }

  // The pid of `program` running in the pane, found among the shell's descendants.
  pidOf(program) {
    const children = (pid) => {
      const file = `/proc/${pid}/task/${pid}/children`;
      return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number) : [];
    };
    const queue = [Number(tmux('display-message', '-p', '-t', this.name, '#{pane_pid}').trim())];
    while (queue.length) {
      const pid = queue.shift();
      const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (argv[0] === program) return pid;
      queue.push(...children(pid));
    }
    throw new Error(`${program} is not running in the pane`);
  }

  resize(columns, rows) {
    tmux('resize-window', '-t', this.name, '-x', String(columns), '-y', String(rows));
  }

  // The screen's text; with `escapes`, its colours and attributes as SGR sequences too.
  screen({escapes = false} = {}) {
    return tmux('capture-pane', '-p', ...(escapes ? ['-e'] : []), '-t', this.name);
  }

  async waitFor(text, timeoutMs = 10000) {
    try {
      return await waitUntil(`"${text}" in the terminal`, () => {
        const screen = this.screen();
        return (typeof text === 'string' ? screen.includes(text) : text.test(screen)) && screen;
      }, timeoutMs);
    } catch (error) {
      error.message += `; the terminal showed:\n${this.screen()}`;
      throw error;
    }
  }

  // Types each text after its prompt shows.
  async answer(prompts) {
    for (const [prompt, text] of prompts) {
      await this.waitFor(prompt);
      this.type(text);
      this.send('Enter');
    }
  }

  // The client's Register, to its signed-in menu.
  async register(name, password) {
    await this.waitFor('r) Register');
    this.send('r');
    await this.answer([['Name:', name], ['Password:', password], ['Password again:', password]]);
    return this.waitFor(`Signed in as ${name}.`);
  }

  // From the game's logo through character creation to the zone screen.
  async createCharacter(characterName) {
    await this.waitFor('Press any key to continue', 15000);
    this.send('x');
    await this.waitFor('Enter your name');
    this.type(characterName);
    this.send('Enter');
    await this.waitFor('Pick a race:');
    this.send('h');
    await this.waitFor('Pick a class:');
    this.send('w');
    return this.waitFor(ZONE);
  }

  // One step on the zone screen; a fight it brings is fought out, and the
  // key pressed again if the step did not happen. The new position.
  async walk(key) {
    const before = zonePosition(this.screen());
    let fought = false;
    this.send(key);
    for (let round = 0; round < 300; round += 1) {
      await sleep(150);
      const screen = this.screen();
      const now = zonePosition(screen);
      if (!screen.includes(ZONE)) {
        fought = true;
        this.send(screen.includes('(F)lee') ? 'a' : 'x');
      } else if (now && (now.x !== before.x || now.y !== before.y)) {
        return now;
      } else if (fought) {
        fought = false;
        this.send(key);
      }
    }
    throw new Error(`no step with ${key}:\n${this.screen()}`);
  }

  // The exit status once the program has ended.
  async exitStatus(timeoutMs = 10000) {
    const screen = await this.waitFor(/\[exit status \d+\]/, timeoutMs);
    return Number(/\[exit status (\d+)\]/.exec(screen)[1]);
  }

  kill() {
    try {
      tmux('kill-session', '-t', this.name);
    } catch {
      // already gone with the tmux server
    }
  }
}

// Every pane goes with the test run's tmux server.
process.once('exit', () => {
  try {
    tmux('kill-server');
  } catch {
    // no pane was ever started
  }
});

module.exports = {CONNECT, Pane};
