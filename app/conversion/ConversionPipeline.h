#pragma once
// Runs the batch's conversions on worker threads and hands their outcomes
// back in the order they were started, so the window's thread can report
// them exactly as a one-at-a-time batch would while the next pictures are
// already being converted.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QAbstractEventDispatcher;

namespace conversion {

struct ConversionRequest {
    QString source;
    QString destination;
    qint32 width = 0;
    qint32 height = 0;
};

struct ConversionOutcome {
    // The call itself failed (the component raised an error); failure says why.
    bool raised = false;
    // Empty when the picture was written; else why not, in one readable sentence.
    QString failure;

    bool written() const { return !raised && failure.isEmpty(); }
};

// Made and used on the window's thread; only the converter runs elsewhere.
class ConversionPipeline {
public:
    // Called on worker threads, several at once.
    using Converter = std::function<ConversionOutcome(const ConversionRequest &)>;

    // At most maxInFlight conversions are started and not yet taken back (at
    // least one), each on a worker thread of its own.
    ConversionPipeline(Converter converter, int maxInFlight);
    // Waits for the conversions still running: a file is never left half written.
    ~ConversionPipeline();
    ConversionPipeline(const ConversionPipeline &) = delete;
    ConversionPipeline &operator=(const ConversionPipeline &) = delete;

    bool hasRoom() const { return int(m_started.size()) < m_maxInFlight; }
    bool isEmpty() const { return m_started.empty(); }
    void start(const ConversionRequest &request);

    // The outcome of the oldest conversion not yet taken back, once it is done. The
    // thread's events are handled while it waits (the caller filters input). Nothing
    // when interrupt() was called first; the conversion then stays the oldest.
    std::optional<ConversionOutcome> takeOldest();
    // Makes a waiting or later takeOldest() return nothing.
    void interrupt();
    // Lets takeOldest() wait again after interrupt().
    void resume() { m_interrupted = false; }

    // Waits for every conversion started and not yet taken back, handling the
    // thread's events meanwhile, and returns how many of them wrote their picture.
    int finishAll();

private:
    struct Slot {
        ConversionRequest request;
        bool done = false; // guarded by m_mutex
        ConversionOutcome outcome;
    };
    void work();
    bool isDone(const Slot &slot) const;
    bool allDone() const;
    // Handles the window thread's events, sleeping until there are some or a
    // worker finishes.
    void waitForProgress();

    const Converter m_converter;
    const int m_maxInFlight;
    QAbstractEventDispatcher *const m_dispatcher;
    bool m_interrupted = false;
    // In the order started; owned by the window's thread, the slots shared with the workers.
    std::deque<std::shared_ptr<Slot>> m_started;

    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::deque<std::shared_ptr<Slot>> m_queue; // started, not yet picked up by a worker
    bool m_closing = false;
    std::vector<std::thread> m_workers;
};

} // namespace conversion
