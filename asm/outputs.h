// What zentrel-asm writes from an assembly: S-records and the listing.
#pragma once

#include <string>

#include "asm/assembler.h"

// An S0 record with the header text, S1 records of at most 32 bytes over
// the placed bytes (RMB places none), and an S9 with the start address.
std::string FormatSRecords(const AsmResult& result, const std::string& header);

// Line number, address, bytes and the source line for every line (data
// longer than a row continues on rows of its own), then the symbol table.
std::string FormatListing(const AsmResult& result);
