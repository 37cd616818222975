// The fuzz run as a test: every seed, then a fixed number of mutations of
// each, through the conversion in one process, with a watchdog per file.
// Built without libFuzzer; with it, libFuzzer's own main drives
// LLVMFuzzerTestOneInput instead.
//
//   fuzz_convertex [--mutations N] [--seconds-per-file S]
//   fuzz_convertex FILE...        converts just these files (a reproduction)

#include "ConvertExFuzzTarget.h"
#include "FuzzInputs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Aborts the process, naming the file, when one conversion takes longer than the limit.
class Watchdog {
public:
    // The watching thread starts idle and only times a conversion between start() and stop().
    explicit Watchdog(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { watch(); }) {}
    // quit is set under the lock before notifying, so the watcher cannot miss it between its check
    // and its wait.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void start(const QByteArray &description)
    {
        const std::lock_guard lock(m_mutex);
        m_description = description;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_active = true;
        // Every start and stop bumps the generation. That is how the waiting watcher tells that
        // its deadline no longer applies.
        ++m_generation;
        m_changed.notify_all();
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_active = false;
        ++m_generation;
        m_changed.notify_all();
    }

private:
    // While idle it waits with no deadline. Once active it waits until the deadline, and a timeout
    // with the generation unchanged means the same conversion is still running.
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_active) {
                m_changed.wait(lock);
                continue;
            }
            const quint64 generation = m_generation;
            // The predicate also covers spurious wakeups. A stop() during the wait changes the
            // generation, so wait_until returns true and the loop goes idle again.
            if (!m_changed.wait_until(lock, m_deadline, [&] { return m_quit || m_generation != generation; })) {
                std::fprintf(stderr, "fuzz_convertex: converting %s took longer than %lld s\n",
                             m_description.constData(), static_cast<long long>(m_limit.count()));
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_description;
    std::chrono::steady_clock::time_point m_deadline;
    quint64 m_generation = 0;
    bool m_active = false;
    bool m_quit = false;
    std::thread m_thread; // last: starts once the rest is set up
};

// ru_maxrss is the process's high-water mark, not its current use.
long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Filled by run() over the whole pass and printed at the end of main.
struct Tally {
    int conversions = 0;
    int converted = 0;
    long peakKiB = 0;
    QByteArray peakInput;
    qint64 slowestMs = 0;
    QByteArray slowestInput;
};

void run(Watchdog &watchdog, Tally &tally, const QByteArray &bytes, const QString &name, const QByteArray &description)
{
    // The description is stored before the watchdog starts, so both a sanitizer death and a
    // timeout during the conversion name this input.
    fuzz::setCurrentInput(description);
    watchdog.start(description);
    QElapsedTimer clock;
    clock.start();
    const fuzz::Outcome outcome = fuzz::convertOne(bytes, name);
    // The time is read before the watchdog is stopped.
    const qint64 ms = clock.elapsed();
    watchdog.stop();

    ++tally.conversions;
    tally.converted += outcome.converted ? 1 : 0;
    // The comparison is strictly greater, so among equally slow files the first one keeps the
    // title.
    if (ms > tally.slowestMs) {
        tally.slowestMs = ms;
        tally.slowestInput = description;
    }
    // The peak only grows; the input that raised it last is the most demanding one.
    const long peak = peakMemoryKiB();
    if (peak > tally.peakKiB) {
        tally.peakKiB = peak;
        tally.peakInput = description;
    }
}

int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    // A missing option, or one with no value after it, gives the fallback. A value that is not a
    // number reads as 0 through toInt.
    const int at = int(arguments.indexOf(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const int mutationsPerSeed = intOption(arguments, QStringLiteral("--mutations"), 1000);
    const int secondsPerFile = intOption(arguments, QStringLiteral("--seconds-per-file"), 30);
    // Created before any conversion; its thread is joined when main returns and the watchdog is
    // destroyed.
    Watchdog watchdog{std::chrono::seconds(secondsPerFile)};
    Tally tally;

    QStringList files;
    // Any argument starting with -- swallows the next one as its value, so option values are never
    // taken for files.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1String("--")))
            ++i;
        else
            files << arguments[i];
    }
    // Reproduction mode converts the named files in order, without watchdog or tally. The first
    // unreadable file ends the run with status 2.
    if (!files.isEmpty()) {
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz_convertex: %s cannot be read\n", qPrintable(path));
                return 2;
            }
            const fuzz::Outcome outcome = fuzz::convertOne(file.readAll(), QStringLiteral("input"));
            std::printf("%s: %s\n", qPrintable(path),
                        outcome.converted ? "converted" : qPrintable(outcome.message));
        }
        return 0;
    }

    const QList<fuzz::Seed> seeds = fuzz::seeds();
    for (int s = 0; s < seeds.size(); ++s) {
        // Seeds keep their extension, as in input.jpg, and every mutation of a seed reuses that
        // name.
        const QString name = QStringLiteral("input.") + QFileInfo(seeds[s].name).suffix();
        const int before = tally.converted;
        run(watchdog, tally, seeds[s].bytes, name, "seed " + seeds[s].name.toUtf8());
        // A seed that does not convert would make its mutations test nothing.
        if (tally.converted == before) {
            std::fprintf(stderr, "fuzz_convertex: the seed %s does not convert\n", qPrintable(seeds[s].name));
            return 1;
        }
        // Mutations are numbered from 0, so the same count repeats the same files on every run.
        for (int m = 0; m < mutationsPerSeed; ++m) {
            const fuzz::Mutation mutation = fuzz::mutate(seeds, s, m);
            const QByteArray description = QStringLiteral("seed %1, mutation %2 (%3)")
                                               .arg(seeds[s].name)
                                               .arg(m)
                                               .arg(mutation.description)
                                               .toUtf8();
            run(watchdog, tally, mutation.bytes, name, description);
        }
    }

    std::printf("fuzz_convertex: %d seeds, %d mutations each: %d conversions, %d converted, %d refused\n",
                int(seeds.size()), mutationsPerSeed, tally.conversions, tally.converted,
                tally.conversions - tally.converted);
    std::printf("  peak memory %.1f MB, last raised by %s\n", tally.peakKiB / 1024.0, tally.peakInput.constData());
    std::printf("  slowest file %lld ms: %s\n", static_cast<long long>(tally.slowestMs), tally.slowestInput.constData());
    return 0;
}
