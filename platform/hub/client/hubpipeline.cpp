#include "platform/hub/client/hubpipeline.h"

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/server/hubserver.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace hub
{

namespace
{

hx::Status noMemory()
{
    return hx::Status(kNoMemory, "no memory for the hub's answer");
}

/* The chunks on their way from the writer to the thread that hands them on: a ring of
 * kChunksAhead buffers. The writer fills the buffer after the `filled_` ones from `first_`,
 * the other thread hands on the one at `first_`; each touches its buffer outside the lock,
 * and taking the lock publishes it. */
class ChunkRing
{
public:
    /* The writer's: a copy of `bytes` into the ring, once there is room. Once the sink has
     * refused a chunk, its refusal; kNoMemory when the copy cannot be had. */
    hx::Status put(std::string_view bytes)
    {
        return putWith([bytes](ByteBuffer &slot) { slot.append(bytes); });
    }

    /* The writer's: `chunk` itself into the ring, once there is room; `chunk` is left with
     * the emptied buffer of a chunk handed on before, so that its room serves again. */
    hx::Status take(ByteBuffer &chunk)
    {
        hx::Status status = putWith([&chunk](ByteBuffer &slot) { std::swap(slot, chunk); });
        chunk.clear();
        return status;
    }

    /* The writer's, last: no chunk follows. */
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        chunkReady_.notify_one();
    }

    /* The other thread's: hands every chunk on to `sink` in order until the ring is closed
     * and empty, or until `sink` refuses one (kept as the refusal) or throws (kept in
     * `thrown`, the refusal then kHubFailure); then the writer is told to stop. */
    void handOn(AnswerChunks &sink, std::exception_ptr &thrown)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            chunkReady_.wait(lock, [this] { return filled_ > 0 || closed_; });
            if (filled_ == 0)
                return;
            const ByteBuffer &chunk = chunks_[first_];
            lock.unlock();
            hx::Status status;
            try {
                status = sink.write(chunk.view());
            } catch (const std::bad_alloc &) {
                status = noMemory();
            } catch (...) {
                thrown = std::current_exception();
                status = hx::Status(kHubFailure, "the hub's answer could not be handed on");
            }
            lock.lock();
            first_ = (first_ + 1) % kChunksAhead;
            --filled_;
            if (!status.ok()) {
                refusal_ = std::move(status);
                stopped_ = true;
            }
            roomFreed_.notify_one();
            if (stopped_)
                return;
        }
    }

    /* After the other thread has ended: the sink's refusal, or ok. */
    const hx::Status &refusal() const { return refusal_; }

private:
    /* Fills the next free buffer with `fill` (given it emptied) once there is room. */
    template <typename Fill> hx::Status putWith(Fill &&fill)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        roomFreed_.wait(lock, [this] { return filled_ < kChunksAhead || stopped_; });
        if (stopped_)
            return refusal_;
        ByteBuffer &slot = chunks_[(first_ + filled_) % kChunksAhead];
        lock.unlock();
        try {
            slot.clear();
            fill(slot);
        } catch (const std::bad_alloc &) {
            return noMemory();
        }
        lock.lock();
        ++filled_;
        chunkReady_.notify_one();
        return hx::Status();
    }

    std::mutex mutex_;
    std::condition_variable chunkReady_;
    std::condition_variable roomFreed_;
    std::array<ByteBuffer, kChunksAhead> chunks_;
    std::size_t first_ = 0;
    std::size_t filled_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
    hx::Status refusal_;
};

/* The writer's chunks: the first handed to the sink at once, the rest through the ring to the
 * thread that starts with the second; all of them at once when that thread cannot start. */
class PipelinedChunks : public AnswerChunks
{
public:
    explicit PipelinedChunks(AnswerChunks &sink) : sink_(sink) {}
    PipelinedChunks(const PipelinedChunks &) = delete;
    PipelinedChunks &operator=(const PipelinedChunks &) = delete;
    ~PipelinedChunks() override { join(); }

    hx::Status write(std::string_view bytes) override
    {
        if (handOnHere())
            return sink_.write(bytes);
        return ring_.put(bytes);
    }

    hx::Status take(ByteBuffer &chunk) override
    {
        if (handOnHere())
            return sink_.take(chunk);
        return ring_.take(chunk);
    }

    /* Once the writer is done: the sink's refusal when it refused a chunk the ring carried,
     * otherwise ok; rethrows what the sink threw. */
    hx::Status finish()
    {
        join();
        if (sinkThrew_)
            std::rethrow_exception(sinkThrew_);
        return ring_.refusal();
    }

private:
    /* Whether the next chunk is handed on by this thread: the first one, or every one when
     * the other thread cannot start. */
    bool handOnHere()
    {
        if (handingOn_.joinable())
            return false;
        return written_++ == 0 || cannotStart_ || !startHandingOn();
    }

    bool startHandingOn()
    {
        try {
            handingOn_ = std::thread([this] { ring_.handOn(sink_, sinkThrew_); });
        } catch (const std::system_error &) {
            cannotStart_ = true;
        } catch (const std::bad_alloc &) {
            cannotStart_ = true;
        }
        return !cannotStart_;
    }

    void join()
    {
        if (!handingOn_.joinable())
            return;
        ring_.close();
        handingOn_.join();
    }

    AnswerChunks &sink_;
    ChunkRing ring_;
    std::exception_ptr sinkThrew_;
    std::size_t written_ = 0;
    bool cannotStart_ = false; /* then every chunk is handed on at once, as the first */
    std::thread handingOn_;
};

} // namespace

hx::Status serveRequestPipelined(HubConnection &connection, std::string_view request,
                                 AnswerChunks &chunks)
{
    PipelinedChunks pipeline(chunks);
    const hx::Status served = serveRequest(connection, request, pipeline, kPipelineChunkBytes);
    const hx::Status handedOn = pipeline.finish();
    return handedOn.ok() ? served : handedOn;
}

} // namespace hub
