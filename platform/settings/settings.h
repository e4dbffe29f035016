/*
 * The settings of hxcli, hxhub and hxhubd, one table: per setting its name, the programs that
 * take it, its option (if any), its environment variable, its default as the documentation
 * shows it, and a help line. A program reads a setting as the option it was given, else the
 * environment variable (set and not empty), else the default, and passes the value on
 * explicitly; no program sets its own settings in the environment. README.md's "Settings"
 * table and the man pages' ENVIRONMENT sections are checked against this table
 * (tests/settings).
 *
 * Some variables are read by the libraries that callers outside the project use (HX_HUB by
 * the host, HX_TRACE and HX_TRACE_FILE by libras1.so, HX_CRY_SELECTOR by the module, the key
 * file by libcry.so); they are rows here all the same, so that the documentation has one
 * list.
 */
#ifndef PLATFORM_SETTINGS_SETTINGS_H
#define PLATFORM_SETTINGS_SETTINGS_H

#include <string>
#include <vector>

namespace settings
{

/* The programs, as bits of Setting::programs. */
enum Program : unsigned {
    kHxcli = 1U << 0,
    kHxhub = 1U << 1,
    kHxhubd = 1U << 2,
};

/* Each setting of the table. */
enum class Id {
    kHub,
    kTlsCert,
    kTlsKey,
    kTlsCa,
    kHubConnectTimeout,
    kHubTimeout,
    kQueryTimeout,
    kTrace,
    kTraceFile,
    kTraceFileMax,
    kCryKeyFile,
    kCrySelector,
    kCount, /* the number of settings above, no setting */
};

/* What values a setting takes, for an option's check. */
enum class Kind {
    kText,    /* any non-empty text */
    kSeconds, /* a positive number of seconds up to a day */
};

struct Setting {
    Id id;
    const char *name;     /* the setting's name, as its option spells it without "--" */
    unsigned programs;    /* the programs that take it (Program bits) */
    const char *option;   /* the option without its "--"; null: none */
    const char *variable; /* the environment variable */
    Kind kind;
    /* The default as the documentation shows it; null: the help line says what its absence
     * means. */
    const char *defaultShown;
    /* Whether defaultShown is the value itself (a number, a size) rather than a rule its
     * reader works out ("$XDG_CONFIG_HOME/hx/cry.key, else ..."). */
    bool defaultIsValue;
    /* One line of help; for a setting with an option, the description the program's usage
     * text gives it, which goes on to name the variable and the default (hxcliusage.cpp). */
    const char *help;
    /* For a setting with an option: what the usage text calls its value ("FILE"); else null. */
    const char *valueName;
    /* For a setting with an option and no default value: what stands in when neither the
     * option nor the variable gives it ("the system's trust store"); null: nothing. */
    const char *whenUnset;
};

/* Every setting, in the order the documentation lists them. */
const std::vector<Setting> &table();

/* The row of `id`. */
const Setting &setting(Id id);

/* The value of `row`: `given` when it is not empty (an option's value), else its environment
 * variable when set and not empty, else its default when that is a value, else empty. */
std::string valueOf(const Setting &row, const std::string &given = std::string());

/* The value of `row`'s environment variable; empty when it is unset or empty. */
std::string fromEnvironment(const Setting &row);

} // namespace settings

#endif /* PLATFORM_SETTINGS_SETTINGS_H */
