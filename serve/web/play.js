// The play page: the player's own game, keys going to it; on a touch screen
// a row of the game's keys that a soft keyboard lacks.
'use strict';

const MAX_MESSAGE_BYTES = 1024;

// Cuts typed text into pieces of at most 1 KiB of UTF-8, never inside a
// character, so a long paste is not refused by the server.
function splitInput(text) {
  const encoder = new TextEncoder();
  const pieces = [];
  let piece = '';
  let bytes = 0;
  for (const character of text) {
    const size = encoder.encode(character).length;
    if (bytes + size > MAX_MESSAGE_BYTES) {
      pieces.push(piece);
      piece = '';
      bytes = 0;
    }
    piece += character;
    bytes += size;
  }
  if (piece) pieces.push(piece);
  return pieces;
}

// The keys as xterm would send them; arrows follow the game's cursor-key mode.
const TOUCH_KEYS = [
  {label: 'Esc', keys: () => '\x1b'},
  {label: '←', name: 'Left', keys: (app) => (app ? '\x1bOD' : '\x1b[D')},
  {label: '↑', name: 'Up', keys: (app) => (app ? '\x1bOA' : '\x1b[A')},
  {label: '↓', name: 'Down', keys: (app) => (app ? '\x1bOB' : '\x1b[B')},
  {label: '→', name: 'Right', keys: (app) => (app ? '\x1bOC' : '\x1b[C')},
  {label: 'Enter', keys: () => '\r'},
  {label: 'F1', keys: () => '\x1bOP'},
  {label: 'F2', keys: () => '\x1bOQ'},
  {label: 'F3', keys: () => '\x1bOR'},
  {label: 'F4', keys: () => '\x1bOS'},
  {label: 'Ctrl-P', keys: () => '\x10'},
];

function touchScreen() {
  return navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
}

function touchKeys(term, send) {
  const row = makeElement('div', {class: 'touch-keys', role: 'group', 'aria-label': 'Game keys'});
  for (const key of TOUCH_KEYS) {
    const button = makeButton(key.label, () => send(key.keys(term.modes.applicationCursorKeysMode)),
                              key.name ? {'aria-label': key.name} : {});
    // A tap on a key keeps the soft keyboard as it was.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    row.append(button);
  }
  row.append(makeButton('Keyboard', () => term.focus(), {class: 'keyboard'}));
  return row;
}

(() => {
  const {term, element} = openTerminal(false);
  const link = connectTerminal(term, element.dataset.ws, {
    role: 'player',
    player: element.dataset.player,
    onOpen: () => term.focus(),
  });
  const send = (data) => {
    for (const piece of splitInput(data)) link.send(piece);
  };
  term.onData(send);
  if (touchScreen()) element.parentElement.after(touchKeys(term, send));
})();
