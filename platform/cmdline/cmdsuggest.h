/* The "did you mean" of a refused command line: the known spelling closest to a mistyped one. */
#ifndef PLATFORM_CMDLINE_CMDSUGGEST_H
#define PLATFORM_CMDLINE_CMDSUGGEST_H

#include <string>
#include <vector>

namespace hx
{

/* The one spelling of `known` that `typed` is close to, or "" when none is or when two are
 * equally close. Close means: the same but for letter case, or at most one edit away (two
 * for spellings of six characters or more), an edit being a character added, dropped,
 * changed, or two neighbours swapped, letter case aside; a spelling of two characters ("-d")
 * is only close to itself in another letter case. */
std::string closestSpelling(const std::string &typed, const std::vector<std::string> &known);

/* " (did you mean 'X'?)" for the closest spelling X, or "" when there is none. */
std::string didYouMean(const std::string &typed, const std::vector<std::string> &known);

} // namespace hx

#endif /* PLATFORM_CMDLINE_CMDSUGGEST_H */
