#pragma once
// Stand-ins for the bar control and the imaging component, a main window
// cut down to what the conversion reaches, and picture files to work on.

#include "Batch.h"
#include "com/Component.h"
#include "ConversionView.h"
#include "Dialogs.h"
#include "LanguageINI.h"
#include "RunOptions.h"
#include "define_global_vars.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>

// A bar that remembers every value written to its Value property.
class FakeBar : public com::IDispatch {
public:
    QVariantList values;
    // Runs on every value written, after it is kept.
    std::function<void(const QVariant &)> onValue;

    void *queryInterface(const char *iid) override
    {
        return qstrcmp(iid, IDispatch::IID) == 0 ? static_cast<IDispatch *>(this) : nullptr;
    }
    com::HResult getIdOfName(const QString &, com::DispId *) override { return com::DISP_E_UNKNOWNNAME; }
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *,
                        com::ExcepInfo *) override
    {
        if (id != 0x6803000F || kind != com::InvokeKind::PropertyPut || args.size() != 1)
            return com::DISP_E_MEMBERNOTFOUND;
        values << args.first();
        if (onValue)
            onValue(args.first());
        return com::S_OK;
    }
};

// What the imaging stand-ins were asked, shared by every instance a test makes.
// The batch calls the component from several worker threads at once, so the
// log is read and written under its lock; the settings are made before the
// batch starts and only read during it. Pictures are named by their file name.
struct ImagingLog {
    struct Call {
        QVariantList args;
    };
    mutable std::mutex lock;
    std::condition_variable callEnded;
    QList<Call> calls; // in the order the calls began
    QStringList ended; // pictures whose call has returned, in that order
    int inside = 0;     // calls begun and not returned, waiting ones included
    int mostAtOnce = 0; // the most calls inside at once
    int created = 0;
    std::weak_ptr<com::IUnknown> lastInstance;
    // Per picture: a failure text to return, or a failing status to raise.
    QMap<QString, QString> failureTexts;
    QMap<QString, QString> raised;
    // Per picture: another picture whose call must have returned before this one begins.
    QMap<QString, QString> beginsAfter;
    bool writesOutput = true;
    // Runs inside every call, on the calling worker thread, under no lock.
    std::function<void(const QString &picture)> duringCall;

    QStringList calledPictures() const
    {
        std::lock_guard locker(lock);
        QStringList pictures;
        for (const Call &call : calls)
            pictures << QFileInfo(call.args.at(0).toString()).fileName();
        return pictures;
    }
    // The arguments of the call for this picture; empty when it was not called.
    QVariantList argsFor(const QString &picture) const
    {
        std::lock_guard locker(lock);
        for (const Call &call : calls) {
            if (QFileInfo(call.args.at(0).toString()).fileName() == picture)
                return call.args;
        }
        return {};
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
        if (name.compare(QLatin1String("ConvertEx"), Qt::CaseInsensitive) != 0)
            return com::DISP_E_UNKNOWNNAME;
        *id = 7;
        return com::S_OK;
    }
    com::HResult invoke(com::DispId id, com::InvokeKind kind, QVariantList &args, QVariant *result,
                        com::ExcepInfo *error) override
    {
        if (id != 7 || kind != com::InvokeKind::Method)
            return com::DISP_E_MEMBERNOTFOUND;
        const QString picture = QFileInfo(args.at(0).toString()).fileName();
        {
            std::lock_guard locker(m_log->lock);
            m_log->mostAtOnce = qMax(m_log->mostAtOnce, ++m_log->inside);
        }
        if (!waitForTurn(picture)) {
            std::lock_guard locker(m_log->lock);
            --m_log->inside;
            *result = QStringLiteral("%1 waited in vain for %2.").arg(picture, m_log->beginsAfter.value(picture));
            return com::S_OK;
        }
        {
            std::lock_guard locker(m_log->lock);
            m_log->calls.append({args});
        }
        if (m_log->duringCall)
            m_log->duringCall(picture);
        com::HResult status = com::S_OK;
        if (m_log->raised.contains(picture)) {
            if (error)
                error->description = m_log->raised.value(picture);
            status = com::DISP_E_EXCEPTION;
        } else {
            const QString failure = m_log->failureTexts.value(picture);
            if (failure.isEmpty() && m_log->writesOutput)
                writeInPlace(args.at(1).toString());
            *result = failure;
        }
        std::lock_guard locker(m_log->lock);
        --m_log->inside;
        m_log->ended << picture;
        m_log->callEnded.notify_all();
        return status;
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

    static void writeInPlace(const QString &destination)
    {
        const QString partial = destination + QStringLiteral(".part");
        QFile output(partial);
        if (output.open(QIODevice::WriteOnly) && output.write("converted") == 9) {
            output.close();
            QFile::remove(destination);
            QFile::rename(partial, destination);
        }
    }

    std::shared_ptr<ImagingLog> m_log;
};

inline void useFakeImaging(const std::shared_ptr<ImagingLog> &log)
{
    conversion::setComponentFactory([log](const QString &progId) {
        if (progId != QLatin1String("janGraphics.Compendium"))
            return com::Created{nullptr, QStringLiteral("Unknown component.")};
        ++log->created;
        auto instance = std::make_shared<FakeImaging>(log);
        log->lastInstance = instance;
        return com::Created{instance, {}};
    });
}

inline LanguageTexts germanTexts()
{
    LanguageTexts texts;
    texts.CurrentLanguage = QStringLiteral("Deutsch");
    texts.BEARBEITE = QStringLiteral("Bearbeite");
    texts.FILES_READY = QStringLiteral("Fertig: ");
    texts.FEHLER_BEIM_UMWANDELN = QStringLiteral("Fehler beim Umwandeln");
    texts.NO_PICTURES_SELECTED = QStringLiteral("Keine Bilder ausgew\u00E4hlt");
    texts.KEIN_ORDNER = QStringLiteral("Kein Ordner gew\u00E4hlt");
    texts.BATCH_STOPPED = QStringLiteral("Abgebrochen: ");
    return texts;
}

// Writes a picture of the given size; the format follows from the name
// unless given.
inline bool writePicture(const QString &path, int width, int height, const char *format = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, format);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QStringList entries(const FileListBox &list)
{
    QStringList names;
    for (int index = 0; index < list.ListCount(); ++index)
        names << list.List(index);
    return names;
}

// The controls of the main window that the conversion reaches, on one form,
// with the window's options and language texts.
class ViewFixture {
public:
    using Output = options::Output;

    ViewFixture()
        : bar(std::make_shared<FakeBar>())
    {
        options.subfolderName = QStringLiteral("klein");
        view.options = &options;
        view.texts = &texts;
        view.form = &form;
        view.Drive1 = new DriveListBox(&form);
        view.Dir1 = new DirListBox(&form);
        view.File1 = new FileListBox(&form);
        view.cur_work_on = new QLabel(&form);
        view.status_prozent = new QLabel(&form);
        view.neue_breite = new QLineEdit(QStringLiteral("500"), &form);
        view.progress02 = bar;
        connectPictureBrowser(view);
        setSkipSmaller(false);
        setOutput(Output::SameFolder);
        dialogs::setMessageHandler([this](const dialogs::Message &message) {
            messages << message;
            shown << QStringLiteral("box: ") + message.text;
        });
        bar->onValue = [this](const QVariant &value) {
            shown << view.cur_work_on->text() + QStringLiteral(" ~ ") + view.status_prozent->text()
                    + QStringLiteral(" @") + value.toString();
            if (afterProgress)
                afterProgress(value.toInt());
        };
    }
    ~ViewFixture() { dialogs::setMessageHandler({}); }

    // Points the browser at the fixture's picture folder.
    // Writes 64 x 48 pictures of these names into the picture folder.
    bool addPictures(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            if (!writePicture(picture(QString::fromLatin1(name)), 64, 48))
                return false;
        }
        return true;
    }

    void openPictures()
    {
        view.Dir1->setPath(pictures.path());
    }
    void setSkipSmaller(bool on) { options.setSkipSmaller(on); }
    void setOutput(Output output) { options.choose(output); }
    void select(const QStringList &names)
    {
        for (int index = 0; index < view.File1->ListCount(); ++index)
            view.File1->setSelected(index, names.contains(view.File1->List(index)));
    }
    QString picture(const QString &name) const { return pictures.filePath(name); }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const dialogs::Message &message : messages)
            texts << message.text;
        return texts;
    }

    QTemporaryDir pictures;
    QWidget form;
    options::RunOptions options;
    LanguageTexts texts = germanTexts();
    ConversionView view;
    std::shared_ptr<FakeBar> bar;
    QList<dialogs::Message> messages;
    // What the window showed, in order: both labels at each bar value
    // ("Bearbeite: a.bmp ~ 1/4 | 25% @50"), and each message box ("box: text").
    QStringList shown;
    // Runs on the window's thread at each bar value, after it is recorded.
    std::function<void(int percent)> afterProgress;
};
