/*
 * Compares documentation texts with the table of settings and gives one line for each
 * disagreement. The README table and the man page sections are each read into a map from variable
 * to describing text, with the markup taken out, and compare() checks that map in both directions:
 * table rows against the texts, then documented variables against the table. The README is held
 * against the rows of all programs, a page against those of its own program. No file is opened
 * here; the caller hands in the texts.
 */
#include "tests/settings/settingsdocs.h"

#include <cctype>
#include <regex>
#include <sstream>

namespace settingsdocs
{

namespace
{

/* Variable to the text that documents it. */
using Documented = std::map<std::string, std::string>;

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The match is greedy, so HX_HUB_TIMEOUT is found whole and not as HX_HUB. Names come back in text
// order, repeats included.
std::vector<std::string> variablesIn(const std::string &text)
{
    static const std::regex variable("HX_[A-Z0-9_]+");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), variable);
         it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

/* Markdown and roff markup taken out: `code`, \fB...\fR, \- . */
std::string plain(std::string text)
{
    static const std::regex font("\\\\f[BIRP]");
    text = std::regex_replace(text, font, "");
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    text = std::regex_replace(text, std::regex("`"), "");
    return text;
}

/* The rows of README.md's "## Settings" table. */
Documented readmeSettings(const std::string &readme)
{
    Documented documented;
    bool inSection = false;
    for (const std::string &line : linesOf(readme)) {
        if (line.rfind("## ", 0) == 0) {
            // Any other "## " heading ends the section; a "### " heading does not, as its third
            // character is no space.
            inSection = line == "## Settings";
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0)
            continue;
        const std::size_t firstCellEnd = line.find('|', 1);
        if (firstCellEnd == std::string::npos)
            continue;
        // Variables are taken from the first cell alone, so one merely mentioned in a description
        // does not count as documented. Variables sharing a cell each get the rest of the row as
        // their text.
        const std::string text = plain(line.substr(firstCellEnd));
        for (const std::string &variable : variablesIn(line.substr(0, firstCellEnd)))
            documented[variable] += text;
    }
    return documented;
}

/* The items of a man page source's [ENVIRONMENT] section: each ".TP", its ".B" term, then
 * its text up to the next ".TP" or ".PP". */
Documented pageSettings(const std::string &page)
{
    Documented documented;
    bool inSection = false;
    std::vector<std::string> terms;
    std::string text;
    // Hands the collected text to each variable of the current term. With no term, as after a
    // ".PP", the text is dropped.
    const auto flush = [&] {
        for (const std::string &variable : terms)
            documented[variable] += plain(text);
        terms.clear();
        text.clear();
    };
    std::vector<std::string> lines = linesOf(page);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // A line starting with "[" is taken for a section heading; the flush before it keeps the
        // last item from running on into the next section.
        if (line.rfind("[", 0) == 0) {
            flush();
            inSection = line == "[ENVIRONMENT]";
            continue;
        }
        if (!inSection)
            continue;
        if (line == ".TP" || line == ".PP") {
            flush();
            if (line == ".TP" && i + 1 < lines.size()) {
                // The increment consumes the term line, so it is not read again as text.
                terms = variablesIn(lines[++i]);
                // The placeholder matches no row of the table, so compare() reports the term
                // instead of passing over it.
                if (terms.empty())
                    terms.push_back("(no variable in '" + lines[i] + "')");
            }
            continue;
        }
        text += " " + line;
    }
    // The last item has no ".TP" or heading after it when the section ends the page.
    flush();
    return documented;
}

/* Whether `text` gives "default VALUE", VALUE not running on into a longer word or number. */
bool showsDefault(const std::string &text, const std::string &value)
{
    const std::string said = "default " + value;
    for (std::size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) {
        // For the value 120, "default 1200;" is passed over because a 0 follows, and the search
        // goes on; "default 120;" matches.
        const std::size_t end = at + said.size();
        if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end])))
            return true;
    }
    return false;
}

// Problems are appended, first in table order, then in the map's alphabetical order. A row without
// defaultShown needs only to be present. A program of ~0U takes in each row that has a program
// bit.
void compare(const std::vector<settings::Setting> &table, unsigned program, const char *where,
             const Documented &documented, std::vector<std::string> &problems)
{
    for (const settings::Setting &row : table) {
        if ((row.programs & program) == 0)
            continue;
        const auto found = documented.find(row.variable);
        if (found == documented.end())
            problems.push_back(std::string(where) + ": " + row.variable + " is missing");
        else if (row.defaultShown != nullptr && !showsDefault(found->second, row.defaultShown))
            problems.push_back(std::string(where) + ": " + row.variable +
                               " does not show its default '" + row.defaultShown + "'");
    }
    for (const auto &entry : documented) {
        bool known = false;
        for (const settings::Setting &row : table)
            known = known || (entry.first == row.variable && (row.programs & program) != 0);
        if (!known)
            problems.push_back(
                std::string(where) + ": " + entry.first + " is no setting of the table" +
                (program == ~0U ? "" : std::string(" that ") + programName(program) + " takes"));
    }
}

} // namespace

const char *programName(unsigned program)
{
    switch (program) {
    case settings::kHxcli: return "hxcli";
    case settings::kHxhub: return "hxhub";
    case settings::kHxhubd: return "hxhubd";
    default: return "?";
    }
}

std::vector<std::string> check(const std::vector<settings::Setting> &table, const Docs &docs)
{
    std::vector<std::string> problems;
    compare(table, ~0U, "README.md", readmeSettings(docs.readme), problems);
    // The temporary string behind c_str() lives until the call to compare() has returned, which is
    // as long as `where` is used.
    for (const auto &page : docs.pages)
        compare(table, page.first, (std::string(programName(page.first)) + ".h2m").c_str(),
                pageSettings(page.second), problems);
    return problems;
}

} // namespace settingsdocs
