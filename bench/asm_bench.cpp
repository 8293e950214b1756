// Assembling a 10,000-line source, as a long course program or a generated
// table would be: both passes, the listing rows and the line table.
#include <benchmark/benchmark.h>

#include <string>

#include "asm/assembler.h"

namespace {

// Labels, forward references, every common mode, data and comments in the
// mix a hand-written program has.
std::string GeneratedSource(int lines) {
    std::string text = "* generated\nREGS    EQU     $1000\n        ORG     $8000\n";
    int n = 3;
    int block = 0;
    for (; n < lines - 3; ++block) {
        const std::string label = "L" + std::to_string(block);
        const std::string next = "L" + std::to_string(block + 1);
        text += label + "    LDAA    #$12             load\n";
        text += "        STAA    $40\n";
        text += "        LDX     #REGS\n";
        text += "        BSET    $24,X $40\n";
        text += "        BRCLR   $2E,X $20 " + label + "\n";
        text += "        LDD     " + next + "+2\n";
        text += "        ADDD    #(3*4)+1\n";
        text += "        FCB     1,2,3,'A\n";
        text += "        BNE     " + label + "\n";
        text += "* a comment line\n";
        n += 10;
    }
    text += "L" + std::to_string(block) + "   RTS\n        ORG     $FFFE\n        FDB     $8000\n";
    return text;
}

void BM_AssembleTenThousandLines(benchmark::State& state) {
    const std::string source = GeneratedSource(10000);
    for (auto _ : state) {
        AsmResult result = Assemble("bench.asm", source);
        benchmark::DoNotOptimize(result.data.data());
        if (result.errors) state.SkipWithError(FormatDiagnostics(result).substr(0, 400).c_str());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AssembleTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
