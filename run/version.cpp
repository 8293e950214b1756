#include "run/version.h"

const char* ZentrelVersion() { return ZENTREL_VERSION; }
