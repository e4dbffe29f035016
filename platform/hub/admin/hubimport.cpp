/* The import of managed systems from CSV into INODESTS (hubadmin.h). */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"

#include "platform/hub/admin/hubadminwriter.h"
#include "platform/hub/admin/hubcsv.h"
#include "platform/hub/core/hubschema.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace hub
{

namespace
{

// Changes ASCII letters only, whatever the locale, so the header may write "Node" or "node" for
// NODE; other bytes stay as they are.
std::string upperCase(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

/* One fault of the input: the line it is on, and what is said of it. */
struct Fault {
    // Used only to order the faults; `text` already carries whatever line number the user is to
    // see.
    std::size_t line;
    std::string text;
};

/* The faults of the input, in line order, the first `limit` of them told. */
class Faults
{
public:
    explicit Faults(std::size_t limit) : limit_(limit) {}

    /* Faults found as the input is read, line after line. */
    void add(std::size_t line, std::string text)
    {
        // Past the limit a fault is only counted, so a file full of bad rows does not fill memory.
        // Since the rows come in line order, the ones kept are the earliest.
        if (faults_.size() < limit_)
            faults_.push_back(Fault{line, std::move(text)});
        else
            ++more_;
    }
    /* Faults of earlier lines found later, in line order themselves (the first `limit` of
     * `count`), merged with those told. */
    void merge(std::vector<Fault> later, std::size_t count)
    {
        more_ += count - later.size();
        std::vector<Fault> all;
        // std::merge needs both lists sorted by line already; add keeps the first so when it is
        // called in reading order, and the caller must see to the second.
        std::merge(faults_.begin(), faults_.end(), later.begin(), later.end(),
                   std::back_inserter(all),
                   [](const Fault &a, const Fault &b) { return a.line < b.line; });
        if (all.size() > limit_) {
            more_ += all.size() - limit_;
            all.resize(limit_);
        }
        faults_ = std::move(all);
    }

    // more_ counts too, because with a limit of 0 no fault is ever told and the import must still
    // be refused.
    bool any() const { return !faults_.empty() || more_ > 0; }
    const std::vector<Fault> &told() const { return faults_; }
    std::size_t more() const { return more_; }

private:
    std::size_t limit_;
    std::vector<Fault> faults_;
    std::size_t more_ = 0;
};

/* Where one record's fields go, from the header, and the checks of every record. */
class SystemImporter
{
public:
    SystemImporter(HubWriter &writer, std::size_t faultLimit) : writer_(writer), faults_(faultLimit)
    {
    }

    hx::Status onRecord(std::vector<std::string> &fields, std::size_t line)
    {
        // The first record is the header, and the inserter it prepares marks the change: from then
        // on every record is a row.
        return inserter_ ? insert(fields, line) : readHeader(fields, line);
    }

    /* The rows' end: the inserter's own checks of the rows it held back, and its counts. */
    hx::Status finish(std::size_t faultLimit, RowInserter::Report &report)
    {
        if (!inserter_)
            return hx::Status();
        // Refusals come back as row numbers counted from 0 over the rows given to the inserter,
        // and lines_ turns them into line numbers. The full refusedCount goes to merge, so
        // refusals that are not listed are still counted.
        if (hx::Status status = inserter_->finish(faultLimit, report); !status.ok())
            return hubFailure(status);
        std::vector<Fault> later;
        for (const RowInserter::Refusal &refused : report.refused)
            if (refused.row < lines_.size())
                later.push_back(refusal(refused.code, lines_[refused.row], refused.key));
        faults_.merge(std::move(later), report.refusedCount);
        return hx::Status();
    }

    // True only once a header has been accepted in full. The caller relies on this to tell a bad
    // header, which ends the import, from bad text after it.
    bool sawHeader() const { return inserter_ != nullptr; }
    // Rows that failed the checks in `fault` are not counted, as they never reach the inserter.
    std::size_t rows() const { return lines_.size(); }
    Faults &faults() { return faults_; }
    /* Whether the failure was the hub's, not the input's. */
    bool hubFailed() const { return hubFailed_; }

private:
    static std::string at(std::size_t line, std::size_t field)
    {
        return "line " + std::to_string(line) + ", field " + std::to_string(field + 1);
    }

    std::string at(std::size_t line, std::size_t field, int column) const
    {
        return at(line, field) + " (" + table_.columns[column] + ")";
    }

    // Turns the header into column numbers, checks them and prepares the inserter. The members are
    // set only at the end, so a refused header leaves sawHeader false.
    hx::Status readHeader(const std::vector<std::string> &names, std::size_t line)
    {
        std::vector<int> columns;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int column = findColumn(table_, upperCase(names[i]));
            if (column < 0)
                return bad(at(line, i) + ": the header names [" + names[i] +
                           "], which is not a column of " + table_.fileName);
            for (std::size_t j = 0; j < columns.size(); ++j)
                if (columns[j] == column)
                    return bad(at(line, i) + ": the header names [" + names[i] + "] twice");
            columns.push_back(column);
        }
        // findColumn's number for `column` is looked up among those collected, so the order of the
        // header does not matter.
        const auto named = [&](const char *column) {
            return std::find(columns.begin(), columns.end(), findColumn(table_, column)) !=
                   columns.end();
        };
        if (!named("NODE"))
            return bad("line " + std::to_string(line) +
                       ": the header names no NODE column; every system needs a NODE and a "
                       "PRODUCT");
        /* Without PRODUCT, the rows change systems the hub holds and add none. */
        const bool adds = named("PRODUCT");
        std::unique_ptr<RowInserter> inserter;
        if (hx::Status status = writer_.prepareInserts(table_, columns,
                                                       adds ? HubWriter::Duplicates::kUpdate
                                                            : HubWriter::Duplicates::kUpdateOnly,
                                                       inserter);
            !status.ok())
            return hubFailure(status);
        // NODE is column 0 of the table, and the check above made sure it is there, so the search
        // cannot run off the end. For a header "PRODUCT,NODE" nodeAt_ is 1.
        nodeAt_ = static_cast<std::size_t>(std::find(columns.begin(), columns.end(), 0) -
                                           columns.begin());
        columns_ = std::move(columns);
        inserter_ = std::move(inserter);
        return hx::Status();
    }

    /* What is wrong with the record, or "". */
    std::string fault(const std::vector<std::string> &fields, std::size_t line) const
    {
        // The count is checked first because the loop below indexes `fields` by header position.
        // With three names in the header, a record of two fields is faulted at field 3, under the
        // name of the missing column; one of four is faulted at field 4, which has no column to
        // name.
        const std::size_t count = columns_.size();
        if (fields.size() < count)
            return at(line, fields.size(), columns_[fields.size()]) + ": missing; the record has " +
                   std::to_string(fields.size()) + " fields, the header names " +
                   std::to_string(count);
        if (fields.size() > count)
            return at(line, count) + ": one field more than the " + std::to_string(count) +
                   " the header names";
        for (std::size_t i = 0; i < count; ++i) {
            const std::string column = table_.columns[columns_[i]];
            if (fields[i].empty() && (column == "NODE" || column == "PRODUCT"))
                return at(line, i, columns_[i]) +
                       ": empty; every system needs a NODE and a PRODUCT";
            // The comparison is exact: an empty field, "y" or " Y" is refused, and the CSV reader
            // trims no spaces beforehand.
            if (column == "Q7ONLINE" && fields[i] != "Y" && fields[i] != "N")
                return at(line, i, columns_[i]) + ": [" + fields[i] +
                       "] is neither Y (online) nor N (offline)";
        }
        return "";
    }

    // Serves both the refusals told at once by insert and those told by finish. Any code other
    // than kUnknownKey is worded as a repeated NODE, so a new kind of refusal needs a branch of
    // its own here.
    Fault refusal(int code, std::size_t line, const std::string &node) const
    {
        if (code == kUnknownKey)
            return Fault{line, at(line, nodeAt_, 0) + ": [" + node +
                                   "] is not in the hub, and a new system needs a PRODUCT, "
                                   "which the header does not name"};
        return Fault{line, at(line, nodeAt_, 0) + ": [" + node +
                               "] is on an earlier line too; an import names each system once"};
    }

    hx::Status insert(const std::vector<std::string> &fields, std::size_t line)
    {
        // A bad row is noted and ok returned, since a failure would stop the reader and hide the
        // faults of later rows.
        if (std::string why = fault(fields, line); !why.empty()) {
            faults_.add(line, std::move(why));
            return hx::Status();
        }
        // Only a pointer is passed, with no length; the count check in `fault` is what guarantees
        // one field for each header column.
        hx::Status status = inserter_->insert(fields.data());
        if (status.code() == kDuplicateKey || status.code() == kUnknownKey) {
            // A refused key is the input's fault, so the reading goes on. The row still enters
            // lines_ below, because the inserter was given it and the numbering of the rows must
            // stay in step.
            Fault refused = refusal(status.code(), line, fields[nodeAt_]);
            faults_.add(refused.line, std::move(refused.text));
            status = hx::Status();
        } else if (!status.ok()) {
            return hubFailure(admin::within("line " + std::to_string(line) + ": ", status));
        }
        /* The inserter may tell a row's refusal by its number only at the end. */
        lines_.push_back(line);
        return status;
    }

    static hx::Status bad(std::string why) { return hx::Status(kBadInput, std::move(why)); }

    // Marks the failure as the hub's, so that importManagedSystems puts the hub and not the CSV's
    // name before the message.
    hx::Status hubFailure(const hx::Status &status)
    {
        hubFailed_ = true;
        return status;
    }

    // The writer must outlive the importer and the inserter it prepared; importManagedSystems
    // declares it first for that order of destruction.
    HubWriter &writer_;
    const TableInfo &table_ = managedSystemsTable();
    std::vector<int> columns_; /* the INODESTS column of each field */
    std::size_t nodeAt_ = 0;   /* the field of NODE */
    std::unique_ptr<RowInserter> inserter_;
    std::vector<std::size_t> lines_; /* of every row given to the inserter */
    Faults faults_;
    bool hubFailed_ = false;
};

} // namespace

// Runs in phases: open the hub and begin, read and check every record, let the inserter finish,
// then commit only if no fault was found. Rows go to the inserter while later ones are still
// unchecked, so leaving without a commit is what keeps a faulty import out.
hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, const ImportOptions &options,
                                ImportReport &report)
{
    report = ImportReport();
    // The destructor calls done on every return path. Being declared before the writer, it runs
    // after the writer is gone.
    struct Done {
        ImportProgress *progress;
        ~Done()
        {
            if (progress)
                progress->done();
        }
    } done{options.progress};
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = admin::openWriter(location, false, writer); !status.ok())
        return status;
    const std::string intoHub = "cannot import into " + displayLocation(location) + ": ";
    if (hx::Status status = writer->begin(); !status.ok())
        return admin::within(intoHub, status);
    if (hx::Status status = writer->createIndexes(); !status.ok()) /* a hub of before */
        return admin::within("cannot create the indexes of " + displayLocation(location) + ": ",
                             status);
    SystemImporter importer(*writer, options.reportLimit);
    admin::OnBytes onBytes;
    if (options.progress)
        onBytes = [&importer, &options](std::uint64_t bytes) {
            options.progress->reading(importer.rows(), bytes);
        };
    hx::Status status = admin::readCsvRecords(
        csv,
        [&importer](std::vector<std::string> &fields, std::size_t line) {
            return importer.onRecord(fields, line);
        },
        options.stop, onBytes);
    if (status.ok() && !importer.sawHeader())
        status = hx::Status(kBadInput, "line 1: no header row (the input is empty)");
    // Returns at once for a failure of the hub, an unreadable input, an interruption or a refused
    // header. Only bad input after an accepted header goes on, to be told along with the bad rows.
    if (!status.ok() && (status.code() != kBadInput || !importer.sawHeader()))
        return admin::within(importer.hubFailed() ? intoHub : csvName + ": ", status);
    /* Text that is not CSV ends the reading; the records before it are checked all the same. */
    Faults &faults = importer.faults();
    // The largest line number sorts this fault after every row's, so merge keeps the list in
    // order; the message itself names the real line.
    if (!status.ok())
        faults.add(static_cast<std::size_t>(-1), status.message());
    if (options.progress)
        options.progress->writing(importer.rows());
    RowInserter::Report rows;
    if (hx::Status finished = importer.finish(options.reportLimit, rows); !finished.ok())
        return admin::within(intoHub, finished);
    for (const Fault &fault : faults.told())
        report.faults.push_back(csvName + ": " + fault.text);
    report.moreFaults = faults.more();
    if (faults.any())
        return hx::Status(kBadInput,
                          report.faults.empty() ? csvName + ": bad rows" : report.faults.front());
    // The counts are filled only when there is no fault, and for a check too, where they say what
    // an import would do.
    report.added = rows.added;
    report.updated = rows.updated;
    if (options.checkOnly)
        return hx::Status(); /* the writer goes without a commit: nothing is kept */
    if (hx::Status committed = writer->commit(); !committed.ok())
        return admin::within(intoHub + "the import could not be committed, so nothing was "
                                       "imported: ",
                             committed);
    return hx::Status();
}

hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, std::size_t *imported,
                                const volatile std::sig_atomic_t *stop)
{
    // Zeroed first, so that after any failure the caller reads 0 and not an old count.
    if (imported)
        *imported = 0;
    ImportOptions options;
    options.stop = stop;
    ImportReport report;
    hx::Status status = importManagedSystems(location, csv, csvName, options, report);
    if (status.ok() && imported)
        *imported = report.added + report.updated;
    return status;
}

} // namespace hub
