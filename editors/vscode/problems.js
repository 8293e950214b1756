// The assembler's messages, as zentrel-dap passes them on (a failed
// launch's message, an output event), read into problems: one per
// "FILE:LINE:COL: error: TEXT" or "...: warning: TEXT" line, and a
// message about the whole file ("FILE: warning: TEXT") at its first line. Kept apart
// from the editor's API so that the tests read it with Node alone.
'use strict';

const LINE = /^(.+?):(?:(\d+):(\d+):)? (error|warning): (.*)$/;

function parseAssemblerMessages(text) {
    const problems = [];
    for (const line of String(text).split(/\r?\n/)) {
        const m = LINE.exec(line);
        if (!m) continue;
        problems.push({ file: m[1], line: Number(m[2] || 1), column: Number(m[3] || 1), severity: m[4], message: m[5] });
    }
    return problems;
}

module.exports = { parseAssemblerMessages };
