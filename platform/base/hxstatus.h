/*
 * The platform's one way to report an outcome: ok, or a non-zero code with a message that
 * says what went wrong (for the user, a trace line or a log line; never a secret).
 *
 * Call sites read `if (Status s = step(); !s.ok()) return s;`. An ok status holds no text,
 * so returning one never allocates. What a code means belongs to the piece that returns it
 * (the hub's request statuses, for example); kFailed is for callers that only need to know
 * that it failed and why.
 */
#ifndef PLATFORM_BASE_HXSTATUS_H
#define PLATFORM_BASE_HXSTATUS_H

#include <string>
#include <utility>

namespace hx
{

class [[nodiscard]] Status
{
public:
    static constexpr int kFailed = 1;

    /* Ok. */
    Status() = default;
    /* `code` must not be 0. */
    Status(int code, std::string message) : code_(code), message_(std::move(message)) {}

    static Status failure(std::string message) { return Status(kFailed, std::move(message)); }

    bool ok() const { return code_ == 0; }
    int code() const { return code_; }
    const std::string &message() const { return message_; }

private:
    int code_ = 0;
    std::string message_;
};

} // namespace hx

#endif /* PLATFORM_BASE_HXSTATUS_H */
