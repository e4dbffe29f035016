#include "platform/hub/core/hublocation.h"

#include <algorithm>
#include <cctype>
#include <iterator>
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

const char kKeywordLocationRefusal[] =
    "the hub location is a keyword=value connection string, which is not taken (nor shown: it "
    "may hold a password); name a PostgreSQL hub by its URI, "
    "postgresql://[USER@][HOST][:PORT]/DATABASE[?PARAMETER=VALUE&...], and keep its password "
    "in ~/.pgpass, PGPASSFILE or a service file";

namespace
{

constexpr std::string_view kMask = "***";

/* The keywords libpq takes in a connection string (PostgreSQL 16's, which include every
 * earlier release's). */
constexpr std::string_view kLibpqKeywords[] = {
    "application_name",
    "channel_binding",
    "client_encoding",
    "connect_timeout",
    "dbname",
    "fallback_application_name",
    "gssdelegation",
    "gssencmode",
    "gsslib",
    "host",
    "hostaddr",
    "keepalives",
    "keepalives_count",
    "keepalives_idle",
    "keepalives_interval",
    "krbsrvname",
    "load_balance_hosts",
    "options",
    "passfile",
    "password",
    "port",
    "replication",
    "require_auth",
    "requirepeer",
    "requiressl",
    "service",
    "ssl_max_protocol_version",
    "ssl_min_protocol_version",
    "sslcert",
    "sslcertmode",
    "sslcompression",
    "sslcrl",
    "sslcrldir",
    "sslkey",
    "sslmode",
    "sslpassword",
    "sslrootcert",
    "sslsni",
    "target_session_attrs",
    "tcp_user_timeout",
    "user",
};

/* White space as libpq's connection-string parser takes it (isspace in the C locale). */
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isLibpqKeyword(std::string_view word)
{
    std::string lower(word);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(std::begin(kLibpqKeywords), std::end(kLibpqKeywords), lower) !=
           std::end(kLibpqKeywords);
}

/* Whether the query parameter or keyword `name` holds a password ("password", "sslpassword"). */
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

/* Where the values of the keywords that name a password are in the connection string
 * `text`, in order, each as written (a quoted one with its quotes). The settings are read
 * as libpq reads them: white space between them and around '='; a value either in single
 * quotes or up to white space, a backslash taking the next character as it is. */
std::vector<Span> keywordPasswordSpans(std::string_view text)
{
    std::vector<Span> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const std::size_t keywordStart = i;
        while (i < text.size() && text[i] != '=' && !isSpace(text[i]))
            ++i;
        const std::string_view keyword = text.substr(keywordStart, i - keywordStart);
        std::size_t equals = i;
        while (equals < text.size() && isSpace(text[equals]))
            ++equals;
        if (equals >= text.size() || text[equals] != '=')
            continue; /* a word that sets nothing */
        i = equals + 1;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const std::size_t valueStart = i;
        const bool quoted = i < text.size() && text[i] == '\'';
        if (quoted)
            ++i;
        while (i < text.size() && (quoted ? text[i] != '\'' : !isSpace(text[i])))
            i += text[i] == '\\' && i + 1 < text.size() ? 2U : 1U;
        if (quoted && i < text.size())
            ++i; /* the closing quote */
        if (namesPassword(keyword))
            spans.push_back({valueStart, i - valueStart});
    }
    return spans;
}

/* A value of a connection string as libpq takes it: without its quotes, each backslash
 * giving the character after it. */
std::string unquoted(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        plain.push_back(value[i]);
    }
    return plain;
}

/* Where the passwords of `location` are in it, in order. Of a URL: the one after "user:"
 * before the '@', and the value of each query parameter that names a password; of a
 * connection string, keywordPasswordSpans; a plain path has none. */
std::vector<Span> passwordSpans(std::string_view location)
{
    std::vector<Span> spans;
    if (isKeywordConnectionString(location))
        return keywordPasswordSpans(location);
    if (locationScheme(location).empty())
        return spans;
    const std::size_t authority = location.find("://") + 3;
    const std::size_t authorityEnd =
        std::min(location.find_first_of("/?#", authority), location.size());
    const std::string_view hostPart = location.substr(authority, authorityEnd - authority);
    const std::size_t at = hostPart.rfind('@');
    const std::size_t colon = hostPart.find(':');
    if (at != std::string_view::npos && colon < at)
        spans.push_back({authority + colon + 1, at - colon - 1});

    const std::size_t question = location.find('?', authorityEnd);
    if (question == std::string_view::npos)
        return spans;
    const std::size_t end = std::min(location.find('#', question), location.size());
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

bool isKeywordConnectionString(std::string_view location)
{
    if (!locationScheme(location).empty() || location.compare(0, 5, "unix:") == 0)
        return false;
    for (std::size_t start = 0; start < location.size(); ++start) {
        if (start > 0 && !isSpace(location[start - 1]))
            continue;
        std::size_t end = start;
        while (end < location.size() &&
               (std::isalpha(static_cast<unsigned char>(location[end])) || location[end] == '_'))
            ++end;
        std::size_t equals = end;
        while (equals < location.size() && isSpace(location[equals]))
            ++equals;
        if (end > start && equals < location.size() && location[equals] == '=' &&
            isLibpqKeyword(location.substr(start, end - start)))
            return true;
    }
    return false;
}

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
    replaceAll(text, location, displayLocation(location));
    for (const Span &span : passwordSpans(location)) {
        const std::string_view raw = location.substr(span.start, span.length);
        replaceAll(text, raw, kMask);
        replaceAll(text, percentDecoded(raw), kMask);
        replaceAll(text, unquoted(raw), kMask);
    }
    return text;
}

std::string hideCommandLinePasswords(std::string text, int argc, const char *const *argv)
{
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        const std::string_view word = argv[i];
        text = hidePasswords(std::move(text), word);
        const std::size_t equals = word.find('=');
        if (word.compare(0, 1, "-") == 0 && equals != std::string_view::npos)
            text = hidePasswords(std::move(text), word.substr(equals + 1));
    }
    return text;
}

} // namespace hub
