// The version every program of Zentrel names for --version.
#pragma once

// "0.1": the project's version as the build gives it.
const char* ZentrelVersion();
