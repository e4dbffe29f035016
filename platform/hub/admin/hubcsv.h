/*
 * CSV (RFC 4180) read record by record with libcsv, each record with the line on which it
 * begins, so that a message about a record can name its line. Lines are counted by their line
 * feeds; a record whose quoted field holds line breaks begins on its first line. Empty lines
 * are skipped, and a UTF-8 byte order mark at the start is too.
 */
#ifndef PLATFORM_HUB_ADMIN_HUBCSV_H
#define PLATFORM_HUB_ADMIN_HUBCSV_H

#include "platform/base/hxstatus.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hub::admin
{

/* What the reader does with one record: its fields (the callee may take them) and its line.
 * A failure stops the reading and is returned as it is. */
using OnRecord = std::function<hx::Status(std::vector<std::string> &fields, std::size_t line)>;

/* Told, after each read of the input, how many bytes have been read so far. */
using OnBytes = std::function<void(std::uint64_t bytes)>;

/* Reads all of `in`, handing every record to `onRecord`, and `onBytes` (when set) the count
 * of bytes after every read. A failure of kBadInput when the text is not CSV (naming the
 * line and field), kUnreadableInput when `in` cannot be read, kInterrupted when `stop` (if
 * given) became non-zero, or onRecord's. */
hx::Status readCsvRecords(std::FILE *in, const OnRecord &onRecord,
                          const volatile std::sig_atomic_t *stop, const OnBytes &onBytes = {});

} // namespace hub::admin

#endif
