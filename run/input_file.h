// Reading a whole file that an option, a key or a command names, with the
// reason in the user's words when it cannot be: every front end refuses a
// directory, an unreadable file and an empty one alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "no such file" when there is none, so a caller with a message of its own
// for that can tell it from the rest.
inline constexpr const char* kNoSuchFile = "no such file";

// The file's bytes, or nothing with why in problem: kNoSuchFile, "a
// directory, not a file", "cannot be read: " and the system's reason, or
// "the file is empty" (unless an empty file is allowed).
std::optional<std::vector<uint8_t>> ReadInputFile(const std::string& path, std::string& problem,
                                                  bool emptyAllowed = false);
