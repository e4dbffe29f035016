/* The reader of COPY's binary format: rows split over messages as the server sends them, NULL
 * and empty values, and every way the bytes can fail to be the format. */
#include "platform/hub/postgres/pgcopyread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using hub::postgres::CopyRowReader;

const std::string kHeader("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
const std::string kTrailer("\xff\xff", 2);

std::string int16(int value)
{
    return {static_cast<char>((value >> 8) & 0xff), static_cast<char>(value & 0xff)};
}
std::string int32(long value)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
    return out;
}
std::string value(const std::string &bytes)
{
    return int32(static_cast<long>(bytes.size())) + bytes;
}
const std::string kNull = int32(-1);

/* Reads `messages` with a reader of `columns`: every row's values joined by '|', each row
 * ended by ';', then "!" and the failure's message when one came. */
std::string read(std::size_t columns, const std::vector<std::string> &messages)
{
    CopyRowReader reader(columns);
    std::string rows;
    for (const std::string &message : messages) {
        hx::Status status = reader.message(message, [&](const std::string_view *values) {
            for (std::size_t c = 0; c < columns; ++c)
                rows.append(c ? "|" : "").append(values[c]);
            rows += ';';
            return hx::Status();
        });
        if (!status.ok())
            return rows + "!" + status.message();
    }
    return rows + (reader.ended() ? "" : "(not ended)");
}

TEST(CopyRowReader, ReadsRowsAsTheServerSendsThem)
{
    const std::string a = int16(2) + value("HUB01") + value(std::string("a\0b", 3));
    const std::string b = int16(2) + value("") + kNull;
    struct Case {
        const char *what;
        std::vector<std::string> messages;
        std::string rows;
    } cases[] = {
        {"header with the first row, trailer alone",
         {kHeader + a, b, kTrailer},
         std::string("HUB01|a\0b;|;", 12)},
        {"no rows: header and trailer in one message", {kHeader + kTrailer}, ""},
        {"two rows and the trailer in one message",
         {kHeader + a + b + kTrailer},
         std::string("HUB01|a\0b;|;", 12)},
        {"a header extension is skipped",
         {std::string("PGCOPY\n\377\r\n\0", 11) + int32(0) + int32(3) + "xyz" + b + kTrailer},
         "|;"},
        {"the trailer has not come", {kHeader + a}, std::string("HUB01|a\0b;(not ended)", 21)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(2, c.messages), c.rows) << c.what;
}

TEST(CopyRowReader, RefusesWhatIsNotTheFormat)
{
    const std::string row = int16(2) + value("x") + value("y");
    struct Case {
        const char *what;
        std::vector<std::string> messages;
        const char *reason;
    } cases[] = {
        {"another signature", {"PGCOPX\n\377\r\n" + std::string(10, '\0') + row}, "a bad header"},
        {"a header cut short", {kHeader.substr(0, 15)}, "a bad header"},
        {"rows with OIDs",
         {std::string("PGCOPY\n\377\r\n\0", 11) + int32(1L << 16) + int32(0)},
         "a bad header"},
        {"an extension longer than the message",
         {std::string("PGCOPY\n\377\r\n\0", 11) + int32(0) + int32(9) + "ab"},
         "a bad header"},
        {"another number of values",
         {kHeader + int16(3) + value("x") + value("y") + value("z")},
         "another number of values"},
        {"a value past the message's end",
         {kHeader + int16(2) + value("x") + int32(5) + "ab"},
         "a value cut short"},
        {"a negative length other than NULL's",
         {kHeader + int16(2) + value("x") + int32(-2)},
         "a value cut short"},
        {"a row count cut short", {kHeader + row + std::string(1, '\0')}, "a row cut short"},
        {"bytes after the trailer", {kHeader + kTrailer + row}, "bytes after its end"},
    };
    for (const Case &c : cases) {
        const std::string got = read(2, c.messages);
        EXPECT_NE(got.find(std::string("!") +
                           "the server's COPY answer is not its binary format: " + c.reason),
                  std::string::npos)
            << c.what << ": " << got;
    }
}

TEST(CopyRowReader, TheSinksFailureStopsTheReading)
{
    CopyRowReader reader(1);
    int rows = 0;
    const std::string two = kHeader + int16(1) + value("a") + int16(1) + value("b");
    const hx::Status status = reader.message(two, [&](const std::string_view *) {
        ++rows;
        return hx::Status(7, "full");
    });
    EXPECT_EQ(status.code(), 7);
    EXPECT_EQ(rows, 1);
}

} // namespace
