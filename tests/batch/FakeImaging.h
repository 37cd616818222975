#pragma once
// An imaging component stand-in for the batch: per picture it can fail, raise
// an error or wait for another picture's call to return first, and it logs
// every call. The batch calls it from several worker threads at once.

#include "FilePath.h"
#include "ImagingComponent.h"
#include "com/Component.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <climits>

#include <fcntl.h>
#include <unistd.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// What the imaging stand-ins were asked, shared by every instance a test makes.
// The batch calls the component from several worker threads at once, so the
// log is read and written under its lock; the settings are made before the
// batch starts and only read during it. Pictures are named by their file name.
struct ImagingLog {
    struct Call {
        QVariantList args;
        // Where the destination led when the call began: a name under an open
        // folder (/proc/self/fd/N/name) as the folder's path at that moment.
        QString destination;
        // The picture handed in: an open file (/proc/self/fd/N) as its path.
        QString source;
    };
    mutable std::mutex lock;
    std::condition_variable callEnded;
    QList<Call> calls; // in the order the calls began
    QStringList ended; // pictures whose call has returned, in that order
    QStringList events; // "+name" as a call begins (before any wait), "-name" as it returns
    int inside = 0;     // calls begun and not returned, waiting ones included
    int mostAtOnce = 0; // the most calls inside at once
    int created = 0;
    std::weak_ptr<com::IUnknown> lastInstance;
    // The path the call for this picture was handed; empty when it was not called.
    QString sourceFor(const QString &picture) const
    {
        std::lock_guard locker(lock);
        for (const Call &call : calls) {
            if (QFileInfo(call.source).fileName() == picture)
                return call.source;
        }
        return {};
    }
    // Per picture: a failure text to return ("<destination>" stands for the
    // destination handed in), or a failing status to raise.
    QMap<QString, QString> failureTexts;
    // Per picture: what the component refuses before decoding; ConvertEx and CheckEx both answer it.
    QMap<QString, QString> refusals;
    bool knowsCheck = true;
    // ConvertWithinEx: whether the component has it; it then answers that it
    // wrote at quality 42 in 4,321 bytes, at the size asked, and writes nothing.
    bool knowsWithin = false;
    QList<Call> checks; // CheckEx calls, in the order they began
    QMap<QString, QString> raised;
    // Per picture: what the component says it left out, where the caller asks (a seventh argument).
    QMap<QString, QString> notes;
    // Per picture: another picture whose call must have returned before this one begins.
    QMap<QString, QString> beginsAfter;
    bool writesOutput = true;
    // The metadata property: whether the component knows it, and what it was set to.
    bool knowsMetadata = true;
    QVariantList metadataSet;
    // Runs inside every call, on the calling worker thread, under no lock.
    std::function<void(const QString &picture)> duringCall;

    QStringList calledPictures() const
    {
        std::lock_guard locker(lock);
        QStringList pictures;
        for (const Call &call : calls)
            pictures << QFileInfo(call.source).fileName();
        return pictures;
    }
    // Where the conversion of this picture wrote; empty when it was not called.
    QString destinationFor(const QString &picture) const
    {
        std::lock_guard locker(lock);
        for (const Call &call : calls) {
            if (QFileInfo(call.source).fileName() == picture)
                return call.destination;
        }
        return {};
    }
    QStringList checkedPictures() const
    {
        std::lock_guard locker(lock);
        QStringList pictures;
        for (const Call &call : checks)
            pictures << QFileInfo(call.source).fileName();
        return pictures;
    }
    // The arguments of the call for this picture; empty when it was not called.
    QVariantList argsFor(const QString &picture) const
    {
        std::lock_guard locker(lock);
        for (const Call &call : calls) {
            if (QFileInfo(call.source).fileName() == picture)
                return call.args;
        }
        return {};
    }
    // Calls begun, waiting ones included.
    int begunCount() const
    {
        std::lock_guard locker(lock);
        return int(std::count_if(events.begin(), events.end(), [](const QString &event) { return event.startsWith('+'); }));
    }
    int endedCount() const
    {
        std::lock_guard locker(lock);
        return int(ended.size());
    }
    QStringList eventsSoFar() const
    {
        std::lock_guard locker(lock);
        return events;
    }
    int callCount() const
    {
        std::lock_guard locker(lock);
        return int(calls.size());
    }
};

// An imaging component that writes a marker file where it is told to, as the
// real one does: into a temporary file renamed into place when complete.
class FakeImaging : public com::IDispatch {
public:
    explicit FakeImaging(std::shared_ptr<ImagingLog> log) : m_log(std::move(log)) {}

    void *queryInterface(const char *iid) override
    {
        return qstrcmp(iid, IDispatch::IID) == 0 ? static_cast<IDispatch *>(this) : nullptr;
    }
    com::HResult getIdOfName(const QString &name, com::DispId *id) override
    {
        if (name.compare(QLatin1String("ConvertEx"), Qt::CaseInsensitive) == 0)
            *id = jangraphics::kDispIdConvertEx;
        else if (name.compare(QLatin1String("CheckEx"), Qt::CaseInsensitive) == 0)
            *id = jangraphics::kDispIdCheckEx;
        else
            return com::DISP_E_UNKNOWNNAME;
        return com::S_OK;
    }
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                        com::ExcepInfo *error) override
    {
        if (id == jangraphics::kDispIdMetadata && kind == com::InvokeKind::PropertyPut && m_log->knowsMetadata) {
            std::lock_guard locker(m_log->lock);
            m_log->metadataSet << args.value(0);
            return com::S_OK;
        }
        if (id == jangraphics::kDispIdCheckEx && kind == com::InvokeKind::Method && m_log->knowsCheck) {
            std::lock_guard locker(m_log->lock);
            const QString source = openedAs(pathOf(args.at(0)));
            m_log->checks.append({args, resolved(pathOf(args.at(1))), source});
            *result = m_log->refusals.value(QFileInfo(source).fileName());
            return com::S_OK;
        }
        if (id == jangraphics::kDispIdConvertWithinEx && kind == com::InvokeKind::Method && m_log->knowsWithin) {
            std::lock_guard locker(m_log->lock);
            m_log->calls.append({args, resolved(pathOf(args.at(1))), openedAs(pathOf(args.at(0)))});
            args[5] = qint16(42);
            args[7] = qint64(4321);
            *result = QString();
            return com::S_OK;
        }
        if (id != jangraphics::kDispIdConvertEx || kind != com::InvokeKind::Method) {
            if (error)
                error->description = QStringLiteral("The component has no such member.");
            return com::DISP_E_MEMBERNOTFOUND;
        }
        const QString source = openedAs(pathOf(args.at(0)));
        const QString picture = QFileInfo(source).fileName();
        {
            std::lock_guard locker(m_log->lock);
            m_log->mostAtOnce = qMax(m_log->mostAtOnce, ++m_log->inside);
            m_log->events << QLatin1Char('+') + picture;
        }
        if (!waitForTurn(picture)) {
            std::lock_guard locker(m_log->lock);
            --m_log->inside;
            *result = QStringLiteral("%1 waited in vain for %2.").arg(picture, m_log->beginsAfter.value(picture));
            return com::S_OK;
        }
        {
            std::lock_guard locker(m_log->lock);
            m_log->calls.append({args, resolved(pathOf(args.at(1))), source});
        }
        if (m_log->duringCall)
            m_log->duringCall(picture);
        com::HResult status = com::S_OK;
        if (m_log->raised.contains(picture)) {
            if (error)
                error->description = m_log->raised.value(picture);
            status = com::DISP_E_EXCEPTION;
        } else {
            QString failure = m_log->refusals.contains(picture) ? m_log->refusals.value(picture)
                                                                : m_log->failureTexts.value(picture);
            // A component's sentence may name the destination it was handed.
            failure.replace(QLatin1String("<destination>"), pathOf(args.at(1)));
            if (failure.isEmpty() && m_log->writesOutput)
                writeInPlace(pathOf(args.at(1)));
            if (failure.isEmpty() && args.size() > 6)
                args[6] = m_log->notes.value(picture);
            *result = failure;
        }
        std::lock_guard locker(m_log->lock);
        --m_log->inside;
        m_log->ended << picture;
        m_log->events << QLatin1Char('-') + picture;
        m_log->callEnded.notify_all();
        return status;
    }

    // A path argument as the real component reads it: text, or the path's
    // bytes, a byte that is not UTF-8 held.
    static QString pathOf(const QVariant &argument)
    {
        if (argument.typeId() == QMetaType::QByteArray)
            return filepath::fromNative(argument.toByteArray());
        return argument.toString();
    }

    // A picture handed in as an open file (/proc/self/fd/N) as the path it was opened by.
    static QString openedAs(const QString &source)
    {
        if (!source.startsWith(QLatin1String("/proc/self/fd/")))
            return source;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(filepath::nativeBytes(source).constData(), target, sizeof target);
        return length > 0 ? filepath::fromNative(QByteArray(target, length)) : source;
    }

    // The destination with an open folder's name (/proc/self/fd/N) as that folder's path now.
    static QString resolved(const QString &destination)
    {
        const QFileInfo named(destination);
        if (!destination.startsWith(QLatin1String("/proc/self/fd/")))
            return destination;
        return QFileInfo(named.path()).symLinkTarget() + QLatin1Char('/') + named.fileName();
    }

private:
    // False when the picture to wait for has not returned within a generous time.
    bool waitForTurn(const QString &picture)
    {
        const QString after = m_log->beginsAfter.value(picture);
        if (after.isEmpty())
            return true;
        std::unique_lock locker(m_log->lock);
        return m_log->callEnded.wait_for(locker, std::chrono::seconds(10),
                                         [this, &after] { return m_log->ended.contains(after); });
    }

    // By the name's own bytes, as the component writes.
    static void writeInPlace(const QString &destination)
    {
        const QByteArray target = filepath::nativeBytes(destination);
        const QByteArray partial = target + ".part";
        const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const bool written = ::write(fd, "converted", 9) == 9;
        ::close(fd);
        if (written)
            ::rename(partial.constData(), target.constData());
    }

    std::shared_ptr<ImagingLog> m_log;
};

// A factory whose every instance is a FakeImaging writing to log; hand it to
// what creates the imaging component.
inline batch::ComponentFactory fakeImaging(const std::shared_ptr<ImagingLog> &log)
{
    return [log](const QString &progId) {
        if (progId != QLatin1String("janGraphics.Compendium"))
            return com::Created{nullptr, QStringLiteral("Unknown component.")};
        ++log->created;
        auto instance = std::make_shared<FakeImaging>(log);
        log->lastInstance = instance;
        return com::Created{instance, {}};
    };
}

