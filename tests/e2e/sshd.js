// The real OpenSSH server on a free loopback port with a config, host key
// and pid file of its own, the shipped drop-in included as it is. Run as
// root: it creates the shipped user quenmarl (with an empty password) and
// removes it after; /run/sshd, which sshd needs, is made when missing and
// left. No system service is touched.
//
// The test's sshd runs with UsePAM no, so sshd checks the empty password
// itself (PermitEmptyPasswords) and no PAM file of the system is read or
// changed. The drop-in's ForceCommand names `quenmarl-connect` and port
// 8080; the test's SetEnv puts first on PATH a quenmarl-connect that checks
// it was given exactly that URL and starts the built client on the test's
// server instead.
'use strict';

const {execFileSync, spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {CONNECT} = require('./terminal.js');
const {root, waitUntil} = require('./harness.js');
const {freePort} = require('./loopback.js');

const SSHD = '/usr/sbin/sshd';
const USER = 'quenmarl';
const MARK = 'quenmarl e2e test user';
const SHIPPED_URL = 'http://127.0.0.1:8080/';
// The user is the machine's: test runs that overlap take turns with it.
const TURN = path.join(os.tmpdir(), 'quenmarl-e2e-ssh-user.pid');

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function takeTurn() {
  const deadline = Date.now() + 180000;
  for (;;) {
    try {
      fs.writeFileSync(TURN, String(process.pid), {flag: 'wx'});
      return;
    } catch {
      const holder = Number(fs.readFileSync(TURN, 'utf8')) || 0;
      if (!alive(holder)) fs.rmSync(TURN, {force: true});
      else if (Date.now() > deadline) throw new Error(`test run ${holder} keeps the ssh user`);
      else await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
}

function userExists() {
  try {
    return execFileSync('getent', ['passwd', USER], {encoding: 'utf8'});
  } catch {
    return '';
  }
}

// Why this machine cannot run the test, or null.
function missing() {
  if (!(process.getuid && process.getuid() === 0)) return 'not root';
  if (!fs.existsSync(SSHD)) return `no ${SSHD} (openssh-server)`;
  const existing = userExists();
  if (existing && !existing.includes(MARK)) return `a user ${USER} exists already`;
  return null;
}

class Sshd {
  static async start(server) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmarl-sshd-'));
    fs.chmodSync(dir, 0o755);  // the quenmarl user runs the client from here
    const bin = path.join(dir, 'bin');
    fs.mkdirSync(bin, {mode: 0o755});
    fs.copyFileSync(CONNECT, path.join(dir, 'quenmarl-connect-built'));
    fs.chmodSync(path.join(dir, 'quenmarl-connect-built'), 0o755);
    fs.writeFileSync(path.join(bin, 'quenmarl-connect'),
                     '#!/bin/sh\n' +
                     `[ "$#" = 1 ] && [ "$1" = "${SHIPPED_URL}" ] || { echo "unexpected: $*" >&2; exit 64; }\n` +
                     `exec "${dir}/quenmarl-connect-built" "${server.url}/"\n`, {mode: 0o755});
    execFileSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-f', path.join(dir, 'host_key')]);
    const port = await freePort();
    fs.writeFileSync(path.join(dir, 'sshd_config'), [
      `Include ${path.join(root, 'packaging/sshd/quenmarl.conf')}`,
      `Port ${port}`,
      'ListenAddress 127.0.0.1',
      `HostKey ${path.join(dir, 'host_key')}`,
      `PidFile ${path.join(dir, 'sshd.pid')}`,
      'UsePAM no',
      'PasswordAuthentication no',
      'KbdInteractiveAuthentication no',
      'PermitRootLogin no',
      'AuthorizedKeysFile none',
      `SetEnv PATH=${bin}:/usr/bin:/bin`,
      '',
    ].join('\n'));

    await takeTurn();
    if (userExists()) execFileSync('userdel', ['--force', USER]);  // left by a test run that died
    execFileSync('useradd', ['--no-create-home', '--home-dir', '/', '--shell', '/bin/sh', '--comment', MARK, USER]);
    execFileSync('passwd', ['-d', USER], {stdio: 'ignore'});
    // sshd insists on its privilege-separation folder, which its service makes,
    // at every connection. It is left in place after: removed, it would reset
    // the connections of any other sshd on the machine, another test run's too.
    fs.mkdirSync('/run/sshd', {mode: 0o755, recursive: true});

    const child = spawn(SSHD, ['-D', '-e', '-f', path.join(dir, 'sshd_config')], {stdio: ['ignore', 'ignore', 'pipe']});
    const sshd = new Sshd(child, dir, port);
    await waitUntil('sshd listening', () => sshd.log.includes('Server listening'), 10000)
        .catch((error) => {
          error.message += `:\n${sshd.log}`;
          throw error;
        });
    return sshd;
  }

  constructor(child, dir, port) {
    this.child = child;
    this.dir = dir;
    this.port = port;
    this.log = '';
    child.stderr.on('data', (chunk) => (this.log += chunk));
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    const orphaned = () => child.kill('SIGKILL');
    process.once('exit', orphaned);
    this.exited.then(() => process.removeListener('exit', orphaned));
  }

  // The ssh client's arguments to reach this server as the shared user,
  // its own options first (ssh keeps an option's first value), then a command.
  sshArgs(options = [], command = []) {
    return [...options, '-F', '/dev/null', '-p', String(this.port), '-o', 'StrictHostKeyChecking=no',
            '-o', 'UserKnownHostsFile=/dev/null', '-o', 'BatchMode=yes', '-o', 'LogLevel=ERROR',
            `${USER}@127.0.0.1`, ...command];
  }

  async stop() {
    this.child.kill('SIGTERM');
    await this.exited;
    if (userExists()) execFileSync('userdel', ['--force', USER]);
    fs.rmSync(this.dir, {recursive: true, force: true});
    fs.rmSync(TURN, {force: true});
  }
}

module.exports = {Sshd, missing};
