// The watch page: someone else's game, shown and followed; nothing is sent.
'use strict';

(() => {
  const {term, element} = openTerminal(true);
  connectTerminal(term, element.dataset.ws, {role: 'watcher', player: element.dataset.player});
})();
