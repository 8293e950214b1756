#include "run/machine_lock.h"

#include <cstdio>
#include <cstdlib>

void AbortUnheldMachine(const char* operation) {
    std::fprintf(stderr, "%s: the machine is touched by a thread that does not hold it\n", operation);
    std::abort();
}
