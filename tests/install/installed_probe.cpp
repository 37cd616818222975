// Run from prefix/bin of an installed tree (tests/install/install_tree.sh puts
// it there): the program's code finds its shipped files and components from
// that place alone, and saves the settings into the per-user file.

#include "com/Automation.h"
#include "com/ComponentRegistry.h"
#include "Form1.h"
#include "SkinWidgets.h"
#include "StartUp.h"
#include "inimod.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class InstalledProbe : public QObject {
    Q_OBJECT

private slots:
    void findsTheInstalledLayout()
    {
        // The prefix is the parent of the folder holding this binary.
        const QString prefix = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
        // With no override the registry path must come from the installed layout alone.
        QVERIFY(qEnvironmentVariableIsEmpty("SKALVO_COMPONENT_REGISTRY"));
        QVERIFY(isInstalledLayout());
        QCOMPARE(applicationFolder(), prefix + "/share/skalvo");
        QCOMPARE(com::registryPath(), prefix + "/lib/skalvo/components.ini");
        QCOMPARE(settingsFilePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/skalvo/config.ini");
    }

    void startsWithItsLanguagesAndComponents()
    {
        Form1 form; // creates the bar control by name
        form_load(form);
        QCOMPARE(form.languageTexts().CurrentLanguage, QString("English"));
        QCOMPARE(form.Optionen01->text(), QString("New width:"));
        QVERIFY(!form.settings->normalPicture().isNull());
        const com::Created compendium = com::createObject("janGraphics.Compendium");
        QVERIFY2(compendium.object, qPrintable(compendium.error));
    }

    void saveLandsInTheUsersFile()
    {
        // The shipped config.ini is read before the save so that it can be shown unchanged
        // afterwards.
        const QString shipped = applicationFolder() + "/config.ini";
        QFile shippedFile(shipped);
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        const QByteArray before = shippedFile.readAll();
        shippedFile.close();

        Form1 form;
        form_load(form);
        form.neue_breite->setText("640");
        // Clicking the settings widget saves; the width typed above must then be read back from
        // the per-user file.
        form.settings->click();

        QCOMPARE(readSettings().value("Allgemein", "new_picture_width"), QString("640"));
        // The per-user file holds the saved width, while the language still comes from the shipped
        // file, so readSettings combines the two.
        QCOMPARE(readSettings().value("Allgemein", "language"), QString("English")); // from the shipped file
        QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/skalvo/config.ini"));
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        QCOMPARE(shippedFile.readAll(), before);
    }
};

QTEST_MAIN(InstalledProbe)
#include "installed_probe.moc"
