/*
 * What a request's answer becomes as the hub sends it. An answer of up to kWholeAnswerBytes
 * is kept whole: its bytes are the response. One that grows past them is read into its cells
 * as it comes (hub::AnswerCells): the bytes kept so far and every further piece go through
 * the reader and are dropped once read, so that a large answer's bytes and its cells are
 * never held together. Its first bytes stay, as the response text.
 */
#ifndef PLATFORM_HOSTSVC_HXANSWERINTAKE_H
#define PLATFORM_HOSTSVC_HXANSWERINTAKE_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/core/hubbuffers.h"

#include <cstddef>
#include <memory>

namespace hx
{

/* The largest answer kept whole: small enough to be nothing beside a large answer's cells,
 * large enough that the answers of single systems and of server checks are never read any
 * other way. Two chunks of a hub this process opens itself (hub/client/hubpipeline.h): the
 * first chunk stays the response text, and the cells are made beside the query, on the
 * pipeline's other thread, from the second on. */
constexpr std::size_t kWholeAnswerBytes = std::size_t{1} << 19;

/* Hands an answer's pieces to `cells` as they come; cells that cannot be had for want of
 * memory stop the request (kNoMemory). */
class CellsIntake : public hub::AnswerChunks
{
public:
    explicit CellsIntake(hub::AnswerCells &cells) : cells_(cells) {}
    hx::Status write(std::string_view bytes) override;

private:
    hub::AnswerCells &cells_;
};

class AnswerIntake : public hub::AnswerChunks
{
public:
    /* Takes the answer's next bytes; kNoMemory when memory runs out, for them or for the
     * cells of a large answer. */
    hx::Status write(std::string_view bytes) override;

    /* Whether the answer grew past kWholeAnswerBytes. */
    bool large() const { return cells_ != nullptr; }
    /* The whole answer; of a large one, its first bytes. */
    hub::ByteBuffer &bytes() { return bytes_; }
    /* Of a large answer, after its last bytes: its cells, read to the end. */
    std::unique_ptr<hub::AnswerCells> finishCells();

private:
    hub::ByteBuffer bytes_;
    std::unique_ptr<hub::AnswerCells> cells_;
};

} // namespace hx

#endif
