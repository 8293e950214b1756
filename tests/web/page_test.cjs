// The browser page in headless Chromium, driven as a student uses it:
// node page_test.cjs SITE_DIR, with NODE_PATH at the page's npm packages
// (puppeteer-core, which drives the system's browser and downloads none).
// The site is served from this process on a loopback port.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.argv[2] || 'build-web/site');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.asm': 'text/plain' };

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium on PATH: install Debian\'s chromium or set CHROMIUM');
}

function serve() {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(req.url.split('?')[0].split('#')[0]);
    const file = path.join(site, url === '/' ? 'index.html' : url);
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A program that counts in A, calls a subroutine and echoes the SCI.
const counter = [
  '* counter for the page test',           // 1
  'SCSR    EQU     $102E',                  // 2
  'SCDR    EQU     $102F',                  // 3
  '        ORG     $8000',                  // 4
  'start   LDS     #$7FFF',                 // 5
  '        LDAA    #$0C',                   // 6
  '        STAA    $102D',                  // 7
  '        CLRA',                           // 8
  'loop    INCA',                           // 9
  '        JSR     twice',                  // 10
  '        CMPA    #5',                     // 11
  '        BNE     loop',                   // 12
  'echo    LDAB    SCSR',                   // 13
  '        BITB    #$20',                   // 14
  '        BEQ     echo',                   // 15
  '        LDAB    SCDR',                   // 16
  '        CMPB    #\'q',                   // 17
  '        BEQ     done',                   // 18
  '        INCB',                           // 19
  '        STAB    SCDR',                   // 20
  '        BRA     echo',                   // 21
  'done    STOP',                           // 22
  'twice   STAA    $0040',                  // 23
  '        RTS',                            // 24
  '        ORG     $FFFE',                  // 25
  '        FDB     start',                  // 26
  '        END',                            // 27
].join('\n');

function encode(text) {
  return Buffer.from(text, 'utf-8').toString('base64url');
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push([name, true]);
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push([name, false]);
    console.log(`FAIL ${name}: ${error.message}`);
  }
}
function expect(condition, what) {
  if (!condition) throw new Error(what);
}

async function main() {
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1400,900'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const userDataDir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'zentrel-chromium-'));
  const browser = await puppeteer.launch({ executablePath: findChromium(), args, userDataDir, headless: true });
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));

  const status = () => page.$eval('#status', (e) => e.textContent);
  const currentLine = () => page.evaluate(() => {
    const line = document.querySelector('.cm-current-pc');
    if (!line) return null;
    const view = window.zentrelEditor;
    return view.state.doc.lineAt(view.posAtDOM(line)).number;
  });
  const register = (name) => page.$eval(`#reg-${name}`, (e) => e.value);
  const terminal = () => page.$eval('#terminal', (e) => e.textContent);
  const waitFor = (fn, what, ...args) => page.waitForFunction(fn, { timeout: 10000 }, ...args)
    .catch(() => { throw new Error(`timed out waiting for ${what}`); });
  const waitStatus = (text) => waitFor((t) => document.getElementById('status').textContent === t, `status "${text}"`, text);
  // The editor's text replaced as a user types it, by input events.
  async function typeSource(text) {
    await page.click('.cm-content');
    await chord(['Control'], 'a');
    await page.keyboard.press('Backspace');
    await page.keyboard.sendCharacter(text);
  }
  // A key with modifiers held, as a user presses it.
  async function chord(modifiers, key) {
    for (const modifier of modifiers) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
  }
  // A click in the breakpoint gutter beside the line.
  async function gutterClick(line) {
    const at = await page.evaluate((n) => {
      const view = window.zentrelEditor;
      const coords = view.coordsAtPos(view.state.doc.line(n).from);
      const gutter = document.querySelector('.cm-breakpoint-gutter').getBoundingClientRect();
      return { x: gutter.left + gutter.width / 2, y: (coords.top + coords.bottom) / 2 };
    }, line);
    await page.mouse.click(at.x, at.y);
  }

  await check('the page loads and the machine is ready', async () => {
    await page.goto(base, { waitUntil: 'load' });
    await waitStatus('Ready');
    expect(await page.$('.cm-editor') !== null, 'no editor');
    const examples = await page.$$eval('#examples button', (b) => b.map((e) => e.textContent));
    expect(examples.includes('hello.asm'), `examples menu holds ${examples}`);
  });

  await check('every example of the menu assembles and runs on its board', async () => {
    const names = await page.$$eval('#examples button', (b) => b.map((e) => e.textContent));
    try {
      for (const name of names) {
        const board = name.startsWith('evb/') ? 'evb' : 'teach';
        await page.click('.menu:nth-child(1) .menu-title');
        const buttons = await page.$$('#examples button');
        await buttons[names.indexOf(name)].click();
        await waitStatus('Assembled');
        expect(await page.evaluate(() => document.body.classList.contains('evb')) === (board === 'evb'),
          `${name} runs on the ${board} board`);
        const messages = await page.$eval('#messages', (e) => e.textContent);
        expect(/0 errors, 0 warnings/.test(messages), `${name}: ${messages}`);
        await page.keyboard.press('F8');
        await new Promise((r) => setTimeout(r, 200));
        if (name === 'evb/potentiometer.asm') {
          // The knob on PE1 as a bar on the Port B LEDs: 5 V lights all eight.
          await page.$$eval('#adc input', (e) => { e[1].value = '255'; e[1].dispatchEvent(new Event('input')); });
          await waitFor(() => [...Array(8).keys()].every((bit) =>
            document.getElementById(`led-B${bit}`).classList.contains('lit')), 'Port B to light all eight LEDs');
        }
        await chord(['Shift'], 'F8');
        await waitStatus('Paused');
        const report = await page.$eval('#stop-report', (e) => e.textContent);
        expect(/^Stopped\./.test(report) || /^Stop: /.test(report), `${name} stopped with: ${report}`);
      }
    } finally {
      await page.click('.menu:nth-child(3) .menu-title');
      await page.click('input[name=board][value=teach]');
      await page.click('.menu:nth-child(3) .menu-title');
    }
  });

  await check('a typed source assembles with Ctrl+B', async () => {
    await typeSource(counter);
    await chord(['Control'], 'b');
    await waitStatus('Assembled');
    const messages = await page.$eval('#messages', (e) => e.textContent);
    expect(/0 errors/.test(messages), `messages: ${messages}`);
    expect(await register('PC') === '8000', `PC ${await register('PC')}`);
  });

  await check('an error shows at its line', async () => {
    await typeSource(counter.replace('        CLRA', '        CLRZ'));
    await page.click('.buttons [data-command=assemble]');
    await waitStatus('Assembly failed');
    const item = await page.$eval('#messages li.error', (e) => ({ line: e.dataset.line, text: e.textContent }));
    expect(item.line === '8', `error listed at line ${item.line}: ${item.text}`);
    await waitFor(() => document.querySelector('.cm-lintRange-error') !== null, 'the error mark');
    const markedLine = await page.evaluate(() => {
      const view = window.zentrelEditor;
      return view.state.doc.lineAt(view.posAtDOM(document.querySelector('.cm-lintRange-error'))).number;
    });
    expect(markedLine === 8, `error marked at line ${markedLine}`);
  });

  await check('a gutter breakpoint stops the run there with the right registers', async () => {
    await typeSource(counter);
    await chord(['Control'], 'b');
    await waitStatus('Assembled');
    await gutterClick(11);
    await waitFor(() => document.querySelectorAll('.breakpoint-dot').length === 2, 'the breakpoint dot');
    await page.keyboard.press('F8');
    await waitStatus('Paused');
    expect(await currentLine() === 11, `current line ${await currentLine()}`);
    expect(await register('A') === '01', `A ${await register('A')}`);
    expect(await register('PC') === '800D', `PC ${await register('PC')}`);
    const report = await page.$eval('#stop-report', (e) => e.textContent);
    expect(/Breakpoint/i.test(report), `stop report: ${report}`);
    await page.keyboard.press('F8');
    await waitFor(() => document.getElementById('reg-A').value === '02', 'A 02 at the second stop');
  });

  await check('Step Over and Step Back move the current line', async () => {
    await gutterClick(11); // off again
    await waitFor(() => document.querySelectorAll('.breakpoint-dot').length === 1, 'the breakpoint gone');
    await page.keyboard.press('F7'); // CMPA: to BNE
    await waitFor(() => document.getElementById('reg-PC').value === '800F', 'PC at BNE');
    expect(await currentLine() === 12, `after Step Into: line ${await currentLine()}`);
    await page.keyboard.press('F10'); // BNE loop
    await waitFor(() => document.getElementById('reg-PC').value === '8009', 'PC at INCA');
    await page.keyboard.press('F10'); // INCA
    await waitFor(() => document.getElementById('reg-PC').value === '800A', 'PC at the JSR');
    await page.keyboard.press('F10'); // JSR twice, stepped over
    await waitFor(() => document.getElementById('reg-PC').value === '800D', 'PC after the JSR');
    expect(await currentLine() === 11, `after Step Over: line ${await currentLine()}`);
    expect(await register('A') === '03', `A ${await register('A')}`);
    await chord(['Control', 'Shift'], 'F7');
    await waitFor(() => document.getElementById('reg-PC').value !== '800D', 'PC to move back');
    expect(await currentLine() === 24, `after Step Back: line ${await currentLine()} (the RTS)`);
  });

  await check('the SCI terminal shows the output and takes typed input', async () => {
    await page.keyboard.press('F8');
    await waitStatus('Running');
    await page.click('#terminal');
    await page.keyboard.type('abc');
    await waitFor(() => document.getElementById('terminal').textContent.endsWith('bcd'), 'the echo "bcd"');
    await page.keyboard.type('q');
    await waitStatus('Paused');
    const report = await page.$eval('#stop-report', (e) => e.textContent);
    expect(/STOP/i.test(report), `stop report: ${report}`);
  });

  await check('a #src=...&run link assembles and runs the program', async () => {
    const hello = [
      '        ORG     $8000',
      'start   LDAA    #$0C',
      '        STAA    $102D',
      '        LDX     #text',
      'next    LDAA    0,X',
      '        BEQ     done',
      'wait    LDAB    $102E',
      '        BITB    #$80',
      '        BEQ     wait',
      '        STAA    $102F',
      '        INX',
      '        BRA     next',
      'done    STOP',
      'text    FCC     "Grüße aus dem Link"',
      '        FCB     0',
      '        ORG     $FFFE',
      '        FDB     start',
    ].join('\n');
    await page.goto(`${base}#src=${encode(hello)}&run`, { waitUntil: 'load' });
    await page.reload({ waitUntil: 'load' });
    await waitFor(() => /aus dem Link/.test(document.getElementById('terminal').textContent), 'the link program\'s output');
    const source = await page.evaluate(() => window.zentrelEditor.state.doc.toString());
    expect(source === hello, 'the editor holds the linked source');
  });

  await check('the program and the layout survive a reload', async () => {
    await page.goto(base, { waitUntil: 'load' });
    await waitStatus('Ready');
    await typeSource(counter);
    await gutterClick(9);
    await page.click('#pane-memory summary'); // closed
    await page.$eval('#memory-start', (e) => { e.value = '8000'; e.dispatchEvent(new Event('change')); });
    await new Promise((r) => setTimeout(r, 500)); // the source is kept a moment after the last change
    await page.reload({ waitUntil: 'load' });
    await waitStatus('Ready');
    const source = await page.evaluate(() => window.zentrelEditor.state.doc.toString());
    expect(source === counter, 'the source came back');
    expect(await page.$$eval('.breakpoint-dot', (d) => d.length) === 2, 'the breakpoint came back');
    expect(await page.$eval('#pane-memory', (e) => !e.open), 'the memory pane stayed closed');
    expect(await page.$eval('#memory-start', (e) => e.value) === '8000', 'the memory view address came back');
  });

  // Its speed is printed, not asserted: a figure for the README, from a
  // machine that may be busy.
  await check('the benchmark page runs bench.asm to its STOP', async () => {
    await page.goto(`${base}bench.html`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.benchResult !== undefined, { timeout: 120000 });
    const result = await page.evaluate(() => window.benchResult);
    const text = await page.$eval('#result', (e) => e.textContent);
    expect(/STOP|at /.test(text) && result.steps > 1.5e8, `bench: ${text}`);
    console.log(`     bench.asm: ${(result.steps / 1e6).toFixed(1)} M instructions, ${result.mips.toFixed(1)} M instructions/s`);
  });

  await check('no script error on the page', async () => {
    expect(pageErrors.length === 0, pageErrors.join('; '));
  });

  if (process.env.ZENTREL_WEB_SCREENSHOT) {
    await page.evaluate(() => localStorage.clear());
    await page.goto(base, { waitUntil: 'load' });
    await waitStatus('Ready');
    await page.evaluate(async () => (await fetch('examples/hello.asm')).text()).then(async (text) => {
      await typeSource(text);
    });
    await chord(['Control'], 'b');
    await waitStatus('Assembled');
    await gutterClick(await page.evaluate(() => {
      const doc = window.zentrelEditor.state.doc;
      for (let n = 1; n <= doc.lines; ++n) if (/CMPA\s+#'q/.test(doc.line(n).text)) return n;
      return 1;
    }));
    await page.keyboard.press('F8');
    await waitStatus('Running');
    await page.click('#terminal');
    await page.keyboard.type('H');
    await waitStatus('Paused');
    await page.mouse.move(1300, 880);
    await page.screenshot({ path: process.env.ZENTREL_WEB_SCREENSHOT });
  }

  await browser.close();
  server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  const failed = results.filter(([, ok]) => !ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
