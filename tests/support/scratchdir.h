/* A directory of a test's own, removed with everything in it at the end of its scope. */
#ifndef TESTS_SUPPORT_SCRATCHDIR_H
#define TESTS_SUPPORT_SCRATCHDIR_H

#include <string>

namespace hxtest
{

class ScratchDir
{
public:
    /* Made under $TMPDIR (else /tmp); fails the test when it cannot be made. */
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace hxtest

#endif /* TESTS_SUPPORT_SCRATCHDIR_H */
