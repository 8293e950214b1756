// The core and the board are a library of their own: this executable links
// nothing else, builds a machine, places a program and runs it to its STOP.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "board/board.h"
#include "core/cpu.h"
#include "core/exec_status.h"
#include "core/machine.h"

namespace {

TEST(CoreAndBoard, RunProgramToStop) {
    auto m = std::make_unique<Machine>();
    PowerOn(*m, MemoryConfig{});
    // Sums 5+4+3+2+1 into $0040 through a loop with a subroutine call, so
    // branches, the stack and a RAM store all take part, then STOPs.
    const uint8_t program[] = {
        0x8E, 0x00, 0xFF,  // 8000 lds  #$00ff
        0x4F,              // 8003 clra
        0xC6, 0x05,        // 8004 ldab #5
        0xBD, 0x80, 0x10,  // 8006 jsr  add       (loop)
        0x5A,              // 8009 decb
        0x26, 0xFA,        // 800a bne  loop
        0x97, 0x40,        // 800c staa $40
        0xCF,              // 800e stop
        0x01,              // 800f nop
        0x1B,              // 8010 aba        (add)
        0x39,              // 8011 rts
    };
    const uint16_t at = 0x8000;
    for (size_t i = 0; i < sizeof program; ++i) {
        m->memory.data[at + i] = program[i];
        m->memory.attributes[at + i] |= ATTR_CODE | ATTR_INIT;
    }
    m->memory.data[kVectorReset] = 0x80;
    m->memory.data[kVectorReset + 1] = 0x00;
    m->memory.attributes[kVectorReset] |= ATTR_INIT;
    m->memory.attributes[kVectorReset + 1] |= ATTR_INIT;
    ResetMachine(*m);
    ASSERT_EQ(m->cpu.PC, 0x8000);

    ExecStatus status = 0;
    int steps = 0;
    while (status == 0 && steps < 1000) {
        status = ExecuteStep(*m, true);
        ++steps;
    }
    EXPECT_EQ(status, ST_STOP);
    EXPECT_EQ(m->StatusAddress, 0x800E);
    EXPECT_EQ(m->memory.data[0x0040], 15);
    // lds 3, clra 2, ldab 2, five rounds of jsr 6 + aba 2 + rts 5 + decb 2 +
    // bne 3, staa 3, and the STOP's own 2.
    EXPECT_EQ(m->cpu.EClockTicks, 3u + 2 + 2 + 5 * (6 + 2 + 5 + 2 + 3) + 3 + 2);
}

}  // namespace
