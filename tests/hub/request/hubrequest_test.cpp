/* The request: the query text's bytes carried exactly, its references decoded on the hub's
 * side. */
#include "platform/hub/request/hubrequest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace std::string_literals;

// Both are std::string and not C strings, because one of the cases has a NUL inside.
struct Carried {
    std::string sent;
    std::string arrives;
};

class RequestCarries : public testing::TestWithParam<Carried>
{
};

TEST_P(RequestCarries, TheDecodedText)
{
    std::string text;
    // A round trip: buildRequest() carries the references as they are, and readRequest() decodes
    // them.
    const hx::Status status = hub::readRequest(hub::buildRequest(GetParam().sent), text);
    ASSERT_EQ(status.code(), hub::kOk) << GetParam().sent << ": " << status.message();
    EXPECT_EQ(text, GetParam().arrives);
}

// Only references are decoded: &#xe9; arrives as the two UTF-8 bytes C3 A9, while a raw E9, not
// valid UTF-8 there, stays one byte. A raw > is accepted, unlike a raw <. The s suffix keeps the
// text after the NUL, where a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Hub, RequestCarries,
    testing::Values(
        Carried{"SELECT NODE FROM Q7SRV.INODESTS", "SELECT NODE FROM Q7SRV.INODESTS"},
        Carried{"", ""},
        Carried{"HOSTADDR LIKE '*&lt;NM&gt;hostA&lt;/NM&gt;*'", "HOSTADDR LIKE '*<NM>hostA</NM>*'"},
        Carried{"&amp;&apos;&quot;&#60;&#x3E;&#xe9;&#128512;", "&'\"<>\xc3\xa9\xf0\x9f\x98\x80"},
        Carried{"a > b ' \" \t\n", "a > b ' \" \t\n"}, Carried{"caf\xc3\xa9", "caf\xc3\xa9"},
        /* Bytes that XML character data would change or refuse arrive as sent. */
        Carried{"S\r1 S\r\n2", "S\r1 S\r\n2"}, Carried{"a\x01\x1b[0m", "a\x01\x1b[0m"},
        Carried{"caf\xe9 \xff \xc0\xaf \xed\xa0\x80 \xef\xbf\xbf",
                "caf\xe9 \xff \xc0\xaf \xed\xa0\x80 \xef\xbf\xbf"},
        Carried{"a]]>b", "a]]>b"}, Carried{"&#13;&#x1;", "\r\x01"},
        Carried{"nul\0inside"s, "nul\0inside"s},
        Carried{std::string(300000, 'q'), std::string(300000, 'q')}));

struct Malformed {
    const char *what;
    std::string request;
};

class RequestRefused : public testing::TestWithParam<Malformed>
{
};

TEST_P(RequestRefused, AsMalformed)
{
    // Filled beforehand, so that finding it empty shows that readRequest() clears it on failure.
    std::string text = "left over";
    const hx::Status status = hub::readRequest(GetParam().request, text);
    const std::string &error = status.message();
    EXPECT_EQ(status.code(), hub::kMalformedRequest) << GetParam().what;
    EXPECT_TRUE(text.empty());
    EXPECT_NE(error.find("malformed request"), std::string::npos) << error;
}

// buildRequest() does not check the text, so these bad queries can be wrapped in a sound request
// and are refused only when read.
std::string wrapped(const char *query)
{
    return hub::buildRequest(query);
}

// A sound request to damage: its first four bytes are the magic HXQ2, which substr(4) cuts off so
// that another can be put in front.
const std::string kRequest = wrapped("SELECT NODE FROM Q7SRV.INODESTS");

// The numeric cases sit at the edges: D800 is the first surrogate and 110000 is one past the last
// code point, 10FFFF. &#0; is refused although a raw NUL is carried. The length has to match
// exactly, so one byte less and one byte more both fail.
INSTANTIATE_TEST_SUITE_P(
    Hub, RequestRefused,
    testing::Values(Malformed{"raw <", wrapped("NODE = '<NM>'")},
                    Malformed{"bare &", wrapped("NODE = 'a & b'")},
                    Malformed{"unknown entity", wrapped("NODE = '&nbsp;'")},
                    Malformed{"unterminated reference", wrapped("NODE = '&lt")},
                    Malformed{"bad numeric reference", wrapped("&#0;")},
                    Malformed{"numeric reference of a surrogate", wrapped("&#xD800;")},
                    Malformed{"numeric reference past Unicode", wrapped("&#x110000;")},
                    Malformed{"numeric reference without digits", wrapped("&#x;")},
                    Malformed{"element in the query", wrapped("</query><query>x")},
                    Malformed{"markup in the query", wrapped("a<b/>c")},
                    Malformed{"CDATA", wrapped("<![CDATA[<x>]]>")},
                    Malformed{"comment", wrapped("a<!-- c -->b")},
                    Malformed{"processing instruction", wrapped("<?pi x?>")},
                    Malformed{"the XML request of before",
                              "<?xml version=\"1.0\"?><request><query>SELECT</query></request>"},
                    Malformed{"another magic", "HXQ3" + kRequest.substr(4)},
                    Malformed{"the request of hosts that read binary answers",
                              "HXQ1" + kRequest.substr(4)},
                    Malformed{"cut short", kRequest.substr(0, kRequest.size() - 1)},
                    Malformed{"no length", "HXQ2"},
                    Malformed{"bytes after the query", kRequest + " "},
                    Malformed{"a length past the end", "HXQ2\xff\xff\xff\xff\x0f"
                                                       "SELECT"},
                    Malformed{"empty", ""}));

TEST(RequestRefused, OfAnotherVersionNamesBoth)
{
    std::string text;
    // Only the magic differs from a sound request, so the message has to come from the version
    // check; it names the version received and the one expected.
    const hx::Status status = hub::readRequest("HXQ1" + kRequest.substr(4), text);
    EXPECT_NE(status.message().find("HXQ1"), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("HXQ2"), std::string::npos) << status.message();
    // The message has to stay on one line.
    EXPECT_EQ(status.message().find('\n'), std::string::npos);
}

} // namespace
