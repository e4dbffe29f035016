/* The request envelope: the query text is XML character data, decoded on the hub's side. */
#include "platform/hub/request/hubrequest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Carried {
    const char *sent;
    const char *arrives;
};

class RequestCarries : public testing::TestWithParam<Carried>
{
};

TEST_P(RequestCarries, TheDecodedText)
{
    std::string text;
    const hx::Status status = hub::readRequest(hub::buildRequest(GetParam().sent), text);
    ASSERT_EQ(status.code(), hub::kOk) << GetParam().sent << ": " << status.message();
    EXPECT_EQ(text, GetParam().arrives);
}

INSTANTIATE_TEST_SUITE_P(
    Hub, RequestCarries,
    testing::Values(Carried{"SELECT NODE FROM Q7SRV.INODESTS", "SELECT NODE FROM Q7SRV.INODESTS"},
                    Carried{"", ""},
                    Carried{"HOSTADDR LIKE '*&lt;NM&gt;hostA&lt;/NM&gt;*'",
                            "HOSTADDR LIKE '*<NM>hostA</NM>*'"},
                    Carried{"&amp;&apos;&quot;&#60;&#x3E;&#xe9;", "&'\"<>\xc3\xa9"},
                    Carried{"a > b ' \" \t\n", "a > b ' \" \t\n"},
                    Carried{"caf\xc3\xa9", "caf\xc3\xa9"}));

struct Malformed {
    const char *what;
    std::string request;
};

class RequestRefused : public testing::TestWithParam<Malformed>
{
};

TEST_P(RequestRefused, AsMalformed)
{
    std::string text = "left over";
    const hx::Status status = hub::readRequest(GetParam().request, text);
    const std::string &error = status.message();
    EXPECT_EQ(status.code(), hub::kMalformedRequest) << GetParam().what;
    EXPECT_TRUE(text.empty());
    EXPECT_NE(error.find("malformed request"), std::string::npos) << error;
}

std::string wrapped(const char *query)
{
    return hub::buildRequest(query);
}

INSTANTIATE_TEST_SUITE_P(
    Hub, RequestRefused,
    testing::Values(Malformed{"raw <", wrapped("NODE = '<NM>'")},
                    Malformed{"bare &", wrapped("NODE = 'a & b'")},
                    Malformed{"unknown entity", wrapped("NODE = '&nbsp;'")},
                    Malformed{"bad numeric reference", wrapped("&#0;")},
                    Malformed{"element in the query", wrapped("</query><query>x")},
                    Malformed{"markup in the query", wrapped("a<b/>c")},
                    Malformed{"CDATA", wrapped("<![CDATA[<x>]]>")},
                    Malformed{"comment", wrapped("a<!-- c -->b")},
                    Malformed{"processing instruction", wrapped("<?pi x?>")},
                    Malformed{"]]> in text", wrapped("a]]>b")},
                    Malformed{"not UTF-8", wrapped("caf\xe9")},
                    Malformed{"control character", wrapped("a\x01")},
                    Malformed{"DOCTYPE",
                              "<?xml version=\"1.0\"?><!DOCTYPE request [<!ENTITY e \"SELECT\">]>"
                              "<request><query>&e; NODE FROM Q7SRV.INODESTS</query></request>"},
                    Malformed{"external entity",
                              "<!DOCTYPE request [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                              "<request><query>&e;</query></request>"},
                    Malformed{"no query", "<request/>"},
                    Malformed{"two queries", "<request><query>a</query><query>b</query></request>"},
                    Malformed{"another root", "<query>SELECT</query>"},
                    Malformed{"attribute", "<request><query x=\"1\">a</query></request>"},
                    Malformed{"text beside the query", "<request>x<query>a</query></request>"},
                    Malformed{"truncated", "<request><query>a</query>"}, Malformed{"empty", ""}));

} // namespace
