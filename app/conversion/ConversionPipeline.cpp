#include "ConversionPipeline.h"

#include "BatchMessages.h"

#include <QEventLoop>
#include <QMutexLocker>

#include <algorithm>
#include <new>

namespace conversion {

ConversionPipeline::ConversionPipeline(Converter converter, int maxInFlight)
    : m_converter(std::move(converter))
    , m_maxInFlight(std::max(1, maxInFlight))
{
    m_workers.setMaxThreadCount(m_maxInFlight);
}

ConversionPipeline::~ConversionPipeline()
{
    m_workers.waitForDone();
}

void ConversionPipeline::start(const ConversionRequest &request)
{
    auto slot = std::make_shared<Slot>();
    m_started.push_back(slot);
    m_workers.start([this, slot, request] {
        ConversionOutcome outcome;
        try {
            outcome = m_converter(request);
        } catch (const std::bad_alloc &) {
            outcome = {true, QStringLiteral("Not enough memory.")};
        } catch (...) {
            outcome = {true, messages::conversionStopped()};
        }
        {
            QMutexLocker lock(&slot->mutex);
            slot->outcome = std::move(outcome);
            slot->done = true;
        }
        // Queued to the window's thread; dropped unsent if the pipeline is gone by then.
        QMetaObject::invokeMethod(this, &ConversionPipeline::progressed, Qt::QueuedConnection);
    });
}

bool ConversionPipeline::isDone(Slot &slot) const
{
    QMutexLocker lock(&slot.mutex);
    return slot.done;
}

std::optional<ConversionOutcome> ConversionPipeline::takeOldest()
{
    if (m_started.empty())
        return std::nullopt;
    const std::shared_ptr<Slot> oldest = m_started.front();
    while (!m_interrupted && !isDone(*oldest)) {
        QEventLoop loop;
        connect(this, &ConversionPipeline::progressed, &loop, &QEventLoop::quit);
        // Checked again after connecting: a signal queued before the connection
        // was made still arrives, one queued after it quits the loop.
        if (m_interrupted || isDone(*oldest))
            break;
        loop.exec();
    }
    if (m_interrupted)
        return std::nullopt;
    m_started.pop_front();
    QMutexLocker lock(&oldest->mutex);
    return oldest->outcome;
}

void ConversionPipeline::interrupt()
{
    m_interrupted = true;
    emit progressed();
}

int ConversionPipeline::finishAll()
{
    m_workers.waitForDone();
    int written = 0;
    for (const std::shared_ptr<Slot> &slot : m_started) {
        QMutexLocker lock(&slot->mutex);
        written += slot->outcome.written() ? 1 : 0;
    }
    m_started.clear();
    return written;
}

} // namespace conversion
