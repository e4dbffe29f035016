#include "platform/hub/admin/hubcsv.h"

#include "platform/hub/admin/hubadmin.h"

#include <csv.h>

#include <cerrno>
#include <cstring>

namespace hub::admin
{

namespace
{

int noSpace(unsigned char)
{
    return 0;
}

bool requested(const volatile std::sig_atomic_t *stop)
{
    return stop != nullptr && *stop != 0;
}

/* One reading: libcsv is fed a piece at a time, each piece ending with a line break
 * character (or where the data read so far ends), so that a record can only end at the end of
 * a piece and the line it began on is known. */
class CsvReader
{
public:
    CsvReader(const OnRecord &onRecord, const volatile std::sig_atomic_t *stop,
              const OnBytes &onBytes)
        : onRecord_(onRecord), stop_(stop), onBytes_(onBytes)
    {
        ready_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
        if (ready_)
            csv_set_space_func(&parser_, noSpace);
    }
    ~CsvReader()
    {
        if (ready_)
            csv_free(&parser_);
    }
    CsvReader(const CsvReader &) = delete;
    CsvReader &operator=(const CsvReader &) = delete;

    hx::Status read(std::FILE *in)
    {
        if (!ready_)
            return hx::Status::failure("out of memory");
        char block[1 << 16];
        bool first = true;
        for (;;) {
            if (requested(stop_))
                return interrupted();
            const std::size_t got = std::fread(block, 1, sizeof block, in);
            if (requested(stop_))
                return interrupted();
            bytes_ += got;
            if (onBytes_)
                onBytes_(bytes_);
            const char *data = block;
            std::size_t size = got;
            if (first && size >= 3 && std::memcmp(block, "\xEF\xBB\xBF", 3) == 0) {
                data += 3; /* a UTF-8 byte order mark */
                size -= 3;
            }
            first = first && got == 0;
            if (hx::Status status = feed(data, size); !status.ok())
                return status;
            if (got == sizeof block)
                continue;
            if (std::ferror(in)) {
                if (errno != EINTR)
                    return hx::Status(kUnreadableInput,
                                      std::string("cannot be read: ") + std::strerror(errno));
                std::clearerr(in); /* a signal that asks for nothing */
                continue;
            }
            if (std::feof(in))
                break;
        }
        if (csv_fini(&parser_, onField, onRecordEnd, this) != 0)
            return malformed(recordLine_);
        return failure_;
    }

private:
    static void onField(void *field, std::size_t length, void *self)
    {
        static_cast<CsvReader *>(self)->fields_.emplace_back(static_cast<char *>(field), length);
    }

    static void onRecordEnd(int, void *self) { static_cast<CsvReader *>(self)->endRecord(); }

    void endRecord()
    {
        between_ = true;
        if (!failure_.ok())
            return;
        if (requested(stop_))
            failure_ = interrupted();
        else
            failure_ = onRecord_(fields_, recordLine_);
        fields_.clear();
    }

    /* Feeds `size` bytes at `data`, a piece at a time. */
    hx::Status feed(const char *data, std::size_t size)
    {
        const char *end = data + size;
        while (data < end) {
            const char *piece = data;
            while (data < end && *data != '\n' && *data != '\r')
                ++data;
            if (data < end)
                ++data; /* the line break ends the piece */
            const std::size_t length = static_cast<std::size_t>(data - piece);
            const bool onlyABreak = length == 1 && (*piece == '\n' || *piece == '\r');
            if (between_ && !onlyABreak) {
                recordLine_ = line_;
                between_ = false;
            }
            if (csv_parse(&parser_, piece, length, onField, onRecordEnd, this) != length)
                return malformed(line_);
            if (!failure_.ok())
                return failure_;
            if (data[-1] == '\n')
                ++line_;
        }
        return hx::Status();
    }

    hx::Status malformed(std::size_t line)
    {
        if (csv_error(&parser_) == CSV_ENOMEM)
            return hx::Status::failure("out of memory");
        return hx::Status(kBadInput, "line " + std::to_string(line) + ", field " +
                                         std::to_string(fields_.size() + 1) +
                                         ": malformed CSV: " + csv_strerror(csv_error(&parser_)));
    }

    static hx::Status interrupted() { return hx::Status(kInterrupted, "interrupted"); }

    const OnRecord &onRecord_;
    const volatile std::sig_atomic_t *stop_;
    const OnBytes &onBytes_;
    std::uint64_t bytes_ = 0;
    csv_parser parser_;
    bool ready_ = false;
    std::vector<std::string> fields_;
    std::size_t line_ = 1;       /* the line the next piece is on */
    std::size_t recordLine_ = 1; /* the line the current record began on */
    bool between_ = true;        /* no record has begun since the last one ended */
    hx::Status failure_;
};

} // namespace

hx::Status readCsvRecords(std::FILE *in, const OnRecord &onRecord,
                          const volatile std::sig_atomic_t *stop, const OnBytes &onBytes)
{
    CsvReader reader(onRecord, stop, onBytes);
    return reader.read(in);
}

} // namespace hub::admin
