// Colouring for the Motorola-syntax assembler: a label in column 1, the
// mnemonic or directive, its operand, and whatever follows the operand as a
// comment, as the assembler reads a line.
import { StreamLanguage } from '@codemirror/language';

const directives = new Set(
  ('ORG EQU SET FCB FDB FCC FCS RMB RMW BSZ ZMB FILL END INCLUDE DC.B DC.W DS.B DS.W DB DW DS ' +
    'IF IFDEF IFNDEF ELSE ENDIF ENDC MACRO ENDM NAM TTL OPT PAGE SPC LIST NOLIST').split(' '));

// Mnemonics that take no operand: what follows them is a comment.
const inherent = new Set(
  ('ABA ABX ABY ASLA ASLB ASLD ASRA ASRB CBA CLC CLI CLRA CLRB CLV COMA COMB DAA DECA DECB DES DEX DEY ' +
    'FDIV IDIV INCA INCB INS INX INY LSLA LSLB LSLD LSRA LSRB LSRD MUL NEGA NEGB NOP PSHA PSHB PSHX PSHY ' +
    'PULA PULB PULX PULY ROLA ROLB RORA RORB RTI RTS SBA SEC SEI SEV STOP SWI TAB TAP TBA TEST TPA TSTA ' +
    'TSTB TSX TSY TXS TYS WAI XGDX XGDY END').split(' '));

function startState() {
  return { field: 0, mnemonic: '' };
}

function token(stream, state) {
  if (stream.sol()) {
    state.field = 0;
    state.mnemonic = '';
    if (stream.peek() === '*' || stream.peek() === ';') {
      stream.skipToEnd();
      return 'comment';
    }
    if (!stream.eatSpace()) {
      stream.match(/^[^\s:]+:?/);
      state.field = 1;
      return 'labelName';
    }
    state.field = 1;
    return null;
  }
  if (stream.eatSpace()) {
    if (state.field === 2 && inherent.has(state.mnemonic)) state.field = 4;
    else if (state.field === 3) state.field = 4;
    return null;
  }
  if (stream.peek() === ';' || state.field === 4) {
    stream.skipToEnd();
    return 'comment';
  }
  if (state.field === 1) {
    const word = stream.match(/^\S+/)[0];
    state.mnemonic = word.toUpperCase();
    state.field = 2;
    return directives.has(state.mnemonic) ? 'meta' : 'keyword';
  }
  state.field = 3;
  if (stream.match(/^'./)) return 'string';
  if (stream.match(/^"[^"]*"?/) || stream.match(/^\/[^/]*\/?/)) return 'string';
  if (stream.match(/^(\$[0-9a-fA-F]+|%[01]+|@[0-7]+|[0-9]+)/)) return 'number';
  if (stream.match(/^[#,+\-*()<>]/)) return 'operator';
  if (stream.match(/^[A-Za-z_.][\w.]*/)) return 'variableName';
  stream.next();
  return null;
}

export const motorolaAssembly = StreamLanguage.define({
  name: 'm68hc11',
  startState,
  token,
  languageData: { commentTokens: { line: ';' } },
});
