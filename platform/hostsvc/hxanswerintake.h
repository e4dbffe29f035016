/*
 * What a request's answer becomes as the hub sends it. Every answer is kept whole: its text
 * is the response. One that grows past kPrereadBytes is also read into its cells as it comes
 * (hub::AnswerCells), beside the hub stepping its rows, so that the command's first parse of
 * it finds them made; the cells are what a parse of the text gives.
 */
#ifndef PLATFORM_HOSTSVC_HXANSWERINTAKE_H
#define PLATFORM_HOSTSVC_HXANSWERINTAKE_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/core/hubbuffers.h"

#include <cstddef>
#include <memory>

namespace hx
{

/* The answers read into their cells as they come: those past the first chunk of a hub this
 * process opens itself (hub/client/hubpipeline.h), whose further chunks are taken in on the
 * pipeline's other thread. Smaller ones are parsed when the command asks, in less time than
 * a second thread takes to start. */
constexpr std::size_t kPrereadBytes = std::size_t{1} << 18;

class AnswerIntake : public hub::AnswerChunks
{
public:
    /* Takes the answer's next bytes; kNoMemory when memory runs out, for them or for the
     * cells of a large answer; kHubFailure for bytes that no text holds (a NUL). */
    hx::Status write(std::string_view bytes) override;

    /* The whole answer. */
    hub::ByteBuffer &bytes() { return bytes_; }
    /* After the last bytes: the cells of an answer read as it came, read to the end; null for
     * an answer parsed only when asked. */
    std::unique_ptr<hub::AnswerCells> finishCells();

private:
    hub::ByteBuffer bytes_;
    std::unique_ptr<hub::AnswerCells> cells_;
};

} // namespace hx

#endif
