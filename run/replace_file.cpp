#include "run/replace_file.h"

#include <cerrno>
#include <fstream>

bool ReplaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& write,
                 std::error_code& error) {
    error.clear();
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) error.assign(errno != 0 ? errno : EIO, std::generic_category());
        ok = bool(out) && write(out);
        if (out.is_open()) out.close();
        ok = ok && !out.fail();
        if (!ok && !error) error.assign(errno != 0 ? errno : EIO, std::generic_category());
    }
    if (ok) {
        std::filesystem::rename(temporary, path, error);
        ok = !error;
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return ok;
}
