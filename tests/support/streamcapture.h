/* Captures what a block of code writes to a standard stream. */
#ifndef TESTS_SUPPORT_STREAMCAPTURE_H
#define TESTS_SUPPORT_STREAMCAPTURE_H

#include <cstdio>
#include <string>
#include <unistd.h>

namespace hxtest
{

/* Redirects `stream` (stdout or stderr) to a temporary file while it lives. */
class Capture
{
public:
    explicit Capture(std::FILE *stream) : stream_(stream), fd_(fileno(stream))
    {
        std::fflush(stream_);
        saved_ = dup(fd_);
        file_ = std::tmpfile();
        dup2(fileno(file_), fd_);
    }
    ~Capture()
    {
        restore();
        std::fclose(file_);
    }

    /* Everything written so far; ends the capture. */
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file_);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            out.append(buf, n);
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stream_);
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }

    std::FILE *stream_;
    int fd_;
    int saved_ = -1;
    std::FILE *file_ = nullptr;
};

} // namespace hxtest

#endif /* TESTS_SUPPORT_STREAMCAPTURE_H */
