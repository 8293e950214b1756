// Loads Motorola S-record program files into the ROM blocks of the image.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "core/machine.h"
#include "run/message_host.h"

inline constexpr int32_t kLoadComplete = -1;

// Reads records until the load ends. Gives kLoadComplete, or the address of
// the first data byte that could not be placed.
int32_t ReadS19Records(Machine& m, std::istream& in);

// Opens and reads the file; reports a missing file or a refused byte in an
// error box. Gives true when the whole file loaded.
bool LoadS19File(Machine& m, MessageHost& host, const std::string& path);
