/*
 * Holds the settings as one constant table and works out a setting's value from it. A caller picks
 * a row by Id with setting() and hands it to valueOf(), which tries the given option text, then
 * the environment, then the row's default. Values come back as plain text, not checked against the
 * row's Kind.
 */
#include "platform/settings/settings.h"

#include <cstdlib>

namespace settings
{

namespace
{

constexpr unsigned kEveryProgram = kHxcli | kHxhub | kHxhubd;

} // namespace

const std::vector<Setting> &table()
{
    // Built on the first call and never changed, so references to rows stay good until the program
    // exits. The fields are positional, in the order Setting declares them: the text after Kind is
    // defaultShown, and the flag after it decides whether valueOf() may return that text.
    static const std::vector<Setting> rows = {
        {Id::kHub, "hub", kHxcli, "hub", "HX_HUB", Kind::kText, nullptr, false,
         "the hub, when --hub is not given; unset or empty: the sample hub", "HUB", nullptr},
        {Id::kTlsCert, "tls-cert", kHxcli, "tls-cert", "HX_TLS_CERT", Kind::kText, nullptr, false,
         "the client certificate for an https:// hub", "FILE", nullptr},
        {Id::kTlsKey, "tls-key", kHxcli, "tls-key", "HX_TLS_KEY", Kind::kText, nullptr, false,
         "its private key", "FILE", nullptr},
        {Id::kTlsCa, "tls-ca", kHxcli, "tls-ca", "HX_TLS_CA", Kind::kText, nullptr, false,
         "the CA the hub's certificate must chain to", "FILE", "the system's trust store"},
        {Id::kHubConnectTimeout, "hub-connect-timeout", kHxcli, "hub-connect-timeout",
         "HX_HUB_CONNECT_TIMEOUT", Kind::kSeconds, "10", true,
         "how long to wait for a served hub to accept", "SECONDS", nullptr},
        {Id::kHubTimeout, "hub-timeout", kHxcli, "hub-timeout", "HX_HUB_TIMEOUT", Kind::kSeconds,
         "300", true, "how long one request to a served hub may take", "SECONDS", nullptr},
        {Id::kQueryTimeout, "query-timeout", kEveryProgram, nullptr, "HX_QUERY_TIMEOUT",
         Kind::kSeconds, "120", true,
         "seconds one query may run in a hub the program opens itself; 0: no bound", nullptr,
         nullptr},
        {Id::kTrace, "trace", kHxcli, nullptr, "HX_TRACE", Kind::kText, nullptr, false,
         "the trace levels: flow, detail, error or all; unset: nothing is traced", nullptr,
         nullptr},
        {Id::kTraceFile, "trace-file", kHxcli, nullptr, "HX_TRACE_FILE", Kind::kText, nullptr,
         false, "the file trace lines are appended to; unset: standard error", nullptr, nullptr},
        {Id::kTraceFileMax, "trace-file-max", kHxcli, nullptr, "HX_TRACE_FILE_MAX", Kind::kText,
         "16M", true, "the size at which the trace file is rotated, in bytes or with K, M, G",
         nullptr, nullptr},
        {Id::kCryKeyFile, "cry-keyfile", kHxcli, nullptr, "HX_CRY_KEYFILE", Kind::kText,
         "$XDG_CONFIG_HOME/hx/cry.key, else ~/.config/hx/cry.key", false,
         "the key file of the crypto library", nullptr, nullptr},
        {Id::kCrySelector, "cry-selector", kHxcli, nullptr, "HX_CRY_SELECTOR", Kind::kText, nullptr,
         false, "the cipher choice passed to the crypto library", nullptr, nullptr},
    };
    return rows;
}

const Setting &setting(Id id)
{
    for (const Setting &row : table())
        if (row.id == id)
            return row;
    /* Every Id has its row (tests/settings holds the table to it). */
    std::abort();
}

// An unset variable and an empty one both give an empty string, so callers cannot tell them apart.
std::string fromEnvironment(const Setting &row)
{
    const char *value = std::getenv(row.variable);
    return value != nullptr ? value : "";
}

// For the hub-timeout row, a given "60" wins outright; with nothing given and HX_HUB_TIMEOUT unset
// or empty, the result is "300".
std::string valueOf(const Setting &row, const std::string &given)
{
    if (!given.empty())
        return given;
    std::string value = fromEnvironment(row);
    // The flag keeps a described default, such as the cry-keyfile row's, from being returned as if
    // it were a path. It also guards the assignment: defaultShown is null in several rows, and a
    // std::string must not be assigned a null pointer.
    if (value.empty() && row.defaultIsValue)
        value = row.defaultShown;
    return value;
}

} // namespace settings
