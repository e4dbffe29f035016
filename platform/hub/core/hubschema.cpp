#include "platform/hub/core/hubschema.h"

#include <iterator>

namespace hub
{

namespace
{

const char *const kManagedSystemColumns[] = {"NODE",     "AFFINITIES", "PRODUCT",  "VERSION",
                                             "RESERVED", "Q7ONLINE",   "THRUNODE", "HOSTADDR"};
const char *const kDeploymentColumns[] = {"TARGETMSN", "NODEID",   "PRODUCT",   "COMMAND",
                                          "RETVAL",    "RETMSGID", "RETMSGPARM"};
const char *const kAuthorizedUserColumns[] = {"USERNAME"};

/* The listing reads INODESTS and every command checks its user in AUTHUSERS; only the
 * deployment commands read VRXDPLY. */
const TableInfo kManagedSystems = {"Q7SRV.INODESTS", "INODESTS", kManagedSystemColumns,
                                   std::size(kManagedSystemColumns), true};
const TableInfo kDeployment = {"VRX.VRXDPLY", "VRXDPLY", kDeploymentColumns,
                               std::size(kDeploymentColumns), false};
const TableInfo kAuthorizedUsers = {nullptr, "AUTHUSERS", kAuthorizedUserColumns,
                                    std::size(kAuthorizedUserColumns), true};

const TableInfo *const kTables[] = {&kManagedSystems, &kDeployment, &kAuthorizedUsers};

/* NODE, the key, has the unique index the writer makes for it (sqlitewriter.cpp); a second
 * one would only slow every write. */
const IndexInfo kIndexes[] = {{"INODESTS_THRUNODE", &kManagedSystems, 6},
                              {"INODESTS_HOSTADDR", &kManagedSystems, 7}};

} // namespace

const TableInfo *findQueryTable(std::string_view hubName)
{
    for (const TableInfo *table : kTables)
        if (table->hubName && hubName == table->hubName)
            return table;
    return nullptr;
}

int findColumn(const TableInfo &table, std::string_view column)
{
    for (std::size_t i = 0; i < table.columnCount; ++i)
        if (column == table.columns[i])
            return static_cast<int>(i);
    return -1;
}

TableList hubTables()
{
    return TableList{kTables, std::size(kTables)};
}

IndexList hubIndexes()
{
    return IndexList{kIndexes, std::size(kIndexes)};
}

const TableInfo &managedSystemsTable()
{
    return kManagedSystems;
}
const TableInfo &deploymentTable()
{
    return kDeployment;
}
const TableInfo &authorizedUsersTable()
{
    return kAuthorizedUsers;
}

} // namespace hub
