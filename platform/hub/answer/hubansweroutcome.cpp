/* answerOutcome: what the trailer of a whole answer says. */
#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerread.h"

#include <new>

namespace hub
{

namespace
{

/* An answer's parts, read only to be judged. */
struct Ignored : answer::AnswerParts {
    void head(const std::vector<std::string> &, std::uint64_t, std::uint64_t) override {}
    void row(std::uint64_t) override {}
    void cell(std::string_view) override {}
};

} // namespace

hx::Status answerOutcome(std::string_view answer)
{
    if (!answer.data())
        return answer::notAnAnswer("no head");
    try {
        Ignored parts;
        answer::AnswerReader in(parts);
        if (hx::Status status = in.finish(answer); !status.ok())
            return status;
        if (in.queryStatus() == 0)
            return hx::Status();
        return hx::Status(static_cast<int>(in.queryStatus()), in.queryMessage());
    } catch (const std::bad_alloc &) {
        return hx::Status(kAnswerNoMemory, "out of memory");
    }
}

} // namespace hub
