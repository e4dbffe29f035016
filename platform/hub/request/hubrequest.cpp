/*
 * Frames a query text as a request and unpacks one again: a four-byte magic, a varint length, then
 * the query bytes. readRequest tells the formats apart by magic, takes the length-prefixed piece,
 * insists that nothing follows it, and only then lets decodeQueryText replace the references.
 * Building escapes nothing, so the caller's text must already have its values written with
 * references, and reading yields the decoded text, not the same bytes. The functions share only
 * constants.
 */
#include "platform/hub/request/hubrequest.h"

#include "platform/hub/core/hubwire.h"

#include <cstring>
#include <new>

namespace hub
{

namespace
{

/* HXQ2 asks for the answer format HXA2 (hubanswer.h). HXQ1 was the request of hosts that
 * read the binary answers of HXA1: such a host is told in one line, naming both versions. */
constexpr char kRequestMagic[] = "HXQ2";
// Must stay as long as kRequestMagic, since both are compared over kMagicLength bytes.
constexpr char kFormerRequestMagic[] = "HXQ1";
constexpr std::size_t kMagicLength = sizeof kRequestMagic - 1;

/* The five predefined entities of XML, by name. */
struct Entity {
    std::string_view name;
    char value;
};
constexpr Entity kEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// Appends `code` in one to four bytes without checking it; numericReference has already excluded
// surrogates and values past U+10FFFF. For example, 0xE9 takes the two-byte branch and gives C3
// A9.
void appendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

/* The code point of a numeric reference's body ("#60", "#x3C"); 0 when it is none. */
unsigned long numericReference(std::string_view body)
{
    // Only a lower-case x marks hexadecimal: in "#X3C" the X counts as a bad decimal digit.
    const bool hex = body.size() > 1 && body[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    // At most eight digits, leading zeros included, keep the value within 32 bits, so the sum
    // below cannot overflow.
    if (body.size() <= first || body.size() - first > 8)
        return 0;
    unsigned long code = 0;
    for (std::size_t i = first; i < body.size(); ++i) {
        const char c = body[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        // For "#x3C": 3, then 3 * 16 + 12 = 60, which is '<'.
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    // "#0" also ends here with 0, so a reference to U+0000 is refused like a malformed one.
    return code;
}

} // namespace

bool decodeQueryText(std::string_view text, std::string &decoded, std::string &why)
{
    decoded.clear();
    // Enough for the whole result: a reference is never shorter than the bytes it stands for.
    decoded.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t special = text.find_first_of("<&", at);
        const std::size_t runEnd = special == std::string_view::npos ? text.size() : special;
        decoded.append(text.data() + at, runEnd - at);
        if (special == std::string_view::npos)
            break;
        if (text[special] == '<') {
            why = "a raw < at byte " + std::to_string(special + 1) + " of the query";
            return false;
        }
        // The search runs to the end of the text, so a stray & may pair with a distant semicolon;
        // the body between them then matches no entity. Without a semicolon the body is empty and
        // is refused below, so `semicolon + 1` is never computed from npos.
        const std::size_t semicolon = text.find(';', special);
        const std::string_view body = semicolon == std::string_view::npos
                                          ? std::string_view()
                                          : text.substr(special + 1, semicolon - special - 1);
        bool known = false;
        if (!body.empty() && body[0] == '#') {
            if (const unsigned long code = numericReference(body)) {
                appendUtf8(decoded, code);
                known = true;
            }
        } else {
            for (const Entity &entity : kEntities)
                if (body == entity.name) {
                    decoded.push_back(entity.value);
                    known = true;
                    break;
                }
        }
        if (!known) {
            why = "an & that begins no reference at byte " + std::to_string(special + 1) +
                  " of the query";
            return false;
        }
        // Continues past the semicolon, so decoded output is not scanned again: "&amp;lt;" becomes
        // "&lt;", not "<".
        at = semicolon + 1;
    }
    return true;
}

std::string buildRequest(std::string_view queryText)
{
    std::string request;
    request.reserve(kMagicLength + kMaxVarintBytes + queryText.size());
    request.append(kRequestMagic, kMagicLength);
    char length[kMaxVarintBytes];
    // putVarint returns the end of what it wrote, so the difference is the length's size in bytes.
    request.append(length, static_cast<std::size_t>(putVarint(length, queryText.size()) - length));
    request.append(queryText);
    return request;
}

hx::Status readRequest(std::string_view request, std::string &queryText)
{
    queryText.clear();
    WireReader in(request);
    std::string why;
    const std::string_view magic = in.bytes(kMagicLength);
    if (magic == std::string_view(kFormerRequestMagic, kMagicLength)) {
        why = std::string("the request is of format ") + kFormerRequestMagic +
              " (answers HXA1), and this hub reads " + kRequestMagic +
              " (answers HXA2): the host and the hub are of different versions";
    } else if (magic != std::string_view(kRequestMagic, kMagicLength)) {
        why = "not a request (it begins with no HXQ2)";
    } else {
        const std::string_view text = in.piece();
        if (in.failed())
            why = "the query is cut short";
        else if (!in.atEnd())
            why = "bytes after the query";
        else {
            try {
                if (decodeQueryText(text, queryText, why))
                    return hx::Status();
            } catch (const std::bad_alloc &) {
                queryText.clear();
                return hx::Status(kNoMemory, "malformed request: out of memory");
            }
        }
    }
    // A failed decoding leaves the text before the bad reference in `queryText`; it must not reach
    // the caller.
    queryText.clear();
    return hx::Status(kMalformedRequest, "malformed request: " + why);
}

} // namespace hub
