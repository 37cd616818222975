/*
 * Tests the skalvo-com command-line tool by running it as a separate process from the folder named
 * in SKALVO_APP_DIR and checking its exit code, standard output and standard error. Every run
 * points the tool at a registry file inside one temporary folder that all tests share. Before each
 * test, init deletes that file and registers the progress bar library again. The tests cover
 * registering and unregistering, the type library listing, data-driven set, get and call commands
 * with their failures, and the registry file that the build leaves in the application folder.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Result of one tool run; exitCode stays -1 when the process timed out or did not exit normally,
// and both texts then stay empty.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Every path to the tool and its library is built from this folder, so the variable must be set
// before the tests run.
QString appDir()
{
    return qEnvironmentVariable("SKALVO_APP_DIR");
}

QString controlLibrary()
{
    return QDir(appDir()).filePath("qbProgressBar.so");
}

} // namespace

class TestSkalvoCom : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so every test reuses the same folder and the same registry
    // path.
    QTemporaryDir m_dir;
    QString m_registry;

    // Starts from the caller's environment and overrides only the registry path and the Qt
    // platform plugin, so the tool uses this test's file and needs no display.
    Run run(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKALVO_COMPONENT_REGISTRY", m_registry);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(QDir(appDir()).filePath("skalvo-com"), args);
        Run result;
        // Gives the tool 60 s; on a timeout it is killed and given 5 s to go, and the default Run
        // with exit code -1 is returned.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return result;
        }
        // A crash reports -1 so that it can never match an expected exit code of 0, 1 or 2.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // Returns an empty string when the file is missing, so contains() checks fail instead of
    // crashing.
    QString registryText()
    {
        QFile file(m_registry);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Lines with exactly two leading spaces are headers, and lines with four are members, of which
    // only the first word is kept. For example, "  Behavior:" opens the section, "    Max  2  ..."
    // yields "Max", and the next header or any other line closes it.
    QStringList sectionLines(const QString &listing, const QString &header)
    {
        // The member lines under "  header:" up to the next header.
        QStringList lines;
        bool inside = false;
        for (const QString &line : listing.split('\n')) {
            if (line.startsWith("  ") && !line.startsWith("    ")) {
                inside = line == "  " + header + ":";
                continue;
            }
            if (inside && line.startsWith("    "))
                lines.append(line.trimmed().section(' ', 0, 0));
            else
                inside = false;
        }
        return lines;
    }

private slots:
    // Qt Test calls init before every test slot; removing the file first makes each registration
    // start from an empty registry.
    void init()
    {
        m_registry = m_dir.filePath("components.ini");
        QFile::remove(m_registry);
        const Run registered = run({"register", controlLibrary()});
        QCOMPARE(registered.exitCode, 0);
    }

    // Registering a second time must not duplicate the section, and unregistering the only
    // component must delete the whole file, not leave it empty.
    void registerThenUnregister()
    {
        QVERIFY(registryText().contains("[qbProgressBar.qbProgress]"));
        const Run again = run({"register", controlLibrary()});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(registryText().count("[qbProgressBar.qbProgress]"), 1);

        const Run removed = run({"unregister", controlLibrary()});
        QCOMPARE(removed.exitCode, 0);
        QVERIFY(!QFile::exists(m_registry));
    }

    // The section lists are compared in full and in order, so a member that moves to another
    // category, or a change in sort order, fails here.
    void typeLibraryListing()
    {
        const Run listed = run({"typelib", controlLibrary()});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(sectionLines(listed.out, "Appearance"),
                 (QStringList{"Appearance", "BackColor", "BorderStyle", "ForeColor", "Orientation", "Scrolling"}));
        QCOMPARE(sectionLines(listed.out, "Behavior"), (QStringList{"Max", "Min", "Value"}));
        const QStringList lines = listed.out.split('\n');
        // Requiring two spaces after the name stops a member from matching a longer name with the
        // same start; a missing member yields an empty line, so the contains() checks fail.
        const auto lineOf = [&](const QString &member) {
            for (const QString &line : lines) {
                if (line.trimmed().startsWith(member + "  "))
                    return line;
            }
            return QString();
        };
        // On failure the whole listing is printed, which shows how the line actually looks.
        QVERIFY2(lineOf("Hwnd").contains("(hidden)"), qPrintable(listed.out));
        QVERIFY2(lineOf("About").contains("-552"), qPrintable(listed.out));
        QVERIFY2(lineOf("About").contains("(about box)"), qPrintable(listed.out));
        QVERIFY(listed.out.contains("coclass qbProgress"));
        QVERIFY(listed.out.contains("Change  1  event"));
        QVERIFY(listed.out.contains("qbSmooth = 1"));
    }

    // A file with the expected suffix but plain text inside must give exit code 1 with a readable
    // message, not a crash.
    void typeLibraryOfSomethingElse()
    {
        QFile notALibrary(m_dir.filePath("notes.so"));
        QVERIFY(notALibrary.open(QIODevice::WriteOnly));
        notALibrary.write("text");
        notALibrary.close();
        const Run listed = run({"typelib", notALibrary.fileName()});
        QCOMPARE(listed.exitCode, 1);
        QVERIFY2(listed.err.contains("carries no type library"), qPrintable(listed.err));
    }

    // Exit code 0 means success, 1 a failure at run time and 2 wrong usage; out must match
    // exactly, while err only has to contain the given text, so "" accepts anything.
    void setAndCall_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        const QString progId = "qbProgressBar.qbProgress";
        QTest::newRow("set by name") << QStringList{"set", progId, "Value", "42"} << 0 << "42\n" << "";
        QTest::newRow("set by dispatch identifier")
            << QStringList{"set", progId, "0x6803000F", "-5"} << 0 << "-5\n" << "";
        // The hex argument is read as a number and printed back in decimal: 0x80FF is 128 × 256 +
        // 255 = 33023.
        QTest::newRow("set a colour") << QStringList{"set", progId, "ForeColor", "0x000080FF"} << 0 << "33023\n" << "";
        QTest::newRow("set, overflow") << QStringList{"set", progId, "Value", "70000"} << 1 << "" << "overflow";
        QTest::newRow("set, type mismatch") << QStringList{"set", progId, "Max", "lots"} << 1 << "" << "type mismatch";
        QTest::newRow("set a read-only property") << QStringList{"set", progId, "Hwnd", "1"} << 1 << ""
                                                  << "member not found";
        // Nobody can answer a window without a display: it is closed at once and named.
        QTest::newRow("call About without a display") << QStringList{"call", progId, "About"} << 0 << ""
                                                      << "closed \"About the control\"";
        QTest::newRow("call a property read") << QStringList{"call", progId, "Max"} << 0 << "100\n" << "";
        QTest::newRow("get by identifier") << QStringList{"get", progId, "0x68030013"} << 0 << "2147483663\n" << "";
        QTest::newRow("unknown member") << QStringList{"call", progId, "Shrink", "1"} << 1 << ""
                                        << "no member named \"Shrink\"";
        QTest::newRow("unknown component") << QStringList{"call", "Nobody.Knows", "Run"} << 1 << ""
                                           << "\"Nobody.Knows\" is not registered";
        QTest::newRow("no verb") << QStringList{} << 2 << "" << "usage:";
        QTest::newRow("unknown verb") << QStringList{"frobnicate", "x"} << 2 << "" << "usage:";
        QTest::newRow("set without value") << QStringList{"set", progId, "Value"} << 2 << "" << "usage:";
    }

    // A test row passes only if the exit code and all of standard output match its row and
    // standard error contains the expected text.
    void setAndCall()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run result = run(args);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, out);
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
    }

    // Runs no command; it checks the registry file that the build itself wrote next to the tool.
    void buildRegistersTheControlInTheApplicationFolder()
    {
        QFile file(QDir(appDir()).filePath("components.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("[qbProgressBar.qbProgress]"));
        QVERIFY2(text.contains("InprocServer=qbProgressBar.so\n"), qPrintable(text)); // relative: the folder may move
    }
};

// The test process gets a core application without GUI support; the tool it starts runs with the
// offscreen platform instead.
QTEST_GUILESS_MAIN(TestSkalvoCom)
#include "tst_skalvocom.moc"
