// The open() flags one of the systems lacks, as no-ops there: Windows opens
// a file as text unless told O_BINARY and has no O_CLOEXEC; Linux has no
// O_BINARY.
#pragma once

#include <fcntl.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
