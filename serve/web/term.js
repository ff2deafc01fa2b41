// What the play, watch and replay pages share: an 80x25 terminal that works
// under the pages' style policy and scales to its box, the tools beside it
// (a way out for the keyboard, screen-reader mode), the status line, the end
// panel, and a socket that comes back after the server restarts.
'use strict';

const COLS = 80;
const ROWS = 25;
const BASE_FONT_PX = 16;
const SCREEN_READER_KEY = 'quenmarl.screenReader';

// One black: the game's colour 0 is the background's own black.
const THEME = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};

// The terminal writes the rules it computes (cell size, colours) into <style>
// elements, which a policy of style-src 'self' refuses, even empty ones. It
// gets inert <template> elements instead whose text goes into constructed
// style sheets, which the policy allows, so the page needs neither
// 'unsafe-inline' nor a nonce.
function adoptGeneratedStyles() {
  const create = document.createElement.bind(document);
  document.createElement = function (tag, options) {
    if (String(tag).toLowerCase() !== 'style') return create(tag, options);
    const element = create('template');
    mirrorIntoSheet(element);
    return element;
  };
}

function mirrorIntoSheet(element) {
  const sheet = new CSSStyleSheet();
  const adopt = (on) => {
    const others = document.adoptedStyleSheets.filter((s) => s !== sheet);
    document.adoptedStyleSheets = on ? [...others, sheet] : others;
  };
  const text = {
    get() {
      return Array.from(sheet.cssRules, (rule) => rule.cssText).join('\n');
    },
    set(value) {
      sheet.replaceSync(String(value));
      adopt(true);
    },
    configurable: true,
  };
  Object.defineProperty(element, 'textContent', text);
  Object.defineProperty(element, 'innerText', text);
  const remove = element.remove.bind(element);
  element.remove = () => {
    adopt(false);
    remove();
  };
}

adoptGeneratedStyles();

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

function makeElement(tag, attributes = {}, text = '') {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  if (text) element.textContent = text;
  return element;
}

function makeButton(label, onClick, attributes = {}) {
  const button = makeElement('button', {type: 'button', ...attributes}, label);
  button.addEventListener('click', onClick);
  return button;
}

function linkButton(href, label) {
  return makeElement('a', {class: 'button', href}, label);
}

// The grid keeps 80x25 and its shape at any width: the font is chosen near
// the size that fits, and a scale makes the exact fit, so the box holds the
// grid with no strip beside or below it and a phone never scrolls sideways.
function fitGrid(term, element) {
  const screen = element.querySelector('.xterm-screen');
  const xterm = element.querySelector('.xterm');
  if (!screen || !xterm) return;
  const width = element.parentElement.clientWidth;
  // What stays below the grid: the keys in its column, the tools and the
  // status after its row.
  let below = 0;
  const game = element.parentElement;
  const row = game.closest('.game-area') || game.parentElement;
  for (const start of [game, row]) {
    for (let next = start.nextElementSibling; next; next = next.nextElementSibling) below += next.offsetHeight;
  }
  const room = window.innerHeight - element.getBoundingClientRect().top - window.scrollY;
  const height = Math.max(room - below - 40, 120);
  const fit = () => Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
  const fontSize = Math.max(6, Math.min(40, Math.floor(term.options.fontSize * fit())));
  const scaleToFit = () => {
    const scale = fit();
    xterm.style.transform = `scale(${scale})`;
    element.style.width = `${Math.floor(screen.offsetWidth * scale)}px`;
    element.style.height = `${Math.floor(screen.offsetHeight * scale)}px`;
  };
  if (fontSize === term.options.fontSize) return scaleToFit();
  term.options.fontSize = fontSize;
  // The terminal measures its new cells when it next draws.
  requestAnimationFrame(() => requestAnimationFrame(scaleToFit));
}

// The tools row under the game: the first stop of Tab out of the terminal.
function gameTools(term, readOnly) {
  const tools = makeElement('div', {class: 'game-tools'});
  const label = makeElement('label');
  const reader = makeElement('input', {type: 'checkbox', id: 'screen-reader'});
  reader.checked = localStorage.getItem(SCREEN_READER_KEY) === '1';
  term.options.screenReaderMode = reader.checked;
  reader.addEventListener('change', () => {
    term.options.screenReaderMode = reader.checked;
    localStorage.setItem(SCREEN_READER_KEY, reader.checked ? '1' : '0');
    setStatus(reader.checked ? 'Screen-reader mode is on.' : 'Screen-reader mode is off.');
  });
  label.append(reader, ' Screen-reader mode');
  const watchers = makeElement('span', {id: 'watcher-count'});
  if (readOnly) {
    tools.append(label, watchers);
    return tools;
  }
  const back = makeButton('Back into the game', () => term.focus());
  const hint = makeElement('span', {class: 'hint'}, 'In the game, Tab leaves the game area.');
  tools.append(back, label, watchers, hint);
  return tools;
}

function openTerminal(readOnly) {
  const element = document.getElementById('terminal');
  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    cursorBlink: false,
    disableStdin: readOnly,
    fontSize: BASE_FONT_PX,
    theme: THEME,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  });
  term.open(element);
  // The game has no use for Tab: it leaves the terminal, as on any page.
  term.attachCustomKeyEventHandler((event) => event.key !== 'Tab');
  const game = element.parentElement;
  game.parentElement.append(gameTools(term, readOnly));
  if (!readOnly) game.addEventListener('click', () => term.focus());
  const refit = () => fitGrid(term, element);
  refit();
  window.addEventListener('resize', refit);
  document.fonts?.ready.then(refit);
  return {term, element};
}

function showWatcherCount(count) {
  const shown = document.getElementById('watcher-count');
  if (shown) shown.textContent = count === 1 ? '1 watching' : `${count} watching`;
}

// What the end panel says of each way a game ends, for its player and for
// its watchers.
// What the panel says of each ending; the *Lost texts stand in for those
// that would say the character was saved when its save failed.
const ENDINGS = {
  quit: {player: 'You left the game; your character was saved.', watcher: 'left the game; the character was saved.',
         playerLost: 'You left the game, but your character could not be saved: the last save stands.',
         watcherLost: 'left the game, but the character could not be saved: the last save stands.'},
  died: {player: 'Your character died.', watcher: 'lost the character to death.'},
  hungUp: {player: 'The game was hung up: the page was away longer than the grace period. Your character was saved.',
           watcher: 'was away longer than the grace period; the game was hung up and the character saved.',
           playerLost: 'The game was hung up: the page was away longer than the grace period. ' +
                       'Your character could not be saved: the last save stands.',
           watcherLost: 'was away longer than the grace period; the game was hung up, ' +
                        'but the character could not be saved: the last save stands.'},
  serverStopped: {player: 'The server stopped; your character was saved. This page joins again when the server is back.',
                  watcher: 'was playing when the server stopped. This page watches again when the server is back.',
                  playerLost: 'The server stopped; your character could not be saved: the last save stands. ' +
                              'This page joins again when the server is back.',
                  watcherLost: 'was playing when the server stopped; the character could not be saved. ' +
                               'This page watches again when the server is back.'},
  crashed: {player: 'The game ended unexpectedly.', watcher: 'stopped unexpectedly: the game ended.'},
};
const SAVE_LOST = ' The character could not be saved: the last save stands.';

function endSummary(note, role, player) {
  const ending = ENDINGS[note.fate] || ENDINGS.crashed;
  const [said, lost] = role === 'player' ? [ending.player, ending.playerLost] : [ending.watcher, ending.watcherLost];
  const text = !note.saveLost ? said : lost ?? said + SAVE_LOST;
  return role === 'player' ? text : `${player} ${text}`;
}

function hideEndPanel() {
  document.getElementById('end-panel')?.remove();
}

// The panel over the terminal once a game is over: what happened and where
// to go on. Keyboard focus moves to it.
function showEndPanel(note, {role, player, notPlaying = false}) {
  hideEndPanel();
  const panel = makeElement('section', {id: 'end-panel', class: 'end-panel', 'aria-labelledby': 'end-title'});
  const title = makeElement('h2', {id: 'end-title', tabindex: '-1'},
                            notPlaying ? `${player} is not playing now` : 'The game has ended');
  panel.append(title);
  if (!notPlaying) panel.append(makeElement('p', {}, endSummary(note, role, player)));
  if (note.fate === 'died' && note.epitaph) panel.append(makeElement('pre', {class: 'epitaph'}, note.epitaph));
  if (note.fate === 'died' && role === 'player') {
    panel.append(makeElement('p', {}, 'Play again goes back to your character as it was last saved, as a game at home does.'));
  }
  const actions = makeElement('p', {class: 'end-actions'});
  const recordings = `/recordings/${encodeURIComponent(player)}`;
  if (role === 'player') actions.append(linkButton('/play', 'Play again'));
  actions.append(linkButton('/lobby', 'Watch others'));
  if (note.recording) actions.append(linkButton(`${recordings}/${Number(note.recording)}`, "This game's recording"));
  else actions.append(linkButton(recordings, `${player}'s recordings`));
  actions.append(linkButton('/scores', 'Scores'));
  panel.append(actions);
  document.getElementById('terminal').parentElement.append(panel);
  title.focus();
}

// Binary frames are the game's output; text frames are the server's notes.
// A socket that drops without a word, or because the server stopped, is
// opened again with a growing pause; the server repaints the screen.
function connectTerminal(term, path, {role, player, onOpen} = {}) {
  const link = {socket: null, send(data) {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) this.socket.send(data);
  }};
  let retryMs = RETRY_FIRST_MS;
  let output = false;
  const retry = (why) => {
    setStatus(`${why} Trying again in ${Math.round(retryMs / 1000) || 1} s...`);
    setTimeout(open, retryMs);
    retryMs = nextRetryMs(retryMs);
  };
  const open = (early = null) => {
    const socket = early ? early.socket : liveSocket(path);
    socket.binaryType = 'arraybuffer';
    link.socket = socket;
    let settled = false;  // the server said why it closes, or the page stops trying
    let again = false;
    const opened = () => {
      retryMs = RETRY_FIRST_MS;
      setStatus('Connected.');
      if (onOpen) onOpen(link);
    };
    const received = (event) => {
      if (event.data instanceof ArrayBuffer) {
        if (!output) hideEndPanel();
        output = true;
        term.write(new Uint8Array(event.data));
        return;
      }
      const note = noteOf(event.data);
      if (!note) return;
      if (note.type === 'ended') {
        settled = true;
        again = note.fate === 'serverStopped';
        const notPlaying = role === 'watcher' && !output && !note.fate;
        output = false;
        const status = Number(note.status) >= 0 ? ` Exit status ${Number(note.status)}.` : '';
        setStatus(notPlaying ? `The game has ended. ${player} is not playing now.`
                             : `The game has ended. ${endSummary(note, role, player)}${status}`);
        showEndPanel(note, {role, player, notPlaying});
      } else if (note.type === 'error') {
        settled = true;
        setStatus(String(note.text));
      } else if (note.type === 'watchers') {
        showWatcherCount(Number(note.count));
      }
    };
    const closed = () => {
      if (again) retry('The server is restarting.');
      else if (!settled) retry('The connection was lost.');
    };
    socket.addEventListener('open', opened);
    socket.addEventListener('message', received);
    socket.addEventListener('close', closed);
    // A socket opened before this script loaded: what already happened on it.
    if (early) {
      if (socket.readyState === WebSocket.OPEN) opened();
      early.held.forEach(received);
      if (socket.readyState === WebSocket.CLOSED) closed();
    }
  };
  open(takeEarlySocket(path));
  return link;
}
