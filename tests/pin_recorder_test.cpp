// The pin recorder on its own: changes come out in time order with a
// frame's later bits held back, and its memory stays bounded with or
// without a sink.
#include "board/pin_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr PinSignal kPb0 = PinSignal::PB0;

class CollectingSink final : public PinSink {
public:
    void TakeEdges(std::span<const PinEdge> edges) override { taken.insert(taken.end(), edges.begin(), edges.end()); }
    std::vector<PinEdge> taken;
};

TEST(PinRecorder, AFramesLaterBitsWaitForTheBoardToReachThem) {
    PinRecorder recorder;
    const PinLevelWord idle = PinBit(kTxD) | PinBit(kRxD);
    recorder.Start(0, idle, PinBit(kTxD));
    // 'A' from E clock 100, ten E clocks a bit: edges at 100, 110, 120, 170, 180, 190.
    recorder.Frame(kTxD, 100, 10, 0x41, 8);
    recorder.Note(115, idle | PinBit(kPb0), PinBit(kTxD) | PinBit(kPb0));
    std::vector<PinEdge> out;
    recorder.Take(out);
    const std::vector<PinEdge> first = {{100, kTxD, false, true}, {110, kTxD, true, true}, {115, kPb0, true, true}};
    EXPECT_EQ(out, first);

    // A received frame stamped back to when it was on the line lands among
    // the changes not yet taken, in order. The SCI lets go of TxD under its
    // frame and the port drives it low: that shows once the stop bit is out.
    recorder.Frame(kRxD, 120, 10, 0xFF, 8);
    recorder.Note(150, PinBit(kRxD) | PinBit(kPb0), PinBit(kTxD) | PinBit(kPb0));
    recorder.Note(200, PinBit(kRxD), PinBit(kTxD) | PinBit(kPb0));
    out.clear();
    recorder.Take(out);
    const std::vector<PinEdge> rest = {{120, kTxD, false, true}, {120, kRxD, false, false}, {130, kRxD, true, false},
                                       {170, kTxD, true, true},  {180, kTxD, false, true},  {190, kTxD, true, true},
                                       {200, kTxD, false, true}, {200, kPb0, false, true}};
    EXPECT_EQ(out, rest);

    // A frame that would overlap the one before it on its line waits for
    // that one's stop bit: at 220, its bits all zeros, its stop bit at 310.
    recorder.Frame(kRxD, 150, 10, 0x00, 8);
    recorder.Note(400, idle, PinBit(kTxD));
    out.clear();
    recorder.Take(out);
    const std::vector<PinEdge> next = {{220, kRxD, false, false}, {310, kRxD, true, false}, {400, kTxD, true, true}};
    EXPECT_EQ(out, next);
}

// Edges as "at NAME level", space separated: a whole byte's clock reads at a glance.
std::string Spelled(const std::vector<PinEdge>& edges) {
    std::string text;
    for (const PinEdge& e : edges) {
        if (!text.empty()) text += ' ';
        text += std::to_string(e.at) + ' ' + std::string(PinSignalName(e.signal)) + (e.level ? " 1" : " 0");
    }
    return text;
}

TEST(PinRecorder, AnSpiByteClocksItsBitsOutAtTheEdgesItsPhaseGives) {
    // $80 out, $01 in, four E clocks a bit from E clock 10: SPIF's clock is 42.
    struct Case {
        bool cpol, cpha;
        const char* untilTwenty;
        const char* rest;
    } const cases[] = {
        // Data first, then SCK rises mid-bit to sample it and falls as the bit ends.
        {false, false, "10 PD3 1 12 PD4 1 14 PD3 0 14 PD4 0 16 PD4 1 18 PD4 0 20 PD4 1",
         "22 PD4 0 24 PD4 1 26 PD4 0 28 PD4 1 30 PD4 0 32 PD4 1 34 PD4 0 36 PD4 1 38 PD2 1 38 PD4 0 40 PD4 1 "
         "42 PD2 0 42 PD4 0 42 PD3 1"},
        // SCK idles high and leaves it as each bit starts; data moves on that edge.
        {true, true, "10 PD3 1 10 PD4 0 12 PD4 1 14 PD3 0 14 PD4 0 16 PD4 1 18 PD4 0 20 PD4 1",
         "22 PD4 0 24 PD4 1 26 PD4 0 28 PD4 1 30 PD4 0 32 PD4 1 34 PD4 0 36 PD4 1 38 PD2 1 38 PD4 0 40 PD4 1 "
         "42 PD2 0 42 PD3 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("CPOL ") + (c.cpol ? "1" : "0") + " CPHA " + (c.cpha ? "1" : "0"));
        const PinLevelWord outputs = PinBit(kMosi) | PinBit(kSck);
        const PinLevelWord idle = c.cpol ? PinBit(kSck) : 0;
        PinRecorder recorder;
        recorder.Start(0, idle, outputs);
        recorder.Spi({.start = 10,
                      .bitClocks = 4,
                      .out = 0x80,
                      .in = 0x01,
                      .cpol = c.cpol,
                      .cpha = c.cpha,
                      .misoAfter = false,
                      .lines = PinBit(kMiso) | outputs});
        // The port's own MOSI level (bit 0 of the byte) at the write hides
        // under the byte; one the program drives there shows once it is in.
        recorder.Note(10, idle, outputs);
        recorder.Note(20, idle | PinBit(kMosi), outputs);
        std::vector<PinEdge> out;
        recorder.Take(out);
        EXPECT_EQ(Spelled(out), c.untilTwenty);
        recorder.Note(50, idle | PinBit(kMosi), outputs);
        out.clear();
        recorder.Take(out);
        EXPECT_EQ(Spelled(out), c.rest);
    }
}

TEST(PinRecorder, AnSpiByteLetGoHalfShiftedEndsWherePinsWereReleased) {
    const PinLevelWord outputs = PinBit(kMosi) | PinBit(kSck);
    PinRecorder recorder;
    recorder.Start(0, 0, outputs);
    recorder.Spi({.start = 10, .bitClocks = 4, .out = 0xFF, .in = 0xFF, .lines = PinBit(kMiso) | outputs});
    recorder.Note(10, PinBit(kMiso) | PinBit(kMosi), outputs);
    // SPE off at 21, SCK high mid-bit: the port's levels (all low) take
    // the pins there, and none of the byte's later edges come.
    recorder.SpiAbandoned(21);
    recorder.Note(21, 0, outputs);
    recorder.Note(100, 0, outputs);
    std::vector<PinEdge> out;
    recorder.Take(out);
    EXPECT_EQ(Spelled(out),
              "10 PD2 1 10 PD3 1 12 PD4 1 14 PD4 0 16 PD4 1 18 PD4 0 20 PD4 1 21 PD2 0 21 PD3 0 21 PD4 0");
}

TEST(PinRecorder, AFullBufferGoesToTheSinkOrDropsItsOldest) {
    constexpr int kChanges = 1000;
    CollectingSink sink;
    PinRecorder kept(64, &sink);
    PinRecorder ring(64);
    for (PinRecorder* r : {&kept, &ring}) {
        r->Start(0, 0, PinBit(kPb0));
        for (int i = 1; i <= kChanges; ++i) r->Note(uint64_t(i), (i & 1) ? PinBit(kPb0) : 0, PinBit(kPb0));
    }
    EXPECT_LT(sink.taken.size(), size_t(kChanges));
    kept.Finish();
    ASSERT_EQ(sink.taken.size(), size_t(kChanges));
    for (int i = 0; i < kChanges; ++i) EXPECT_EQ(sink.taken[i].at, uint64_t(i + 1));

    std::vector<PinEdge> recent;
    ring.Take(recent);
    EXPECT_LE(recent.size(), 64u);
    EXPECT_EQ(ring.Dropped() + recent.size(), uint64_t(kChanges));
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.back(), (PinEdge{kChanges, kPb0, false, true}));
}

}  // namespace
