#include "platform/cmdline/cmdsuggest.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace hx
{

namespace
{

std::string lowerCased(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/* Edits from a to b (optimal string alignment: insert, delete, substitute, swap two
 * neighbours). The texts are spellings of options and commands, a few characters each. */
std::size_t editDistance(const std::string &a, const std::string &b)
{
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

} // namespace

std::string closestSpelling(const std::string &typed, const std::vector<std::string> &known)
{
    /* Arguments can be as long as a command line allows; no spelling is near such a one. */
    constexpr std::size_t kLongestCompared = 64;
    if (typed.size() > kLongestCompared)
        return "";
    const std::string typedLower = lowerCased(typed);
    std::string best;
    std::size_t bestDistance = 0;
    bool tie = false;
    for (const std::string &spelling : known) {
        const std::size_t distance = editDistance(typedLower, lowerCased(spelling));
        const std::size_t allowed = spelling.size() >= 6 ? 2 : spelling.size() > 2 ? 1 : 0;
        if (distance > allowed)
            continue;
        if (best.empty() || distance < bestDistance) {
            best = spelling;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance && spelling != best) {
            tie = true;
        }
    }
    return tie ? std::string() : best;
}

std::string didYouMean(const std::string &typed, const std::vector<std::string> &known)
{
    const std::string closest = closestSpelling(typed, known);
    return closest.empty() ? std::string() : " (did you mean '" + closest + "'?)";
}

} // namespace hx
