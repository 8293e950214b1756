// The page: the editor, the commands and the views of the machine, which
// runs in worker.js. Every view is drawn from the state the worker posts
// after each command and, while a run goes, every 50 ms.
import { EditorView, basicSetup } from 'codemirror';
import { EditorState, StateField, StateEffect, RangeSet } from '@codemirror/state';
import { Decoration, GutterMarker, gutter, keymap } from '@codemirror/view';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { motorolaAssembly } from './asm_language.js';
import { readLink, makeLink } from './link.js';

const kSourceKey = 'zentrel.source';
const kLayoutKey = 'zentrel.layout';
const kTerminalLimit = 64 * 1024;

const $ = (id) => document.getElementById(id);
const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, '0');

// ---- what the browser keeps ----

function loadLayout() {
  try {
    return JSON.parse(localStorage.getItem(kLayoutKey)) || {};
  } catch {
    return {};
  }
}
const layout = Object.assign({ board: 'teach', keypadIrq: false, memoryStart: 0, breakpoints: [], closed: [] },
  loadLayout());
function saveLayout() {
  localStorage.setItem(kLayoutKey, JSON.stringify(layout));
}

// ---- the editor: breakpoint gutter and current line ----

const toggleBreakpointEffect = StateEffect.define({ map: (value, mapping) => ({ pos: mapping.mapPos(value.pos), on: value.on }) });
const clearBreakpointsEffect = StateEffect.define();
const breakpointMarker = new (class extends GutterMarker {
  toDOM() {
    const dot = document.createElement('span');
    dot.className = 'breakpoint-dot';
    dot.textContent = '\u25cf';
    return dot;
  }
})();
const breakpointField = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const effect of tr.effects) {
      if (effect.is(clearBreakpointsEffect)) set = RangeSet.empty;
      if (effect.is(toggleBreakpointEffect)) {
        if (effect.value.on) set = set.update({ add: [breakpointMarker.range(effect.value.pos)] });
        else set = set.update({ filter: (from) => from !== effect.value.pos });
      }
    }
    return set;
  },
});

function breakpointLines(state) {
  const lines = [];
  const cursor = state.field(breakpointField).iter();
  for (; cursor.value !== null; cursor.next()) lines.push(state.doc.lineAt(cursor.from).number);
  return lines;
}

function toggleBreakpoint(view, pos) {
  const line = view.state.doc.lineAt(pos);
  let has = false;
  view.state.field(breakpointField).between(line.from, line.from, () => {
    has = true;
  });
  view.dispatch({ effects: toggleBreakpointEffect.of({ pos: line.from, on: !has }) });
  breakpointsChanged();
}

const breakpointGutter = [
  breakpointField,
  gutter({
    class: 'cm-breakpoint-gutter',
    markers: (view) => view.state.field(breakpointField),
    initialSpacer: () => breakpointMarker,
    domEventHandlers: {
      mousedown(view, line) {
        toggleBreakpoint(view, line.from);
        return true;
      },
    },
  }),
];

const setCurrentLineEffect = StateEffect.define();
const currentLineDecoration = Decoration.line({ class: 'cm-current-pc' });
const currentLineField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(setCurrentLineEffect)) continue;
      const line = effect.value;
      deco = line === null || line > tr.state.doc.lines
        ? Decoration.none
        : Decoration.set([currentLineDecoration.range(tr.state.doc.line(line).from)]);
    }
    return deco;
  },
  provide: (field) => EditorView.decorations.from(field),
});

let saveTimer = null;
const editor = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      breakpointGutter,
      basicSetup,
      lintGutter(),
      motorolaAssembly,
      currentLineField,
      keymap.of([{ key: 'F9', run: (view) => (toggleBreakpoint(view, view.state.selection.main.head), true) }]),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        clearTimeout(saveTimer);
        saveTimer = setTimeout(() => localStorage.setItem(kSourceKey, editor.state.doc.toString()), 300);
      }),
    ],
  }),
});
window.zentrelEditor = editor; // for the page's test and the console

function setSource(text) {
  editor.dispatch({
    changes: { from: 0, to: editor.state.doc.length, insert: text },
    effects: [clearBreakpointsEffect.of(null), setCurrentLineEffect.of(null)],
  });
  localStorage.setItem(kSourceKey, text);
  editor.dispatch(setDiagnostics(editor.state, []));
}

function showCurrentLine(line) {
  editor.dispatch({ effects: setCurrentLineEffect.of(line) });
  if (line !== null && line <= editor.state.doc.lines) {
    editor.dispatch({ effects: EditorView.scrollIntoView(editor.state.doc.line(line).from, { y: 'nearest' }) });
  }
}

// ---- the worker ----

const worker = new Worker('worker.js');
let ready = false;
let running = false;
let assembled = false;
let lastRegisters = {};
let afterAssemble = null;

function send(cmd, extra = {}) {
  worker.postMessage({ cmd, ...extra });
}

function setStatus(text) {
  $('status').textContent = text;
}

function breakpointsChanged() {
  layout.breakpoints = breakpointLines(editor.state);
  saveLayout();
  if (assembled) send('breakpoints', { lines: layout.breakpoints });
}

function showMessages(result) {
  const list = $('messages');
  list.textContent = '';
  const diagnostics = [];
  for (const d of result.diagnostics || []) {
    const item = document.createElement('li');
    item.className = d.severity;
    item.textContent = `${d.line ? `line ${d.line}: ` : ''}${d.severity}: ${d.message}`;
    if (d.line && d.main && d.line <= editor.state.doc.lines) {
      const line = editor.state.doc.line(d.line);
      const from = Math.min(line.from + Math.max(0, d.column - 1), line.to);
      diagnostics.push({ from, to: line.to > from ? line.to : from, severity: d.severity, message: d.message });
      item.dataset.line = d.line;
      item.onclick = () => {
        editor.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
        editor.focus();
      };
    }
    list.appendChild(item);
  }
  for (const text of result.messages || []) {
    const item = document.createElement('li');
    item.className = 'error';
    item.textContent = text;
    list.appendChild(item);
  }
  if (result.loaded) {
    const item = document.createElement('li');
    item.className = 'info';
    item.textContent = `Assembled: ${result.bytes} bytes, ${result.errors} errors, ${result.warnings} warnings.`;
    list.appendChild(item);
  }
  editor.dispatch(setDiagnostics(editor.state, diagnostics));
}

function appendTerminal(text) {
  if (!text) return;
  const terminal = $('terminal');
  // CR LF and a lone CR end a line, as on the desktop's console.
  let shown = terminal.textContent + text.replace(/\r\n?/g, '\n');
  shown = shown.replace(/[^\n]\x08/g, '').replace(/[\x00-\x08\x0b-\x1f]/g, '');
  if (shown.length > kTerminalLimit) shown = shown.slice(shown.length - kTerminalLimit);
  terminal.textContent = shown;
  terminal.scrollTop = terminal.scrollHeight;
}

const registerNames = [['A', 2], ['B', 2], ['X', 4], ['Y', 4], ['SP', 4], ['PC', 4]];
const flagNames = ['S', 'X', 'H', 'I', 'N', 'Z', 'V', 'C'];

function buildRegisterView() {
  const box = $('registers');
  for (const [name, digits] of registerNames) {
    const label = document.createElement('label');
    label.textContent = name;
    const input = document.createElement('input');
    input.id = `reg-${name}`;
    input.size = digits + 1;
    input.maxLength = digits;
    input.onchange = () => {
      const value = parseInt(input.value, 16);
      if (!/^[0-9a-fA-F]+$/.test(input.value) || Number.isNaN(value)) {
        setStatus(`${name}: "${input.value}" is no hexadecimal number`);
        send('state');
        return;
      }
      send('setRegister', { name, value });
    };
    label.appendChild(input);
    box.appendChild(label);
  }
  const flags = $('flags');
  for (const name of flagNames) {
    const label = document.createElement('label');
    const box2 = document.createElement('input');
    box2.type = 'checkbox';
    box2.id = `flag-${name}`;
    box2.onchange = () => send('setRegister', { name: `flag${name}`, value: box2.checked ? 1 : 0 });
    label.appendChild(box2);
    label.appendChild(document.createTextNode(name));
    flags.appendChild(label);
  }
}

function showRegisters(state) {
  for (const [name, digits] of registerNames) {
    const input = $(`reg-${name}`);
    const value = state[name];
    if (document.activeElement !== input) input.value = hex(value, digits);
    input.classList.toggle('changed', lastRegisters[name] !== undefined && lastRegisters[name] !== value);
  }
  for (const name of flagNames) {
    const box = $(`flag-${name}`);
    box.checked = state.flags[name];
    box.parentElement.classList.toggle('changed',
      lastRegisters.flags !== undefined && lastRegisters.flags[name] !== state.flags[name]);
  }
  $('clocks').textContent = `E clocks ${state.eClocks}   steps back ${state.stepsBack}` +
    (state.waiting ? `   ${state.waiting} typed bytes waiting` : '');
}

function showMemory(state) {
  const rows = [];
  for (let row = 0; row < state.memory.length; row += 16) {
    const address = (state.memoryStart + row) & 0xffff;
    const bytes = state.memory.slice(row, row + 16);
    const hexes = bytes.map((b) => (b === null ? '..' : hex(b, 2))).join(' ');
    const chars = bytes.map((b) => (b === null || b < 0x20 || b > 0x7e ? '.' : String.fromCharCode(b))).join('');
    rows.push(`${hex(address, 4)}  ${hexes}  ${chars}`);
  }
  $('memory').textContent = rows.join('\n');
}

function showBoard(state) {
  const evb = state.board === 'evb';
  document.body.classList.toggle('evb', evb);
  if (!evb) {
    $('lcd').textContent = state.lcd;
    return;
  }
  for (const port of ['A', 'B']) {
    for (let bit = 0; bit < 8; ++bit) {
      $(`led-${port}${bit}`).classList.toggle('lit', ((state.ports[port] >> bit) & 1) === 1);
    }
  }
}

function showState(state) {
  ready = true;
  running = state.running;
  showRegisters(state);
  showMemory(state);
  showBoard(state);
  appendTerminal(state.output);
  showCurrentLine(running ? null : state.line);
  lastRegisters = { ...state, flags: { ...state.flags } };
  document.body.classList.toggle('running', running);
}

function showReport(report, stepped = false) {
  const lines = [...report.boxes];
  if (report.status === 0 && report.boxes.length === 0 && !stepped) {
    lines.push(report.reachedTarget ? 'Step done.' : 'Stopped.');
  }
  lines.push(...report.where);
  if (report.hint) lines.push(report.hint);
  $('stop-report').textContent = lines.join('\n');
}

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'ready') {
    setStatus('Ready');
    return;
  }
  if (message.type === 'bench') return;
  showState(message.state);
  switch (message.type) {
    case 'assembled': {
      showMessages(message.result);
      assembled = message.result.loaded;
      setStatus(assembled ? 'Assembled' : 'Assembly failed');
      $('stop-report').textContent = '';
      if (assembled) send('breakpoints', { lines: breakpointLines(editor.state) });
      if (assembled && afterAssemble) afterAssemble();
      afterAssemble = null;
      break;
    }
    case 'running': setStatus('Running'); break;
    case 'stopped':
    case 'stepped':
      if (message.report) showReport(message.report, message.type === 'stepped');
      setStatus('Paused');
      break;
    case 'back': {
      const back = message.back;
      const why = { beginning: 'at the beginning of the recording', breakpoint: `at the breakpoint $${hex(back.address, 4)}`,
        watchpoint: `at the watched byte $${hex(back.address, 4)}`, count: '', running: 'refused: a run goes on' }[back.stop];
      $('stop-report').textContent = `Went back ${back.steps} steps ${why}`.trim();
      setStatus('Paused');
      break;
    }
    case 'reset': setStatus('Reset'); $('stop-report').textContent = ''; break;
    case 'board': setStatus(`Board: ${message.state.board === 'evb' ? 'M68HC11 EVB' : 'teaching board'}`); break;
    case 'breakpoints': break;
    default: break;
  }
};

// ---- commands ----

function assemble(then = null) {
  afterAssemble = then;
  send('assemble', { source: editor.state.doc.toString() });
}

// What only a paused machine takes is refused while a run goes on, as the
// desktop refuses it.
const whenPaused = (command) => () => {
  if (running) setStatus('The program is running: Stop it first (Shift+F8)');
  else command();
};
const commands = {
  assemble: () => assemble(),
  run: whenPaused(() => (assembled ? send('run') : assemble(() => send('run')))),
  stop: () => send('stop'),
  reset: () => send('reset'),
  into: whenPaused(() => send('into')),
  over: whenPaused(() => send('over')),
  out: whenPaused(() => send('out')),
  back: whenPaused(() => send('back', { all: false })),
  reverse: whenPaused(() => send('back', { all: true })),
  toggle: () => toggleBreakpoint(editor, editor.state.selection.main.head),
};

// The desktop's keys, with F8 for its F5 (reload) and F7 for its F11 (full
// screen), which the browser keeps.
const keys = [
  { key: 'b', ctrl: true, command: 'assemble' },
  { key: 'F8', command: 'run' },
  { key: 'F8', shift: true, command: 'stop' },
  { key: 'F7', command: 'into' },
  { key: 'F10', command: 'over' },
  { key: 'F7', shift: true, command: 'out' },
  { key: 'F7', ctrl: true, shift: true, command: 'back' },
  { key: 'F8', ctrl: true, shift: true, command: 'reverse' },
];

document.addEventListener('keydown', (event) => {
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const match = keys.find((k) => k.key === key && !!k.ctrl === (event.ctrlKey || event.metaKey) &&
    !!k.shift === event.shiftKey && !event.altKey);
  if (!match) return;
  event.preventDefault();
  commands[match.command]();
});

for (const button of document.querySelectorAll('[data-command]')) {
  button.addEventListener('click', () => {
    commands[button.dataset.command]();
    button.closest('.menu')?.classList.remove('open');
  });
}
for (const menu of document.querySelectorAll('.menu')) {
  menu.querySelector('.menu-title').addEventListener('click', () => menu.classList.toggle('open'));
}
document.addEventListener('click', (event) => {
  for (const menu of document.querySelectorAll('.menu')) if (!menu.contains(event.target)) menu.classList.remove('open');
});

// The terminal: typed keys and pasted text go to the SCI as bytes.
const terminal = $('terminal');
terminal.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  let text = null;
  if (event.key.length === 1) text = event.key;
  else if (event.key === 'Enter') text = '\r';
  else if (event.key === 'Backspace') text = '\x08';
  else if (event.key === 'Tab') text = '\t';
  else if (event.key === 'Escape') text = '\x1b';
  if (text === null) return;
  event.preventDefault();
  send('type', { text });
});
terminal.addEventListener('paste', (event) => {
  event.preventDefault();
  const text = event.clipboardData.getData('text/plain').replace(/\r?\n/g, '\r');
  send('type', { text });
});

// The keypad, as the desktop's: 1 2 3 + / 4 5 6 - / 7 8 9 X / * 0 # %.
const keypadKeys = [
  ['1', 0x0002], ['2', 0x0004], ['3', 0x0008], ['+', 0x1000],
  ['4', 0x0010], ['5', 0x0020], ['6', 0x0040], ['\u2212', 0x2000],
  ['7', 0x0080], ['8', 0x0100], ['9', 0x0200], ['X', 0x4000],
  ['*', 0x0400], ['0', 0x0001], ['#', 0x0800], ['%', 0x8000],
];
for (const [label, code] of keypadKeys) {
  const key = document.createElement('button');
  key.textContent = label;
  key.addEventListener('pointerdown', () => send('key', { code }));
  key.addEventListener('pointerup', () => send('key', { code: 0 }));
  key.addEventListener('pointerleave', (event) => {
    if (event.buttons) send('key', { code: 0 });
  });
  $('keypad').appendChild(key);
}

// The EVB: Port A and B as LEDs, PE0-PE7 as sliders.
for (const port of ['A', 'B']) {
  const row = document.createElement('div');
  row.className = 'led-row';
  row.appendChild(document.createTextNode(`Port ${port} `));
  for (let bit = 7; bit >= 0; --bit) {
    const led = document.createElement('span');
    led.className = 'led';
    led.id = `led-${port}${bit}`;
    led.title = `P${port}${bit}`;
    row.appendChild(led);
  }
  $('leds').appendChild(row);
}
for (let channel = 0; channel < 8; ++channel) {
  const label = document.createElement('label');
  label.textContent = `PE${channel} `;
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.min = 0;
  slider.max = 255;
  slider.value = 0;
  const volts = document.createElement('span');
  volts.textContent = '0.00 V';
  slider.oninput = () => {
    volts.textContent = `${((slider.value * 5) / 255).toFixed(2)} V`;
    send('analog', { channel, value: Number(slider.value) });
  };
  label.append(slider, volts);
  $('adc').appendChild(label);
}

$('memory-start').addEventListener('change', (event) => {
  const value = parseInt(event.target.value, 16);
  if (!/^[0-9a-fA-F]{1,4}$/.test(event.target.value)) {
    setStatus(`"${event.target.value}" is no address: give 1 to 4 hexadecimal digits`);
    return;
  }
  layout.memoryStart = value;
  saveLayout();
  send('memory', { start: value });
});

for (const radio of document.querySelectorAll('input[name=board]')) {
  radio.addEventListener('change', () => chooseBoard(radio.value));
}

$('keypad-irq').addEventListener('change', (event) => {
  layout.keypadIrq = event.target.checked;
  saveLayout();
  send('keypadIrq', { on: layout.keypadIrq });
});

for (const pane of document.querySelectorAll('#right details')) {
  if (layout.closed.includes(pane.id)) pane.open = false;
  pane.addEventListener('toggle', () => {
    layout.closed = [...document.querySelectorAll('#right details')].filter((p) => !p.open).map((p) => p.id);
    saveLayout();
  });
}

// ---- files, examples, links ----

$('menu-open').onclick = () => $('file-input').click();
$('file-input').onchange = async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  const text = await file.text();
  if (/^S[0-9]/.test(text.trimStart())) {
    send('loadSRecords', { text });
    assembled = true;
    setStatus(`Loaded ${file.name}`);
  } else {
    setSource(text);
    assemble();
  }
  event.target.value = '';
};

async function copyLink(run) {
  const link = makeLink(location.href.split('#')[0], editor.state.doc.toString(), run);
  history.replaceState(null, '', link.slice(link.indexOf('#')));
  try {
    await navigator.clipboard.writeText(link);
    setStatus('Link copied');
  } catch {
    setStatus('The link is in the address bar');
  }
}
$('menu-share').onclick = () => copyLink(false);
$('menu-share-run').onclick = () => copyLink(true);

function chooseBoard(name) {
  document.querySelector(`input[name=board][value=${name}]`).checked = true;
  if (layout.board === name) return;
  layout.board = name;
  saveLayout();
  assembled = false;
  send('board', { name });
  document.body.classList.toggle('evb', name === 'evb');
}

// An example of examples/evb/ runs on the EVB, the others on the teaching
// board; the parts its INCLUDE lines name come along.
async function openExample(name) {
  const text = await (await fetch(`examples/${name}`)).text();
  const folder = name.includes('/') ? name.slice(0, name.lastIndexOf('/') + 1) : '';
  const files = {};
  for (const match of text.matchAll(/^\S*\s+INCLUDE\s+"([^"]+)"/gim)) {
    const response = await fetch(`examples/${folder}${match[1]}`);
    if (response.ok) files[match[1]] = await response.text();
  }
  send('files', { files });
  chooseBoard(name.startsWith('evb/') ? 'evb' : 'teach');
  setSource(text);
  assemble();
}

async function loadExamples() {
  try {
    const names = await (await fetch('examples/index.json')).json();
    for (const name of names) {
      const button = document.createElement('button');
      button.textContent = name;
      button.onclick = () => {
        button.closest('.menu').classList.remove('open');
        openExample(name);
      };
      $('examples').appendChild(button);
    }
  } catch {
    $('examples').textContent = 'No examples found beside the page.';
  }
}

// ---- start ----

buildRegisterView();
loadExamples();
document.querySelector(`input[name=board][value=${layout.board === 'evb' ? 'evb' : 'teach'}]`).checked = true;
document.body.classList.toggle('evb', layout.board === 'evb');
if (layout.board === 'evb') send('board', { name: 'evb' });
$('keypad-irq').checked = layout.keypadIrq === true;
send('keypadIrq', { on: layout.keypadIrq === true });
$('memory-start').value = hex(layout.memoryStart, 4);
send('memory', { start: layout.memoryStart });

const link = readLink(location.hash);
if (location.hash.startsWith('#src=') && link === null) setStatus('The link holds no readable program');
if (link) {
  setSource(link.source);
  assemble(link.run ? () => send('run') : null);
} else {
  const saved = localStorage.getItem(kSourceKey);
  if (saved !== null) {
    editor.dispatch({ changes: { from: 0, insert: saved } });
    const effects = layout.breakpoints.filter((line) => line <= editor.state.doc.lines)
      .map((line) => toggleBreakpointEffect.of({ pos: editor.state.doc.line(line).from, on: true }));
    editor.dispatch({ effects });
  }
}
window.zentrelReady = () => ready;
