/*
 * XML character data as the hub's formats carry it: the escaping of a value, and white space.
 */
#ifndef PLATFORM_HUB_CORE_HUBXMLTEXT_H
#define PLATFORM_HUB_CORE_HUBXMLTEXT_H

#include <cstddef>

namespace hub
{

/* The most bytes that writeEscaped writes for one byte of text ("&amp;"). */
constexpr std::size_t kMaxEscapedPerByte = 5;

/* Writes `text` at `out` as character data that a parse gives back byte for byte: & < >
 * written as entities, every other byte as it is. `out` must have room for
 * length * kMaxEscapedPerByte bytes. Returns the end of what was written, or null when
 * character data cannot carry the text unchanged: a control character (tab, line feed and
 * carriage return included: XML turns line ends into line feeds, and the answer's cells are
 * separated by tabs), a byte sequence that is not UTF-8, or U+FFFE or U+FFFF. */
char *writeEscaped(char *out, const unsigned char *text, std::size_t length);

/* True when `text` holds only XML white space. */
bool isXmlSpace(const char *text, std::size_t length);

} // namespace hub

#endif
