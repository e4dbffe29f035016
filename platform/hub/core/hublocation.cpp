#include "platform/hub/core/hublocation.h"

#include <algorithm>
#include <cctype>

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

constexpr char kMask[] = "***";

/* Whether the query parameter `name` holds a password ("password", "sslpassword"). */
bool namesPassword(std::string_view name)
{
    constexpr std::string_view kSuffix = "password";
    if (name.size() < kSuffix.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

/* The query `parameters` (without the '?') with every password value masked. */
std::string maskParameters(std::string_view parameters)
{
    std::string masked;
    for (std::size_t start = 0; start <= parameters.size();) {
        std::size_t end = parameters.find('&', start);
        if (end == std::string_view::npos)
            end = parameters.size();
        const std::string_view parameter = parameters.substr(start, end - start);
        const std::size_t equals = parameter.find('=');
        if (start > 0)
            masked.push_back('&');
        if (equals != std::string_view::npos && namesPassword(parameter.substr(0, equals)))
            masked.append(parameter.substr(0, equals + 1)).append(kMask);
        else
            masked.append(parameter);
        start = end + 1;
    }
    return masked;
}

} // namespace

std::string displayLocation(std::string_view location)
{
    if (locationScheme(location).empty())
        return std::string(location);
    const std::size_t authority = location.find("://") + 3;
    const std::size_t authorityEnd =
        std::min(location.find_first_of("/?#", authority), location.size());
    std::string shown(location.substr(0, authority));
    const std::string_view hostPart = location.substr(authority, authorityEnd - authority);
    const std::size_t at = hostPart.rfind('@');
    const std::size_t colon = hostPart.find(':');
    if (at != std::string_view::npos && colon < at)
        shown.append(hostPart.substr(0, colon + 1)).append(kMask).append(hostPart.substr(at));
    else
        shown.append(hostPart);

    std::string_view rest = location.substr(authorityEnd);
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos)
        return shown.append(rest);
    const std::size_t fragment = std::min(rest.find('#', question), rest.size());
    shown.append(rest.substr(0, question + 1));
    shown.append(maskParameters(rest.substr(question + 1, fragment - question - 1)));
    return shown.append(rest.substr(fragment));
}

} // namespace hub
