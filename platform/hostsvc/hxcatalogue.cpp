#include "platform/hostsvc/hxcatalogue.h"

#include <expat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace hx
{

namespace
{

/* Folds runs of XML white space into one blank and trims both ends. */
std::string foldWhiteSpace(const std::string &raw)
{
    std::string out;
    out.reserve(raw.size());
    bool pendingBlank = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A blank is owed only once something has been written, so leading space vanishes;
            // trailing space leaves a blank owed but never written. " a \n b " becomes "a b".
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank)
            out.push_back(' ');
        pendingBlank = false;
        out.push_back(c);
    }
    return out;
}

// Lives on parse()'s stack and reaches each callback as expat's user data. The key, entry and raw
// text mean something only while inEntry is set.
struct ParseState {
    XML_Parser parser = nullptr;
    std::unordered_map<std::string, CatalogueEntry> *entries = nullptr;
    std::string error;
    bool inEntry = false;
    std::string key;
    CatalogueEntry entry;
    std::string raw;
    bool outOfMemory = false; /* a handler ran out of memory; the parse was stopped */

    void fail(const std::string &why)
    {
        // Expat may still deliver an event after being stopped, so the first reason is kept and a
        // later one cannot replace it.
        if (error.empty())
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + why;
        XML_StopParser(parser, XML_FALSE);
    }
};

/* Runs a handler's work; running out of memory stops the parse, for parse() to throw: no
 * exception crosses expat's C frames. */
template <typename Work> void guarded(ParseState *st, Work work) noexcept
{
    try {
        work();
    } catch (const std::bad_alloc &) {
        // Only a flag is set here: composing a message would need memory again.
        st->outOfMemory = true;
        XML_StopParser(st->parser, XML_FALSE);
    } catch (...) {
        if (st->error.empty())
            st->error = "unexpected error";
        XML_StopParser(st->parser, XML_FALSE);
    }
}

void onStartWork(ParseState *st, const XML_Char *name, const XML_Char **attrs)
{
    if (st->inEntry) {
        /* Markup inside an entry would be dropped silently; refuse it instead. */
        st->fail(std::string("element <") + name + "> inside entry '" + st->key + "'");
        return;
    }
    const char *key = nullptr;
    for (int i = 0; attrs[i] != nullptr; i += 2)
        if (std::strcmp(attrs[i], "key") == 0)
            key = attrs[i + 1];
    // An element without a key, such as the root, merely groups others: its own text is ignored,
    // but keyed elements inside it are still taken.
    if (key == nullptr)
        return;
    st->inEntry = true;
    // Names and values are copied because expat's strings last only for the duration of the
    // callback.
    st->key = key;
    st->entry = CatalogueEntry();
    st->raw.clear();
    for (int i = 0; attrs[i] != nullptr; i += 2)
        if (std::strcmp(attrs[i], "key") != 0)
            st->entry.attributes[attrs[i]] = attrs[i + 1];
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attrs)
{
    auto *st = static_cast<ParseState *>(data);
    guarded(st, [&] { onStartWork(st, name, attrs); });
}

// Nested elements are refused at their start tag, so the first end tag seen while an entry is open
// is that entry's own.
void XMLCALL onEnd(void *data, const XML_Char *)
{
    auto *st = static_cast<ParseState *>(data);
    guarded(st, [&] {
        if (!st->inEntry)
            return;
        st->inEntry = false;
        // Folding waits for the end tag because a run of white space may be split between two
        // pieces of text.
        st->entry.text = foldWhiteSpace(st->raw);
        // emplace() leaves an existing key alone and reports false, which makes a duplicate an
        // error instead of a silent overwrite.
        if (!st->entries->emplace(st->key, std::move(st->entry)).second)
            st->fail("key '" + st->key + "' appears twice");
    });
}

void XMLCALL onText(void *data, const XML_Char *text, int length)
{
    auto *st = static_cast<ParseState *>(data);
    guarded(st, [&] {
        if (st->inEntry)
            st->raw.append(text, static_cast<std::size_t>(length));
    });
}

void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    auto *st = static_cast<ParseState *>(data);
    guarded(st, [&] { st->fail("a DOCTYPE is not allowed"); });
}

struct ParserDeleter {
    void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};

} // namespace

Status Catalogue::parse(const char *xml, std::size_t length)
{
    entries_.clear();
    // The owning pointer frees the parser on every way out, the throws included.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        throw std::bad_alloc();
    ParseState st;
    st.parser = parser.get();
    st.entries = &entries_;
    XML_SetUserData(parser.get(), &st);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // XML_Parse takes the length as an int, so a larger size must be turned away before the cast.
    if (length > static_cast<std::size_t>(INT32_MAX))
        return Status::failure("file too large");
    const XML_Status status = XML_Parse(parser.get(), xml, static_cast<int>(length), XML_TRUE);
    // Memory can run out in a callback (the flag) or inside expat (its error code). Both are
    // checked before the ordinary errors, so that neither is reported as a malformed file.
    if (st.outOfMemory || XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) {
        entries_.clear();
        throw std::bad_alloc();
    }
    if (status != XML_STATUS_OK || !st.error.empty()) {
        // A callback's reason takes precedence; after a stop, expat itself would only say that
        // parsing was aborted.
        if (st.error.empty())
            st.error = "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                       XML_ErrorString(XML_GetErrorCode(parser.get()));
        // Entries stored before the error are dropped, so a failed parse never leaves half a
        // catalogue.
        entries_.clear();
        return Status::failure(std::move(st.error));
    }
    return Status();
}

Status Catalogue::load(const std::string &path)
{
    /* C stdio, not a file stream: a stream's first use in a process builds the C++ locale,
     * which costs a one-row listing more than the whole parse. */
    struct FileCloser {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rbe"));
    if (!in) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        return Status::failure(path + ": " + std::strerror(errno));
    }
    /* Read into a string, which throws when it cannot grow, so that a part of the file is
     * never parsed as if it were the whole. */
    std::string text;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in.get())) > 0)
        text.append(block, got);
    if (std::ferror(in.get()))
        return Status::failure(path + ": read error");
    if (Status s = parse(text.data(), text.size()); !s.ok())
        return Status::failure(path + ": " + s.message());
    return Status();
}

// The pointer refers into the map, so it holds only until the next parse() clears the entries.
const CatalogueEntry *Catalogue::find(const std::string &key) const
{
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

} // namespace hx
