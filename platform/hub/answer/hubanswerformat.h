/*
 * The answer's fixed bytes (hubanswer.h), shared by its writer and its readers.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWERFORMAT_H
#define PLATFORM_HUB_ANSWER_HUBANSWERFORMAT_H

#include "platform/hub/core/hubwire.h"

#include <cstddef>

namespace hub::answer
{

constexpr char kMagic[] = "HXA1";
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
constexpr char kRowMarker = 0x01;
constexpr char kTrailerMarker = 0x00;
/* The trailer without its message: the marker and three varints. */
constexpr std::size_t kMaxTrailerBytes = 1 + 3 * kMaxVarintBytes;

} // namespace hub::answer

#endif
