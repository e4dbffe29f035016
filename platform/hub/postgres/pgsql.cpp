#include "platform/hub/postgres/pgsql.h"

#include "platform/hub/storage/hubsqlchain.h"

#include "platform/hub/postgres/pgconnection.h"
#include "platform/hub/postgres/pgschema.h"

#include <cstdint>

namespace hub::postgres
{

namespace
{

// Most significant byte first, as PostgreSQL's binary format wants: 17 becomes 00 00 00 11 in hex.
void appendInt32(std::string &out, std::uint32_t value)
{
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, sizeof bytes);
}

class ConditionWriter
{
public:
    ConditionWriter(const TableInfo &table, SqlStatement &out) : table_(table), out_(out) {}

    void write(const Condition &condition)
    {
        // Tested first so that a list takes one array parameter, whatever its length, rather than
        // one for each value.
        if (isEqualityList(condition))
            writeAnyOf(condition);
        else if (condition.kind == Condition::kAnd || condition.kind == Condition::kOr)
            writeBalancedChain(condition, 0, condition.children.size(), out_.sql,
                               [this](const Condition &child) { write(child); });
        else
            writeComparison(condition);
    }

private:
    void writeAnyOf(const Condition &list)
    {
        std::vector<const std::string *> values;
        for (const Condition &child : list.children)
            values.push_back(&child.value);
        // The first child's column stands for the whole list, so the children must all compare the
        // same one.
        out_.sql.append(quoted(table_.columns[list.children[0].column])).append(" = ANY(");
        addValue(byteaArray(values), kByteaArrayOid);
        out_.sql.push_back(')');
    }

    void writeComparison(const Condition &comparison)
    {
        out_.sql.append(quoted(table_.columns[comparison.column]));
        if (comparison.kind == Condition::kEquals) {
            out_.sql.append(" = ");
            addValue(comparison.value, kByteaOid);
        } else {
            out_.sql.append(" LIKE ");
            addValue(likePattern(comparison.value), kByteaOid);
        }
    }

    void addValue(std::string value, Oid type)
    {
        // Stored before it is numbered, so the first value is $1.
        out_.values.push_back(std::move(value));
        out_.types.push_back(type);
        out_.sql.append("$").append(std::to_string(out_.values.size()));
    }

    const TableInfo &table_;
    SqlStatement &out_;
};

} // namespace

std::string likePattern(const std::string &pattern)
{
    std::string like;
    like.reserve(pattern.size() + 8);
    for (char c : pattern) {
        if (c == '*') {
            like.push_back('%');
            continue;
        }
        // Backslash is LIKE's default escape, so these characters match themselves: a_b* becomes
        // a\_b%.
        if (c == '%' || c == '_' || c == '\\')
            like.push_back('\\');
        like.push_back(c);
    }
    return like;
}

// Two values, ab and an empty one, give 20 header bytes, then 4 + 2 and 4 + 0: 30 in all. The
// empty value has length 0, which is not NULL.
std::string byteaArray(const std::vector<const std::string *> &values)
{
    std::string array;
    appendInt32(array, 1); /* dimensions */
    appendInt32(array, 0); /* no NULL among the elements */
    appendInt32(array, kByteaOid);
    appendInt32(array, static_cast<std::uint32_t>(values.size()));
    appendInt32(array, 1); /* the first index */
    for (const std::string *value : values) {
        appendInt32(array, static_cast<std::uint32_t>(value->size()));
        array.append(*value);
    }
    return array;
}

SqlStatement toSql(const Query &query, bool byFirstAlone)
{
    SqlStatement statement;
    std::string &sql = statement.sql;
    sql = "SELECT ";
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        if (i)
            sql.append(", ");
        sql.append(quoted(query.table->columns[query.columns[i]]));
    }
    sql.append(" FROM ").append(quoted(query.table->fileName));
    if (query.hasCondition) {
        sql.append(" WHERE ");
        ConditionWriter(*query.table, statement).write(query.condition);
    }
    sql.append(" ORDER BY ").append(quoted(query.table->columns[query.columns[0]]));
    if (!byFirstAlone)
        sql.append(", ").append(quoted(kOrderColumn));
    return statement;
}

} // namespace hub::postgres
