// The lobby page: the running games, kept live by the server's lobby feed
// (/ws/lobby), without a reload. The idle times count on between messages.
'use strict';

function idleText(seconds) {
  if (seconds < 60) return `${seconds} s`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)} min`;
  return `${Math.floor(seconds / 3600)} h ${Math.floor((seconds % 3600) / 60)} min`;
}

function cell(text) {
  const td = document.createElement('td');
  td.textContent = text;
  return td;
}

function linkCell(href, text) {
  const td = document.createElement('td');
  const a = document.createElement('a');
  a.href = href;
  a.textContent = text;
  td.append(a);
  return td;
}

// One row as the server's page draws it; every text goes in as text.
// Among several hosts the page has a Host column after the player's.
function gameRow(game, idle, withHosts) {
  const tr = document.createElement('tr');
  const name = encodeURIComponent(game.player);
  tr.dataset.player = game.player;
  const player = linkCell(`/watch/${name}`, game.player);
  if (game.terminal === true) player.append(' (in a terminal)');
  tr.append(player);
  if (withHosts) tr.append(cell(game.host || ''));
  tr.append(cell(game.character || ''),
            cell(game.level > 0 ? String(game.level) : ''), cell(game.zone || ''),
            cell(idleText(idle)), cell(String(game.watchers)),
            linkCell(`/recordings/${name}`, 'Games'));
  return tr;
}

(() => {
  const body = document.querySelector('main table tbody');
  const empty = document.getElementById('lobby-empty');
  const status = document.getElementById('status');
  const withHosts = Array.from(document.querySelectorAll('main table th')).some((th) => th.textContent === 'Host');
  let games = [];
  let receivedAt = 0;

  const draw = () => {
    const since = Math.floor((Date.now() - receivedAt) / 1000);
    body.replaceChildren(...games.map((game) => gameRow(game, Number(game.idle) + since, withHosts)));
    empty.hidden = games.length > 0;
  };

  let retryMs = RETRY_FIRST_MS;
  const connect = () => {
    const socket = liveSocket('/ws/lobby');
    socket.addEventListener('open', () => {
      retryMs = RETRY_FIRST_MS;
      status.textContent = '';
    });
    socket.addEventListener('message', (event) => {
      const message = noteOf(event.data);
      if (message?.type !== 'lobby' || !Array.isArray(message.games)) return;
      games = message.games;
      receivedAt = Date.now();
      draw();
    });
    socket.addEventListener('close', () => {
      status.textContent = 'The lobby lost the server; trying again...';
      setTimeout(connect, retryMs);
      retryMs = nextRetryMs(retryMs);
    });
  };
  setInterval(() => games.length && draw(), 1000);
  connect();
})();
