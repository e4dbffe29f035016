/*
 * The storage seam: what a storage engine does for the hub.
 *
 * An engine keeps the hub's tables (hubschema.h) somewhere: in a file, in a database server.
 * The request, query and answer code never knows which engine runs; it asks the registry
 * (hubengines.h) for the engine of a location and talks to the objects below. An engine
 * object is stateless and lives as long as the process; a Hub or HubWriter is one
 * connection, used by one thread at a time, closed when it is destroyed.
 *
 * Every failure is an hx::Status with the engine's own reason as its message, without the
 * location (callers name it): kUnreachable when there is no hub to open at the location,
 * kHubFailure when a hub opened but could not do what was asked.
 */
#ifndef PLATFORM_HUB_STORAGE_HUBSTORAGE_H
#define PLATFORM_HUB_STORAGE_HUBSTORAGE_H

#include "platform/hub/core/hubrows.h"
#include "platform/hub/core/hubschema.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/query/hubquery.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hub
{

/* A hub opened for reading. Reading never changes it and never holds it locked between two
 * calls, so that its administration can write while a command keeps it open. Every call is
 * one query of the hub's work: one that runs past hub::queryLimits().timeout (hublimits.h)
 * is stopped and fails with kQueryTimeout, its message naming the bound. */
class Hub
{
public:
    virtual ~Hub() = default;

    /* Ok when the hub holds every table the schema marks as required, with all its columns,
     * each a table of the kind the engine reads (a file engine refuses a view in its place);
     * otherwise why not. */
    virtual hx::Status checkSchema() = 0;

    /* Runs `query` and hands its rows to `rows`, in the hub's order (hubrows.h). A failure of
     * `rows` stops the query and is returned as it is. */
    virtual hx::Status runQuery(const Query &query, RowSink &rows) = 0;

    /* Whether `user` is listed in the hub's authorised users (AUTHUSERS), compared exactly. */
    virtual hx::Status isAuthorized(std::string_view user, bool &authorized) = 0;

    /* Every user listed in AUTHUSERS, sorted bytewise, each once. An engine that cannot list
     * them keeps this default, which fails. */
    virtual hx::Status authorizedUsers(std::vector<std::string> &users)
    {
        users.clear();
        return hx::Status(kHubFailure, "this hub cannot list its users");
    }

    /* Where the server that answers stands in a replication: an engine without replicas
     * (a file) is never a standby and leaves the state unknown. */
    struct ReplicaState {
        bool known = false;    /* the engine told the state below */
        bool standby = false;  /* the server replays another's changes */
        double lagSeconds = 0; /* how far its replay is behind what it has received */
    };
    virtual hx::Status replicaState(ReplicaState &state)
    {
        state = ReplicaState();
        return hx::Status();
    }
};

/* Inserts rows of a fixed list of columns into one table. */
class RowInserter
{
public:
    virtual ~RowInserter() = default;
    /* One row: a value for each column the inserter was prepared for. A row that the
     * inserter's rule refuses (HubWriter::Duplicates) fails with kDuplicateKey or kUnknownKey
     * and is not stored; the inserter takes further rows after it, so that every refusal can
     * be told. A batch with a refused row is not meant to be committed (an engine that tells
     * refusals in finish() fails the commit then). */
    virtual hx::Status insert(const std::string *values) = 0;

    /* A row refused by the rule: its number (the first insert() is row 0), its key, and why,
     * as code kDuplicateKey or kUnknownKey. */
    struct Refusal {
        std::size_t row;
        std::string key;
        RequestCode code;
    };
    /* What finish() tells of the rows given. */
    struct Report {
        std::size_t added = 0;   /* rows with a new key (kUpdate), or every row added */
        std::size_t updated = 0; /* rows that updated a row the table held */
        /* The refused rows that insert() did not fail, in row order, at most the limit
         * given to finish(); `refusedCount` counts all of them. */
        std::vector<Refusal> refused;
        std::size_t refusedCount = 0;
    };

    /* Ends the rows: an engine that holds rows back (postgres/pgwriter.h) checks them now
     * against the rule and, when it refuses none, stores them. `report` tells what the rows
     * did, and of the refusals that insert() could not tell yet, the first `limit`. After
     * finish() the inserter takes no more rows. */
    virtual hx::Status finish(std::size_t limit, Report &report) = 0;
};

/* A hub opened for its administration (hxhub). Changes are made in one transaction: begin()
 * first, then nothing is kept unless commit() succeeds; destroying the writer without a
 * commit undoes them, and a writer whose process is killed leaves the hub as it was before
 * begin() for every reader. A writer waits a bounded time for another writer to finish and
 * then fails with kHubBusy; a change the hub cannot store (a full disk, an I/O error, a hub
 * it may not write) fails with kHubFailure. */
class HubWriter
{
public:
    virtual ~HubWriter() = default;

    virtual hx::Status begin() = 0;
    virtual hx::Status commit() = 0;

    /* Creates `table` with its columns unless the hub has it already. */
    virtual hx::Status createTable(const TableInfo &table) = 0;

    /* Creates the indexes of hubIndexes() that the hub lacks, on the tables and columns it
     * has. An engine that needs none keeps this default. */
    virtual hx::Status createIndexes() { return hx::Status(); }

    /* What an inserter does with a row like one the table holds already.
     *
     *   kInsert  adds every row as a new one.
     *   kSkip    adds a row only when no row of the table holds the same values in the
     *            inserter's columns.
     *   kUpdate  the table's first column (hubschema.h: NODE of INODESTS) is its key and must
     *            be among the inserter's columns. A row whose key a row of the table held
     *            before the inserter was prepared updates that row: its columns of the
     *            inserter take the new values, its other columns keep theirs, and it keeps
     *            its place in the table's order (hubrows.h). A row with a new key is added
     *            after the others, its other columns empty. A key that comes a second time
     *            to the same inserter is refused with kDuplicateKey (one batch names a row
     *            once), by insert() or by finish(). Preparing fails with kDuplicateKey, its
     *            message naming a key, when the table already holds a key in more than one
     *            row: such rows are never merged. The key is compared exactly (bytewise).
     *   kUpdateOnly  as kUpdate, but a row whose key the table did not hold is refused
     *            with kUnknownKey instead of added: a change of some columns of the systems
     *            the hub holds, which must not add a system without the others. */
    enum class Duplicates { kInsert, kSkip, kUpdate, kUpdateOnly };

    /* An inserter of rows of `columns` (indexes into table.columns, in the order of the values
     * to come) into `table`; the columns left out stay empty. The inserter is used while the
     * writer lives. */
    virtual hx::Status prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                                      Duplicates duplicates,
                                      std::unique_ptr<RowInserter> &inserter) = 0;

    /* Deletes every row of `table` whose `column` holds `value` exactly (bytewise);
     * `deleted` receives how many there were. */
    virtual hx::Status deleteRows(const TableInfo &table, int column, const std::string &value,
                                  std::size_t &deleted) = 0;
};

/* What the reader of a hub's answers asks of the engine that opens it. */
struct OpenOptions {
    /* The row bytes of an answer that the engine may gather before it hands rows on as it
     * reads them; 0 leaves it to the engine (sqlitehub.h: kGatherBytes). An engine that does
     * not gather ignores it. */
    std::size_t gatherBytes = 0;
};

class Engine
{
public:
    virtual ~Engine() = default;

    /* The engine's name, such as "sqlite". */
    virtual const char *name() const = 0;

    /* Whether the engine serves locations with `scheme` (hubengines.h: locationScheme); the
     * empty scheme is a plain file path. */
    virtual bool servesScheme(std::string_view scheme) const = 0;

    /* Whether `location` can name a hub at all, asked before a command opens it: a file engine
     * refuses a missing file or one that is not a regular file, which it would otherwise wait
     * on or misreport. Ok when the engine cannot tell without opening. */
    virtual hx::Status checkLocation(const std::string &location) const = 0;

    /* Opens the hub at `location` for reading, its answers read as `options` ask; it is never
     * created or changed. */
    virtual hx::Status open(const std::string &location, const OpenOptions &options,
                            std::unique_ptr<Hub> &hub) const = 0;

    /* Opens the hub at `location` for its administration; `create` makes it when it is
     * missing (its tables are then made with HubWriter::createTable). */
    virtual hx::Status openWriter(const std::string &location, bool create,
                                  std::unique_ptr<HubWriter> &writer) const = 0;
};

} // namespace hub

#endif
