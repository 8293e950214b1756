// zentrel-dap driven by the protocol's own test client, as an editor
// drives it: over standard input and output, and once over a TCP port.
'use strict';

const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const ADAPTER = process.env.ZENTREL_DAP;
const PROGRAMS = process.env.ZENTREL_TEST_PROGRAMS;
const EXAMPLES = process.env.ZENTREL_EXAMPLES;
const SOURCE = process.env.ZENTREL_SOURCE;

const counterSource = path.join(SOURCE, 'tests/programs/dap_counter.s');
const counterElf = path.join(PROGRAMS, 'dap_counter.elf');
const helloSource = path.join(SOURCE, 'examples/hello.s');
const helloElf = path.join(EXAMPLES, 'example_hello.elf');
const evbTimerLabElf = path.join(PROGRAMS, 'evb_timer_lab.elf');

// The first line of a file that matches, numbered from 1.
function lineOf(file, pattern) {
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    const index = lines.findIndex((line) => pattern.test(line));
    assert.ok(index >= 0, `${pattern} in ${file}`);
    return index + 1;
}
const marker = (name) => lineOf(counterSource, new RegExp(`; @${name}$`));

function newClient() {
    // The client spawns its runtime with one argument: env runs the adapter with none.
    const dc = new DebugClient('/usr/bin/env', ADAPTER, 'zentrel');
    dc.defaultTimeout = 10000;
    return dc;
}

// Starts with breakpoints on the given lines of a source and waits for the first stop.
async function launchTo(dc, launchArgs, source, lines) {
    const [, , stopped] = await Promise.all([
        dc.waitForEvent('initialized').then(async () => {
            if (lines.length) {
                await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: lines.map((line) => ({ line })) });
            }
            return dc.configurationDoneRequest();
        }),
        dc.launch(launchArgs),
        dc.waitForEvent('stopped'),
    ]);
    return stopped;
}

// Gives the stopped event of a request that resumes the program, and the top frame after it.
async function resume(dc, request, args) {
    const [stopped] = await Promise.all([dc.waitForEvent('stopped'), dc[request](args)]);
    const trace = await dc.stackTraceRequest({ threadId: 1 });
    return { stopped: stopped.body, frames: trace.body.stackFrames };
}

async function variables(dc, scopeName) {
    const scopes = await dc.scopesRequest({ frameId: 1 });
    const scope = scopes.body.scopes.find((s) => s.name === scopeName);
    assert.ok(scope, `scope ${scopeName}`);
    const response = await dc.variablesRequest({ variablesReference: scope.variablesReference });
    return response.body.variables;
}

describe('zentrel-dap', function () {
    this.timeout(30000);
    let dc;
    beforeEach(async () => {
        dc = newClient();
        await dc.start();
    });
    afterEach(async () => {
        if (dc) await dc.stop();
    });

    it('launches the example ELF, stops at a source breakpoint and steps over a JSR while its SCI text arrives', async () => {
        const callLine = lineOf(helloSource, /^\s+jsr\s+puts/);
        // The teaching board by either of its names.
        await dc.hitBreakpoint({ program: helloElf, board: 'teaching' }, { path: helloSource, line: callLine });
        const [, step] = await Promise.all([
            dc.assertOutput('stdout', 'Hello from the M68HC11 teaching board!\r\n'),
            resume(dc, 'nextRequest', { threadId: 1 }),
        ]);
        assert.equal(step.stopped.reason, 'step');
        assert.equal(step.frames[0].line, callLine + 2);  // past the blank line, at the next instruction
        assert.equal(step.frames[0].source.path, helloSource);
    });

    it('steps into a subroutine and out to the line after its call, with the call stack in between', async () => {
        const stopped = await launchTo(dc, { program: counterElf, board: 'teach' }, counterSource, [marker('call-bump')]);
        assert.equal(stopped.body.reason, 'breakpoint');

        const into = await resume(dc, 'stepInRequest', { threadId: 1 });
        assert.equal(into.stopped.reason, 'step');
        assert.deepEqual(into.frames.map((f) => [f.name, f.line]), [['bump', marker('bump-first')], ['loop', marker('call-bump')]]);

        const out = await resume(dc, 'stepOutRequest', { threadId: 1 });
        assert.equal(out.stopped.reason, 'step');
        assert.equal(out.frames.length, 1);
        assert.equal(out.frames[0].line, marker('after-call'));
    });

    it('takes the names and lines of an S19 from the ELF file of the same name beside it', async () => {
        const counterS19 = path.join(PROGRAMS, 'dap_counter.s19');
        const stopped = await launchTo(dc, { program: counterS19 }, counterSource, [marker('call-bump')]);
        assert.equal(stopped.body.reason, 'breakpoint');
        const trace = await dc.stackTraceRequest({ threadId: 1 });
        assert.equal(trace.body.stackFrames[0].line, marker('call-bump'));
    });

    it('moves a breakpoint on a line without code to the next line that has some, and says so', async () => {
        const blank = marker('bump-store') - 1;
        await dc.launch({ program: counterElf });
        const response = await dc.setBreakpointsRequest({ source: { path: counterSource }, breakpoints: [{ line: blank }] });
        const [bp] = response.body.breakpoints;
        assert.equal(bp.verified, true);
        assert.equal(bp.line, marker('bump-store'));
        assert.match(bp.message, /moved from line \d+ to line \d+/);
    });

    it('shows the registers, the CCR flags and a data symbol, reads its bytes, and sets a register', async () => {
        await launchTo(dc, { program: counterElf }, counterSource, [marker('after-call')]);
        const registers = await variables(dc, 'Registers');
        assert.deepEqual(registers.map((v) => v.name), ['A', 'B', 'D', 'X', 'Y', 'SP', 'PC', 'CCR']);
        assert.equal(registers.find((v) => v.name === 'X').value, '$0001 (1)');
        assert.equal(registers.find((v) => v.name === 'SP').value, '$7fff (32767)');
        const ccr = registers.find((v) => v.name === 'CCR');
        const flags = await dc.variablesRequest({ variablesReference: ccr.variablesReference });
        assert.deepEqual(flags.body.variables.map((v) => v.name), ['S', 'X', 'H', 'I', 'N', 'Z', 'V', 'C']);

        const data = await variables(dc, 'Data');
        assert.equal(data.find((v) => v.name === 'count').value, '$0001');

        const memory = await dc.customRequest('readMemory', { memoryReference: 'count', count: 2 });
        assert.equal(memory.body.address, '0x2000');
        assert.deepEqual([...Buffer.from(memory.body.data, 'base64')], [0, 1]);

        const set = await dc.setVariableRequest({ variablesReference: 1, name: 'A', value: '$42' });
        assert.equal(set.body.value, '$42 (66)');
        const d = await dc.evaluateRequest({ expression: 'D', context: 'watch' });
        assert.match(d.body.result, /^\$42/);
    });

    it('evaluates registers, numbers, symbols, words and indirect bytes', async () => {
        await launchTo(dc, { program: counterElf }, counterSource, [marker('after-call')]);
        const cases = [
            ['x', '$0001 (1)'],
            ['$0d', '$000d (13)'],
            ['$d', '$0000 (0)'],
            ['0x10', '$0010 (16)'],
            ['count', '$2000: $00'],
            ['count:2', '$2000: $0001'],
            ['count+1', '$2001: $01'],
            ['[x+1fff]', '$2000: $00'],
            ['never', '$2002: ..'],
        ];
        for (const [expression, result] of cases) {
            const response = await dc.evaluateRequest({ expression, context: 'repl' });
            assert.equal(response.body.result, result, expression);
        }
        const completions = await dc.completionsRequest({ text: 'co', column: 3 });
        assert.ok(completions.body.targets.some((t) => t.label === 'count'));
    });

    it('disassembles around the PC with names and source lines', async () => {
        const stopped = await launchTo(dc, { program: counterElf }, counterSource, [marker('after-call')]);
        assert.equal(stopped.body.reason, 'breakpoint');
        const trace = await dc.stackTraceRequest({ threadId: 1 });
        const pc = trace.body.stackFrames[0].instructionPointerReference;
        const response = await dc.disassembleRequest({ memoryReference: pc, instructionOffset: -1, instructionCount: 3 });
        const [call, here] = response.body.instructions;
        assert.equal(call.instruction, 'jsr bump');
        assert.equal(call.line, marker('call-bump'));
        assert.equal(here.address, pc);
        assert.equal(here.line, marker('after-call'));
    });

    it('stops on a data breakpoint where the counter is first written', async () => {
        await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program: counterElf })]);
        const info = await dc.dataBreakpointInfoRequest({ name: 'count' });
        assert.equal(info.body.dataId, '0x2000');
        const set = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId }] });
        assert.equal(set.body.breakpoints[0].verified, true);
        const { stopped, frames } = await resume(dc, 'configurationDoneRequest', {});
        assert.equal(stopped.reason, 'data breakpoint');
        assert.deepEqual(stopped.hitBreakpointIds, [set.body.breakpoints[0].id]);
        assert.match(stopped.text, /0x2000/);
        // The std that wrote the word on top, the place the run stands below it.
        assert.equal(frames[1].line, marker('call-bump'));
        assert.ok(frames[0].line < frames[1].line);
    });

    it('stops a read data breakpoint at the first read of the counter, past the write before it', async () => {
        await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program: counterElf })]);
        const info = await dc.dataBreakpointInfoRequest({ name: 'count' });
        assert.deepEqual(info.body.accessTypes, ['read', 'write', 'readWrite']);
        const set = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId, accessType: 'read' }] });
        assert.equal(set.body.breakpoints[0].verified, true);
        const { stopped, frames } = await resume(dc, 'configurationDoneRequest', {});
        assert.equal(stopped.reason, 'data breakpoint');
        // The ldx in bump that read it, then the place after it where the run stands.
        assert.deepEqual(frames.slice(0, 2).map((f) => f.line), [marker('bump-first'), marker('bump-first') + 1]);
    });

    // The program reads a byte it never wrote once it has echoed a typed character.
    for (const [filters, reason, text] of [
        [['uninitialized-read'], 'exception', /uninitialized/],
        [[], 'stop', /Stop/],
    ]) {
        it(`with exception filters [${filters}] the read of an unwritten byte gives a '${reason}' stop; console input reaches the SCI`, async () => {
            await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program: counterElf })]);
            await dc.setExceptionBreakpointsRequest({ filters });
            // Listening before the run starts: the '!' comes at once.
            const output = dc.assertOutput('stdout', '!q');
            await dc.configurationDoneRequest();
            const [, [stopped]] = await Promise.all([
                output,
                Promise.all([dc.waitForEvent('stopped'), dc.evaluateRequest({ expression: '>q', context: 'repl' })]),
            ]);
            assert.equal(stopped.body.reason, reason);
            assert.match(stopped.body.text, text);
            if (reason === 'exception') {
                // The read that made the stop on top, the place the run stands below it.
                assert.match(stopped.body.description, /^Execution error in /);
                const trace = await dc.stackTraceRequest({ threadId: 1 });
                assert.deepEqual(trace.body.stackFrames.slice(0, 2).map((f) => f.line), [marker('uninit-read'), marker('stop')]);
                assert.match(trace.body.stackFrames[0].name, /the instruction that stopped the run/);
            }
        });
    }

    it('steps back over a step over and a step in, and runs back to the breakpoint it came from', async () => {
        const stopped = await launchTo(dc, { program: counterElf }, counterSource, [marker('call-bump')]);
        assert.equal(stopped.body.reason, 'breakpoint');
        const over = await resume(dc, 'nextRequest', { threadId: 1 });
        assert.equal(over.frames[0].line, marker('after-call'));
        const into = await resume(dc, 'stepInRequest', { threadId: 1 });
        assert.equal(into.frames[0].line, marker('after-call') + 1);

        const back = await resume(dc, 'stepBackRequest', { threadId: 1 });
        assert.equal(back.stopped.reason, 'step');
        assert.equal(back.frames[0].line, marker('after-call'), 'one instruction back');
        const toBreakpoint = await resume(dc, 'reverseContinueRequest', { threadId: 1 });
        assert.equal(toBreakpoint.stopped.reason, 'breakpoint');
        assert.equal(toBreakpoint.frames[0].line, marker('call-bump'), 'back over the whole call to the breakpoint');
        const registers = await variables(dc, 'Registers');
        assert.equal(registers.find((v) => v.name === 'X').value, '$0000 (0)', 'the count as it was before the call');
    });

    it('runs a timer program on the EVB board it names, and shows its registers by value', async () => {
        const stopped = await launchTo(dc, { program: evbTimerLabElf, board: 'evb' }, null, []);
        assert.equal(stopped.body.reason, 'stop');
        const memory = await dc.customRequest('readMemory', { memoryReference: '0x40', count: 2 });
        assert.deepEqual([...Buffer.from(memory.body.data, 'base64')], [36, 4], 'RTI ticks and timer overflows');

        const io = await variables(dc, 'I/O registers');
        assert.deepEqual(io.slice(0, 3).map((v) => v.name), ['PORTA', 'PIOC', 'PORTC']);
        const value = (name) => io.find((v) => v.name === name).value;
        assert.equal(value('TCTL1'), '$40');
        assert.equal(value('TMSK2'), '$c0');
        assert.match(value('TCNT'), /^\$[0-9a-f]{4}$/, 'a 16-bit register is a word');
        const tcnt = await dc.evaluateRequest({ expression: '[100e]:2', context: 'watch' });
        assert.equal(tcnt.body.result, `$100e: ${value('TCNT')}`);
        const block = await dc.customRequest('readMemory', { memoryReference: '0x1020', count: 5 });
        assert.deepEqual([...Buffer.from(block.body.data, 'base64')].filter((_, i) => i !== 3), [0x40, 0x00, 0x40, 0xc0]);
    });

    it('says it can step back, and refuses bad requests with errors while it keeps serving', async () => {
        const capabilities = await dc.initializeRequest();
        assert.equal(capabilities.body.supportsStepBack, true);
        const refused = async (command, args, message) => {
            await assert.rejects(dc.customRequest(command, args), message, `${command} ${JSON.stringify(args)}`);
        };
        // Before a program is there.
        await refused('launch', {}, /missing argument 'program'/);
        await refused('launch', { program: '/no/such/program.s19' }, /program\.s19/);
        await refused('launch', { program: counterSource }, /dap_counter\.s/);
        await refused('launch', { program: counterElf, cop: 'x' }, /--cop/);
        await refused('launch', { program: counterElf, board: 'hc12' }, /unknown board/);
        // Every file a launch names: a directory, a file that cannot be read,
        // an empty one and one of another kind, each refused with its reason.
        const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrel-dap-'));
        const write = (name, bytes) => {
            fs.writeFileSync(path.join(scratch, name), bytes);
            return path.join(scratch, name);
        };
        const elf = fs.readFileSync(counterElf);
        const otherMachine = Buffer.from(elf);
        otherMachine.writeUInt16BE(3, 18);
        const counterS19 = path.join(PROGRAMS, 'dap_counter.s19');
        const faults = [
            [scratch, /a directory, not a file/],
            ['/proc/self/mem', /cannot be read/],
            [write('empty.s19', ''), /the file is empty/],
        ];
        for (const [file, message] of [...faults, [counterSource, /neither an ELF file nor S-records/]]) {
            await refused('launch', { program: file }, message);
        }
        for (const [file, message] of [
            ...faults,
            [counterSource, /not an ELF file/],
            [write('cut.elf', elf.subarray(0, 100)), /cut short/],
            [write('x86.elf', otherMachine), /made for machine 3, not the M68HC11/],
            [path.join(PROGRAMS, 'dap_counter.o'), /must be linked|link it first/],
        ]) {
            await refused('launch', { program: counterS19, symbols: file }, message);
        }
        fs.rmSync(scratch, { recursive: true });
        await dc.launchRequest({ program: counterElf, stopOnEntry: true });
        await Promise.all([dc.waitForEvent('stopped'), dc.configurationDoneRequest()]);
        for (const [command, args, message] of [
            ['bogus', {}, /unknown request 'bogus'/],
            ['setBreakpoints', { source: { path: '/elsewhere/other.s' }, breakpoints: [{ line: 3 }] }, /other\.s is no source file/],
            ['setBreakpoints', { source: 5 }, /'source' must be an object/],
            ['setBreakpoints', { source: { path: counterSource }, breakpoints: [{ line: 'x' }] }, /'line'/],
            ['variables', { variablesReference: 999 }, /999/],
            ['evaluate', { expression: '[x+1' }, /\]/],
            ['evaluate', { expression: 'nosuchname' }, /unknown symbol 'nosuchname'/],
            ['setVariable', { variablesReference: 1, name: 'A', value: '100' }, /\$ff/],
            ['readMemory', { memoryReference: 'nowhere', count: 4 }, /nowhere/],
            ['writeMemory', { memoryReference: '0x2000', data: '!!' }, /base64/],
            ['setExceptionBreakpoints', { filters: ['everything'] }, /unknown exception filter/],
            ['launch', { program: counterElf }, /launched already/],
        ]) {
            await refused(command, args, message);
        }
        // A data breakpoint that cannot be read is answered unverified, with
        // why; the request itself, and the others in it, stand.
        const data = await dc.customRequest('setDataBreakpoints', { breakpoints: [{}] });
        assert.equal(data.body.breakpoints.length, 1);
        assert.equal(data.body.breakpoints[0].verified, false);
        assert.match(data.body.breakpoints[0].message, /dataId/);
        const threads = await dc.threadsRequest();
        assert.equal(threads.body.threads.length, 1);
    });

    it('ends the run when the client disconnects while the program runs', async () => {
        await dc.launch({ program: helloElf });
        await Promise.all([dc.assertOutput('stdout', 'Hello'), dc.configurationDoneRequest()]);
        const exited = new Promise((resolve) => dc._adapterProcess.on('exit', (code) => resolve(code)));
        await dc.disconnectRequest({});
        assert.equal(await exited, 0);
        dc = null;
    });

    describe('points that think', () => {
        it('says it takes conditions, hit conditions, logpoints, function breakpoints and locations', async () => {
            const response = await dc.initializeRequest({ adapterID: 'zentrel' });
            for (const capability of ['supportsConditionalBreakpoints', 'supportsHitConditionalBreakpoints',
                'supportsLogPoints', 'supportsFunctionBreakpoints', 'supportsDataBreakpoints',
                'supportsBreakpointLocationsRequest']) {
                assert.equal(response.body[capability], true, capability);
            }
            await dc.launchRequest({ program: loopElf });
            const locations = await dc.customRequest('breakpointLocations',
                { source: { path: loopSource }, line: loopLine - 1, endLine: loopLine + 1 });
            // The label line holds no code; the two after it do.
            assert.deepEqual(locations.body.breakpoints.map((b) => b.line), [loopLine, loopLine + 1]);
        });

        it('stops at a conditional breakpoint only where its condition holds, and refuses a bad one with its column', async () => {
            let answer;
            const { stopped } = await launchLoop(dc, async () => {
                answer = await dc.setBreakpointsRequest({ source: { path: loopSource },
                    breakpoints: [{ line: loopLine, condition: 'X == 2010' }, { line: loopLine, condition: 'X ==' }] });
            });
            const [good, bad] = answer.body.breakpoints;
            assert.equal(good.verified, true);
            assert.equal(bad.verified, false);
            assert.match(bad.message, /condition: column 5: an operand expected/);
            assert.equal(stopped.reason, 'breakpoint');
            assert.deepEqual(stopped.hitBreakpointIds, [good.id]);
            assert.equal(await value(dc, 'x'), '$2010 (8208)');
        });

        it('stops on the fifth pass for hitCondition 5 and says the hits in the breakpoint', async () => {
            const changed = [];
            dc.on('breakpoint', (e) => changed.push(e.body.breakpoint));
            const { stopped } = await launchLoop(dc, () =>
                dc.setBreakpointsRequest({ source: { path: loopSource }, breakpoints: [{ line: loopLine, hitCondition: '5' }] }));
            assert.equal(stopped.reason, 'breakpoint');
            assert.equal(await value(dc, 'a'), '$04 (4)');
            assert.ok(changed.some((b) => b.message === 'hit 5 times'), JSON.stringify(changed));
        });

        it('prints a logpoint at every pass without stopping', async () => {
            const { stopped, consoleLines } = await launchLoop(dc, () =>
                dc.setBreakpointsRequest({ source: { path: loopSource }, breakpoints: [{ line: loopLine, logMessage: 'A={A}' }] }));
            assert.equal(stopped.reason, 'stop');
            const logged = consoleLines.filter((l) => l.startsWith('A='));
            assert.equal(logged.length, 32);
            assert.deepEqual(logged.slice(0, 3), ['A=$00', 'A=$01', 'A=$02']);
        });

        it('stops at a function breakpoint on a label, with a condition', async () => {
            let answer;
            const { stopped } = await launchLoop(dc, async () => {
                answer = await dc.customRequest('setFunctionBreakpoints',
                    { breakpoints: [{ name: 'loop', condition: 'A == 3' }, { name: 'nosuchlabel' }] });
            });
            assert.deepEqual(answer.body.breakpoints.map((b) => b.verified), [true, false]);
            assert.match(answer.body.breakpoints[1].message, /no symbol 'nosuchlabel'/);
            assert.equal(stopped.reason, 'breakpoint');
            assert.equal(await value(dc, 'a'), '$03 (3)');
        });

        it('stops a write-only data breakpoint with a condition on the value written', async () => {
            const { stopped } = await launchLoop(dc, async () => {
                const info = await dc.customRequest('dataBreakpointInfo', { name: 'count' });
                await dc.customRequest('setDataBreakpoints',
                    { breakpoints: [{ dataId: info.body.dataId, accessType: 'write', condition: '[count] == 2' }] });
            });
            assert.equal(stopped.reason, 'data breakpoint');
            assert.equal(await value(dc, '[count]'), '$2000: $02');
        });

        it('answers the requests nvim-dap sends, in its order and with its client capabilities', async () => {
            // What nvim-dap's session sends in its initialize.
            const init = await dc.initializeRequest({
                clientID: 'neovim', clientName: 'neovim', adapterID: 'zentrel', pathFormat: 'path',
                columnsStartAt1: true, linesStartAt1: true, supportsRunInTerminalRequest: true,
                supportsVariableType: true, supportsProgressReporting: true, supportsStartDebuggingRequest: true,
                locale: 'en_US',
            });
            assert.equal(init.body.supportsConditionalBreakpoints, true);
            const [stopped] = await Promise.all([
                dc.waitForEvent('stopped'),
                dc.waitForEvent('initialized').then(async () => {
                    const set = await dc.setBreakpointsRequest({ source: { path: loopSource },
                        breakpoints: [{ line: loopLine, condition: 'X == 2003' }] });
                    assert.equal(set.body.breakpoints[0].verified, true);
                    await dc.setExceptionBreakpointsRequest({ filters: [] });
                    return dc.configurationDoneRequest();
                }),
                dc.launchRequest({ type: 'zentrel', request: 'launch', name: 'Zentrel', program: loopElf }),
            ]);
            assert.equal(stopped.body.reason, 'breakpoint');
            assert.equal(await value(dc, 'x'), '$2003 (8195)');
        });
    });
});

// points_loop.s: X runs from $2000 to $201f and A counts the passes from 0;
// every pass writes count.
const loopSource = path.join(SOURCE, 'tests/programs/points_loop.s');
const loopElf = path.join(PROGRAMS, 'points_loop.elf');
const loopLine = lineOf(loopSource, /; @loop$/);

// Launches points_loop with what `configure` sets, and gives the first stop
// and the console lines that came before it.
async function launchLoop(dc, configure) {
    const consoleLines = [];
    dc.on('output', (e) => {
        if (e.body.category === 'console') consoleLines.push(...e.body.output.split('\n').filter((l) => l));
    });
    const [, , stopped] = await Promise.all([
        dc.waitForEvent('initialized').then(async () => {
            await configure();
            return dc.configurationDoneRequest();
        }),
        dc.launch({ program: loopElf }),
        dc.waitForEvent('stopped'),
    ]);
    return { stopped: stopped.body, consoleLines };
}

async function value(dc, expression) {
    return (await dc.evaluateRequest({ expression, context: 'watch' })).body.result;
}

function frame(message) {
    const body = JSON.stringify(message);
    return `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
}

describe('zentrel-dap transports', function () {
    this.timeout(30000);

    it('names its version and serves nothing', () => {
        const shown = cp.spawnSync(ADAPTER, ['--version'], { encoding: 'utf8' });
        assert.equal(shown.status, 0);
        assert.match(shown.stdout, /^zentrel-dap [0-9]+\.[0-9]+\n$/);
    });

    it('ends cleanly when the connection drops in the middle of a run', async () => {
        const adapter = cp.spawn(ADAPTER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
        adapter.stdout.resume();
        const exited = new Promise((resolve) => adapter.on('exit', (code, signal) => resolve({ code, signal })));
        adapter.stdin.write(frame({ seq: 1, type: 'request', command: 'initialize', arguments: {} }));
        adapter.stdin.write(frame({ seq: 2, type: 'request', command: 'launch', arguments: { program: helloElf } }));
        adapter.stdin.write(frame({ seq: 3, type: 'request', command: 'configurationDone' }));
        // Garbage framing on the way is passed over, not fatal.
        adapter.stdin.write('Content-Length: 5\r\n\r\n{"a":');
        adapter.stdin.write('Content-Length: x\r\n\r\n');
        await new Promise((resolve) => setTimeout(resolve, 300));
        adapter.stdin.end();
        assert.deepEqual(await exited, { code: 0, signal: null });
    });

    it('serves one client on a port of 127.0.0.1', async () => {
        const adapter = cp.spawn(ADAPTER, ['--port', '0'], { stdio: ['ignore', 'inherit', 'pipe'] });
        const port = await new Promise((resolve, reject) => {
            let text = '';
            adapter.stderr.on('data', (data) => {
                text += data;
                const found = /listening on 127\.0\.0\.1:(\d+)/.exec(text);
                if (found) resolve(Number(found[1]));
            });
            adapter.on('exit', () => reject(new Error(`adapter ended: ${text}`)));
        });
        const exited = new Promise((resolve) => adapter.on('exit', (code) => resolve(code)));
        const dc = new DebugClient('unused', 'unused', 'zentrel');
        await dc.start(port);
        const callLine = lineOf(helloSource, /^\s+jsr\s+puts/);
        await launchTo(dc, { program: helloElf }, helloSource, [callLine]);
        await dc.disconnectRequest({});
        dc.stopAdapter();
        assert.equal(await exited, 0);
    });
});
