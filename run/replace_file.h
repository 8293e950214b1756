// Writing a file so that a crash or a full disk never leaves half of it:
// the new contents go beside it and are renamed over it once whole.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <system_error>

// write puts the contents into the stream and says whether it could. On
// failure the old file is left as it was and error says why, when the
// system told.
bool ReplaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& write,
                 std::error_code& error);
