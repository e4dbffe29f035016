/*
 * Runs a query as a binary COPY and streams its rows into a RowHold without building a result
 * object for each. copyRows sends the statement, checks that the server entered copy-out state,
 * then passes each message to a CopyRowReader, whose first message must pass readHeader. Whatever
 * fails, it reads on until libpq has no more results, since the connection takes no new statement
 * before that. The first failure found is the one returned.
 */
#include "platform/hub/postgres/pgcopyread.h"

#include <cstring>

namespace hub::postgres
{

namespace
{

/* The signature that begins the binary format, with its flags and extension lengths after. */
const char kSignature[] = "PGCOPY\n\377\r\n\0";
// Drops only the terminator the compiler adds: the written \0 belongs to the signature, making 11
// bytes, so strlen would count one too few.
constexpr std::size_t kSignatureBytes = sizeof kSignature - 1;

/* Frees what PQgetCopyData gave, on every path. */
class CopyBuffer
{
public:
    explicit CopyBuffer(const LibPq &pq) : pq_(pq) {}
    ~CopyBuffer() { release(); }
    CopyBuffer(const CopyBuffer &) = delete;
    CopyBuffer &operator=(const CopyBuffer &) = delete;

    // Frees the previous message first, because libpq overwrites the pointer; views into that
    // message dangle from here on.
    char **out()
    {
        release();
        return &data_;
    }
    const char *data() const { return data_; }

private:
    void release()
    {
        if (data_)
            pq_.PQfreemem(data_);
        data_ = nullptr;
    }
    const LibPq &pq_;
    char *data_ = nullptr;
};

} // namespace

bool CopyRowReader::readHeader(std::string_view &bytes)
{
    if (bytes.size() < kSignatureBytes ||
        std::memcmp(bytes.data(), kSignature, kSignatureBytes) != 0)
        return false;
    bytes.remove_prefix(kSignatureBytes);
    long flags = 0, extension = 0;
    // The sign is tested before the cast, which would turn a negative length into a huge one. With
    // no extension the header takes 11 + 4 + 4 = 19 bytes, and rows may follow in the same
    // message.
    if (!copydetail::takeInt(bytes, 4, flags) || !copydetail::takeInt(bytes, 4, extension) ||
        extension < 0 || static_cast<unsigned long>(extension) > bytes.size())
        return false;
    /* Bit 16 would mean OIDs in every row, which a COPY of a query never has. */
    if (flags & (1L << 16))
        return false;
    bytes.remove_prefix(static_cast<std::size_t>(extension));
    headerRead_ = true;
    return true;
}

hx::Status copyRows(Connection &db, const std::string &sql, RowHold &hold, std::size_t columns,
                    bool &anyRow)
{
    const LibPq &pq = db.pq();
    anyRow = false;
    const std::string copy = "COPY (" + sql + ") TO STDOUT (FORMAT binary)";
    if (!pq.PQsendQuery(db.get(), copy.c_str()))
        return hx::Status(kHubFailure, db.lastError());

    hx::Status failure;
    bool copying = false;
    if (PGresult *first = pq.PQgetResult(db.get())) {
        const Result result(pq, first);
        copying = result.status() == PGRES_COPY_OUT;
        if (!copying)
            failure = db.failure(result, kHubFailure);
    } else {
        failure = hx::Status(kHubFailure, db.lastError());
    }

    CopyRowReader reader(columns);
    CopyBuffer buffer(pq);
    while (copying) {
        const int size = pq.PQgetCopyData(db.get(), buffer.out(), 0);
        if (size < 0) /* -1: the COPY ended; -2: the connection failed, told by its result */
            break;
        if (!failure.ok())
            continue; /* the rest, until the server has stopped */
        failure = reader.message(std::string_view(buffer.data(), static_cast<std::size_t>(size)),
                                 [&](const std::string_view *values) {
                                     anyRow = true;
                                     return hold.row(values);
                                 });
        if (!failure.ok())
            db.cancel();
    }

    /* The statement's own end: its success, or why it stopped. */
    while (PGresult *next = pq.PQgetResult(db.get())) {
        const Result result(pq, next);
        // An earlier failure stands: after db.cancel() the server reports query_canceled, which
        // failure() would present as a timeout.
        if (!failure.ok() || result.status() == PGRES_COMMAND_OK)
            continue;
        failure = db.failure(result, kHubFailure);
        if (anyRow && failure.code() == kHubFailure)
            failure = hx::Status(kHubFailure,
                                 "the answer was cut off after some rows: " + failure.message());
    }
    if (failure.ok() && copying && !reader.ended())
        failure = hx::Status(kHubFailure,
                             anyRow ? "the answer was cut off after some rows: " + db.lastError()
                                    : db.lastError());
    // The hold is finished only after the server confirmed success and the trailer came, so a
    // truncated answer never reaches finish().
    if (failure.ok())
        failure = hold.finish();
    return failure;
}

} // namespace hub::postgres
