/*
 * Where the end-to-end cases' hubs are: each kind of place makes a hub of given systems and
 * users and names it by the location hxcli is given. The cases run once for each kind
 * (hubPlaceNames), with the same expected output: a hub file, a PostgreSQL database of the
 * run's test cluster. Another kind of place is one more name here.
 */
#ifndef TESTS_E2E_E2E_HUBS_H
#define TESTS_E2E_E2E_HUBS_H

#include "tests/support/hubfiles.h"

#include <memory>
#include <string>
#include <vector>

namespace e2e
{

class HubPlace
{
public:
    virtual ~HubPlace() = default;
    /* A new hub holding `systems` (a null value is empty) with `users` authorised; its
     * location. The hub lives as long as the place. Failures fail the test. */
    virtual std::string make(const std::vector<hxtest::System> &systems,
                             const std::vector<std::string> &users) = 0;
};

/* "file", "postgres". */
std::vector<std::string> hubPlaceNames();

/* The place of that name; null (and the test skipped) when this run has none, as a run
 * without a PostgreSQL cluster has no "postgres". */
std::unique_ptr<HubPlace> makeHubPlace(const std::string &name);

} // namespace e2e

#endif /* TESTS_E2E_E2E_HUBS_H */
