// Starts zentrel-dap for each debug session of type "zentrel"; the adapter
// speaks the protocol on its standard input and output.
'use strict';

const vscode = require('vscode');

class ZentrelAdapterFactory {
    createDebugAdapterDescriptor() {
        const program = vscode.workspace.getConfiguration('zentrel').get('adapterPath') || 'zentrel-dap';
        return new vscode.DebugAdapterExecutable(program, []);
    }
}

function activate(context) {
    context.subscriptions.push(
        vscode.debug.registerDebugAdapterDescriptorFactory('zentrel', new ZentrelAdapterFactory()));
}

function deactivate() {}

module.exports = { activate, deactivate };
