// What the play, watch and replay pages share: an 80x25 terminal that works
// under the pages' style policy, the status line, and the server's messages.
'use strict';

const COLS = 80;
const ROWS = 25;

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

// The largest font at which 80x25 cells fit the terminal's box; the grid
// itself never changes size.
function fitFont(term, fit) {
  for (let size = 24; size > 8; size -= 1) {
    term.options.fontSize = size;
    const room = fit.proposeDimensions();
    if (room && room.cols >= COLS && room.rows >= ROWS) return;
  }
}

function openTerminal(readOnly) {
  const element = document.getElementById('terminal');
  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    cursorBlink: false,
    disableStdin: readOnly,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(element);
  fitFont(term, fit);
  window.addEventListener('resize', () => fitFont(term, fit));
  return {term, element};
}

function endedText(status) {
  return status >= 0 ? `The game has ended. Exit status ${status}.` : 'The game has ended.';
}

// Binary frames are the game's output; text frames are the server's notes.
function connectTerminal(term, path, onOpen) {
  const url = new URL(path, window.location.href);
  url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  let noted = false;
  socket.addEventListener('open', () => {
    setStatus('Connected.');
    if (onOpen) onOpen(socket);
  });
  socket.addEventListener('message', (event) => {
    if (event.data instanceof ArrayBuffer) {
      term.write(new Uint8Array(event.data));
      return;
    }
    let note;
    try {
      note = JSON.parse(event.data);
    } catch {
      return;
    }
    if (note.type === 'ended') {
      noted = true;
      setStatus(endedText(Number(note.status)));
    } else if (note.type === 'error') {
      noted = true;
      setStatus(String(note.text));
    }
  });
  socket.addEventListener('close', () => {
    if (!noted) setStatus('Disconnected; reload the page to join again.');
  });
  return socket;
}
