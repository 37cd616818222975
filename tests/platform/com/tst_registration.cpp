/*
 * Tests registerClass and unregisterClass, which record a ClassRegistration in the registry file
 * named by a RegistrationContext, together with the library path. Results are read back through
 * ComponentRegistry or compared as raw bytes, so unregistering must restore the file exactly.
 */
#include "com/ComponentRegistry.h"
#include "com/Registration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace com;

namespace {

ClassRegistration sampleClass()
{
    ClassRegistration r;
    r.className = "Sample";
    r.progId = "Sample.Class";
    r.clsid = QUuid("{0A1B2C3D-0000-4000-8000-00000000000A}");
    r.description = "A sample";
    r.typeLibrary = QUuid("{0A1B2C3D-0000-4000-8000-00000000000B}");
    r.typeLibraryVersion = "1.0";
    r.isControl = true;
    // Stored as text in hex32's form, 0x0002C191.
    r.miscStatus = 0x0002C191;
    r.toolboxBitmap = "Qk0=";
    return r;
}

// Returns a marker instead of bytes when the file cannot be opened, so a missing file compares
// unequal to any real contents.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestRegistration : public QObject {
    Q_OBJECT

private slots:
    void registerRecordsTheClass()
    {
        QTemporaryDir dir;
        const RegistrationContext context{dir.filePath("components.ini"), dir.filePath("sample.so")};
        QCOMPARE(registerClass(context, sampleClass()), S_OK);

        ComponentRegistry registry(context.registryFile);
        QVERIFY(registry.load(nullptr));
        const RegistryEntry *e = registry.find("Sample.Class");
        QVERIFY(e);
        QCOMPARE(e->clsid(), sampleClass().clsid);
        // A library in the registry's own folder is stored relative, as its bare file name.
        QCOMPARE(e->value(ComponentRegistry::LibraryKey), QStringLiteral("sample.so"));
        QCOMPARE(e->value(ComponentRegistry::ControlKey), QStringLiteral("1"));
        QCOMPARE(e->value(ComponentRegistry::MiscStatusKey), QStringLiteral("0x0002C191"));
        QCOMPARE(e->value(ComponentRegistry::TypeLibKey), QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000B}"));
        QCOMPARE(e->value(ComponentRegistry::ToolboxBitmapKey), QStringLiteral("Qk0="));
    }

    void registerThenUnregisterLeavesTheRegistryAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("components.ini");
        ClassRegistration other = sampleClass();
        other.progId = "Other.Class";
        other.clsid = QUuid("{0A1B2C3D-0000-4000-8000-0000000000FF}");
        QCOMPARE(registerClass({path, dir.filePath("other.so")}, other), S_OK);
        // Snapshot with only Other.Class registered; adding and then removing Sample must return
        // to these exact bytes.
        const QByteArray before = contents(path);

        const RegistrationContext context{path, dir.filePath("sample.so")};
        QCOMPARE(registerClass(context, sampleClass()), S_OK);
        QVERIFY(contents(path) != before);
        QCOMPARE(unregisterClass(context, sampleClass().clsid), S_OK);
        QCOMPARE(contents(path), before);
    }

    void unregisterFromAFreshRegistryLeavesNoFile()
    {
        QTemporaryDir dir;
        const RegistrationContext context{dir.filePath("components.ini"), dir.filePath("sample.so")};
        QCOMPARE(registerClass(context, sampleClass()), S_OK);
        QCOMPARE(unregisterClass(context, sampleClass().clsid), S_OK);
        // Removing the only class deletes the file instead of leaving it empty.
        QVERIFY(!QFile::exists(context.registryFile));
        // Unregistering what is not there is no failure.
        QCOMPARE(unregisterClass(context, sampleClass().clsid), S_OK);
    }

    void unwritableRegistryFails()
    {
        QTemporaryDir dir;
        const RegistrationContext context{dir.filePath("no/such/folder/components.ini"), dir.filePath("sample.so")};
        // A registry in a folder that does not exist cannot be saved; registration reports
        // SELFREG_E_CLASS and does not create the folders.
        QCOMPARE(registerClass(context, sampleClass()), SELFREG_E_CLASS);
    }
};

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
