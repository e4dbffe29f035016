// Fuzzes the answer parsers and the request reader with hostile bytes. The first byte chooses
// the number of columns asked for; the rest is the answer or the request. Every answer the
// parser takes must say so in its trailer too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/request/hubrequest.h"

namespace
{

void release(char **values, int count)
{
    if (values == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        std::free(values[i]);
    std::free(values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int columns = data[0] % 8 + 1;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    int rows = 0;
    char **values = nullptr;
    if (hub::parseAnswerIntoArray(text, columns, &rows, &values).ok()) {
        release(values, rows * columns);
        if (!hub::answerOutcome(text).ok())
            std::abort(); // a parsed answer is a complete, successful one
    } else if (values != nullptr || rows != 0) {
        std::abort(); // a failed parse hands nothing back
    }

    char *child = nullptr;
    (void)hub::parseChildValue(text, "HOSTADDR", "NM", &child);
    std::free(child);

    std::string query;
    (void)hub::readRequest(text, query);
    return 0;
}
