// Starts zentrel-dap for each debug session of type "zentrel"; the adapter
// speaks the protocol on its standard input and output. What the adapter
// says about a Motorola-syntax source it assembled (a launch refused for
// its errors, the warnings of one that loaded) becomes the Problems view's.
// An attach configuration connects to a zentrel-dap serving on a port
// instead.
'use strict';

const path = require('path');
const vscode = require('vscode');
const { parseAssemblerMessages } = require('./problems');

class ZentrelAdapterFactory {
    createDebugAdapterDescriptor(session) {
        const port = session.configuration.port;
        if (session.configuration.request === 'attach' && port) {
            return new vscode.DebugAdapterServer(port, '127.0.0.1');
        }
        const program = vscode.workspace.getConfiguration('zentrel').get('adapterPath') || 'zentrel-dap';
        return new vscode.DebugAdapterExecutable(program, []);
    }
}

// One launch's messages replace those of the launch before it.
class AssemblerProblems {
    constructor(collection) {
        this.collection = collection;
    }

    createDebugAdapterTracker(session) {
        const program = session.configuration.program;
        const isSource = typeof program === 'string' && /\.(asm|a11)$/i.test(program);
        if (!isSource) return undefined;
        this.collection.clear();
        const folder = session.workspaceFolder ? session.workspaceFolder.uri.fsPath : process.cwd();
        const report = (text) => this.show(parseAssemblerMessages(text), folder);
        return {
            onDidSendMessage: (message) => {
                if (message.type === 'response' && message.command === 'launch' && !message.success) {
                    report(message.message);
                } else if (message.type === 'event' && message.event === 'output') {
                    report(message.body && message.body.output);
                }
            },
        };
    }

    show(problems, folder) {
        if (problems.length === 0) return;
        const byFile = new Map();
        for (const p of problems) {
            const position = new vscode.Position(Math.max(p.line - 1, 0), Math.max(p.column - 1, 0));
            const severity = p.severity === 'error' ? vscode.DiagnosticSeverity.Error : vscode.DiagnosticSeverity.Warning;
            const diagnostic = new vscode.Diagnostic(new vscode.Range(position, position), p.message, severity);
            diagnostic.source = 'zentrel-asm';
            const list = byFile.get(p.file) || [];
            list.push(diagnostic);
            byFile.set(p.file, list);
        }
        for (const [file, list] of byFile) {
            const uri = vscode.Uri.file(path.resolve(folder, file));
            this.collection.set(uri, (this.collection.get(uri) || []).concat(list));
        }
    }
}

function activate(context) {
    const collection = vscode.languages.createDiagnosticCollection('zentrel-asm');
    context.subscriptions.push(
        collection,
        vscode.debug.registerDebugAdapterDescriptorFactory('zentrel', new ZentrelAdapterFactory()),
        vscode.debug.registerDebugAdapterTrackerFactory('zentrel', new AssemblerProblems(collection)));
}

function deactivate() {}

module.exports = { activate, deactivate };
