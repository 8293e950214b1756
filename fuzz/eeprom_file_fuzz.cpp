// ReadEepromFile on a file of arbitrary bytes. Exactly 513 bytes are an
// EEPROM, taken byte for byte: put into an EVB, taken back out (CONFIG's
// four cells alone) and written again, the file reads back the same and no
// scratch file is left beside it. Any other size is refused with a message
// that gives the size it has, and the file is left as it was.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "fuzz/fuzz_support.h"
#include "run/eeprom_file.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScratchFolder folder("eeprom");
    const fs::path file = folder.path() / "evb.eeprom";
    const std::vector<uint8_t> input(data, data + size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        Require(bool(out), "could not write the input file");
    }

    std::string error;
    const std::optional<evb::EepromImage> image = ReadEepromFile(file, error);
    if (size != evb::kEepromImageSize) {
        Require(!image, "a file of %zu bytes was taken as an EEPROM", size);
        const std::string told = "this one " + std::to_string(size);
        Require(error.find("513 bytes") != std::string::npos && error.find(told) != std::string::npos,
                "a file of %zu bytes was refused with \"%s\"", size, error.c_str());
        Require(ReadFileBytes(file) == input, "a refused file was changed");
        return 0;
    }
    Require(image && std::memcmp(image->data(), data, size) == 0, "the EEPROM read is not the file's bytes");

    auto m = std::make_unique<Machine>();
    ChooseBoard(*m, BoardKind::Evb);
    PowerOn(*m, MemoryConfig{});
    evb::PutEeprom(*m, *image);
    evb::EepromImage taken = evb::TakeEeprom(*m);
    evb::EepromImage expected = *image;
    expected[evb::kEepromSize] &= 0x0F;
    Require(taken == expected, "the machine gave back other contents than it was given");

    Require(WriteEepromFile(file, taken, error), "the contents could not be written back: %s", error.c_str());
    const std::vector<uint8_t> written = ReadFileBytes(file);
    Require(written == std::vector<uint8_t>(expected.begin(), expected.end()), "the file written back differs");
    fs::path scratch = file;
    scratch += ".tmp";
    Require(!fs::exists(scratch), "the scratch file was left beside the EEPROM file");
    return 0;
}
