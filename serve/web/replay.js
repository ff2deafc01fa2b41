// The replay page: a recorded game played back with its own timing, with
// a seek bar, restart, pause and speeds.
'use strict';

const HEADER_BYTES = 12;
const SPEEDS = [1, 2, 4, 8, 16];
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

// Where each frame falls on the replay's own clock, long pauses shortened.
function framePositions(frames) {
  const at = [0];
  for (let i = 1; i < frames.length; i += 1) at.push(at[i - 1] + delayBetween(frames[i - 1], frames[i]));
  return at;
}

function clockText(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

// The player: a seek bar, restart, pause and the speeds (the current one
// marked); Space pauses and the digits 1 to 5 pick a speed.
function startPlayer(term, recording) {
  const {frames, damaged} = recording;
  const at = framePositions(frames);
  const total = at.length ? at[at.length - 1] : 0;
  let next = 0;
  let speed = 1;
  let paused = false;
  let timer = null;

  const controls = makeElement('div', {class: 'replay-controls'});
  const seekBar = makeElement('input', {type: 'range', min: '0', max: String(Math.max(total, 1)), step: 'any',
                                        value: '0', 'aria-label': 'Position in the replay'});
  const clock = makeElement('span', {class: 'replay-clock'});
  const position = () => (next > 0 ? at[next - 1] : 0);
  const describe = () => {
    seekBar.value = String(position());
    clock.textContent = `${clockText(position())} / ${clockText(total)}`;
    if (next >= frames.length) {
      setStatus(damaged ? 'The recording ends early: its last part is damaged.' : 'The replay has ended.');
    } else {
      setStatus(paused ? 'Paused.' : `Playing at ${speed}x.`);
    }
  };
  const schedule = () => {
    clearTimeout(timer);
    timer = null;
    if (paused || next >= frames.length) return;
    const wait = next === 0 ? 0 : (at[next] - at[next - 1]) / speed;
    timer = setTimeout(step, wait);
  };
  const step = () => {
    timer = null;
    if (paused || next >= frames.length) return;
    next += 1;
    // Told once the terminal has drawn the frame, so "ended" means its screen shows.
    term.write(frames[next - 1].bytes, () => requestAnimationFrame(describe));
    schedule();
  };
  // Draws every frame up to `ms` at once, from a clean terminal.
  const seek = (ms) => {
    clearTimeout(timer);
    // A full reset in the stream, after what is still queued for the terminal.
    term.write('\x1bc');
    let upTo = 0;
    while (upTo < frames.length && at[upTo] <= ms) upTo += 1;
    const parts = frames.slice(0, upTo).map((frame) => frame.bytes);
    const bytes = new Uint8Array(parts.reduce((length, part) => length + part.length, 0));
    parts.reduce((offset, part) => (bytes.set(part, offset), offset + part.length), 0);
    if (bytes.length) term.write(bytes);
    next = upTo;
    describe();
    schedule();
  };
  const pause = makeButton('Pause', () => setPaused(!paused));
  const setPaused = (value) => {
    paused = value;
    pause.textContent = paused ? 'Resume' : 'Pause';
    describe();
    schedule();
  };
  const speedButtons = SPEEDS.map((choice) => makeButton(`${choice}x`, () => setSpeed(choice),
                                                         {'aria-pressed': String(choice === speed)}));
  const setSpeed = (choice) => {
    speed = choice;
    speedButtons.forEach((button, i) => button.setAttribute('aria-pressed', String(SPEEDS[i] === speed)));
    describe();
    schedule();
  };
  seekBar.addEventListener('input', () => seek(Number(seekBar.value)));
  controls.append(makeButton('Restart', () => seek(0)), pause, ...speedButtons, seekBar, clock);
  document.getElementById('status').before(controls);
  document.addEventListener('keydown', (event) => {
    if (event.target.closest && event.target.closest('button, input, a')) return;
    const digit = Number(event.key);
    if (event.key === ' ') {
      event.preventDefault();
      setPaused(!paused);
    } else if (Number.isInteger(digit) && digit >= 1 && digit <= SPEEDS.length) {
      setSpeed(SPEEDS[digit - 1]);
    }
  });
  describe();
  schedule();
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
