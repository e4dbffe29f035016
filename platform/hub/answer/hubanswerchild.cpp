/* parseChildValue: the text of one child element of a value that is itself markup, read with
 * expat. */
#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerread.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace hub
{

namespace
{

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

/* Deeper markup is refused, as the answer's earlier parser refused it. */
constexpr int kMaxDepth = 256;

/* Finds the text of the first top-level element `child` in markup wrapped as <v>...</v>.
 * Markup that can define, load or hide text is refused, and so are namespaces: a value's
 * children are plain elements. The first refusal stops the parse. */
class ChildReader
{
public:
    ChildReader(XML_Parser parser, const char *child) : parser_(parser), child_(child)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, onStart, onEnd);
        XML_SetCharacterDataHandler(parser, onText);
        XML_SetStartDoctypeDeclHandler(parser, onDoctype);
        XML_SetCommentHandler(parser, onComment);
        XML_SetProcessingInstructionHandler(parser, onProcessingInstruction);
        XML_SetStartCdataSectionHandler(parser, onCdata);
    }

    bool refused() const { return refused_; }
    bool found() const { return found_; }
    const std::string &value() const { return value_; }

private:
    static ChildReader &of(void *data) { return *static_cast<ChildReader *>(data); }

    static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        of(data).start(name, attributes);
    }
    static void XMLCALL onEnd(void *data, const XML_Char *) { of(data).end(); }
    static void XMLCALL onText(void *data, const XML_Char *text, int length)
    {
        ChildReader &reader = of(data);
        if (reader.inChild_)
            reader.value_.append(text, static_cast<std::size_t>(length));
    }
    static void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                  int)
    {
        of(data).refuse();
    }
    static void XMLCALL onComment(void *data, const XML_Char *) { of(data).refuse(); }
    static void XMLCALL onProcessingInstruction(void *data, const XML_Char *, const XML_Char *)
    {
        of(data).refuse();
    }
    static void XMLCALL onCdata(void *data) { of(data).refuse(); }

    void start(const char *name, const XML_Char **attributes)
    {
        if (std::strchr(name, ':') || ++depth_ > kMaxDepth) {
            refuse();
            return;
        }
        for (const XML_Char **a = attributes; *a; a += 2)
            if (std::strchr(*a, ':') || std::strcmp(*a, "xmlns") == 0) {
                refuse();
                return;
            }
        if (depth_ == 2 && !found_ && !inChild_ && std::strcmp(name, child_) == 0)
            inChild_ = true;
    }

    void end()
    {
        if (depth_ == 2 && inChild_) {
            inChild_ = false;
            found_ = true;
        }
        --depth_;
    }

    void refuse()
    {
        refused_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    const char *child_;
    int depth_ = 0;
    bool inChild_ = false;
    bool found_ = false;
    bool refused_ = false;
    std::string value_;
};

/* The value of `child` in `markup`: true with it in `value`, false when the markup is not
 * well-formed, is refused or has no such child. Throws std::bad_alloc. */
bool childOf(std::string_view markup, const char *child, std::string &value)
{
    std::string wrapped;
    wrapped.reserve(markup.size() + 7);
    wrapped.append("<v>").append(markup).append("</v>");
    Parser parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        throw std::bad_alloc();
    ChildReader reader(parser.get(), child);
    /* XML_Parse takes an int length. */
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const char *at = wrapped.data();
    std::size_t left = wrapped.size();
    do {
        const std::size_t piece = left < kPiece ? left : kPiece;
        left -= piece;
        if (XML_Parse(parser.get(), at, static_cast<int>(piece), left == 0) != XML_STATUS_OK) {
            if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY)
                throw std::bad_alloc();
            return false;
        }
        at += piece;
    } while (left > 0);
    if (reader.refused() || !reader.found())
        return false;
    value = reader.value();
    return true;
}

/* The first value of one column, as an answer's rows are read. */
class FirstValue : public answer::AnswerParts
{
public:
    explicit FirstValue(const char *column) : column_(column) {}

    void head(const std::vector<std::string> &names, std::uint64_t, std::uint64_t) override
    {
        width_ = names.size();
        index_ = width_;
        for (std::size_t c = 0; c < width_ && index_ == width_; ++c)
            if (names[c] == column_)
                index_ = c;
    }
    void row(std::uint64_t) override { cellInRow_ = 0; }
    void cell(std::string_view bytes) override
    {
        if (cellInRow_++ == index_ && !found_) {
            value_.assign(bytes);
            found_ = true;
        }
    }

    bool found() const { return found_; }
    const std::string &value() const { return value_; }

private:
    const char *column_;
    std::size_t width_ = 0;
    std::size_t index_ = 0;
    std::size_t cellInRow_ = 0;
    bool found_ = false;
    std::string value_;
};

} // namespace

hx::Status parseChildValue(std::string_view answer, const char *element, const char *child,
                           char **value)
{
    if (value)
        *value = nullptr;
    if (!value || !element || !child || !answer.data())
        return hx::Status(kAnswerBadArgument, "bad argument");

    try {
        FirstValue first(element);
        answer::AnswerReader in(first);
        if (hx::Status status = in.finish(answer); !status.ok())
            return status;
        if (in.queryStatus() != 0)
            return answer::queryFailed(in);
        if (!first.found())
            return hx::Status();
        std::string text;
        if (!childOf(first.value(), child, text))
            return hx::Status(); /* plain text, or markup without that child */
        *value = strdup(text.c_str());
    } catch (const std::bad_alloc &) {
    }
    if (!*value)
        return hx::Status(kAnswerNoMemory, "out of memory");
    return hx::Status();
}

} // namespace hub
