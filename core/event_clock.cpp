#include "core/event_clock.h"

#include "core/hooks.h"

void ArmEvents(Machine& m) {
    m.events.settledAt = m.cpu.EClockTicks;
    PlanNextEvent(m);
}

void SettleCycles(Machine& m) {
    EventClock& e = m.events;
    const uint32_t owed = m.cpu.EClockTicks - e.settledAt;
    if (owed == 0) return;
    AccountCycles(m, owed);
    e.settledAt = m.cpu.EClockTicks;  // still short of eventAt, by the charge rule
}

void ChargeAcrossEvent(Machine& m, uint32_t n) {
    EventClock& e = m.events;
    const uint32_t owed = m.cpu.EClockTicks - n - e.settledAt;
    if (owed != 0) AccountCycles(m, owed);
    AccountCycles(m, n);
    ArmEvents(m);
}

uint8_t SettledIoRead(Machine& m, uint16_t address) {
    SettleCycles(m);
    const uint8_t v = IoRead(m, address);
    PlanNextEvent(m);
    return v;
}

bool SettledIoWrite(Machine& m, uint16_t address, uint8_t value) {
    SettleCycles(m);
    const bool taken = IoWrite(m, address, value);
    PlanNextEvent(m);
    return taken;
}

uint16_t SettledSelectInterrupt(Machine& m, bool iFlag) {
    SettleCycles(m);
    const uint16_t vector = SelectInterrupt(m, iFlag);
    PlanNextEvent(m);
    return vector;
}
