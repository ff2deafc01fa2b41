// What every page with a live socket shares: the socket's address beside the
// page's own, its JSON notes, and the pause before trying again, which grows
// while the server stays away.
'use strict';

const RETRY_FIRST_MS = 500;
const RETRY_LONGEST_MS = 15000;

function liveSocket(path) {
  const url = new URL(path, window.location.href);
  url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
  return new WebSocket(url);
}

// A text frame's JSON object, or null for anything else.
function noteOf(data) {
  if (typeof data !== 'string') return null;
  try {
    const note = JSON.parse(data);
    return note && typeof note === 'object' ? note : null;
  } catch {
    return null;
  }
}

function nextRetryMs(retryMs) {
  return Math.min(retryMs * 2, RETRY_LONGEST_MS);
}

// The game's socket opens as soon as this first script runs, while the
// terminal's large script still loads; what comes on it waits for the page.
let earlySocket = (() => {
  const path = document.getElementById('terminal')?.dataset.ws;
  if (!path) return null;
  const early = {path, socket: liveSocket(path), held: []};
  early.socket.binaryType = 'arraybuffer';
  early.hold = (event) => early.held.push(event);
  early.socket.addEventListener('message', early.hold);
  return early;
})();

function takeEarlySocket(path) {
  const early = earlySocket;
  earlySocket = null;
  if (!early || early.path !== path) return null;
  early.socket.removeEventListener('message', early.hold);
  return early;
}
