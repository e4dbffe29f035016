/*
 * Support for the end-to-end tests beyond the shared one (tests/support): the CSV listing
 * that hxcli writes for given rows.
 */
#ifndef TESTS_E2E_E2E_SUPPORT_H
#define TESTS_E2E_E2E_SUPPORT_H

#include "tests/support/files.h"
#include "tests/support/hubfiles.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <string>
#include <vector>

namespace e2e
{

/* The CSV listing hxcli writes: the heading row for 4 or 5 columns, then the rows. */
std::string csv(const std::vector<std::vector<std::string>> &rows);

} // namespace e2e

#endif /* TESTS_E2E_E2E_SUPPORT_H */
