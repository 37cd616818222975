#pragma once
// The batch: given pictures in list order, the rules of the run and an
// imaging component, it measures each picture, applies the skip test,
// chooses each destination in list order, converts on worker threads and
// tells each picture's outcome in list order to a listener: the window or
// the command line.
//
// The engine lives on the thread that starts it, which must run an event
// loop: it returns at once from start() and does its work in short steps from
// that loop, woken by its workers, so the thread stays free for whatever else
// it handles (a window's painting, Escape). Pictures are measured and started
// ahead of the one being told, so no worker waits for an older picture to be
// told; outcomes are still told one at a time, in list order, and the next
// only after the listener has returned from the last (a message box it shows
// is answered first).

#include "ImagingComponent.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

class QSocketNotifier;

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
    QString subfolderName;
    QString intoFolder; // empty while none has been chosen
    // Making the subfolder makes the picture folder the process's working
    // folder, as the window always has; the command line does not.
    bool subfolderSetsWorkingFolder = false;
    // Measure, test and choose every destination, but make no folder and
    // convert nothing.
    bool dryRun = false;
};

// One picture to convert: root/below/name. Under the subfolder and into-folder
// rules the folders below root are kept below the output folder.
struct Picture {
    QString root;  // the folder the run was given
    QString below; // the folders between root and the picture ("a/b"); empty in root itself
    QString name;  // the file name as listed

    QString folder() const;
    QString source() const;
};

// One picture's outcome, told in list order.
struct Told {
    enum class Kind {
        Converted,    // written (with dryRun: would be written)
        LeftOut,      // the skip test left it out
        Failed,       // cannot be measured, has no new height, or the component refused it
        // The rest end the batch: what caused them holds for every later picture.
        Raised,       // the component raised an error instead of answering
        NoFolderChosen,       // the into-folder rule without a folder
        OutputFolderUnusable, // reason names the folder and why nothing can be written there
        WouldReplaceSource,   // the destination is the picture itself
    };
    Kind kind = Kind::LeftOut;
    int index = 0; // in the pictures given
    Picture picture;
    QString destination; // once chosen
    QSize sourceSize;    // once measured, in pixels, upright
    QSize newSize;       // once computed
    QString reason;      // Failed and the ends: one readable sentence

    bool endsBatch() const { return kind >= Kind::Raised; }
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
    // On the engine's thread. The next picture is told only once this returns.
    virtual void tell(const Told &told, const Counts &counts) = 0;
    // Once, last; the component is released and every worker has ended.
    virtual void ended(End end, const Counts &counts) = 0;
};

struct Tuning {
    // Pictures converted at once; 0: one per core, at least two.
    int workers = 0;
    // Conversions started and not yet told; 0: as many as keep every worker
    // busy. What a converted picture holds until it is told is its outcome,
    // a few words; the pixels of the conversions running at once are bounded
    // by the component's own memory budget.
    int mostAhead = 0;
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
    // No further picture is started; those handed to the workers are finished
    // and told (at most one waiting per worker besides those converting), those
    // only measured are dropped untold. The batch then ends as Stopped.
    void stop();
    bool hasEnded() const { return m_state == State::Ended; }

private:
    struct Slot {
        ConversionRequest request;
        bool done = false;    // guarded by m_mutex
        ConversionOutcome outcome;
    };
    struct Entry {
        Told told;
        std::shared_ptr<Slot> slot; // only for a conversion
    };
    enum class State { Idle, Running, Stopping, Ending, Ended };

    void requestStep();
    void postStep();
    void wakeFromWorker();
    void wokenByWorker();
    void step();
    bool prepareAhead();
    Entry prepare(int index);
    bool chooseDestination(Entry &entry);
    std::optional<QString> makeAndCheck(const QString &folder, const Picture &picture);
    bool isDone(const Slot &slot) const;
    // Conversions handed to the workers and not done.
    bool anyRunning() const;
    void tellFront();
    void finish(End end);
    // Lets the conversions running end, drops those not yet picked, and waits for every worker.
    void joinWorkers();
    void work();
    int conversionsUntold() const;

    const QList<Picture> m_pictures;
    const Rules m_rules;
    com::ObjectPtr m_component;
    Listener &m_listener;
    const int m_workerCount;
    const int m_mostAhead;

    State m_state = State::Idle;
    End m_endAs = End::Walked;
    int m_next = 0;         // the next picture to prepare
    bool m_telling = false; // inside the listener
    bool m_afterTell = false; // a picture was told since the last step
    bool m_endPrepared = false;
    std::deque<Entry> m_untold; // prepared, in list order
    Counts m_counts;
    QSet<QString> m_madeFolders;
    QSet<QString> m_checkedFolders;
    QString m_destination; // kept from one picture to the next

    bool m_stepPosted = false;
    int m_wakeUp = -1; // an eventfd: the workers' wake-up counter
    std::unique_ptr<QSocketNotifier> m_wakeUpWatch;
    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::deque<std::shared_ptr<Slot>> m_queue; // started, not yet picked by a worker
    int m_running = 0; // picked by a worker and not done
    bool m_closing = false;
    std::vector<std::thread> m_workers;
};

} // namespace batch
