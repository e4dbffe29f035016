/*
 * Writes a hub file with one remote server and a chosen number of systems, and computes the
 * listing expected from it. Both sides take names, levels and online states from the same small
 * functions of the index, so row i of the file and row i of the expected listing agree by
 * construction. The subnode agent is added later through hxhub's import, which works on a hub file
 * already written, and its expected rows are kept as a separate list.
 */
#include "tests/e2e/e2e_serverhub.h"

#include "tests/support/files.h"
#include "tests/support/hubfiles.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifndef HXHUB_PATH
#error "HXHUB_PATH names the hxhub program"
#endif

namespace e2e
{

namespace
{

const char kHv[] = "00000000800000000000000000000000";
const char kKp[] = "00000000000000000000200000000000";
const char kGx[] = "00000000000000000000000001000000";
const char kGz[] = "00000000000000000000000001000001";

/* The level of system `i`, and whether it is online: the rows are not all alike. */
char level(int i)
{
    return static_cast<char>('0' + i % 10);
}

// Systems 3, 10, 17 and so on, one in seven, are offline.
const char *online(int i)
{
    return i % 7 == 3 ? "N" : "Y";
}

} // namespace

// Zero padding, as in sys0007:KP for 7, keeps the order of the names equal to that of the numbers
// up to 9999.
std::string serverSystem(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "sys%04d:KP", i);
    return name;
}

void makeServerHub(const std::string &path, int systems)
{
    hxtest::HubWriter hub(path);
    hub.add({"HUB", kHv, "HV", "06.30", "LVL=02", "Y", "HUB",
             "ip.pipe:#10.1.0.1[1918]<NM>hubhost</NM>"});
    hub.add({kServer, kHv, "HV", "06.30", "LVL=01", "Y", "HUB",
             "ip.pipe:#10.1.1.1[1918]<NM>srvhost</NM>"});
    for (int i = 0; i < systems; ++i) {
        const std::string node = serverSystem(i);
        // The digit after LVL=0 returns as the last part of the listed version: system 12 has
        // LVL=02 and is listed as 06.30.02.
        const std::string reserved =
            std::string("LVL=0") + level(i) + ";BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115";
        char hostaddr[96];
        std::snprintf(hostaddr, sizeof hostaddr, "ip.pipe:#10.2.%d.%d[1918]<NM>host%02d</NM>",
                      i / 250, i % 250, i % 100);
        hub.add({node, kKp, "KP", "06.30", reserved, online(i), kServer, hostaddr});
    }
    hub.close();
}

Rows serverListing(int systems)
{
    Rows rows;
    for (int i = 0; i < systems; ++i)
        rows.push_back({serverSystem(i), "KP", std::string("06.30.0") + level(i), online(i)});
    return rows;
}

void importSubnodeAgent(const std::string &path)
{
    hxtest::ScratchDir dir;
    const std::string csv = dir.file("subnodes.csv");
    std::string rows = "NODE,AFFINITIES,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n";
    rows += std::string("gx1,") + kGx + ",GX,06.30,LVL=02,Y," + kServer +
            ",ip.pipe:#10.3.0.1[1930]<NM>gxhost</NM>\n";
    // The empty RESERVED field carries no level, and the listing shows that as 06.30.00.
    rows += std::string("sub1,") + kGz + ",GZ,06.30,,Y,gx1,ip.pipe:#10.3.0.1[1930]<NM>vm1</NM>\n";
    rows +=
        std::string("sub2,") + kGz + ",GZ,06.31,LVL=04,N,gx1,ip.pipe:#10.3.0.1[1930]<NM>vm2</NM>\n";
    hxtest::writeFile(csv, rows);
    const hxtest::Result imported = hxtest::run(HXHUB_PATH, {"import", path, csv});
    ASSERT_EQ(imported.exitCode, 0) << imported.out << imported.err;
}

Rows subnodeAgentListing()
{
    return {{"gx1", "GX", "06.30.02", "Y"},
            {"sub1", "GZ", "06.30.00", "Y"},
            {"sub2", "GZ", "06.31.04", "N"}};
}

} // namespace e2e
