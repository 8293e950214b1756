// A Motorola-syntax source launched through the adapter: its errors refuse
// the launch and its warnings come as output, both in the file:line:col
// form that the extension turns into problems.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const { parseAssemblerMessages } = require(path.join(process.env.ZENTREL_SOURCE, 'editors/vscode/problems.js'));

const ADAPTER = process.env.ZENTREL_DAP;

describe('assembler problems', function () {
    this.timeout(20000);
    let dc;
    let dir;
    beforeEach(() => {
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrel-problems-'));
        dc = new DebugClient('/usr/bin/env', ADAPTER, 'zentrel');
        dc.defaultTimeout = 10000;
        return dc.start();
    });
    afterEach(() => {
        fs.rmSync(dir, { recursive: true, force: true });
        return dc.stop();
    });
    const source = (name, text) => {
        const file = path.join(dir, name);
        fs.writeFileSync(file, text);
        return file;
    };

    it('turns the errors of a refused launch into problems at their lines', async () => {
        const file = source('bad.asm', ' ORG $8000\nstart LDAA #1\n BNE LOOPP\n FCB 1,,2\n END start\n');
        await dc.initializeRequest();
        const refused = await dc.launchRequest({ program: file }).then(
            () => assert.fail('the launch went through'),
            (error) => error.message);
        assert.deepStrictEqual(parseAssemblerMessages(refused).map((p) => [p.file, p.line, p.column, p.severity]), [
            [file, 3, 6, 'error'],
            [file, 4, 8, 'error'],
        ]);
    });

    it('passes on the warnings of a source that loads', async () => {
        const file = source('warn.asm', ' ORG $8000\nstart LDS #$7FFF\n SWI\n');
        await dc.initializeRequest();
        const said = [];
        dc.on('output', (event) => said.push(event.body.output));
        await dc.launchRequest({ program: file, stopOnEntry: true });
        // Sent right after the launch's response.
        for (let wait = 0; wait < 100 && !said.some((text) => text.includes('warning')); ++wait) {
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        const problems = parseAssemblerMessages(said.join(''));
        assert.strictEqual(problems.length, 1);
        assert.strictEqual(problems[0].file, file);
        assert.strictEqual(problems[0].severity, 'warning');
        assert.match(problems[0].message, /reset vector/);
    });

    it('reads only the lines in the form', () => {
        assert.deepStrictEqual(parseAssemblerMessages('x.asm:2:6: error: undefined\n BNE X\n     ^\n1 error\n'), [
            { file: 'x.asm', line: 2, column: 6, severity: 'error', message: 'undefined' },
        ]);
        assert.deepStrictEqual(parseAssemblerMessages(undefined), []);
    });
});
