// What a build without some of the Debian libraries cannot do, as the
// programs' --help says it (the Windows build: no MinGW builds of elfutils,
// pugixml or RE2). Empty for a full build.
#pragma once

#include <string>

std::string RunnerLeftOut();
std::string AsmLeftOut();
