// The play page: the player's own game, keys going to it.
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

(() => {
  const {term, element} = openTerminal(false);
  connectTerminal(term, element.dataset.ws, (socket) => {
    term.onData((data) => {
      if (socket.readyState !== WebSocket.OPEN) return;
      for (const piece of splitInput(data)) socket.send(piece);
    });
    term.focus();
  });
})();
