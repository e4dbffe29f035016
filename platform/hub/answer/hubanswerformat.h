/*
 * The answer's fixed bytes (hubanswer.h), shared by its writer and its readers.
 *
 * The answer is a text: lines of cells, a tab between two cells, a line feed after each line.
 * A value is escaped so that it holds neither: a backslash is "\\", LF "\n", TAB "\t", CR
 * "\r", and every other byte below 0x20, and 0x7F, is "\x" and two lower-case hex digits.
 * NUL never occurs: a value ends at its first NUL. Every other byte stands for itself.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWERFORMAT_H
#define PLATFORM_HUB_ANSWER_HUBANSWERFORMAT_H

#include <cstddef>
#include <cstdint>

namespace hub::answer
{

constexpr char kMagic[] = "HXA2";
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
/* The magic of the binary answers of hubs before this one, named when one is refused. */
constexpr char kFormerMagic[] = "HXA1";

constexpr char kCellSeparator = '\t';
constexpr char kLineEnd = '\n';
constexpr char kEscape = '\\';
/* The trailer's line begins with these two bytes; no escaped value does. */
constexpr char kTrailerMark[] = "\\.";
constexpr std::size_t kTrailerMarkLength = sizeof kTrailerMark - 1;

/* The most digits of a decimal number of the format (a 64-bit value). */
constexpr std::size_t kMaxNumberBytes = 20;
/* The trailer without its message: the mark, three tabs, two numbers, the line end. */
constexpr std::size_t kMaxTrailerBytes = kTrailerMarkLength + 3 + 2 * kMaxNumberBytes + 1;
/* The most bytes one byte of a value takes escaped ("\xHH"). */
constexpr std::size_t kMaxEscapedByte = 4;

/* Whether byte `c` of a value is written escaped. */
constexpr bool isEscaped(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == static_cast<unsigned char>(kEscape);
}

} // namespace hub::answer

#endif
