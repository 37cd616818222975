#pragma once
// The batch: given pictures in list order, the rules of the run and an
// imaging component, it measures each picture, applies the skip test,
// chooses each destination in list order, converts on worker threads and
// tells each picture's outcome in list order to a listener: the window or
// the command line.
//
// The engine lives on the thread that starts it, which must run an event
// loop: it returns at once from start() and works from that loop in short
// steps. Everything that touches a file (measuring a picture, the facts of
// the skip test, opening and making the output folders, converting) runs on
// worker threads, which hand each result back and wake the engine's thread; the engine's
// thread only makes the decisions that must follow list order (the
// destination, the collision check, what is told) and tells. Pictures are
// measured and converted ahead of the one being told, so no worker waits for
// an older picture to be told; outcomes are still told one at a time, in list
// order, and the next only after the listener has returned from the last (a
// message box it shows is answered first).

#include "Descriptor.h"
#include "ImagingComponent.h"
#include "OutputFolders.h"
#include "Path.h"
#include "PictureSources.h"
#include "PictureLoader.h"
#include "SourceFile.h"
#include "Workers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

class QSocketNotifier;

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace batch {

// Where the converted pictures go, in the order the window tests its choices.
enum class Output {
    Beside,     // NAME less its last four characters, then "_Resized.jpg", beside the picture
    Subfolder,  // a subfolder of the picture's root folder, the picture's own name
    IntoFolder, // a chosen folder, the picture's own name
};

struct Rules {
    qint32 width = 0;
    // The width above is the new length of the longer side instead (portraits
    // get it as their height); the skip test then compares the longer side.
    bool longEdge = false;
    qint32 quality = 70; // the JPEG quality handed to the component, 1-100
    bool skipSmaller = false;
    // An output that exists already is kept and its picture left out.
    bool keepExisting = false;
    Output output = Output::Beside;
    filepath::Path subfolderName;
    filepath::Path intoFolder; // empty while none has been chosen
    // Making the subfolder makes the picture folder the process's working
    // folder, as the window always has; the command line does not.
    bool subfolderSetsWorkingFolder = false;
    // Every check of the real run, the component's own before decoding
    // included (CheckEx), but no folder made and nothing written: each
    // picture is told as the real run would tell it.
    bool dryRun = false;
    // Above 0: each output takes at most this many bytes (ConvertWithinEx
    // chooses its quality, and its size below newSize when it must).
    qint64 maxBytes = 0;
    // Ask the component what of each picture it left out unasked (Told::note).
    bool asksNotes = false;
};

// One picture to convert: root/below/name. Under the subfolder and into-folder
// rules the folders below root are kept below the output folder.
struct Picture {
    filepath::Path root;  // the folder the run was given
    filepath::Path below; // the folders between root and the picture ("a/b"); empty in root itself
    filepath::Path name;  // the file name as listed
    // What the listing found the name to lead to (links followed); 0 when not
    // known. With the identities of the pictures as they are opened, no
    // output of the run may replace one of them.
    dev_t device = 0;
    ino_t inode = 0;

    filepath::Path folder() const;
    filepath::Path source() const;
};

// One picture's outcome, told in list order.
struct Told {
    enum class Kind {
        Converted,    // written (with dryRun: would be written)
        LeftOut,      // the skip test left it out, or keepExisting kept its output (leftOutBecause)
        // Cannot be measured, has no new size, its output was made from an
        // earlier picture of this run, or the component refused it.
        Failed,
        // The rest end the batch (endsBatch()): what caused them holds for every later picture.
        Raised,       // the component raised an error instead of answering
        NoFolderChosen,       // the into-folder rule without a folder
        OutputFolderUnusable, // reason names the folder and why nothing can be written there
        WouldReplaceSource,   // the destination is the picture itself
    };
    Kind kind = Kind::LeftOut;
    int index = 0; // in the pictures given
    Picture picture;
    filepath::Path destination; // once chosen
    QSize sourceSize;    // once measured, in pixels, upright
    QSize newSize;       // once computed
    QString reason;      // Failed and the ends: one readable sentence, names as shown to people
    enum class LeftOutBecause { Narrower, OutputExists };
    LeftOutBecause leftOutBecause = LeftOutBecause::Narrower;
    // Converted: something stood at the destination's name and was (would be) replaced.
    bool replacesExisting = false;
    // What was read and written; -1 where not known (not measured, not written).
    qint64 bytesIn = -1;
    qint64 bytesOut = -1;
    QSize writtenSize;   // Converted and written: the output's size (below newSize when a limit asked for it)
    qint32 quality = 0;  // Converted and written: the JPEG quality written
    qint64 milliseconds = -1; // the conversion's time on its worker, once it ran
    // Converted and written, with Rules::asksNotes: what of the picture the
    // component left out unasked, a short clause; empty when nothing.
    QString note;

    bool endsBatch() const
    {
        switch (kind) {
        case Kind::Converted:
        case Kind::LeftOut:
        case Kind::Failed:
            return false;
        case Kind::Raised:
        case Kind::NoFolderChosen:
        case Kind::OutputFolderUnusable:
        case Kind::WouldReplaceSource:
            return true;
        }
        return false;
    }
};

struct Counts {
    qint32 total = 0;     // pictures given
    qint32 told = 0;      // told so far
    qint32 converted = 0;
    qint32 failed = 0;    // the ends included
    qint32 leftOut = 0;
};

enum class End {
    Walked,  // every picture told
    Stopped, // stop(): the pictures already converting were finished and told
    Failed,  // an outcome that ends the batch was told
};

class Listener {
public:
    virtual ~Listener() = default;
    // On the engine's thread: the picture that tell() tells next has begun
    // (it is being measured or converted). The first picture as soon as it
    // begins, then after each tell() the next one, while the batch goes on.
    virtual void working(const Picture &picture) { (void)picture; }
    // On the engine's thread. The next picture is told only once this returns.
    virtual void tell(const Told &told, const Counts &counts) = 0;
    // Once, last; the component is released and every worker has ended.
    virtual void ended(End end, const Counts &counts) = 0;
};

struct Tuning {
    Tuning() = default;
    Tuning(int workers, int mostAhead) : workers(workers), mostAhead(mostAhead) {}

    // Pictures converted at once; 0: one per core, at least two.
    int workers = 0;
    // Conversions started and not yet told; 0: as many as keep every worker
    // busy. What a converted picture holds until it is told is its outcome,
    // a few words; the pixels of the conversions running at once are bounded
    // by the component's own memory budget.
    int mostAhead = 0;
    // How a picture is measured, on the workers, from its open file; shown
    // names it in a failure. Empty: picture::LoadPicture.
    std::function<picture::Extent(picture::SourceFile &file, const QString &shown)> measure;
};

int defaultWorkers();

class Engine : public QObject {
    Q_OBJECT
public:
    Engine(QList<Picture> pictures, Rules rules, com::ObjectPtr component, Listener &listener, Tuning tuning = {});
    // Waits for the conversions still running: a file is never left half written.
    ~Engine() override;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Returns at once; the pictures are told from the event loop.
    void start();
    // No further picture is started. The conversions handed to the workers
    // (at most two for each worker) are finished and told, with the pictures
    // before them; pictures after the last of them are dropped untold. The
    // batch then ends as Stopped.
    void stop();
    bool hasEnded() const { return m_state == State::Ended; }

private:
    // What a worker finds out about a picture before anything is decided.
    struct Facts {
        QString failure; // cannot be measured, or has no new size
        QSize sourceSize;
        QSize newSize;
        bool narrower = false; // the skip test leaves it out
        std::shared_ptr<const OutputFolder> folder; // when it is to be converted
        bool isSource = false;        // the destination's name reaches the picture itself
        bool somethingAtName = false; // something stands at the destination's name
        QString replacesPicture;      // what stands there is another picture of this run: why not
        qint64 bytesIn = -1;
    };
    enum class Stage {
        Examining, // a worker finds its facts
        Examined,  // its facts are in, not yet decided
        Converting,
        Done,      // ready to be told
    };
    struct Entry {
        Told told;
        Stage stage = Stage::Examining;
        Facts facts;
        bool converts = false; // a conversion was handed to the workers: it must be told
        QByteArray claim;      // the destination's key in m_claims
    };
    // A destination of this run and the picture it is made from.
    struct Claim {
        int index = 0;
        QString source; // as shown
        bool written = false; // false while its conversion runs
    };
    enum class State { Idle, Running, Winding, Ended };

    void requestStep();
    void postStep();
    void step();
    void examineAhead();
    void decideInOrder();
    bool decide(Entry &entry);
    bool roomToConvert() const;
    void startConversion(Entry &entry);
    // From a worker: result runs on the engine's thread, in the order handed back.
    void handBack(std::function<void()> result);
    void takeResults();
    void examined(int index, Facts facts);
    void converted(int index, ConversionOutcome outcome);
    void announce();
    void tellFront();
    void windDown(End end);
    void finish(End end);
    Entry *entryAt(int index);

    // On the workers.
    Facts examine(const Picture &picture) const;
    std::shared_ptr<const OutputFolder> makeAndCheck(const Picture &picture) const;
    filepath::Path outputName(const Picture &picture) const;
    // Why nothing may be written at name in folder: what stands there (as
    // itself or where a link leads) is a picture of this run. Empty when not.
    QString replacesPictureOfRun(int folder, const filepath::Path &name, const filepath::Path &destination) const;
    void holdOpened(const OpenPicture &source) const;

    const QList<Picture> m_pictures;
    const Rules m_rules;
    com::ObjectPtr m_component;
    Listener &m_listener;
    const int m_mostAhead;
    const std::function<picture::Extent(picture::SourceFile &, const QString &)> m_measure;
    mutable OutputFolders m_folders;
    mutable PictureSources m_sources;
    mutable std::once_flag m_workingFolderSet;
    // The pictures of the run by identity: as listed (fixed from the start)
    // and as opened (added by the workers, under the lock).
    using FileId = std::pair<dev_t, ino_t>;
    QHash<FileId, int> m_listedPictures;
    mutable std::mutex m_openedLock;
    mutable QHash<FileId, QString> m_openedPictures; // as shown

    State m_state = State::Idle;
    End m_endAs = End::Walked;
    Counts m_counts;
    std::deque<Entry> m_untold; // handed to the workers and not yet told, in list order
    int m_firstUntold = 0;      // the index of m_untold's front
    int m_nextToExamine = 0;
    int m_nextToDecide = 0;
    bool m_endDecided = false;  // an outcome that ends the batch is decided: nothing after it
    QHash<QByteArray, Claim> m_claims;
    int m_inFlight = 0;         // tasks handed to the workers whose result has not come back
    int m_examining = 0;
    int m_converting = 0;
    int m_announced = -1;
    bool m_telling = false;     // inside the listener
    bool m_stepPosted = false;
    quint64 m_stepToken = 0;
    // What the workers handed back and the engine's thread has not yet taken,
    // and the counter (an eventfd) whose rise wakes the engine's event loop.
    // Not a queued call: Qt's event queue synchronises in a way that
    // ThreadSanitizer cannot see, so every result handed over through it
    // would be reported as a race; a lock and a descriptor it can see.
    std::mutex m_inboxLock;
    std::vector<std::function<void()>> m_inbox;
    filepath::Descriptor m_wakeUp;
    std::unique_ptr<QSocketNotifier> m_wakeUpWatch;
    // Last: its destructor waits for the tasks still running, which use the members above.
    Workers m_workers;
};

} // namespace batch
