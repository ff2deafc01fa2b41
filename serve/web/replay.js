// The replay page: a recorded game played back with its own timing.
'use strict';

const HEADER_BYTES = 12;
const SPEEDS = [1, 4, 16];
// A player who left the keyboard for an hour should not stall the replay.
const LONGEST_PAUSE_MS = 3000;

// Frames of a ttyrec file: a header of seconds, microseconds and length
// (little-endian 32-bit each), then that many bytes. A cut or damaged tail
// ends the list and is reported.
function parseTtyrec(buffer) {
  const view = new DataView(buffer);
  const frames = [];
  let offset = 0;
  while (offset + HEADER_BYTES <= buffer.byteLength) {
    const seconds = view.getUint32(offset, true);
    const micros = view.getUint32(offset + 4, true);
    const length = view.getUint32(offset + 8, true);
    const start = offset + HEADER_BYTES;
    if (length > buffer.byteLength - start) break;
    frames.push({ms: seconds * 1000 + micros / 1000, bytes: new Uint8Array(buffer, start, length)});
    offset = start + length;
  }
  return {frames, damaged: offset !== buffer.byteLength};
}

function delayBetween(previous, next) {
  return Math.min(Math.max(next.ms - previous.ms, 0), LONGEST_PAUSE_MS);
}

function makeButton(label, onClick) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  button.addEventListener('click', onClick);
  return button;
}

function startPlayer(term, recording) {
  const {frames, damaged} = recording;
  let next = 0;
  let speed = 1;
  let paused = false;
  let timer = null;
  const describe = () => {
    if (next >= frames.length) {
      setStatus(damaged ? 'The recording ends early: its last part is damaged.' : 'The replay has ended.');
    } else {
      setStatus(paused ? 'Paused.' : `Playing at ${speed}x.`);
    }
  };
  const step = () => {
    timer = null;
    if (paused || next >= frames.length) return;
    term.write(frames[next].bytes);
    next += 1;
    describe();
    if (next < frames.length) {
      timer = setTimeout(step, delayBetween(frames[next - 1], frames[next]) / speed);
    }
  };
  const controls = document.createElement('p');
  controls.className = 'replay-controls';
  const pause = makeButton('Pause', () => {
    paused = !paused;
    pause.textContent = paused ? 'Resume' : 'Pause';
    if (!paused && timer === null) step();
    describe();
  });
  controls.append(pause);
  for (const choice of SPEEDS) {
    controls.append(
      makeButton(`${choice}x`, () => {
        speed = choice;
        describe();
      }));
  }
  document.getElementById('terminal').after(controls);
  step();
}

(() => {
  const {term, element} = openTerminal(true);
  setStatus('Loading the recording...');
  fetch(element.dataset.src, {credentials: 'same-origin'})
      .then((response) => {
        if (!response.ok) throw new Error(`the server answered ${response.status}`);
        return response.arrayBuffer();
      })
      .then((buffer) => startPlayer(term, parseTtyrec(buffer)))
      .catch((error) => setStatus(`The recording could not be loaded: ${error.message}.`));
})();
