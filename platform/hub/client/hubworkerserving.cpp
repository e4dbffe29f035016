#include "platform/hub/client/hubworkerserving.h"

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/server/hubserver.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace hub
{

namespace
{

/* The chunks on their way from the worker, which writes them, to the reader, which hands them
 * on: a ring of kChunksAhead buffers. The worker fills the buffer after the `filled_` ones
 * from `first_`, the reader hands on the one at `first_`; each touches its buffer outside the
 * lock, and the lock publishes it. */
class ChunkRing : public AnswerChunks
{
public:
    /* The worker's: a copy of `bytes` into the ring, once there is room. Fails once the reader
     * has stopped, or when the copy cannot be had for want of memory. */
    hx::Status write(std::string_view bytes) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        roomFreed_.wait(lock, [this] { return filled_ < kChunksAhead || stopped_; });
        if (stopped_)
            return hx::Status(kHubFailure, "the reader of the answer stopped");
        ByteBuffer &chunk = chunks_[(first_ + filled_) % kChunksAhead];
        lock.unlock();
        try {
            chunk.clear();
            chunk.append(bytes);
        } catch (const std::bad_alloc &) {
            return hx::Status(kNoMemory, "no memory for the hub's answer");
        }
        lock.lock();
        ++filled_;
        chunkReady_.notify_one();
        return hx::Status();
    }

    /* The worker's, last: no chunk follows. */
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        chunkReady_.notify_one();
    }

    /* The reader's: hands every chunk on to `sink` in order until the ring is closed and
     * empty (ok), or until `sink` refuses one (its status) or throws (kept in `thrown`); then
     * the worker is told to stop. */
    hx::Status handOn(AnswerChunks &sink, std::exception_ptr &thrown)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            chunkReady_.wait(lock, [this] { return filled_ > 0 || closed_; });
            if (filled_ == 0)
                return hx::Status();
            const ByteBuffer &chunk = chunks_[first_];
            lock.unlock();
            hx::Status status;
            try {
                status = sink.write(chunk.view());
            } catch (const std::bad_alloc &) {
                status = hx::Status(kNoMemory, "no memory for the hub's answer");
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            first_ = (first_ + 1) % kChunksAhead;
            --filled_;
            if (!status.ok() || thrown)
                stopped_ = true;
            roomFreed_.notify_one();
            if (stopped_)
                return status;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable chunkReady_;
    std::condition_variable roomFreed_;
    std::array<ByteBuffer, kChunksAhead> chunks_;
    std::size_t first_ = 0;
    std::size_t filled_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace

hx::Status serveRequestOnWorker(HubConnection &connection, std::string_view request,
                                AnswerChunks &chunks)
{
    ChunkRing ring;
    hx::Status served;
    std::exception_ptr workerThrew;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                served = serveRequest(connection, request, ring);
            } catch (...) {
                workerThrew = std::current_exception();
            }
            ring.close();
        });
    } catch (const std::system_error &) {
        return serveRequest(connection, request, chunks);
    } catch (const std::bad_alloc &) {
        return serveRequest(connection, request, chunks);
    }
    std::exception_ptr sinkThrew;
    const hx::Status refused = ring.handOn(chunks, sinkThrew);
    worker.join();
    if (sinkThrew)
        std::rethrow_exception(sinkThrew);
    if (!refused.ok())
        return refused;
    if (workerThrew)
        std::rethrow_exception(workerThrew);
    return served;
}

} // namespace hub
