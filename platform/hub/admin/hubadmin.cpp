#include "platform/hub/admin/hubadmin.h"

#include "platform/hub/core/hubschema.h"
#include "platform/hub/storage/hubengines.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

namespace hub
{

namespace
{

/* `status` with `context` put before its message. */
hx::Status within(const std::string &context, const hx::Status &status)
{
    return hx::Status(status.code(), context + status.message());
}

hx::Status openWriter(const std::string &location, bool create, std::unique_ptr<HubWriter> &writer)
{
    const Engine *engine = nullptr;
    hx::Status status = EngineRegistry::builtIn().find(location, engine);
    if (status.ok())
        status = engine->openWriter(location, create, writer);
    if (status.ok() || create)
        return status;
    return hx::Status(status.code(), "cannot open hub " + displayLocation(location) + ": " +
                                         status.message() + " (make one with: hxhub create " +
                                         displayLocation(location) + ")");
}

/* Collects CSV records and inserts each one as soon as it is complete. */
class SystemImporter
{
public:
    SystemImporter(HubWriter &writer, const std::string &csvName)
        : writer_(writer), csvName_(csvName)
    {
    }

    static void onField(void *field, std::size_t length, void *self)
    {
        static_cast<SystemImporter *>(self)->record_.emplace_back(static_cast<char *>(field),
                                                                  length);
    }
    static void onRecordEnd(int, void *self) { static_cast<SystemImporter *>(self)->endRecord(); }

    bool failed() const { return !failure_.ok(); }
    const hx::Status &failure() const { return failure_; }
    std::size_t records() const { return records_; }
    std::size_t imported() const { return imported_; }
    bool sawHeader() const { return inserter_ != nullptr; }

private:
    void endRecord()
    {
        ++records_;
        std::vector<std::string> record;
        record.swap(record_);
        if (failed())
            return;
        if (records_ == 1)
            readHeader(record);
        else
            insert(record);
    }

    void readHeader(const std::vector<std::string> &names)
    {
        const TableInfo &table = managedSystemsTable();
        std::set<std::string> seen;
        std::vector<int> columns;
        for (const std::string &name : names) {
            const int column = findColumn(table, name);
            if (column < 0)
                return fail(hx::Status::failure("the header names [" + name +
                                                "], which is not a column of " + table.fileName));
            if (!seen.insert(name).second)
                return fail(hx::Status::failure("the header names [" + name + "] twice"));
            columns.push_back(column);
        }
        std::unique_ptr<RowInserter> inserter;
        hx::Status status =
            writer_.prepareInserts(table, columns, HubWriter::Duplicates::kInsert, inserter);
        if (!status.ok())
            return fail(within(std::string("cannot insert into ") + table.fileName + ": ", status));
        columns_ = columns.size();
        inserter_ = std::move(inserter);
    }

    void insert(const std::vector<std::string> &fields)
    {
        if (fields.size() != columns_)
            return fail(hx::Status::failure("record " + std::to_string(records_) + " has " +
                                            std::to_string(fields.size()) +
                                            " fields, the header has " + std::to_string(columns_)));
        if (hx::Status status = inserter_->insert(fields.data()); !status.ok())
            return fail(within("record " + std::to_string(records_) + ": ", status));
        ++imported_;
    }

    void fail(const hx::Status &why)
    {
        if (!failed())
            failure_ = within(csvName_ + ": ", why);
    }

    HubWriter &writer_;
    const std::string &csvName_;
    std::vector<std::string> record_;
    std::unique_ptr<RowInserter> inserter_;
    std::size_t columns_ = 0;
    std::size_t records_ = 0;
    std::size_t imported_ = 0;
    hx::Status failure_;
};

int noSpace(unsigned char)
{
    return 0;
}

struct CsvParser {
    csv_parser parser;
    bool ready;
    CsvParser() { ready = csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) == 0; }
    ~CsvParser()
    {
        if (ready)
            csv_free(&parser);
    }
};

/* Feeds all of `csv` to `importer`; the first failure of either. */
hx::Status readCsv(std::FILE *csv, const std::string &csvName, SystemImporter &importer)
{
    CsvParser csvParser;
    if (!csvParser.ready)
        return hx::Status::failure("out of memory");
    csv_set_space_func(&csvParser.parser, noSpace);
    auto malformed = [&]() {
        return hx::Status::failure(csvName + ": malformed CSV after record " +
                                   std::to_string(importer.records()) + ": " +
                                   csv_strerror(csv_error(&csvParser.parser)));
    };

    char block[1 << 16];
    bool first = true;
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, csv)) > 0) {
        const char *data = block;
        if (first && got >= 3 && std::memcmp(block, "\xEF\xBB\xBF", 3) == 0) {
            data += 3; /* a UTF-8 byte order mark */
            got -= 3;
        }
        first = false;
        if (csv_parse(&csvParser.parser, data, got, SystemImporter::onField,
                      SystemImporter::onRecordEnd, &importer) != got)
            return malformed();
        if (importer.failed())
            break;
    }
    if (std::ferror(csv))
        return hx::Status::failure(csvName + ": " + std::strerror(errno));
    if (!importer.failed() && csv_fini(&csvParser.parser, SystemImporter::onField,
                                       SystemImporter::onRecordEnd, &importer) != 0)
        return malformed();
    return importer.failure();
}

} // namespace

hx::Status createHub(const std::string &location)
{
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = openWriter(location, true, writer); !status.ok())
        return within("cannot create hub " + displayLocation(location) + ": ", status);
    if (hx::Status status = writer->begin(); !status.ok())
        return status;
    for (const TableInfo *table : hubTables())
        if (hx::Status status = writer->createTable(*table); !status.ok())
            return within("cannot create table " + std::string(table->fileName) + " in " +
                              displayLocation(location) + ": ",
                          status);
    return writer->commit();
}

hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, std::size_t *imported)
{
    if (imported)
        *imported = 0;
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = openWriter(location, false, writer); !status.ok())
        return status;
    if (hx::Status status = writer->begin(); !status.ok())
        return status;
    SystemImporter importer(*writer, csvName);
    if (hx::Status status = readCsv(csv, csvName, importer); !status.ok())
        return status;
    if (!importer.sawHeader())
        return hx::Status::failure(csvName + ": no header row");
    if (hx::Status status = writer->commit(); !status.ok())
        return status;
    if (imported)
        *imported = importer.imported();
    return hx::Status();
}

hx::Status authorizeUsers(const std::string &location, const std::vector<std::string> &users)
{
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = openWriter(location, false, writer); !status.ok())
        return status;
    if (hx::Status status = writer->begin(); !status.ok())
        return status;
    std::unique_ptr<RowInserter> inserter;
    if (hx::Status status = writer->prepareInserts(authorizedUsersTable(), {0},
                                                   HubWriter::Duplicates::kSkip, inserter);
        !status.ok())
        return within("cannot authorise users in " + displayLocation(location) + ": ", status);
    for (const std::string &user : users) {
        if (user.empty())
            return hx::Status::failure("an empty user name cannot be authorised");
        if (hx::Status status = inserter->insert(&user); !status.ok())
            return within("cannot authorise " + user + " in " + displayLocation(location) + ": ",
                          status);
    }
    return writer->commit();
}

} // namespace hub
