// Small helpers shared by the module's tests.
#ifndef TESTS_VRXCLI_CLITEST_H
#define TESTS_VRXCLI_CLITEST_H

#include <string>
#include <vector>

#include "host/vrxstring.h"
#include "vrx/vrxarryi.h"

namespace clitest
{

// An argument vector "hxcli listsystems ARGS...", owning its texts.
class Argv
{
public:
    // All texts are in place before the first pointer is taken, because growing the vector would
    // move the strings and could leave the pointers dangling. The closing null is not counted by
    // argc().
    explicit Argv(const std::vector<std::string> &args) : texts_{"hxcli", "listsystems"}
    {
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (std::string &t : texts_)
            pointers_.push_back(&t[0]);
        pointers_.push_back(nullptr);
    }
    // A copy would hold pointers into the other object's strings.
    Argv(const Argv &) = delete;
    Argv &operator=(const Argv &) = delete;

    int argc() const { return static_cast<int>(texts_.size()); }
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

inline std::vector<std::string> strings(VRX::Array<VRX::String> &list)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < list.getSize(); ++i) {
        // The named holder keeps the characters alive until they are copied.
        VRX::CharStar text = list[i].c_str();
        out.push_back(static_cast<char *>(text));
    }
    return out;
}

inline std::string join(const std::vector<std::string> &args)
{
    std::string out;
    // The brackets keep empty arguments visible: "-a" and "" give "[-a] []".
    for (const std::string &a : args)
        out += (out.empty() ? "" : " ") + ("[" + a + "]");
    return out;
}

} // namespace clitest

#endif // TESTS_VRXCLI_CLITEST_H
