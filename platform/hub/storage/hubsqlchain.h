/*
 * An AND or OR chain of a query's condition written as SQL, for the engines that speak SQL:
 * balanced groups, so that a long chain stays shallow for the engine's expression depth limit.
 */
#ifndef PLATFORM_HUB_STORAGE_HUBSQLCHAIN_H
#define PLATFORM_HUB_STORAGE_HUBSQLCHAIN_H

#include "platform/hub/query/hubquery.h"

#include <cstddef>
#include <string>

namespace hub
{

/* Writes children [begin, end) of `chain` (kAnd or kOr) into `sql`, split in halves, each
 * child in parentheses and written by `writeChild(const Condition &)`. */
template <class WriteChild>
void writeBalancedChain(const Condition &chain, std::size_t begin, std::size_t end,
                        std::string &sql, WriteChild &&writeChild)
{
    if (end - begin == 1) {
        sql.push_back('(');
        writeChild(chain.children[begin]);
        sql.push_back(')');
        return;
    }
    const std::size_t middle = begin + (end - begin) / 2;
    sql.push_back('(');
    writeBalancedChain(chain, begin, middle, sql, writeChild);
    sql.append(chain.kind == Condition::kAnd ? " AND " : " OR ");
    writeBalancedChain(chain, middle, end, sql, writeChild);
    sql.push_back(')');
}

} // namespace hub

#endif
