// The chat beside a game, for its player and its signed-in watchers: short
// messages over /ws/chat/NAME, shown as text, never as markup. The player
// can hide it; the page remembers.
'use strict';

const CHAT_LONGEST = 200;
const CHAT_HIDDEN_KEY = 'quenmarl.chatHidden';

function chatLine(from, text) {
  const item = makeElement('li');
  item.append(makeElement('strong', {}, from), ': ', text);
  return item;
}

function openChat(aside, {hideable}) {
  const title = makeElement('h2', {id: 'chat-title'}, 'Chat');
  const player = makeElement('p', {class: 'chat-player'});
  const log = makeElement('ul', {class: 'chat-log', role: 'log', 'aria-labelledby': 'chat-title', tabindex: '0'});
  const form = makeElement('form', {class: 'chat-form'});
  const input = makeElement('input', {name: 'message', maxlength: String(CHAT_LONGEST), autocomplete: 'off',
                                      'aria-label': 'Message', placeholder: 'Say something'});
  const send = makeElement('button', {type: 'submit'}, 'Send');
  const note = makeElement('p', {class: 'chat-note', role: 'status'});
  form.append(input, send);
  const body = makeElement('div', {class: 'chat-body'});
  body.append(player, log, form, note);
  aside.append(title, body);
  if (hideable) {
    const toggle = makeButton('', () => setHidden(!body.hidden), {'aria-expanded': 'true', class: 'chat-toggle'});
    const setHidden = (hidden) => {
      body.hidden = hidden;
      toggle.textContent = hidden ? 'Show chat' : 'Hide chat';
      toggle.setAttribute('aria-expanded', String(!hidden));
      localStorage.setItem(CHAT_HIDDEN_KEY, hidden ? '1' : '0');
    };
    title.after(toggle);
    setHidden(localStorage.getItem(CHAT_HIDDEN_KEY) === '1');
  }

  let socket = null;
  let retryMs = RETRY_FIRST_MS;
  let ended = false;
  const showPlayer = (name, inTerminal) => {
    player.textContent = inTerminal ? `${name} plays in a terminal and does not see the chat.` : `With ${name} and the watchers.`;
  };
  const open = () => {
    socket = liveSocket(aside.dataset.chat);
    let joined = false;  // a game with no chat yet is not running yet
    socket.addEventListener('open', () => (retryMs = RETRY_FIRST_MS));
    socket.addEventListener('message', (event) => {
      const message = noteOf(event.data);
      if (!message) return;
      if (message.type === 'chat-joined') {
        joined = true;
        note.textContent = '';
        log.replaceChildren();
        showPlayer(String(message.player), message.playerInTerminal === true);
      } else if (message.type === 'chat-player') {
        showPlayer(aside.closest('main').querySelector('#terminal').dataset.player, message.playerInTerminal === true);
      } else if (message.type === 'chat') {
        log.append(chatLine(String(message.from), String(message.text)));
        log.scrollTop = log.scrollHeight;
      } else if (message.type === 'chat-refused') {
        note.textContent = String(message.reason);
      } else if (message.type === 'chat-ended' && joined) {
        ended = true;
        note.textContent = 'The game has ended; its chat is gone with it.';
        input.disabled = send.disabled = true;
      }
    });
    socket.addEventListener('close', () => {
      if (ended) return;
      setTimeout(open, retryMs);
      retryMs = nextRetryMs(retryMs);
    });
  };
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const text = input.value.trim();
    if (!text || !socket || socket.readyState !== WebSocket.OPEN) return;
    if ([...text].length > CHAT_LONGEST) {
      note.textContent = `Messages are at most ${CHAT_LONGEST} characters.`;
      return;
    }
    note.textContent = '';
    socket.send(text);
    input.value = '';
  });
  open();
}

(() => {
  const aside = document.getElementById('chat');
  if (aside && aside.dataset.chat) openChat(aside, {hideable: document.body.querySelector('#terminal[data-ws$="ws/play"]') !== null});
})();
