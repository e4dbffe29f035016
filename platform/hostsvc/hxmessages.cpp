#include "platform/hostsvc/hxmessages.h"

#include "host/hostsvc.h"
#include "platform/hostsvc/hxresources.h"
#include "platform/hostsvc/hxsession.h"

#include <cctype>
#include <cstring>

namespace hx
{

std::string expandMessage(const std::string &text, const char *const *params, int count)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        const char next = text[i + 1];
        if (next == '%') {
            out.push_back('%');
            ++i;
        } else if (next >= '1' && next <= '9' && next - '1' < count && params != nullptr &&
                   params[next - '1'] != nullptr) {
            out.append(params[next - '1']);
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool composeMessage(const char *file, const char *key, const char *const *params, int count,
                    bool withKey, std::string &line)
{
    const std::string shownKey = key != nullptr ? key : "(no key)";
    line = withKey ? shownKey + ": " : std::string();
    const Catalogue *messages = nullptr;
    const Status loaded = loadCatalogue(file, messages);
    const CatalogueEntry *entry =
        messages != nullptr && key != nullptr ? messages->find(key) : nullptr;
    if (entry != nullptr) {
        line += expandMessage(entry->text, params, count);
        /* An empty last parameter would leave the line ending in a blank. */
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        return true;
    }
    /* Say what was asked for rather than nothing at all. */
    if (!withKey)
        line = shownKey + ": ";
    line += "no text for this message";
    line += messages != nullptr ? std::string(" in ") + (file ? file : "")
                                : " (" + loaded.message() + ")";
    for (int i = 0; params != nullptr && i < count; ++i)
        line +=
            std::string(i == 0 ? "; parameters: '" : ", '") + (params[i] ? params[i] : "") + "'";
    return false;
}

int showMessage(std::FILE *out, const char *file, const char *key, const char *const *params,
                int count, bool withKey, bool newline)
{
    std::string line;
    const bool found = composeMessage(file, key, params, count, withKey, line);
    if (newline)
        line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
    return found ? 0 : 1;
}

bool parseMessageReference(const char *text, MessageReference &ref)
{
    if (text == nullptr || std::strlen(text) < 6)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    if (!std::isupper(static_cast<unsigned char>(text[3])) || text[4] != '@' ||
        !std::isupper(static_cast<unsigned char>(text[5])))
        return false;
    MessageReference parsed;
    parsed.key.assign(text, 4);
    parsed.severity = text[5];
    const char *rest = text + 6;
    if (*rest != '\0') {
        /* "@<digits>@" + parameter + "@HP"; the parameter may itself hold '@'. */
        const std::size_t length = std::strlen(rest);
        if (rest[0] != '@' || !std::isdigit(static_cast<unsigned char>(rest[1])))
            return false;
        const char *p = rest + 1;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p != '@')
            return false;
        const char *param = p + 1;
        const char *end = rest + length;
        if (end - param < 3 || std::strcmp(end - 3, "@HP") != 0)
            return false;
        parsed.hasParameter = true;
        parsed.parameter.assign(param, static_cast<std::size_t>(end - 3 - param));
    }
    ref = parsed;
    return true;
}

} // namespace hx

/* ---- host services ---- */

namespace
{

/* showMessage on standard error, behind the C boundary: running out of memory (composing the
 * line, reading the message file) leaves the message unshown, which the session records,
 * for the command then says less than it had to. */
int showOnStandardError(const char *file, const char *key, char **params, int count, bool withKey,
                        bool newline) noexcept
{
    try {
        return hx::showMessage(stderr, file, key, params, count, withKey, newline);
    } catch (...) {
        hx::noteOutOfMemory("while showing a message: the command's messages are incomplete");
        return 2;
    }
}

} // namespace

/* `a` 1: the key leads the message; `flag` 1: the line is ended (0 leaves a prompt open).
 * Every message goes to standard error. Nothing escapes: 0 when the message was shown, 1 when
 * it has no text (the line says what was asked for), 2 when memory ran out and nothing was. */
extern "C" int displayMsg(const char *key, char **params, const char *file, int a, int count,
                          int flag)
{
    if (count < 0 || (count > 0 && params == nullptr))
        count = 0;
    return showOnStandardError(file, key, params, count, a != 0, flag != 0);
}

extern "C" int displayCliXmlMsg(const char *key, char **params, const char *file, int count)
{
    if (count < 0 || count > 5 || params == nullptr)
        count = params == nullptr ? 0 : (count < 0 ? 0 : 5);
    return showOnStandardError(file, key, params, count, true, true);
}
