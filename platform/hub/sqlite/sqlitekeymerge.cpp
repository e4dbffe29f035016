#include "platform/hub/sqlite/sqlitekeymerge.h"

#include "platform/hub/core/hubpackedrow.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/sqlite/sqlitefile.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace hub::sqlite
{

namespace
{

/* The rows stepped before their turn, in rowid order (the order they are stepped in): their
 * values laid end to end, each value's length first, and an entry per row to find it by
 * binary search. A row handed on leaves a gap, and its entry stays, marked, until the gaps
 * outgrow what is held: then the held rows are copied together again, so that what is kept
 * stays within a few times what is held, and each row is copied a few times at most. */
class HeldRows
{
public:
    explicit HeldRows(std::size_t columns) : columns_(columns) {}

    bool empty() const { return live_ == 0; }

    /* Keeps a copy of the row `rowid`, which is past every row held. */
    void hold(sqlite3_int64 rowid, const std::string_view *values)
    {
        if (live_ == 0)
            clear();
        const std::size_t size = packedRowBytes(values, columns_);
        const std::size_t at = bytes_.size();
        bytes_.resize(at + size);
        packRow(&bytes_[at], values, columns_);
        entries_.push_back(Entry{rowid, at, size});
        ++live_;
    }

    /* Hands the row `rowid` on through `give` and forgets it; `handed` false when it is not
     * held. */
    template <typename Give>
    hx::Status handOn(sqlite3_int64 rowid, Give &&give, std::vector<std::string_view> &values,
                      bool &handed)
    {
        handed = false;
        const auto found =
            std::lower_bound(entries_.begin() + first_, entries_.end(), rowid,
                             [](const Entry &entry, sqlite3_int64 id) { return entry.rowid < id; });
        if (found == entries_.end() || found->rowid != rowid || found->size == 0)
            return hx::Status();
        unpackRow(bytes_.data() + found->at, values.data(), columns_);
        handed = true;
        hx::Status status = give(values.data());
        forget(*found);
        return status;
    }

private:
    struct Entry {
        sqlite3_int64 rowid;
        std::size_t at;
        std::size_t size; /* 0 once handed on */
    };

    void forget(Entry &entry)
    {
        gapBytes_ += entry.size;
        entry.size = 0;
        --live_;
        while (first_ < entries_.size() && entries_[first_].size == 0)
            ++first_;
        if (live_ == 0)
            clear();
        else if (gapBytes_ > kMinGapBytes && gapBytes_ > 2 * (bytes_.size() - gapBytes_))
            compact();
    }

    void clear()
    {
        bytes_.clear();
        entries_.clear();
        first_ = 0;
        gapBytes_ = 0;
    }

    void compact()
    {
        std::string bytes;
        bytes.reserve(bytes_.size() - gapBytes_);
        std::vector<Entry> entries;
        entries.reserve(live_);
        for (std::size_t i = first_; i < entries_.size(); ++i)
            if (entries_[i].size) {
                entries.push_back(Entry{entries_[i].rowid, bytes.size(), entries_[i].size});
                bytes.append(bytes_, entries_[i].at, entries_[i].size);
            }
        bytes_.swap(bytes);
        entries_.swap(entries);
        first_ = 0;
        gapBytes_ = 0;
    }

    /* Gaps below this are not worth a copy. */
    static constexpr std::size_t kMinGapBytes = std::size_t{1} << 20;

    std::size_t columns_;
    std::string bytes_;
    std::vector<Entry> entries_;
    std::size_t first_ = 0; /* entries before it are all handed on */
    std::size_t live_ = 0;
    std::size_t gapBytes_ = 0;
};

hx::Status disagree()
{
    return hx::Status(kHubFailure, "the index of the table's key and the table disagree (run "
                                   "REINDEX on the hub)");
}

} // namespace

hx::Status mergeInKeyOrder(sqlite3 *db, QueryBound &bound, sqlite3_stmt *byKey, sqlite3_stmt *rows,
                           std::size_t columns, RowSink &sink)
{
    if (hx::Status status = sink.begin(RowsHint{}); !status.ok())
        return status;
    const int rowidColumn = static_cast<int>(columns);
    HeldRows held(columns);
    const auto handOn = [&](const std::string_view *row) {
        bound.pause();
        hx::Status status = sink.row(row);
        bound.resume();
        return status;
    };
    std::vector<std::string_view> values(columns);
    /* The last rowid `rows` gave: rows up to it were handed on, held or left out. */
    sqlite3_int64 stepped = std::numeric_limits<sqlite3_int64>::min();
    bool rowsDone = false;
    int rc;
    while ((rc = sqlite3_step(byKey)) == SQLITE_ROW) {
        const sqlite3_int64 next = sqlite3_column_int64(byKey, 0);
        if (!held.empty()) {
            bool handed = false;
            if (hx::Status status = held.handOn(next, handOn, values, handed); !status.ok())
                return status;
            if (handed)
                continue;
        }
        if (rowsDone || next <= stepped)
            continue; /* passed without being given: the condition leaves it out */
        int step;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            stepped = sqlite3_column_int64(rows, rowidColumn);
            readRow(rows, columns, values.data());
            if (stepped == next) {
                if (hx::Status status = handOn(values.data()); !status.ok())
                    return status;
                break;
            }
            held.hold(stepped, values.data()); /* its turn comes later */
            if (stepped > next)
                break;
        }
        if (step == SQLITE_DONE)
            rowsDone = true;
        else if (step != SQLITE_ROW)
            return readFailure(db, bound);
    }
    if (rc != SQLITE_DONE)
        return readFailure(db, bound);
    if (!held.empty())
        return disagree();
    if (!rowsDone) {
        rc = sqlite3_step(rows);
        if (rc == SQLITE_ROW)
            return disagree();
        if (rc != SQLITE_DONE)
            return readFailure(db, bound);
    }
    return hx::Status();
}

} // namespace hub::sqlite
