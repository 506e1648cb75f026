#pragma once
// Work done on several threads and written in order: a producer hands out
// slots one after the other, worker threads process them in any order, and
// each processed slot is written exactly once, in the order the slots were
// handed out, by whichever thread completes the slot that is next in line.
// A fixed number of slots circulates, so memory stays bounded: the producer
// waits for a slot that has been written. Writes never overlap.
//
// A worker whose slot has grown too large may wait for its turn
// (awaitTurn): once every earlier slot is written it holds the write turn
// and may write part of its own slot's output itself; it keeps the turn
// until the slot is done.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmoor::detail {

// The number of worker threads to use: the processors there are, at most 4;
// VELMOOR_TALLY_THREADS overrides it (1 keeps every run on one thread).
unsigned workerThreads();

template <class Slot>
class OrderedPipeline {
public:
    using Work = std::function<void(Slot&)>;
    // Called in order, on one thread at a time, without the lock; returns
    // false when the written slot stays taken (the writer keeps a part of
    // it), to be handed back with release().
    using Write = std::function<bool(Slot&)>;

    OrderedPipeline(unsigned threads, std::size_t slots, Work work, Write write)
        : work_(std::move(work)), write_(std::move(write)), ring_(slots, nullptr)
    {
        for (std::size_t i = 0; i < slots; ++i) {
            owned_.push_back(std::make_unique<Slot>());
            free_.push_back(owned_.back().get());
        }
        // Fewer workers when the system gives fewer threads; none at all is the
        // system's error, raised before anything is handed out.
        for (unsigned i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { workerLoop(); });
            } catch (const std::system_error&) {
                if (threads_.empty()) throw;
                break;
            }
        }
    }
    ~OrderedPipeline()
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            closed_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // A free slot for the producer; null once a worker has failed.
    Slot* acquire()
    {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return !free_.empty() || error_; });
        if (error_) return nullptr;
        Slot* s = free_.back();
        free_.pop_back();
        return s;
    }
    // Queues the slot for work; slots are written in the order submitted.
    void submit(Slot& s)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            s.seq = nextSeq_++;
            s.done = false;
            s.ownsTurn = false;
            ring_[s.seq % ring_.size()] = &s;
            queue_.push_back(&s);
        }
        cv_.notify_all();
    }
    // A slot that a write kept is free again.
    void release(Slot& s)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            free_.push_back(&s);
        }
        cv_.notify_all();
    }
    // After the last submit: waits until every slot is written, then rethrows
    // what a worker or a write threw.
    void finish()
    {
        {
            std::unique_lock<std::mutex> lk(m_);
            closed_ = true;
            cv_.notify_all();
            cv_.wait(lk, [&] { return nextWrite_ == nextSeq_ || error_; });
        }
        if (error_) std::rethrow_exception(error_);
    }
    // From work(): waits until every earlier slot is written and takes the
    // write turn, which the slot keeps until it is done. False when a worker
    // failed meanwhile.
    bool awaitTurn(Slot& s)
    {
        if (s.ownsTurn) return true;
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            if (error_) return false;
            drain(lk);
            if (nextWrite_ == s.seq && !writing_) break;
            cv_.wait(lk);
        }
        writing_ = true;
        s.ownsTurn = true;
        return true;
    }

private:
    void workerLoop()
    {
        for (;;) {
            Slot* s;
            {
                std::unique_lock<std::mutex> lk(m_);
                cv_.wait(lk, [&] { return !queue_.empty() || closed_ || error_; });
                if (error_ || queue_.empty()) return;
                s = queue_.front();
                queue_.erase(queue_.begin());
            }
            try {
                work_(*s);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            std::unique_lock<std::mutex> lk(m_);
            s->done = true;
            if (s->ownsTurn) writing_ = false; // drain writes it next
            drain(lk);
        }
    }
    void fail(std::exception_ptr e)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            if (!error_) error_ = e;
        }
        cv_.notify_all();
    }
    // Writes the done slots that are next in line, unless another thread is
    // writing (that one goes on to them).
    void drain(std::unique_lock<std::mutex>& lk)
    {
        if (writing_) return;
        writing_ = true;
        while (!error_ && nextWrite_ < nextSeq_) {
            Slot* s = ring_[nextWrite_ % ring_.size()];
            if (!s->done) break;
            lk.unlock();
            bool freeIt = false;
            try {
                freeIt = write_(*s);
            } catch (...) {
                lk.lock();
                if (!error_) error_ = std::current_exception();
                break;
            }
            lk.lock();
            ++nextWrite_;
            if (freeIt) free_.push_back(s);
        }
        writing_ = false;
        cv_.notify_all();
    }

    Work work_;
    Write write_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Slot>> owned_;
    std::vector<Slot*> free_;
    std::vector<Slot*> queue_;
    std::vector<Slot*> ring_; // slot of sequence number n at n % size
    std::size_t nextSeq_ = 0;
    std::size_t nextWrite_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

// What a slot carries for the pipeline; a Slot type derives from it. Slots
// are aligned to cache lines (two of them, for the adjacent-line prefetch),
// so that workers updating their own slots line by line never share a line.
struct alignas(128) PipelineSlot {
    std::size_t seq = 0;
    bool done = false;
    bool ownsTurn = false;
};

} // namespace velmoor::detail
