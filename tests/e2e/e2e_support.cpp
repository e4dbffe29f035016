#include "tests/e2e/e2e_support.h"

namespace e2e
{

std::string csv(const std::vector<std::vector<std::string>> &rows)
{
    const bool detail = !rows.empty() && rows[0].size() == 5;
    std::string text = detail ? "Managed System Name,Product,Version,Online,Standard Affinity\r\n"
                              : "Managed System Name,Product,Version,Online\r\n";
    for (const auto &row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string &v = row[i];
            if (i > 0)
                text += ',';
            if (v.find_first_of(",\"\r\n") == std::string::npos) {
                text += v;
                continue;
            }
            text += '"';
            for (char c : v)
                text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

} // namespace e2e
