// The machine's thread. The page posts commands; a run, a step over and a
// step out go in budgets of steps, each sized to take some 10 ms, with the
// worker's message queue looked at between two, so Stop, typed input and a
// key come in while the program runs and the page never waits on it.
/* global ZentrelModule */
importScripts('zentrel.js');

const kBatchMs = 10;
const kReportMs = 50;
let machine = null;
let budget = 20000;
let lastReport = 0;
let memoryStart = 0x0000;
const pending = [];

// A zero-delay turn of the event loop (setTimeout would wait 4 ms).
const channel = new MessageChannel();
channel.port1.onmessage = () => drive();
const yieldTurn = () => channel.port2.postMessage(null);

function snapshot() {
  const state = machine.state();
  state.memoryStart = memoryStart;
  state.memory = machine.memory(memoryStart, 128);
  state.lcd = machine.lcd();
  state.ports = machine.ports();
  state.output = machine.takeOutput();
  state.running = machine.running();
  return state;
}

function post(type, extra = {}) {
  self.postMessage({ type, state: snapshot(), ...extra });
}

function drive() {
  if (!machine.running()) return;
  const started = performance.now();
  const report = machine.advance(budget);
  const spent = performance.now() - started;
  if (report !== null) {
    post('stopped', { report });
    return;
  }
  // The next budget aims at the batch time from this one's speed.
  if (spent > 0) budget = Math.max(1000, Math.min(5e7, Math.round((budget * kBatchMs) / spent)));
  else budget = Math.min(5e7, budget * 2);
  const now = performance.now();
  if (now - lastReport >= kReportMs) {
    lastReport = now;
    post('running');
  }
  yieldTurn();
}

function begin(kind) {
  if (machine.running()) return;
  machine.begin(kind);
  lastReport = performance.now();
  post('running');
  yieldTurn();
}

// The benchmark: the program run to its end with no recording, its
// instructions per second of the run itself.
function bench(source) {
  machine.setRecording(false);
  const assembled = machine.assemble(source);
  if (!assembled.loaded) {
    self.postMessage({ type: 'bench', error: assembled.text || assembled.messages.join('\n') });
    return;
  }
  machine.begin('run');
  const started = performance.now();
  let report = null;
  while (report === null) report = machine.advance(5e7);
  const seconds = (performance.now() - started) / 1000;
  const steps = machine.stepsExecuted();
  self.postMessage({ type: 'bench', steps, seconds, report, output: machine.takeOutput() });
}

const commands = {
  assemble: (m) => post('assembled', { result: machine.assemble(m.source) }),
  files: (m) => {
    for (const [path, text] of Object.entries(m.files)) machine.addFile(path, text);
  },
  loadSRecords: (m) => post('assembled', { result: machine.loadSRecords(m.text) }),
  run: () => begin('run'),
  over: () => begin('over'),
  out: () => begin('out'),
  stop: () => {
    const report = machine.stop();
    if (report !== null) post('stopped', { report });
  },
  into: () => {
    if (machine.running()) return;
    const report = machine.stepInto();
    post('stepped', { report });
  },
  back: (m) => {
    if (machine.running()) return;
    post('back', { back: machine.stepBack(m.all === true) });
  },
  reset: () => {
    machine.reset();
    post('reset');
  },
  board: (m) => {
    machine.setBoard(m.name);
    post('board');
  },
  breakpoints: (m) => {
    machine.clearBreakpoints();
    const set = m.lines.filter((line) => machine.setLineBreakpoint(line, true));
    post('breakpoints', { lines: set });
  },
  type: (m) => {
    machine.type(m.text);
    if (!machine.running()) post('typed');
  },
  key: (m) => machine.key(m.code),
  keypadIrq: (m) => machine.setKeypadIrq(m.on === true),
  analog: (m) => machine.setAnalog(m.channel, m.value),
  setRegister: (m) => {
    if (!machine.running()) machine.setRegister(m.name, m.value);
    post('edited');
  },
  memory: (m) => {
    memoryStart = m.start & 0xffff;
    post('memory');
  },
  state: () => post('state'),
  bench: (m) => bench(m.source),
};

function handle(message) {
  const command = commands[message.cmd];
  if (command) command(message);
}

self.onmessage = (event) => {
  if (machine === null) pending.push(event.data);
  else handle(event.data);
};

ZentrelModule().then((module) => {
  machine = new module.Machine();
  self.postMessage({ type: 'ready' });
  for (const message of pending.splice(0)) handle(message);
});
