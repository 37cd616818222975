/*
 * A Qt test suite for the progress bar plugin. It loads the plugin from the folder named by
 * SKALVO_APP_DIR and points SKALVO_COMPONENT_REGISTRY at an INI file in a temporary folder. It
 * then checks registration entries, creation by ProgId, unload counting, refusal of unknown class
 * identifiers, exact undoing of registration, and agreement between the type library metadata and
 * the live control. initTestCase must run first, because every later slot uses the loaded exports
 * and the shared registry path. Several slots register again into the same file, so repeated
 * registration must still return S_OK.
 */
#include "com/ComponentRegistry.h"
#include "qbProgressBar/Identity.h"
#include <QbProgress.h>

#include "com/Automation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>

using namespace com;

namespace {

// The plugin loader and every registration call use this one path, so the registry's recorded
// library can be compared with it directly.
QString libraryPath()
{
    return QDir(qEnvironmentVariable("SKALVO_APP_DIR")).filePath("qbProgressBar.so");
}

// Returns a fixed marker instead of an empty array, so a missing file is not mistaken for an empty
// one when contents are compared.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Linear scan of the Types array. When no name matches it returns an empty object, so a later Guid
// lookup gives an empty string, QUuid::fromString gives a null UUID, and the comparison fails.
QJsonObject typeNamed(const QJsonObject &library, const QString &name)
{
    for (const QJsonValue &type : library.value("Types").toArray()) {
        if (type.toObject().value("Name").toString() == name)
            return type.toObject();
    }
    return {};
}

} // namespace

class TestQbProgressBarLibrary : public QObject {
    Q_OBJECT

private:
    // Lives for the whole test case, so the registry file in it survives from one slot to the
    // next.
    QTemporaryDir m_dir;
    QString m_registry;
    QPluginLoader m_loader;
    // Points into the loader's root instance, which the loader owns; the test never deletes it.
    IComponentLibrary *m_exports = nullptr;

private slots:
    void initTestCase()
    {
        m_registry = m_dir.filePath("components.ini");
        // Set before the plugin instance is created, so the registry path is already in the
        // environment when the library loads.
        qputenv("SKALVO_COMPONENT_REGISTRY", m_registry.toLocal8Bit());
        m_loader.setFileName(libraryPath());
        m_exports = qobject_cast<IComponentLibrary *>(m_loader.instance());
        // On failure the loader's own error text is reported.
        QVERIFY2(m_exports, qPrintable(m_loader.errorString()));
    }

    void registrationRecordsTheIdentity()
    {
        // Registration receives both the registry file and the library path; libraryOf must later
        // return that same path.
        QCOMPARE(m_exports->DllRegisterServer({m_registry, libraryPath()}), S_OK);
        ComponentRegistry registry(m_registry);
        QVERIFY(registry.load(nullptr));
        const RegistryEntry *entry = registry.find("qbProgressBar.qbProgress");
        QVERIFY(entry);
        QCOMPARE(entry->clsid(), qb::ClassGuid);
        QCOMPARE(entry->value(ComponentRegistry::ClassKey), QStringLiteral("qbProgress"));
        QCOMPARE(QUuid::fromString(entry->value(ComponentRegistry::TypeLibKey)), qb::LibraryGuid);
        QCOMPARE(entry->value(ComponentRegistry::TypeLibVersionKey), QStringLiteral("4.0"));
        QCOMPARE(QUuid::fromString(entry->value(ComponentRegistry::InterfaceKey)), qb::InterfaceGuid);
        QCOMPARE(QUuid::fromString(entry->value(ComponentRegistry::EventsKey)), qb::EventInterfaceGuid);
        QCOMPARE(entry->value(ComponentRegistry::DescriptionKey), QStringLiteral("Quorvane ProgressBar Control"));
        QCOMPARE(entry->value(ComponentRegistry::ControlKey), QStringLiteral("1"));
        QCOMPARE(entry->value(ComponentRegistry::MiscStatusKey), QStringLiteral("0x0002C191"));
        // The library lies beside its registry only in the application folder; here it is elsewhere.
        QCOMPARE(registry.libraryOf(*entry), libraryPath());

        // The toolbox bitmap is stored as Base64 text of a BMP; decoding it and checking the 16 by
        // 15 size shows the value survived the INI round trip.
        const QImage toolbox = QImage::fromData(
            QByteArray::fromBase64(entry->value(ComponentRegistry::ToolboxBitmapKey).toLatin1()), "BMP");
        QCOMPARE(toolbox.size(), QSize(16, 15));
    }

    void createByProgIdWritesValueByItsDispatchIdentifier()
    {
        QCOMPARE(m_exports->DllRegisterServer({m_registry, libraryPath()}), S_OK);
        // The object is resolved only by ProgId through the registry written just above, so
        // registering first is required.
        const Created created = createObject("qbProgressBar.qbProgress");
        QVERIFY2(created, qPrintable(created.error));
        QVERIFY(query<IControl>(created.object));
        // Writes 42 through the numeric dispatch identifier and reads it back by the name Value,
        // so both lookups must reach the same property.
        QCOMPARE(putProperty(created.object, 0x6803000F, 42), S_OK);
        QVariant value;
        QCOMPARE(getPropertyByName(created.object, "Value", &value), S_OK);
        QCOMPARE(value.toInt(), 42);
    }

    // S_OK is expected with nothing alive, S_FALSE while an object is held, and S_OK again after
    // release; server locks must count the same way and be paired.
    void canUnloadOnlyWithoutObjectsAndLocks()
    {
        QCOMPARE(m_exports->DllRegisterServer({m_registry, libraryPath()}), S_OK);
        QCOMPARE(m_exports->DllCanUnloadNow(), S_OK);
        Created created = createObject("qbProgressBar.qbProgress");
        QVERIFY(created);
        QCOMPARE(m_exports->DllCanUnloadNow(), S_FALSE);
        // Drops the last reference so the live-object count returns to zero.
        created.object.reset();
        QCOMPARE(m_exports->DllCanUnloadNow(), S_OK);

        ClassFactoryPtr factory;
        QCOMPARE(m_exports->DllGetClassObject(qb::ClassGuid, &factory), S_OK);
        QCOMPARE(factory->lockServer(true), S_OK);
        QCOMPARE(m_exports->DllCanUnloadNow(), S_FALSE);
        QCOMPARE(factory->lockServer(false), S_OK);
        QCOMPARE(m_exports->DllCanUnloadNow(), S_OK);
    }

    void otherClassIdentifiersAreRefused()
    {
        ClassFactoryPtr factory;
        // An interface GUID is not a class GUID; the call must fail and leave the out pointer
        // empty.
        QCOMPARE(m_exports->DllGetClassObject(qb::InterfaceGuid, &factory), CLASS_E_CLASSNOTAVAILABLE);
        QVERIFY(!factory);
    }

    void registerThenUnregisterLeavesTheRegistryAsItWas()
    {
        // A separate temporary folder keeps the shared registry untouched by this byte-for-byte
        // comparison.
        QTemporaryDir dir;
        const QString path = dir.filePath("components.ini");
        // Another component is registered already.
        ComponentRegistry registry(path);
        RegistryEntry other;
        other.progId = "janGraphics.Compendium";
        other.set(ComponentRegistry::ClsidKey, "{0A1B2C3D-0000-4000-8000-00000000000A}");
        other.set(ComponentRegistry::LibraryKey, "janGraphics.so");
        registry.put(other);
        QVERIFY(registry.save(nullptr));
        // Snapshot taken after the unrelated entry is saved; unregistration must restore exactly
        // these bytes.
        const QByteArray before = contents(path);

        QCOMPARE(m_exports->DllRegisterServer({path, libraryPath()}), S_OK);
        QVERIFY(contents(path).contains("qbProgressBar.qbProgress"));
        QCOMPARE(m_exports->DllUnregisterServer({path, libraryPath()}), S_OK);
        QCOMPARE(contents(path), before);
    }

    void typeLibraryIsReadableWithoutCreatingAnything()
    {
        // Reading plugin metadata must not construct any control, so the live count must be
        // unchanged afterwards.
        const int objectsBefore = qb::QbProgress::liveObjects();
        const QJsonObject meta = QPluginLoader(libraryPath()).metaData().value("MetaData").toObject();
        QCOMPARE(qb::QbProgress::liveObjects(), objectsBefore);
        const QJsonObject library = meta.value("TypeLibrary").toObject();
        QCOMPARE(library.value("Name").toString(), QStringLiteral("qbProgressBar"));
        QCOMPARE(QUuid::fromString(library.value("Guid").toString()), qb::LibraryGuid);
        QCOMPARE(library.value("Version").toString(), QStringLiteral("4.0"));
        // Seven types in all; each one is then found by name and its GUID checked.
        QCOMPARE(library.value("Types").toArray().size(), 7);
        QCOMPARE(QUuid::fromString(typeNamed(library, "_qbProgress").value("Guid").toString()), qb::InterfaceGuid);
        QCOMPARE(QUuid::fromString(typeNamed(library, "qbProgress").value("Guid").toString()), qb::ClassGuid);
        QCOMPARE(QUuid::fromString(typeNamed(library, "__qbProgress").value("Guid").toString()), qb::EventInterfaceGuid);
        QCOMPARE(QUuid::fromString(typeNamed(library, "AppearanceConst").value("Guid").toString()), qb::AppearanceConstGuid);
        QCOMPARE(QUuid::fromString(typeNamed(library, "BorderStyleConst").value("Guid").toString()), qb::BorderStyleConstGuid);
        QCOMPARE(QUuid::fromString(typeNamed(library, "ScrollingConst").value("Guid").toString()), qb::ScrollingConstGuid);
        QCOMPARE(QUuid::fromString(typeNamed(library, "OrientationConst").value("Guid").toString()), qb::OrientationConstGuid);

        const QJsonObject version = meta.value("Version").toObject();
        // The same version is given in two forms, padded text and plain numeric.
        QCOMPARE(version.value("FileVersion").toString(), QStringLiteral("0.09.0001"));
        QCOMPARE(version.value("NumericVersion").toString(), QStringLiteral("0.9.0.1"));
    }

    void typeLibraryAgreesWithTheControl()
    {
        const QJsonObject library =
            QPluginLoader(libraryPath()).metaData().value("MetaData").toObject().value("TypeLibrary").toObject();
        const QJsonArray members = typeNamed(library, "_qbProgress").value("Members").toArray();
        QCOMPARE(members.size(), 11);
        std::shared_ptr<qb::QbProgress> control;
        // The control is made directly, not through the registry or a factory.
        QCOMPARE(qb::QbProgress::create(&control, nullptr), S_OK);
        for (const QJsonValue &value : members) {
            const QJsonObject member = value.toObject();
            const QString name = member.value("Name").toString();
            DispId id = 0;
            QCOMPARE(control->getIdOfName(name, &id), S_OK);
            bool ok = false;
            // Dispatch identifiers are stored as strings; base 0 accepts a 0x prefix, so "0x10"
            // and "16" both parse to 16.
            const DispId listed = DispId(member.value("DispId").toString().toLongLong(&ok, 0));
            QVERIFY2(ok, qPrintable(name));
            QCOMPARE(listed, id);
            const QString category = member.value("Category").toString();
            // About and Hwnd must have no category; every other member must be Appearance or
            // Behavior.
            if (name == "About" || name == "Hwnd")
                QVERIFY(category.isEmpty());
            else
                QVERIFY2(category == "Appearance" || category == "Behavior", qPrintable(name));
        }
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestQbProgressBarLibrary)
#include "tst_qbprogressbarlibrary.moc"
