#include "core/interrupts.h"

#include "core/checked_access.h"
#include "core/cpu.h"
#include "core/ops_arith.h"
#include "core/ops_flow.h"

void StackRegisters(Machine& m, uint16_t pc) {
    PushWord(m, pc);
    PushWord(m, m.cpu.Y);
    PushWord(m, m.cpu.X);
    PushByte(m, m.cpu.GetA());
    PushByte(m, m.cpu.GetB());
    PushByte(m, m.cpu.PackCcr());
}

void ServiceInterrupt(Machine& m, uint16_t vector) {
    if (vector == kResetEntered) [[unlikely]]
        return;
    // WAI stacked the registers and paid for it already.
    if (m.cpu.waitState) {
        m.cpu.waitState = 0;
    } else {
        StackRegisters(m, m.cpu.PC);
        ChargeCycles(m, 14);
    }
    m.cpu.flagI = 1;
    // XIRQ masks itself as well; nothing but TAP or RTI unmasks it again.
    if (vector == kVectorXirq) m.cpu.flagX = 1;
    m.EnteredVector = vector;
    m.EnteredAt = m.cpu.EClockTicks;
    m.cpu.PC = Read16(m, vector);
    m.EnteredTo = m.cpu.PC;
}

void ReturnFromInterrupt(Machine& m) {
    m.cpu.SP = uint16_t(m.cpu.SP + 1);
    RestoreCcr(m.cpu, Read8(m, m.cpu.SP));
    ReleaseStackByte(m, m.cpu.SP);
    m.cpu.SetB(PullByte(m));
    m.cpu.SetA(PullByte(m));
    m.cpu.X = PullWord(m);
    m.cpu.Y = PullWord(m);
    m.cpu.PC = PullWord(m);
}

void WaitForInterrupt(Machine& m) {
    StackRegisters(m, m.cpu.PC);
    m.cpu.waitState = 1;
}

// The stacked PC is the trapping opcode itself, so a handler can see where
// the program went astray.
void IllegalOpcodeTrap(Machine& m) {
    StackRegisters(m, uint16_t(m.cpu.PC - 1));
    m.cpu.flagI = 1;
    m.cpu.PC = Read16(m, kVectorIllegalOpcode);
}
