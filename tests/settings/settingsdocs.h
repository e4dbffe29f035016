/*
 * The check of the documentation against the table of settings (platform/settings): every
 * variable of the table in README.md's "Settings" table and in the ENVIRONMENT section of
 * the man page of each program that takes it, each with its default where the table has one,
 * and no variable there that the table lacks (or, in a page, that the program does not take).
 */
#ifndef TESTS_SETTINGS_SETTINGSDOCS_H
#define TESTS_SETTINGS_SETTINGSDOCS_H

#include "platform/settings/settings.h"

#include <map>
#include <string>
#include <vector>

namespace settingsdocs
{

/* The texts checked: README.md and, per program (a settings::Program bit), its man page's
 * source (packaging/man/PROGRAM.h2m). */
struct Docs {
    std::string readme;
    std::map<unsigned, std::string> pages;
};

/* What the docs lack or hold beyond `table`, one line each; empty when they agree. */
std::vector<std::string> check(const std::vector<settings::Setting> &table, const Docs &docs);

/* The name of a program bit ("hxcli"). */
const char *programName(unsigned program);

} // namespace settingsdocs

#endif /* TESTS_SETTINGS_SETTINGSDOCS_H */
