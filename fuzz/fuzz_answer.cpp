// Fuzzes the answer parsers and the request check with hostile XML. The first byte chooses
// the number of columns asked for; the rest is the answer or request text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/hostsvc.h"
#include "platform/hub/request/hubrequest.h"

namespace {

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
    if (parseSoapResponseIntoArray(text.c_str(), &rows, columns, &values) == 0)
        release(values, rows * columns);
    else if (values != nullptr || rows != 0)
        std::abort(); // a failed parse hands nothing back

    char *child = nullptr;
    parseChildValueFromSoapResponse("HOSTADDR", "NM", text.c_str(), &child);
    std::free(child);

    std::string query, error;
    (void)hub::readRequest(text, query, error);
    return 0;
}
