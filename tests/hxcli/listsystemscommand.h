/* The listsystems entry of hxcli's command table, for the tests of what is built on it. */
#ifndef TESTS_HXCLI_LISTSYSTEMSCOMMAND_H
#define TESTS_HXCLI_LISTSYSTEMSCOMMAND_H

#include "platform/hxcli/hxclicommands.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hxtest
{

/* The table's listsystems; the test ends at once when there is none. */
inline const hx::CommandInfo &listsystems()
{
    const hx::CommandInfo *command = hx::findCommand("listsystems");
    if (command == nullptr) {
        ADD_FAILURE() << "no command listsystems";
        std::abort();
    }
    return *command;
}

} // namespace hxtest

#endif
