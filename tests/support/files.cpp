/*
 * Reads and writes whole files in binary mode, so that bytes such as nulls and line ends pass
 * unchanged. A failed write is reported as a test failure, while a failed read is not.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace hxtest
{

std::string readFile(const std::string &path)
{
    std::string text;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

void writeFile(const std::string &path, const std::string &content)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    if (std::fwrite(content.data(), 1, content.size(), f) != content.size())
        ADD_FAILURE() << "short write to " << path;
    // Buffered bytes may reach the disk only at the close, so a write error can first show here.
    if (std::fclose(f) != 0)
        ADD_FAILURE() << "cannot close " << path;
}

bool fileExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace hxtest
