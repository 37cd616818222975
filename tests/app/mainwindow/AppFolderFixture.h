#pragma once
// Test fixtures for the main window: a throw-away application folder with
// its settings file and a language folder of small generated button
// pictures, and a bar control that records what the window writes into it.

#include "com/Component.h"
#include "FakeBar.h"
#include "Form1.h"
#include "StartUp.h"
#include "inimod.h"
#include "TestFiles.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The fourteen button pictures in the order start-up loads them.
inline QStringList buttonPictureNames()
{
    QStringList names;
    for (const char *stem : {"loeschen", "aktualisieren", "auswaehlen", "optionen", "hilfe", "umwandeln", "speichern"})
        names << QString::fromLatin1(stem) + "01.jpg" << QString::fromLatin1(stem) + "02.jpg";
    return names;
}

class AppFolderFixture {
public:
    AppFolderFixture()
    {
        setApplicationFolder(m_dir.path());
    }
    ~AppFolderFixture()
    {
        setApplicationFolder(QString());
    }
    AppFolderFixture(const AppFolderFixture &) = delete;
    AppFolderFixture &operator=(const AppFolderFixture &) = delete;

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.filePath("config.ini"); }

    // The settings file exactly as given, one "key=value" per line.
    void writeConfig(const QStringList &lines) const
    {
        writeFile(configPath(), "[Allgemein]\n" + lines.join('\n') + '\n');
    }

    // A language folder with vals.ini (section "Language") and the button
    // pictures, except those named in missing. The normal pictures are
    // white, the second pictures black.
    void writeLanguage(const QString &language, const QStringList &valsLines,
                       const QStringList &missing = {}) const
    {
        const QString folder = languageFolder(language);
        QDir().mkpath(folder);
        if (!valsLines.isEmpty())
            writeFile(folder + "/vals.ini", "[Language]\n" + valsLines.join('\n') + '\n');
        for (const QString &name : buttonPictureNames()) {
            if (missing.contains(name))
                continue;
            QImage image(20, 10, QImage::Format_RGB32);
            image.fill(name.endsWith("01.jpg") ? Qt::white : Qt::black);
            QVERIFY(image.save(folder + '/' + name, "JPG"));
        }
    }

    // Beside each button picture its twice-size companion ("loeschen01@2x.jpg"), of the given size and
    // the colour of its picture.
    void writeTwiceSizePictures(const QString &language, const QSize &size) const
    {
        const QString folder = languageFolder(language);
        QDir().mkpath(folder);
        for (QString name : buttonPictureNames()) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(name.endsWith("01.jpg") ? Qt::white : Qt::black);
            QVERIFY(image.save(folder + '/' + name.replace(".jpg", "@2x.jpg"), "JPG"));
        }
    }

    QString languageFolder(const QString &language) const
    {
        return language.isEmpty() ? m_dir.filePath("lang") : m_dir.filePath("lang/" + language);
    }

    static void writeFile(const QString &path, const QString &text)
    {
        QVERIFY(::writeFile(path, text.toUtf8()));
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

// Every key of a complete language file, each text naming its key.
inline QStringList completeLanguage()
{
    QStringList lines;
    for (const char *key : {"NEUE_BILDBREITE", "SELBER_ORDNER", "NEUER_ORDNER", "ORDNER_NAME", "BEREITS_KLEINERE",
                            "BEARBEITE", "FILES_READY", "FEHLER_BEIM_UMWANDELN", "NO_PICTURES_SELECTED",
                            "KEIN_ORDNER", "CHOOSE_CUSTOM_DIRECTORY", "CUSTOM_DIRECTORY", "SETTINGS_NOT_SAVED",
                            "BATCH_STOPPED", "LOESCHEN", "AKTUALISIEREN", "AUSWAEHLEN", "OPTIONEN", "HILFE",
                            "UMWANDELN", "SPEICHERN"})
        lines << QString::fromLatin1(key) + "=text of " + QString::fromLatin1(key);
    return lines;
}

inline BarFactory fakeBarFactory(const std::shared_ptr<FakeBar> &bar, QRect *givenPlace = nullptr)
{
    return [bar, givenPlace](QWidget *, const QRect &place) {
        if (givenPlace)
            *givenPlace = place;
        return HostedBar{bar, nullptr, QString()};
    };
}

// A window as the program has it after start-up, with a recording bar; parts
// but for the bar as the test gives them.
struct LoadedForm {
    std::shared_ptr<FakeBar> bar = std::make_shared<FakeBar>();
    std::unique_ptr<Form1> form;

    static QStringList defaultConfig()
    {
        return {"new_picture_width=500", "same_directory=true", "new_directory_name=Resized",
                "override_smaller_pictures=false", "cfyn=false", "language=Deutsch"};
    }

    explicit LoadedForm(const AppFolderFixture &folder, const QStringList &config = defaultConfig(),
                        WindowParts parts = {})
    {
        folder.writeConfig(config);
        folder.writeLanguage("Deutsch", completeLanguage());
        parts.createBar = fakeBarFactory(bar);
        form = std::make_unique<Form1>(std::move(parts));
        form_load(*form);
    }
    LoadedForm(const AppFolderFixture &folder, WindowParts parts) : LoadedForm(folder, defaultConfig(), std::move(parts)) {}
};
