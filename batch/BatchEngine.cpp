#include "BatchEngine.h"

#include "BatchMessages.h"
#include "ConversionRules.h"

#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {
namespace {

// Pictures handed to the workers and not yet told at most. Each holds a few
// words until it is told; the bound only matters while the listener keeps a
// message box open.
constexpr std::size_t kMostUntold = 1024;

} // namespace

filepath::Path Picture::folder() const
{
    return root / below;
}

filepath::Path Picture::source() const
{
    return folder() / name;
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
    , m_mostAhead(std::max(0, tuning.mostAhead))
    , m_measure(std::move(tuning.measure))
    , m_folders(!m_rules.dryRun)
    , m_workers(tuning.workers > 0 ? tuning.workers : defaultWorkers())
{
    m_counts.total = qint32(m_pictures.size());
    for (int index = 0; index < m_pictures.size(); ++index) {
        const Picture &picture = m_pictures.at(index);
        if (picture.inode != 0)
            m_listedPictures.insert({picture.device, picture.inode}, index);
    }
    m_wakeUp.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_wakeUp.isOpen())
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_wakeUpWatch = std::make_unique<QSocketNotifier>(m_wakeUp.get(), QSocketNotifier::Read);
    connect(m_wakeUpWatch.get(), &QSocketNotifier::activated, this, &Engine::takeResults);
}

Engine::~Engine()
{
    m_workers.join();
    m_wakeUpWatch.reset(); // before the descriptor it watches closes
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
    m_state = State::Winding;
    m_endAs = End::Stopped;
    // Measuring that has not begun is taken back; every conversion handed to
    // the workers is finished and told, and so is what comes before it.
    const int dropped = m_workers.dropQueued();
    m_inFlight -= dropped;
    m_examining -= dropped;
    const auto lastConverting =
        std::find_if(m_untold.rbegin(), m_untold.rend(), [](const Entry &entry) { return entry.converts; });
    m_untold.erase(lastConverting.base(), m_untold.end());
    requestStep();
}

// One step, unless one is waiting in the queue already.
void Engine::requestStep()
{
    if (!m_stepPosted)
        postStep();
}

// A step behind whatever is queued now; a step queued earlier is dropped.
void Engine::postStep()
{
    m_stepPosted = true;
    const quint64 token = ++m_stepToken;
    QMetaObject::invokeMethod(
        this,
        [this, token] {
            if (token != m_stepToken)
                return;
            m_stepPosted = false;
            step();
        },
        Qt::QueuedConnection);
}

// Hands out and decides what it can and tells at most one picture, then
// returns to the event loop: whatever came meanwhile (Escape) is handled
// before the next picture is told. Runs from the event loop only, so also
// from one that the listener runs while it tells (a message box's): the
// workers go on then, and nothing is told until the listener returns.
void Engine::step()
{
    if (m_state == State::Idle || m_state == State::Ended)
        return;
    if (m_state == State::Running) {
        examineAhead();
        decideInOrder();
    }
    if (m_telling)
        return;
    announce();
    if (!m_untold.empty() && m_untold.front().stage == Stage::Done) {
        tellFront();
        announce();
        // Behind what the listener left in the queue (a key press).
        postStep();
        return;
    }
    const bool allHandedOut = m_state != State::Running || m_nextToExamine >= m_pictures.size();
    if (m_untold.empty() && allHandedOut && m_inFlight == 0)
        finish(m_state == State::Running ? End::Walked : m_endAs);
}

void Engine::examineAhead()
{
    while (!m_endDecided && m_nextToExamine < m_pictures.size() && m_untold.size() < kMostUntold
           && m_examining < 2 * m_workers.count()) {
        const int index = m_nextToExamine++;
        Entry entry;
        entry.told.index = index;
        entry.told.picture = m_pictures.at(index);
        m_untold.push_back(std::move(entry));
        ++m_inFlight;
        ++m_examining;
        m_workers.run(
            [this, index, picture = m_pictures.at(index)] {
                handBack([this, index, facts = examine(picture)]() mutable { examined(index, std::move(facts)); });
            },
            true);
    }
}

void Engine::decideInOrder()
{
    while (!m_endDecided) {
        Entry *entry = entryAt(m_nextToDecide);
        if (!entry || entry->stage != Stage::Examined || !decide(*entry))
            return;
        ++m_nextToDecide;
    }
}

// The decisions that follow list order. False when it must wait: for an
// earlier picture's conversion to the same destination, or for room to convert.
bool Engine::decide(Entry &entry)
{
    using Kind = Told::Kind;
    Told &told = entry.told;
    const Facts &facts = entry.facts;
    told.sourceSize = facts.sourceSize;
    told.newSize = facts.newSize;
    told.bytesIn = facts.bytesIn;
    const auto decided = [&entry](Kind kind, const QString &reason = {}) {
        entry.told.kind = kind;
        entry.told.reason = reason;
        entry.stage = Stage::Done;
        return true;
    };
    if (!facts.failure.isEmpty())
        return decided(Kind::Failed, facts.failure);
    if (facts.narrower)
        return decided(Kind::LeftOut);
    // The causes that end the batch hold for every later picture alike.
    if (!facts.folder) {
        m_endDecided = true;
        return decided(Kind::NoFolderChosen);
    }
    told.destination = facts.folder->path() / outputName(told.picture);
    if (const QString why = facts.folder->whyUnusable(); !why.isEmpty()) {
        m_endDecided = true;
        return decided(Kind::OutputFolderUnusable, why);
    }
    // The component refuses this as well, but the original must never depend
    // on it. The cause (no subfolder name, or the picture folder as the output
    // folder) holds for every picture, so one message ends the batch.
    if (facts.isSource) {
        m_endDecided = true;
        return decided(Kind::WouldReplaceSource, batch::messages::wouldReplaceSource(told.destination.shown()));
    }
    if (!facts.replacesPicture.isEmpty())
        return decided(Kind::Failed, facts.replacesPicture);
    const QByteArray key = facts.folder->key(outputName(told.picture));
    if (const auto claimed = m_claims.constFind(key); claimed != m_claims.cend()) {
        if (!claimed->written)
            return false; // told once that conversion has ended: it may yet fail
        return decided(Kind::Failed, batch::messages::madeInThisRun(told.destination.shown(), claimed->source));
    }
    if (m_rules.keepExisting && facts.somethingAtName) {
        told.leftOutBecause = Told::LeftOutBecause::OutputExists;
        return decided(Kind::LeftOut);
    }
    if (!roomToConvert())
        return false;
    entry.claim = key;
    m_claims.insert(key, {told.index, told.picture.source().shown(), false});
    told.kind = Kind::Converted;
    told.replacesExisting = facts.somethingAtName;
    startConversion(entry);
    return true;
}

bool Engine::roomToConvert() const
{
    // Every worker busy and one more waiting for each.
    if (m_converting >= 2 * m_workers.count())
        return false;
    if (m_mostAhead == 0)
        return true;
    const auto untold = std::count_if(m_untold.begin(), m_untold.end(), [](const Entry &entry) { return entry.converts; });
    return untold < m_mostAhead;
}

void Engine::startConversion(Entry &entry)
{
    entry.stage = Stage::Converting;
    entry.converts = true;
    ++m_inFlight;
    ++m_converting;
    const std::shared_ptr<const OutputFolder> &folder = entry.facts.folder;
    m_workers.run(
        [this, index = entry.told.index, picture = entry.told.picture, size = entry.told.newSize, folder,
         check = m_rules.dryRun, name = outputName(entry.told.picture), destination = entry.told.destination] {
            // Opened again where the walk found it, never through a path from the top.
            const std::shared_ptr<const OpenPicture> source = m_sources.open(picture);
            holdOpened(*source);
            const ConversionRequest request{source->handedOut(), folder->entry(name),     size.width(),
                                            size.height(),       qint16(m_rules.quality), m_rules.maxBytes,
                                            source->shown(),     destination.shown(),     m_rules.asksNotes};
            ConversionOutcome outcome;
            const auto began = std::chrono::steady_clock::now();
            try {
                // Looked at again as close to the write as can be: a picture
                // of the run put at the name meanwhile is not replaced either.
                const QString replaces = replacesPictureOfRun(folder->descriptor(), name, destination);
                if (!source->refusal().isEmpty())
                    outcome = {false, source->refusal()};
                else if (!replaces.isEmpty())
                    outcome = {false, replaces};
                else
                    outcome = check ? checkPicture(m_component, request) : convertPicture(m_component, request);
            } catch (const std::bad_alloc &) {
                outcome = {true, batch::messages::notEnoughMemory()};
            } catch (...) {
                outcome = {true, batch::messages::conversionStopped()};
            }
            outcome.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - began)
                                       .count();
            if (!check && outcome.written() && request.maxBytes <= 0) {
                // ConvertEx tells no more than that it wrote; what stands at
                // the name in the open folder is what it wrote.
                struct stat written {};
                if (::fstatat(folder->descriptor(), name.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0)
                    outcome.bytes = written.st_size;
                outcome.width = request.width;
                outcome.height = request.height;
                outcome.quality = request.quality;
            }
            handBack([this, index, outcome = std::move(outcome)]() mutable { converted(index, std::move(outcome)); });
        },
        false);
}

void Engine::handBack(std::function<void()> result)
{
    {
        std::lock_guard locker(m_inboxLock);
        m_inbox.push_back(std::move(result));
    }
    // Several wake-ups before the engine's thread looks make one.
    const quint64 one = 1;
    while (::write(m_wakeUp.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Engine::takeResults()
{
    quint64 count = 0;
    while (::read(m_wakeUp.get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<std::function<void()>> results;
    {
        std::lock_guard locker(m_inboxLock);
        results.swap(m_inbox);
    }
    for (std::function<void()> &result : results)
        result();
}

void Engine::examined(int index, Facts facts)
{
    --m_inFlight;
    --m_examining;
    if (Entry *entry = entryAt(index)) {
        entry->facts = std::move(facts);
        entry->stage = Stage::Examined;
    }
    requestStep();
}

void Engine::converted(int index, ConversionOutcome outcome)
{
    using Kind = Told::Kind;
    --m_inFlight;
    --m_converting;
    Entry *entry = entryAt(index);
    if (!entry)
        return requestStep(); // after the end of the batch: nothing more is told
    const auto claim = m_claims.find(entry->claim);
    if (outcome.written() && claim != m_claims.end())
        claim->written = true;
    else if (claim != m_claims.end() && claim->index == index)
        m_claims.erase(claim); // nothing was made: a later picture may make it
    entry->told.milliseconds = outcome.milliseconds;
    if (outcome.written() && !m_rules.dryRun) {
        entry->told.bytesOut = outcome.bytes;
        entry->told.writtenSize = QSize(outcome.width, outcome.height);
        entry->told.quality = outcome.quality;
        entry->told.note = outcome.note;
    }
    if (outcome.raised) {
        entry->told.kind = Kind::Raised;
        entry->told.reason = outcome.failure;
    } else if (!outcome.failure.isEmpty()) {
        entry->told.kind = Kind::Failed;
        entry->told.reason = outcome.failure;
    }
    entry->stage = Stage::Done;
    requestStep();
}

void Engine::announce()
{
    if (m_untold.empty() || m_telling || m_state == State::Ended)
        return;
    const Told &front = m_untold.front().told;
    if (front.index == m_announced)
        return;
    m_announced = front.index;
    m_listener.working(front.picture);
}

void Engine::tellFront()
{
    using Kind = Told::Kind;
    const Told told = std::move(m_untold.front().told);
    m_untold.pop_front();
    ++m_firstUntold;
    ++m_counts.told;
    if (told.kind == Kind::Converted)
        ++m_counts.converted;
    else if (told.kind == Kind::LeftOut)
        ++m_counts.leftOut;
    else
        ++m_counts.failed;
    if (told.endsBatch())
        windDown(End::Failed);
    m_telling = true;
    m_listener.tell(told, m_counts);
    m_telling = false;
}

// Nothing further starts or is told; the conversions handed to the workers are finished, untold.
void Engine::windDown(End end)
{
    m_state = State::Winding;
    m_endAs = end;
    const int dropped = m_workers.dropQueued();
    m_inFlight -= dropped;
    m_examining -= dropped;
    m_untold.clear();
}

void Engine::finish(End end)
{
    m_state = State::Ended;
    m_workers.join();
    m_component.reset();
    m_listener.ended(end, m_counts);
}

Engine::Entry *Engine::entryAt(int index)
{
    const qsizetype at = qsizetype(index) - m_firstUntold;
    if (at < 0 || at >= qsizetype(m_untold.size()))
        return nullptr;
    return &m_untold[std::size_t(at)];
}

// On a worker: measures the picture, computes its new size, applies the skip
// test and, when it is to be converted, opens its output folder and looks at
// what stands at the destination's name. Reads only what no other thread
// writes while the batch runs.
Engine::Facts Engine::examine(const Picture &picture) const
{
    Facts facts;
    const std::shared_ptr<const OpenPicture> source = m_sources.open(picture);
    if (!source->refusal().isEmpty()) {
        facts.failure = source->refusal();
        return facts;
    }
    holdOpened(*source);
    // Measured on the open file; where the folder given cannot be opened, by
    // the path, which then tells why.
    picture::SourceFile file = source->descriptor() >= 0 ? picture::SourceFile::ofDescriptor(source->descriptor())
                                                         : picture::SourceFile(source->handedOut().text());
    const picture::Extent extent = m_measure ? m_measure(file, source->shown()) : picture::LoadPicture(file, source->shown());
    if (!extent.ok) {
        facts.failure = extent.error;
        return facts;
    }
    const qint32 sourceWidth = picture::himetricToPixels(extent.widthHimetric);
    const qint32 sourceHeight = picture::himetricToPixels(extent.heightHimetric);
    facts.sourceSize = QSize(sourceWidth, sourceHeight);
    facts.bytesIn = file.size();
    const std::optional<QSize> size = batch::newSize(sourceWidth, sourceHeight, m_rules.width, m_rules.longEdge);
    if (!size) {
        facts.failure = batch::messages::noNewHeight(sourceWidth, sourceHeight, m_rules.width);
        return facts;
    }
    facts.newSize = *size;
    if (m_rules.skipSmaller && batch::measuredSide(sourceWidth, sourceHeight, m_rules.longEdge) < m_rules.width) {
        facts.narrower = true;
        return facts;
    }
    if (m_rules.output == Output::IntoFolder && m_rules.intoFolder.isEmpty())
        return facts; // no folder chosen
    facts.folder = makeAndCheck(picture);
    const int folder = facts.folder->descriptor();
    if (folder < 0)
        return facts;
    const filepath::Path name = outputName(picture);
    struct stat standing {};
    facts.somethingAtName = ::fstatat(folder, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat reached {};
    struct stat original {};
    facts.isSource = facts.somethingAtName && ::fstatat(folder, name.c_str(), &reached, 0) == 0
                     && source->identity(original.st_dev, original.st_ino) && reached.st_dev == original.st_dev
                     && reached.st_ino == original.st_ino;
    if (facts.somethingAtName && !facts.isSource)
        facts.replacesPicture = replacesPictureOfRun(folder, name, facts.folder->path() / name);
    return facts;
}

void Engine::holdOpened(const OpenPicture &source) const
{
    dev_t device = 0;
    ino_t inode = 0;
    if (!source.identity(device, inode))
        return;
    std::lock_guard locker(m_openedLock);
    m_openedPictures.insert({device, inode}, source.shown());
}

QString Engine::replacesPictureOfRun(int folder, const filepath::Path &name, const filepath::Path &destination) const
{
    if (folder < 0)
        return QString();
    const auto pictureOfRun = [this](const struct stat &status) -> std::optional<QString> {
        const FileId id{status.st_dev, status.st_ino};
        if (const auto listed = m_listedPictures.constFind(id); listed != m_listedPictures.cend())
            return m_pictures.at(*listed).source().shown();
        std::lock_guard locker(m_openedLock);
        if (const auto opened = m_openedPictures.constFind(id); opened != m_openedPictures.cend())
            return *opened;
        return std::nullopt;
    };
    // What stands at the name is what the output replaces; a link there is
    // replaced itself, never followed, so a picture it leads to stays.
    struct stat standing {};
    if (::fstatat(folder, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0)
        return QString();
    const std::optional<QString> picture = pictureOfRun(standing);
    if (!picture)
        return QString();
    return batch::messages::wouldReplacePictureOfRun(destination.shown(), *picture);
}

// The picture's output folder, opened (and made) the first time a picture of
// the batch needs it; later pictures get the same open folder.
std::shared_ptr<const OutputFolder> Engine::makeAndCheck(const Picture &picture) const
{
    const QList<filepath::Path> below = picture.below.names();
    switch (m_rules.output) {
    case Output::Beside:
        return m_folders.open(picture.root, below, false);
    case Output::Subfolder:
        if (m_rules.subfolderSetsWorkingFolder && !m_rules.dryRun) {
            std::call_once(m_workingFolderSet, [this, &picture] {
                // Deliberate: the picture folder becomes the process's working
                // folder and stays so after the batch, as it always has in the
                // window when the subfolder is made, although the subfolder is
                // made relative to the open picture folder, not to the working
                // folder. Do not drop it: it is the program's known behaviour.
                const std::shared_ptr<const OutputFolder> pictureFolder = m_folders.open(picture.root, {}, false);
                if (pictureFolder->descriptor() >= 0 && ::fchdir(pictureFolder->descriptor()) != 0) {
                    // The working folder stays as it was; the batch does not depend on it.
                }
            });
        }
        return m_folders.open(picture.root, m_rules.subfolderName.names() + below, true);
    case Output::IntoFolder:
        return m_folders.open(m_rules.intoFolder, below, true);
    }
    return nullptr;
}

filepath::Path Engine::outputName(const Picture &picture) const
{
    return batch::outputFileName(picture.name, m_rules.output == Output::Beside);
}

} // namespace batch
