#pragma once
// Runs the batch's conversions on worker threads and hands their outcomes
// back in the order they were started, so the window's thread can report
// them exactly as a one-at-a-time batch would while the next pictures are
// already being converted.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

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

class ConversionPipeline : public QObject {
    Q_OBJECT
public:
    // Called on worker threads, several at once.
    using Converter = std::function<ConversionOutcome(const ConversionRequest &)>;

    // At most maxInFlight conversions are started and not yet taken back (at least one).
    ConversionPipeline(Converter converter, int maxInFlight);
    // Waits for the conversions still running: a file is never left half written.
    ~ConversionPipeline() override;

    bool hasRoom() const { return int(m_started.size()) < m_maxInFlight; }
    bool isEmpty() const { return m_started.empty(); }
    void start(const ConversionRequest &request);

    // The outcome of the oldest conversion not yet taken back, once it is done. The
    // thread's events are handled while it waits (the caller filters input). Nothing
    // when interrupt() was called first; the conversion then stays the oldest.
    std::optional<ConversionOutcome> takeOldest();
    // Makes a waiting or later takeOldest() return nothing.
    void interrupt();
    bool interrupted() const { return m_interrupted; }

    // Waits, without handling events, for every conversion started and not yet
    // taken back, and returns how many of them wrote their picture.
    int finishAll();

signals:
    // A conversion finished or the wait was interrupted; emitted on the window's thread.
    void progressed();

private:
    struct Slot {
        QMutex mutex;
        bool done = false;
        ConversionOutcome outcome;
    };
    bool isDone(Slot &slot) const;

    Converter m_converter;
    int m_maxInFlight;
    bool m_interrupted = false;
    std::deque<std::shared_ptr<Slot>> m_started;
    // Last member: destroyed first, so its destructor waits for the workers while
    // everything they touch is still there.
    QThreadPool m_workers;
};

} // namespace conversion
