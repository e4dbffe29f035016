/*
 * Turns the text of a SELECT into a Query of column indexes and a condition tree, reading it once
 * from left to right. parseQuery() runs a Parser, which holds one token at a time: advance() reads
 * the next one, and the parse methods look at it to choose their path. Names in the select list
 * wait until FROM has told the table, since they are looked up in it. The condition methods return
 * a node even when they fail, so their callers check the shared status before using it. When
 * parse() reports a failure, the query is emptied.
 */
#include "platform/hub/query/hubquery.h"

#include <cctype>
#include <utility>

namespace hub
{

namespace
{

// One word, literal or sign of the query. `offset` is where it starts in the text, for error
// messages; `text` stays empty for punctuation.
struct Token {
    enum Kind { kEnd, kName, kString, kNumber, kComma, kOpen, kClose, kEquals, kOther };
    Kind kind = kEnd;
    std::string text; /* kName: the name; kString: the value with quotes undone */
    std::size_t offset = 0;
};

// The cast matters: the <cctype> functions are undefined for negative values, which a plain char
// may hold for bytes above 0x7F.
bool isNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isNamePart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Used for keywords only; table and column names do not pass through here.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

/* Recursive-descent parser over a one-token lookahead. The first failure is kept and
 * every later step returns at once. */
class Parser
{
public:
    // Reads the first token, so a failure can exist before parse() starts: for the text "?" the
    // error kept is the unexpected character, not the missing SELECT. The parser keeps a view, so
    // the text must outlive it.
    explicit Parser(std::string_view text) : text_(text) { advance(); }

    /* The code of the first failure, kOk when there was none; error() says what it was. */
    RequestCode parse(Query &query)
    {
        if (!isKeyword("SELECT")) {
            // Another word in first place gets a message of its own, naming the statement that was
            // asked for.
            if (token_.kind == Token::kName)
                return fail(kBadQuery,
                            "statement " + token_.text + " is not run by the hub: only SELECT");
            return fail(kBadQuery, "expected SELECT");
        }
        advance();

        // Whole tokens are kept, not just names, so that an unknown column can be reported at its
        // own offset later.
        std::vector<Token> columnNames;
        for (;;) {
            // Keywords cannot serve as names. This is what makes "SELECT FROM T" fail here instead
            // of taking FROM for a column.
            if (token_.kind != Token::kName || isAnyKeyword())
                return fail(kBadQuery, "expected a column name");
            columnNames.push_back(token_);
            advance();
            if (token_.kind != Token::kComma)
                break;
            advance();
        }

        if (!isKeyword("FROM"))
            return fail(kBadQuery, "expected FROM or a comma");
        advance();
        if (token_.kind != Token::kName || isAnyKeyword())
            return fail(kBadQuery, "expected a table name");
        table_ = findQueryTable(token_.text);
        if (!table_)
            return fail(kUnknownName, "unknown table [" + token_.text + "]");
        query.table = table_;
        advance();

        // The order of the select list is kept, and a column named twice is selected twice.
        for (const Token &name : columnNames) {
            int column = resolveColumn(name);
            if (column < 0)
                return status_;
            query.columns.push_back(column);
        }

        if (isKeyword("WHERE")) {
            advance();
            query.condition = parseCondition(0);
            if (status_ != kOk)
                return status_;
            query.hasCondition = true;
        }
        if (token_.kind != Token::kEnd)
            return fail(kBadQuery, "unexpected text after the query");
        return kOk;
    }

    const std::string &error() const { return error_; }

private:
    Condition parseCondition(int depth) { return parseChain(depth, Condition::kOr, "OR"); }

    /* kind kOr chains terms (AND chains), kAnd chains factors: AND binds tighter. */
    Condition parseChain(int depth, Condition::Kind kind, const char *keyword)
    {
        // For kOr each operand is a whole AND chain, for kAnd a single factor. So A = 1 OR B = 2
        // AND C = 3 becomes an OR of A = 1 and an AND of the other two.
        Condition first =
            kind == Condition::kOr ? parseChain(depth, Condition::kAnd, "AND") : parseFactor(depth);
        // A single operand is returned as it is, without a node around it, so kAnd and kOr nodes
        // made here start with a second operand to come.
        if (status_ != kOk || !isKeyword(keyword))
            return first;
        Condition chain;
        chain.kind = kind;
        chain.children.push_back(std::move(first));
        // Operands of the same keyword are gathered in one flat node: A = 1 OR A = 2 OR A = 3
        // gives one OR with three children, the shape isEqualityList() looks for.
        while (status_ == kOk && isKeyword(keyword)) {
            advance();
            chain.children.push_back(kind == Condition::kOr
                                         ? parseChain(depth, Condition::kAnd, "AND")
                                         : parseFactor(depth));
        }
        return chain;
    }

    // Parses a comparison or a condition in parentheses. After a failure the returned node is
    // incomplete, and status_ tells so.
    Condition parseFactor(int depth)
    {
        Condition factor;
        if (token_.kind == Token::kOpen) {
            // Bounds the recursion, and so the stack that a query can use. The depth starts at 0,
            // so 64 nested parentheses are accepted and the 65th is refused.
            if (depth >= kMaxQueryNesting) {
                fail(kBadQuery, "parentheses nested too deeply");
                return factor;
            }
            advance();
            factor = parseCondition(depth + 1);
            if (status_ != kOk)
                return factor;
            if (token_.kind != Token::kClose)
                fail(kBadQuery, "expected ) or AND or OR");
            else
                advance();
            return factor;
        }
        if (token_.kind != Token::kName || isAnyKeyword()) {
            fail(kBadQuery, "expected a column name or (");
            return factor;
        }
        factor.column = resolveColumn(token_);
        if (factor.column < 0)
            return factor;
        advance();
        // `=` takes a string or a number, LIKE only a string. A number keeps its digits as text,
        // so 007 and 7 are different values.
        if (token_.kind == Token::kEquals) {
            advance();
            if (token_.kind != Token::kString && token_.kind != Token::kNumber) {
                fail(kBadQuery, "expected a quoted literal or a number after =");
                return factor;
            }
            factor.kind = Condition::kEquals;
        } else if (isKeyword("LIKE")) {
            advance();
            if (token_.kind != Token::kString) {
                fail(kBadQuery, "expected a quoted pattern after LIKE");
                return factor;
            }
            factor.kind = Condition::kLike;
        } else {
            fail(kBadQuery, "expected = or LIKE");
            return factor;
        }
        // The text must be taken before advance(), which replaces the token.
        factor.value = std::move(token_.text);
        advance();
        return factor;
    }

    // Gives the column's index in table_, which must be set already, or records a failure and
    // returns -1.
    int resolveColumn(const Token &name)
    {
        int column = findColumn(*table_, name.text);
        if (column < 0) {
            // Names of the select list are looked up after the parser has moved past them. In
            // "SELECT X FROM T" the current token is by then the end, at 15, while the error
            // should point to X, at 7.
            offsetOfFailure_ = name.offset;
            fail(kUnknownName, "unknown column [" + name.text + "] in table " + table_->hubName);
        }
        return column;
    }

    // Only a bare word can be a keyword; the quoted literal 'AND' is a kString token and does not
    // match.
    bool isKeyword(const char *keyword) const
    {
        return token_.kind == Token::kName && sameIgnoringCase(token_.text, keyword);
    }

    bool isAnyKeyword() const
    {
        for (const char *keyword : {"SELECT", "FROM", "WHERE", "AND", "OR", "LIKE"})
            if (isKeyword(keyword))
                return true;
        return false;
    }

    // Records the first failure with its offset; later ones leave it as it is. It returns the kept
    // status, so parse() can return the call directly.
    RequestCode fail(RequestCode status, const std::string &what)
    {
        if (status_ != kOk)
            return status_;
        status_ = status;
        std::size_t offset = offsetOfFailure_ != kNoOffset ? offsetOfFailure_ : token_.offset;
        error_ = what + " at offset " + std::to_string(offset);
        return status_;
    }

    // Reads the next token from position_, skipping white space. After a failure it does nothing,
    // so the parser no longer moves.
    void advance()
    {
        if (status_ != kOk)
            return;
        std::size_t at = position_;
        while (at < text_.size() && std::isspace(static_cast<unsigned char>(text_[at])))
            ++at;
        // A fresh token has the kind kEnd, so at the end of the text only the offset needs to be
        // set.
        token_ = Token();
        token_.offset = at;
        if (at == text_.size()) {
            position_ = at;
            return;
        }
        char c = text_[at];
        if (isNameStart(c)) {
            std::size_t end = at;
            /* A dotted name such as Q7SRV.INODESTS is one token. */
            for (;;) {
                while (end < text_.size() && isNamePart(text_[end]))
                    ++end;
                // A dot joins the name only when another name starts right after it. In "A." the
                // name is A, and the dot is then refused as an unexpected character.
                if (end + 1 < text_.size() && text_[end] == '.' && isNameStart(text_[end + 1]))
                    ++end;
                else
                    break;
            }
            token_.kind = Token::kName;
            token_.text.assign(text_.substr(at, end - at));
            position_ = end;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t end = at;
            // Only digits belong to the number: 12AB is read as the number 12 followed by the name
            // AB.
            while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end])))
                ++end;
            token_.kind = Token::kNumber;
            token_.text.assign(text_.substr(at, end - at));
            position_ = end;
        } else if (c == '\'') {
            readString(at);
        } else {
            static const struct {
                char c;
                Token::Kind kind;
            } kPunctuation[] = {{',', Token::kComma},
                                {'(', Token::kOpen},
                                {')', Token::kClose},
                                {'=', Token::kEquals}};
            // Stays kOther unless the character is one of the four signs in the table.
            token_.kind = Token::kOther;
            for (const auto &p : kPunctuation)
                if (c == p.c)
                    token_.kind = p.kind;
            position_ = at + 1;
            if (token_.kind == Token::kOther)
                fail(kBadQuery, std::string("unexpected character '") + c + "'");
        }
    }

    // Reads a quoted literal whose opening quote is at `at`, copying the pieces between quotes.
    // For 'it''s' it appends it, then one quote for the doubled pair, then s. The literal '' gives
    // an empty text.
    void readString(std::size_t at)
    {
        std::size_t i = at + 1;
        for (;;) {
            std::size_t quote = text_.find('\'', i);
            if (quote == std::string_view::npos) {
                fail(kBadQuery, "unterminated quoted literal");
                return;
            }
            token_.text.append(text_.substr(i, quote - i));
            // Two quotes in a row stand for one inside the literal; a quote followed by something
            // else, or by the end of the text, closes it.
            if (quote + 1 < text_.size() && text_[quote + 1] == '\'') {
                token_.text.push_back('\'');
                i = quote + 2;
                continue;
            }
            token_.kind = Token::kString;
            position_ = quote + 1;
            return;
        }
    }

    // Means that no special offset is set, so fail() uses that of the current token.
    static constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

    std::string_view text_;
    std::string error_;
    std::size_t position_ = 0;
    std::size_t offsetOfFailure_ = kNoOffset;
    Token token_;
    const TableInfo *table_ = nullptr;
    RequestCode status_ = kOk;
};

} // namespace

// Empties `query` before parsing and again on failure, because the parser fills in the table and
// columns as it goes and may stop halfway.
hx::Status parseQuery(std::string_view text, Query &query)
{
    query = Query();
    Parser parser(text);
    const RequestCode status = parser.parse(query);
    if (status == kOk)
        return hx::Status();
    query = Query();
    return hx::Status(status, parser.error());
}

// Every child is compared with the first one's column, and the size test beforehand makes that
// access valid. A = 1 OR A = 2 passes; A = 1 OR B = 2 does not, nor does (A = 1 OR A = 2) OR A =
// 3, whose first child is itself an OR.
bool isEqualityList(const Condition &condition)
{
    if (condition.kind != Condition::kOr || condition.children.size() < 2)
        return false;
    for (const Condition &child : condition.children)
        if (child.kind != Condition::kEquals || child.column != condition.children[0].column)
            return false;
    return true;
}

} // namespace hub
