/*
 * Recognises URL locations and masks the passwords in them. passwordSpans() does the finding,
 * using locationScheme() to leave plain paths alone, and gives offsets into the caller's string.
 * displayLocation() overwrites those offsets in a copy, while hidePasswords() searches a free-form
 * message for the whole location first and then for each password by itself. No state is kept
 * between calls.
 */
#include "platform/hub/core/hublocation.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace hub
{

std::string locationScheme(std::string_view location)
{
    const std::size_t end = location.find("://");
    if (end == std::string_view::npos || end == 0 ||
        !std::isalpha(static_cast<unsigned char>(location[0])))
        return std::string();
    std::string scheme;
    for (char c : location.substr(0, end)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.')
            return std::string();
        scheme.push_back(static_cast<char>(std::tolower(byte)));
    }
    return scheme;
}

namespace
{

constexpr std::string_view kMask = "***";

/* Whether the query parameter `name` holds a password ("password", "sslpassword"). */
bool namesPassword(std::string_view name)
{
    constexpr std::string_view kSuffix = "password";
    if (name.size() < kSuffix.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    // Only the parameter's side is lowered, so kSuffix must stay in lower case.
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

struct Span {
    std::size_t start, length;
};

/* Where the passwords of the URL `location` are in it, in order: the one after "user:"
 * before the '@', and the value of each query parameter that names a password. */
std::vector<Span> passwordSpans(std::string_view location)
{
    std::vector<Span> spans;
    if (locationScheme(location).empty())
        return spans;
    const std::size_t authority = location.find("://") + 3;
    const std::size_t authorityEnd =
        std::min(location.find_first_of("/?#", authority), location.size());
    const std::string_view hostPart = location.substr(authority, authorityEnd - authority);
    // The last '@' ends the user part, so a password with a raw '@' in it is covered whole.
    const std::size_t at = hostPart.rfind('@');
    const std::size_t colon = hostPart.find(':');
    if (at != std::string_view::npos && colon < at)
        spans.push_back({authority + colon + 1, at - colon - 1});

    const std::size_t question = location.find('?', authorityEnd);
    if (question == std::string_view::npos)
        return spans;
    const std::size_t end = std::min(location.find('#', question), location.size());
    // next is at most end, so the last round sets start to end + 1 and stops the loop, also for an
    // empty query.
    for (std::size_t start = question + 1; start <= end;) {
        const std::size_t next = std::min(location.find('&', start), end);
        const std::size_t equals = location.find('=', start);
        if (equals < next && namesPassword(location.substr(start, equals - start)))
            spans.push_back({equals + 1, next - equals - 1});
        start = next + 1;
    }
    return spans;
}

/* `text` with its %XX escapes decoded. */
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as written; "p%40s" becomes "p@s".
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded.push_back(
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

void replaceAll(std::string &text, std::string_view what, std::string_view with)
{
    // An empty value, as in "password=", would match at every position and the loop would never
    // finish.
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string displayLocation(std::string_view location)
{
    std::string shown(location);
    const std::vector<Span> spans = passwordSpans(location);
    // From the last span to the first: the mask may differ in length from the password, and a
    // replacement shifts only what follows it.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        shown.replace(span->start, span->length, kMask);
    return shown;
}

std::string hidePasswords(std::string text, std::string_view location)
{
    // The whole location goes first: once a password inside it is masked, it would no longer
    // match.
    replaceAll(text, location, displayLocation(location));
    for (const Span &span : passwordSpans(location)) {
        const std::string_view raw = location.substr(span.start, span.length);
        replaceAll(text, raw, kMask);
        replaceAll(text, percentDecoded(raw), kMask);
    }
    return text;
}

} // namespace hub
