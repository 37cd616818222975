#include "BatchEngine.h"

#include "BatchMessages.h"
#include "ConversionRules.h"
#include "FilePath.h"
#include "PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <new>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace batch {
namespace {

using conversion::joinPath;

// Pictures prepared in one step at most, so that a long run of pictures that
// are left out or fail does not hold the thread.
constexpr int kMostPreparedPerStep = 16;
// Pictures prepared and not yet told at most. Each holds a few words until it
// is told; the bound only matters while the listener keeps a message box open.
constexpr std::size_t kMostUntold = 1024;

// Why no file can be written into folder, or nothing when one can.
std::optional<QString> whyNotWritable(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::access(path.constData(), F_OK) != 0)
        return QString::fromStdString(std::generic_category().message(errno));
    if (!QFileInfo(folder).isDir())
        return conversion::messages::notAFolder();
    // Also answers "read-only file system" for a folder on a read-only mount.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return QString::fromStdString(std::generic_category().message(errno));
    return std::nullopt;
}

} // namespace

QString Picture::folder() const
{
    return below.isEmpty() ? root : joinPath(root, below);
}

QString Picture::source() const
{
    return joinPath(folder(), name);
}

int defaultWorkers()
{
    return std::max(2, QThread::idealThreadCount());
}

Engine::Engine(QList<Picture> pictures, Rules rules, com::ObjectPtr component, Listener &listener, Tuning tuning)
    : m_pictures(std::move(pictures))
    , m_rules(std::move(rules))
    , m_component(std::move(component))
    , m_listener(listener)
    , m_workerCount(tuning.workers > 0 ? tuning.workers : defaultWorkers())
    , m_mostAhead(std::max(0, tuning.mostAhead))
{
    m_counts.total = qint32(m_pictures.size());
    m_wakeUp = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeUp < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_wakeUpWatch = std::make_unique<QSocketNotifier>(m_wakeUp, QSocketNotifier::Read);
    connect(m_wakeUpWatch.get(), &QSocketNotifier::activated, this, &Engine::wokenByWorker);
}

Engine::~Engine()
{
    joinWorkers();
    m_wakeUpWatch.reset();
    ::close(m_wakeUp);
}

void Engine::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Running;
    requestStep();
}

void Engine::stop()
{
    if (m_state != State::Running)
        return;
    m_state = State::Stopping;
    std::erase_if(m_untold, [](const Entry &entry) { return !entry.slot; });
    requestStep();
}

// From the engine's thread: one step, after what is already in the queue.
void Engine::requestStep()
{
    if (m_stepPosted)
        return;
    m_stepPosted = true;
    postStep();
}

void Engine::postStep()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_stepPosted = false;
            step();
        },
        Qt::QueuedConnection);
}

// From a worker: wakes the engine's thread through the wake-up counter, which
// the thread's event loop watches; several wake-ups before it looks make one.
// The workers touch nothing of Qt's: what they pass is guarded by m_mutex.
void Engine::wakeFromWorker()
{
    const quint64 one = 1;
    while (::write(m_wakeUp, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Engine::wokenByWorker()
{
    quint64 count = 0;
    while (::read(m_wakeUp, &count, sizeof count) < 0 && errno == EINTR) {
    }
    step();
}

// Prepares what keeps the workers busy and tells at most one picture, then
// returns to the event loop: whatever came meanwhile (Escape) is handled
// before the next picture is told. Runs from the event loop only, so also
// from one that the listener runs while it tells (a message box's).
void Engine::step()
{
    if (m_state == State::Idle || m_state == State::Ended)
        return;
    if (m_telling) {
        // The listener is still busy with the last picture (a message box is
        // open): the workers go on with the pictures after it meanwhile.
        if (prepareAhead())
            requestStep();
        return;
    }
    if (m_afterTell) {
        // A step asked for before the last tell ended, or a worker's wake-up, would
        // come before what the tell left in the queue (Escape): go to the back of
        // the queue first.
        m_afterTell = false;
        m_stepPosted = true;
        postStep();
        return;
    }
    if (m_state == State::Ending) {
        if (!anyRunning())
            finish(m_endAs);
        return;
    }
    const bool morePrepared = prepareAhead();
    if (m_untold.empty()) {
        if (m_state == State::Stopping || m_next >= m_pictures.size())
            finish(m_state == State::Stopping ? End::Stopped : End::Walked);
        else
            requestStep();
        return;
    }
    const Entry &front = m_untold.front();
    if (front.slot && !isDone(*front.slot)) {
        // Its worker's wake-up brings the next step.
        if (morePrepared)
            requestStep();
        return;
    }
    tellFront();
    requestStep();
}

// True when it stopped only to let the thread go, with more to prepare now.
bool Engine::prepareAhead()
{
    int prepared = 0;
    while (m_state == State::Running && !m_endPrepared && m_next < m_pictures.size() && m_untold.size() < kMostUntold) {
        {
            std::lock_guard lock(m_mutex);
            // Every worker has its next picture waiting.
            if (int(m_queue.size()) >= m_workerCount)
                return false;
        }
        if (m_mostAhead > 0 && conversionsUntold() >= m_mostAhead)
            return false;
        if (prepared == kMostPreparedPerStep)
            return true;
        Entry entry = prepare(m_next++);
        ++prepared;
        m_endPrepared = entry.told.endsBatch();
        m_untold.push_back(std::move(entry));
    }
    return false;
}

int Engine::conversionsUntold() const
{
    return int(std::count_if(m_untold.begin(), m_untold.end(), [](const Entry &entry) { return entry.slot != nullptr; }));
}

// Measures the picture, applies the skip test and chooses its destination;
// starts its conversion when it has one.
Engine::Entry Engine::prepare(int index)
{
    using Kind = Told::Kind;
    Entry entry;
    Told &told = entry.told;
    told.index = index;
    told.picture = m_pictures.at(index);
    const QString source = told.picture.source();
    const picture::Extent extent = picture::LoadPicture(source);
    if (!extent.ok) {
        told.kind = Kind::Failed;
        told.reason = extent.error;
        return entry;
    }
    const qint32 sourceWidth = picture::himetricToPixels(extent.widthHimetric);
    const qint32 sourceHeight = picture::himetricToPixels(extent.heightHimetric);
    told.sourceSize = QSize(sourceWidth, sourceHeight);
    const std::optional<qint32> height = conversion::newHeight(sourceWidth, sourceHeight, m_rules.width);
    if (!height) {
        told.kind = Kind::Failed;
        told.reason = conversion::messages::noNewHeight(sourceWidth, sourceHeight, m_rules.width);
        return entry;
    }
    if (m_rules.skipSmaller && sourceWidth < m_rules.width) {
        told.kind = Kind::LeftOut;
        return entry;
    }
    told.newSize = QSize(m_rules.width, *height);
    if (!chooseDestination(entry))
        return entry;
    told.kind = Kind::Converted;
    if (m_rules.dryRun)
        return entry;

    entry.slot = std::make_shared<Slot>();
    entry.slot->request = {source, told.destination, m_rules.width, *height};
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(entry.slot);
    }
    // One worker per picture converted at once, made when first needed.
    if (int(m_workers.size()) < m_workerCount)
        m_workers.emplace_back([this] { work(); });
    else
        m_workAvailable.notify_one();
    return entry;
}

// Sets the destination by the output rule and makes its folder when the rule
// asks for one. False, with the entry's kind set, when the batch must end.
bool Engine::chooseDestination(Entry &entry)
{
    using Kind = Told::Kind;
    Told &told = entry.told;
    const Picture &picture = told.picture;
    QString outputFolder;
    switch (m_rules.output) {
    case Output::Beside:
        outputFolder = picture.folder();
        m_destination = joinPath(outputFolder, conversion::resizedName(picture.name));
        break;
    case Output::Subfolder: {
        const QString subfolder = joinPath(picture.root, m_rules.subfolderName);
        outputFolder = picture.below.isEmpty() ? subfolder : joinPath(subfolder, picture.below);
        m_destination = joinPath(outputFolder, picture.name);
        break;
    }
    case Output::IntoFolder:
        if (m_rules.intoFolder.isEmpty()) {
            told.kind = Kind::NoFolderChosen;
            return false;
        }
        outputFolder = picture.below.isEmpty() ? m_rules.intoFolder : joinPath(m_rules.intoFolder, picture.below);
        m_destination = joinPath(outputFolder, picture.name);
        break;
    }
    told.destination = m_destination;
    if (const std::optional<QString> reason = makeAndCheck(outputFolder, picture)) {
        told.kind = Kind::OutputFolderUnusable;
        told.reason = *reason;
        return false;
    }
    // The component refuses this as well, but the original must never depend on it. The
    // cause (no subfolder name, or the picture folder as the output folder) holds for every
    // picture, so one message ends the batch instead of one refusal per picture.
    if (filepath::sameFile(told.picture.source(), m_destination)) {
        told.kind = Kind::WouldReplaceSource;
        told.reason = conversion::messages::wouldReplaceSource(m_destination);
        return false;
    }
    return true;
}

// Makes the output folder the first time a picture goes there, then checks
// once that it can be written: a folder that cannot be written fails every
// picture alike. Nothing when it can.
std::optional<QString> Engine::makeAndCheck(const QString &folder, const Picture &picture)
{
    // The subfolder, and the folders below the chosen folder that keep the
    // structure under it; the chosen folder itself must exist.
    const bool madeHere = m_rules.output == Output::Subfolder
                          || (m_rules.output == Output::IntoFolder && !picture.below.isEmpty()
                              && QFileInfo(m_rules.intoFolder).isDir());
    if (madeHere && !m_rules.dryRun && !m_madeFolders.contains(folder)) {
        m_madeFolders.insert(folder);
        if (m_rules.output == Output::Subfolder && m_rules.subfolderSetsWorkingFolder && m_madeFolders.size() == 1) {
            // Deliberate: the picture folder becomes the process's working folder and
            // stays so after the batch, as it always has in the window when the
            // subfolder is made, although the folder below is made by a full path.
            // Do not drop it: it is the program's known behaviour. The folder is made
            // by the same path the destinations use, so a name that is itself a full
            // path cannot make a folder somewhere else. A folder that cannot be made
            // is then found by the check below.
            QDir::setCurrent(picture.root);
        }
        if (picture.below.isEmpty())
            QDir().mkdir(folder);
        else
            QDir().mkpath(folder);
    }
    if (m_checkedFolders.contains(folder))
        return std::nullopt;
    m_checkedFolders.insert(folder);
    // It would be made; so would a missing chosen folder, which the command
    // line makes before a real run (the window never runs dry).
    if (m_rules.dryRun && (madeHere || m_rules.output == Output::IntoFolder) && !QFileInfo::exists(folder))
        return std::nullopt;
    if (const std::optional<QString> reason = whyNotWritable(folder))
        return conversion::messages::outputFolderNotWritable(folder, *reason);
    return std::nullopt;
}

bool Engine::isDone(const Slot &slot) const
{
    std::lock_guard lock(m_mutex);
    return slot.done;
}

bool Engine::anyRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running > 0 || !m_queue.empty();
}

void Engine::tellFront()
{
    using Kind = Told::Kind;
    Entry entry = std::move(m_untold.front());
    m_untold.pop_front();
    Told &told = entry.told;
    if (entry.slot) {
        std::lock_guard lock(m_mutex);
        const ConversionOutcome &outcome = entry.slot->outcome;
        if (outcome.raised) {
            told.kind = Kind::Raised;
            told.reason = outcome.failure;
        } else if (!outcome.failure.isEmpty()) {
            told.kind = Kind::Failed;
            told.reason = outcome.failure;
        }
    }
    ++m_counts.told;
    if (told.kind == Kind::Converted)
        ++m_counts.converted;
    else if (told.kind == Kind::LeftOut)
        ++m_counts.leftOut;
    else
        ++m_counts.failed;
    if (told.endsBatch()) {
        // Nothing further starts; the conversions handed to the workers are finished, untold.
        m_state = State::Ending;
        m_endAs = End::Failed;
        m_untold.clear();
    }
    m_telling = true;
    m_listener.tell(told, m_counts);
    m_telling = false;
    m_afterTell = true;
}

void Engine::joinWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_queue.clear();
    }
    m_workAvailable.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

void Engine::finish(End end)
{
    m_state = State::Ended;
    joinWorkers();
    m_component.reset();
    m_listener.ended(end, m_counts);
}

void Engine::work()
{
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_closing)
                return;
            slot = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
        }
        ConversionOutcome outcome;
        try {
            outcome = convertPicture(m_component, slot->request);
        } catch (const std::bad_alloc &) {
            outcome = {true, conversion::messages::notEnoughMemory()};
        } catch (...) {
            outcome = {true, conversion::messages::conversionStopped()};
        }
        {
            std::lock_guard lock(m_mutex);
            slot->outcome = std::move(outcome);
            slot->done = true;
            --m_running;
        }
        wakeFromWorker();
    }
}

} // namespace batch
