/* The import of managed systems from CSV into INODESTS (hubadmin.h). */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"

#include "platform/hub/admin/hubcsv.h"
#include "platform/hub/admin/hubadminwriter.h"
#include "platform/hub/core/hubschema.h"

#include <algorithm>
#include <memory>

namespace hub
{

namespace
{

// Changes ASCII letters only, whatever the locale; other bytes pass through. It works on a copy,
// so readHeader() can still quote the name as it was typed.
std::string upperCase(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

/* Where one record's fields go, from the header, and the checks of every record. */
class SystemImporter
{
public:
    explicit SystemImporter(HubWriter &writer) : writer_(writer) {}

    // The first record is the header: inserter_ stays null until readHeader() succeeds, and from
    // then on each record is a row to insert.
    hx::Status onRecord(std::vector<std::string> &fields, std::size_t line)
    {
        return inserter_ ? insert(fields, line) : readHeader(fields, line);
    }

    bool sawHeader() const { return inserter_ != nullptr; }
    std::size_t imported() const { return imported_; }
    /* Whether the failure was the hub's, not the input's. */
    bool hubFailed() const { return hubFailed_; }

private:
    static std::string at(std::size_t line, std::size_t field)
    {
        return "line " + std::to_string(line) + ", field " + std::to_string(field + 1);
    }

    // `column` is an index into the table's columns, not the field's place in the record.
    std::string at(std::size_t line, std::size_t field, int column) const
    {
        return at(line, field) + " (" + table_.columns[column] + ")";
    }

    hx::Status readHeader(const std::vector<std::string> &names, std::size_t line)
    {
        std::vector<int> columns;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int column = findColumn(table_, upperCase(names[i]));
            if (column < 0)
                return bad(at(line, i) + ": the header names [" + names[i] +
                           "], which is not a column of " + table_.fileName);
            // Table columns are compared, not spellings, so the header "node,Node" is refused at
            // field 2.
            for (std::size_t j = 0; j < columns.size(); ++j)
                if (columns[j] == column)
                    return bad(at(line, i) + ": the header names [" + names[i] + "] twice");
            columns.push_back(column);
        }
        for (const char *required : {"NODE", "PRODUCT"})
            if (std::find(columns.begin(), columns.end(), findColumn(table_, required)) ==
                columns.end())
                return bad("line " + std::to_string(line) + ": the header names no " + required +
                           " column; every system needs a NODE and a PRODUCT");
        std::unique_ptr<RowInserter> inserter;
        // kUpdate lets a system already in the hub be updated; a NODE repeated within the input
        // still comes back as kDuplicateKey, which insert() reports.
        if (hx::Status status =
                writer_.prepareInserts(table_, columns, HubWriter::Duplicates::kUpdate, inserter);
            !status.ok())
            return hubFailure(status);
        // The members are set only once the inserter is prepared; setting inserter_ is what turns
        // onRecord() to rows.
        columns_ = std::move(columns);
        inserter_ = std::move(inserter);
        return hx::Status();
    }

    hx::Status insert(const std::vector<std::string> &fields, std::size_t line)
    {
        const std::size_t count = columns_.size();
        // The record's size is also the index of the first field it lacks: with three header names
        // and two fields, the message points at field 3. The loop below relies on this check, as
        // it indexes `fields` up to `count`.
        if (fields.size() < count)
            return bad(at(line, fields.size(), columns_[fields.size()]) +
                       ": missing; the record has " + std::to_string(fields.size()) +
                       " fields, the header names " + std::to_string(count));
        // The surplus field has no column to name, so the shorter at() is used.
        if (fields.size() > count)
            return bad(at(line, count) + ": one field more than the " + std::to_string(count) +
                       " the header names");
        for (std::size_t i = 0; i < count; ++i) {
            const std::string column = table_.columns[columns_[i]];
            if (fields[i].empty() && (column == "NODE" || column == "PRODUCT"))
                return bad(at(line, i, columns_[i]) +
                           ": empty; every system needs a NODE and a PRODUCT");
            // An empty value or a lower-case "y" is refused too; a header without Q7ONLINE skips
            // this check.
            if (column == "Q7ONLINE" && fields[i] != "Y" && fields[i] != "N")
                return bad(at(line, i, columns_[i]) + ": [" + fields[i] +
                           "] is neither Y (online) nor N (offline)");
        }
        // The values go in header order, the order in which prepareInserts() was given the
        // columns.
        hx::Status status = inserter_->insert(fields.data());
        if (status.code() == kDuplicateKey) {
            // Finds which field holds table column 0, the NODE, since the header may put it
            // anywhere: for "PRODUCT,NODE" this is 1, shown as field 2.
            const std::size_t node = static_cast<std::size_t>(
                std::find(columns_.begin(), columns_.end(), 0) - columns_.begin());
            return bad(at(line, node, 0) + ": [" + fields[node] +
                       "] is on an earlier line too; an import names each system once");
        }
        if (!status.ok())
            return hubFailure(admin::within("line " + std::to_string(line) + ": ", status));
        // Updated systems count as well as new ones.
        ++imported_;
        return hx::Status();
    }

    static hx::Status bad(std::string why) { return hx::Status(kBadInput, std::move(why)); }

    // Sets the flag by which importManagedSystems() blames the hub rather than the CSV in its
    // message.
    hx::Status hubFailure(const hx::Status &status)
    {
        hubFailed_ = true;
        return status;
    }

    HubWriter &writer_;
    const TableInfo &table_ = managedSystemsTable();
    std::vector<int> columns_; /* the INODESTS column of each field */
    std::unique_ptr<RowInserter> inserter_;
    std::size_t imported_ = 0;
    bool hubFailed_ = false;
};

} // namespace

// All the work lies between begin() and commit(), so a return before the commit imports nothing.
// `csv` stays open for the caller to close.
hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, std::size_t *imported,
                                const volatile std::sig_atomic_t *stop)
{
    if (imported)
        *imported = 0;
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = admin::openWriter(location, false, writer); !status.ok())
        return status;
    const std::string intoHub = "cannot import into " + displayLocation(location) + ": ";
    if (hx::Status status = writer->begin(); !status.ok())
        return admin::within(intoHub, status);
    if (hx::Status status = writer->createIndexes(); !status.ok()) /* a hub of before */
        return admin::within("cannot create the indexes of " + displayLocation(location) + ": ",
                             status);
    // Declared after `writer`, so the importer and its inserter are destroyed before the writer
    // they use.
    SystemImporter importer(*writer);
    hx::Status status = admin::readCsvRecords(
        csv,
        [&importer](std::vector<std::string> &fields, std::size_t line) {
            return importer.onRecord(fields, line);
        },
        stop);
    // A refused header gives a failed status, so success without a header means that no record
    // came at all.
    if (status.ok() && !importer.sawHeader())
        status = hx::Status(kBadInput, "line 1: no header row (the input is empty)");
    // The ": " belongs to csvName alone; intoHub already ends with one.
    if (!status.ok())
        return admin::within(importer.hubFailed() ? intoHub : csvName + ": ", status);
    if (hx::Status committed = writer->commit(); !committed.ok())
        return admin::within(intoHub + "the import could not be committed, so nothing was "
                                       "imported: ",
                             committed);
    // Set only after the commit, so on any failure the caller sees 0.
    if (imported)
        *imported = importer.imported();
    return hx::Status();
}

} // namespace hub
