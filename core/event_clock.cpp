#include "core/event_clock.h"

#include <algorithm>

#include "core/hooks.h"

void ArmEvents(Machine& m) {
    m.events.settledAt = m.cpu.EClockTicks;
    PlanNextEvent(m);
}

void SettleCycles(Machine& m) {
    EventClock& e = m.events;
    if (int32_t(m.cpu.EClockTicks - e.eventAt) >= 0) {
        ChargeAcrossEvent(m);
        return;
    }
    const uint32_t owed = m.cpu.EClockTicks - e.settledAt;
    if (owed == 0) return;
    AccountCycles(m, owed);
    e.settledAt = m.cpu.EClockTicks;  // short of eventAt, as just tested
}

void ChargeAcrossEvent(Machine& m) {
    EventClock& e = m.events;
    const uint32_t owed = m.cpu.EClockTicks - e.settledAt;
    // A settle earlier in the step may have handed over the charge already
    // (an I/O access, then a write that moved the next event to now).
    const uint32_t charge = std::min(owed, m.cpu.EClockTicks - e.stepStart);
    if (charge == 0) return;  // the event waits for the charge that reaches it
    if (owed != charge) AccountCycles(m, owed - charge);
    AccountCycles(m, charge);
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

bool SettledEnterStopMode(Machine& m) {
    SettleCycles(m);
    return EnterStopMode(m);
}

uint16_t SettledSelectInterrupt(Machine& m, bool iFlag) {
    SettleCycles(m);
    const uint16_t vector = SelectInterrupt(m, iFlag);
    PlanNextEvent(m);
    return vector;
}
