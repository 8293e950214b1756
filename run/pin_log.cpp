#include "run/pin_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t kFileBuffer = size_t(1) << 20;

// One printable character per signal, from '!' up; TxD and RxD after the
// pins, as names of their own for PD1 and PD0.
constexpr int kTxDCode = kPinSignalCount;
constexpr int kRxDCode = kPinSignalCount + 1;
char Code(int index) { return char('!' + index); }

bool Is595(PinSignal signal) { return signal >= PinSignal::QA && signal < PinSignal::IRQ; }

std::optional<std::string> Open(std::FILE*& file, const std::string& path) {
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::string(std::strerror(errno));
    std::setvbuf(file, nullptr, _IOFBF, kFileBuffer);
    return std::nullopt;
}

bool Close(std::FILE*& file) {
    if (file == nullptr) return true;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return written && closed;
}

}  // namespace

double NanosecondsPerEClock(uint32_t kilohertz) { return kilohertz == 0 ? 500.0 : 1e6 / double(kilohertz); }

PinLogWriter::~PinLogWriter() {
    CloseLog();
    CloseVcd();
}

std::optional<std::string> PinLogWriter::OpenLog(const std::string& path) { return Open(log_, path); }

std::optional<std::string> PinLogWriter::OpenVcd(const std::string& path, uint32_t eClockKilohertz) {
    nanoseconds_ = NanosecondsPerEClock(eClockKilohertz);
    return Open(vcd_, path);
}

void PinLogWriter::Begin(const PinRecorder& recorder, bool with595) {
    with595_ = with595;
    if (vcd_ == nullptr) return;
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    const bool dated = localtime_s(&local, &now) == 0;
#else
    const bool dated = localtime_r(&now, &local) != nullptr;
#endif
    if (dated) std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
    std::fprintf(vcd_, "$date\n    %s\n$end\n$version\n    zentrel-run\n$end\n$timescale 1ns $end\n", date);
    std::fputs("$scope module evb $end\n", vcd_);
    const auto var = [this](int code, std::string_view name) {
        std::fprintf(vcd_, "$var wire 1 %c %.*s $end\n", Code(code), int(name.size()), name.data());
    };
    for (int i = 0; i < kPinSignalCount; ++i) {
        if (!with595 && Is595(PinSignal(i))) continue;
        var(i, PinSignalName(PinSignal(i)));
    }
    var(kTxDCode, "TxD");
    var(kRxDCode, "RxD");
    std::fputs("$upscope $end\n$enddefinitions $end\n", vcd_);
    VcdTime(recorder.StartedAt());
    std::fputs("$dumpvars\n", vcd_);
    const PinLevelWord levels = recorder.InitialLevels();
    const auto value = [this](int code, bool level) { std::fprintf(vcd_, "%c%c\n", level ? '1' : '0', Code(code)); };
    for (int i = 0; i < kPinSignalCount; ++i) {
        if (!with595 && Is595(PinSignal(i))) continue;
        value(i, (levels >> i) & 1);
    }
    value(kTxDCode, (levels & PinBit(kTxD)) != 0);
    value(kRxDCode, (levels & PinBit(kRxD)) != 0);
    std::fputs("$end\n", vcd_);
}

void PinLogWriter::VcdTime(uint64_t at) {
    const uint64_t time = uint64_t(std::llround(double(at) * nanoseconds_));
    if (timeWritten_ && time <= lastTime_) return;
    std::fprintf(vcd_, "#%llu\n", static_cast<unsigned long long>(time));
    timeWritten_ = true;
    lastTime_ = time;
}

void PinLogWriter::TakeEdges(std::span<const PinEdge> edges) {
    for (const PinEdge& e : edges) {
        if (!with595_ && Is595(e.signal)) continue;
        const std::string_view name = PinSignalName(e.signal);
        if (log_ != nullptr && e.output) {
            std::fprintf(log_, "%llu %.*s %c\n", static_cast<unsigned long long>(e.at), int(name.size()), name.data(),
                         e.level ? '1' : '0');
        }
        if (vcd_ == nullptr) continue;
        VcdTime(e.at);
        const char level = e.level ? '1' : '0';
        std::fprintf(vcd_, "%c%c\n", level, Code(int(e.signal)));
        if (e.signal == kTxD) std::fprintf(vcd_, "%c%c\n", level, Code(kTxDCode));
        if (e.signal == kRxD) std::fprintf(vcd_, "%c%c\n", level, Code(kRxDCode));
    }
}

bool PinLogWriter::CloseLog() { return Close(log_); }
bool PinLogWriter::CloseVcd() { return Close(vcd_); }
