/*
 * An answer read as COPY's binary format (COPY (SELECT ...) TO STDOUT (FORMAT binary)): the
 * rows come as one stream of messages, each value its length and its bytes, with none of the
 * result objects that libpq's single-row mode makes for every row. A listing of 10^6 systems
 * spends a quarter of its time on those objects otherwise.
 *
 * COPY takes no parameters, so only a statement without values is read this way; one with
 * values stays prepared (pgquery.cpp), planned once however often a command runs it.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGCOPYREAD_H
#define PLATFORM_HUB_POSTGRES_PGCOPYREAD_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/postgres/pgconnection.h"
#include "platform/hub/postgres/pgrowhold.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hub::postgres
{

/* Reads the messages of a binary COPY of rows of `columns` values. The first message begins
 * with the format's header; the last holds its trailer. */
class CopyRowReader
{
public:
    explicit CopyRowReader(std::size_t columns) : values_(columns) {}

    /* One message: `row` is called with each row's values (empty for NULL), which stay valid
     * until it returns; its failure stops the reading and is returned. kHubFailure when the
     * bytes are not the format (a bad header, another count of values, a value past the
     * message's end, bytes after the trailer). */
    template <class Row> hx::Status message(std::string_view bytes, Row &&row);

    /* Whether the trailer has come. */
    bool ended() const { return ended_; }

private:
    bool readHeader(std::string_view &bytes);

    std::vector<std::string_view> values_;
    bool headerRead_ = false;
    bool ended_ = false;
};

/* Runs `sql` (no parameters) as a binary COPY on `db` and gives its rows, which come in the
 * hub's order, to `hold` as they come. A failure of the sink cancels the statement on the
 * server rather than reading the rest. `anyRow` tells whether a row came. */
hx::Status copyRows(Connection &db, const std::string &sql, RowHold &hold, std::size_t columns,
                    bool &anyRow);

namespace copydetail
{

inline bool takeInt(std::string_view &bytes, std::size_t size, long &value)
{
    if (bytes.size() < size)
        return false;
    unsigned long raw = 0;
    for (std::size_t i = 0; i < size; ++i)
        raw = (raw << 8) | static_cast<unsigned char>(bytes[i]);
    bytes.remove_prefix(size);
    /* Two's complement of the field's width: -1 for NULL and for the trailer. */
    const unsigned long sign = 1UL << (size * 8 - 1);
    value = (raw & sign) ? static_cast<long>(raw) - static_cast<long>(sign << 1)
                         : static_cast<long>(raw);
    return true;
}

inline hx::Status notTheFormat(const char *what)
{
    return hx::Status(kHubFailure, std::string("the server's COPY answer is not its binary "
                                               "format: ") +
                                       what);
}

} // namespace copydetail

template <class Row> hx::Status CopyRowReader::message(std::string_view bytes, Row &&row)
{
    using copydetail::notTheFormat;
    using copydetail::takeInt;
    if (!headerRead_ && !readHeader(bytes))
        return notTheFormat("a bad header");
    while (!bytes.empty()) {
        if (ended_)
            return notTheFormat("bytes after its end");
        long count = 0;
        if (!takeInt(bytes, 2, count))
            return notTheFormat("a row cut short");
        if (count == -1) {
            ended_ = true;
            continue;
        }
        if (count != static_cast<long>(values_.size()))
            return notTheFormat("another number of values");
        for (std::string_view &value : values_) {
            long length = 0;
            if (!takeInt(bytes, 4, length) || length < -1 ||
                static_cast<unsigned long>(length < 0 ? 0 : length) > bytes.size())
                return notTheFormat("a value cut short");
            const std::size_t size = length < 0 ? 0 : static_cast<std::size_t>(length);
            value = bytes.substr(0, size);
            bytes.remove_prefix(size);
        }
        if (hx::Status status = row(values_.data()); !status.ok())
            return status;
    }
    return hx::Status();
}

} // namespace hub::postgres

#endif
