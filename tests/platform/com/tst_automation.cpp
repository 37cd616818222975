/*
 * Exercises the late-binding layer: creating objects from the component registry and putting,
 * getting and calling members on an IDispatch. initTestCase must run first, because it points
 * SKALVO_COMPONENT_REGISTRY at a file in the temporary folder, and registryPath then returns that
 * file. Member calls use FakeObject, which maps names to dispatch identifiers without regard to
 * case and answers invoke by identifier and kind. describeFailure is checked for the text it
 * builds from a status and an ExcepInfo.
 */
#include "com/Automation.h"
#include "com/ComponentRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace com;

namespace {

// A late-bound object of the test's own: one property and one method that
// writes back into its argument.
class FakeObject : public IDispatch {
public:
    QVariant width = 0;

    void *queryInterface(const char *iid) override
    {
        // Only the IDispatch identifier yields an interface; every other request gets nullptr.
        return QByteArray(iid) == IDispatch::IID ? static_cast<IDispatch *>(this) : nullptr;
    }
    HResult getIdOfName(const QString &name, DispId *id) override
    {
        // Names match without regard to case, which propertiesByIdAndByName relies on with "WIDTH"
        // and "width".
        if (name.compare("Width", Qt::CaseInsensitive) == 0)
            *id = 1;
        else if (name.compare("Double", Qt::CaseInsensitive) == 0)
            *id = 2;
        else
            return DISP_E_UNKNOWNNAME;
        return S_OK;
    }
    HResult invoke(DispId id, InvokeKind kind, QVariantList &args, QVariant *result, ExcepInfo *error) override
    {
        if (id == 1 && kind == InvokeKind::PropertyPut) {
            width = args.value(0);
            return S_OK;
        }
        if (id == 1 && kind == InvokeKind::PropertyGet) {
            *result = width;
            return S_OK;
        }
        if (id == 2 && kind == InvokeKind::Method) {
            // A wrong argument count reports DISP_E_EXCEPTION, with the real code and a
            // description left in error.
            if (args.size() != 1) {
                error->scode = DISP_E_BADPARAMCOUNT;
                error->description = "Double takes one argument.";
                return DISP_E_EXCEPTION;
            }
            // Writes the doubled value back into the caller's list, so
            // callPassesArgumentsByReference can see it.
            args[0] = args[0].toInt() * 2;
            *result = QStringLiteral("doubled");
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class NotDispatch : public IUnknown {
public:
    // Refuses every interface, so calls on it must end in E_NOINTERFACE.
    void *queryInterface(const char *) override { return nullptr; }
};

QString pluginPath()
{
    // The real progress-bar plugin, looked up in the folder named by SKALVO_APP_DIR.
    return QDir(qEnvironmentVariable("SKALVO_APP_DIR")).filePath("qbProgressBar.so");
}

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_registry;

    void registerEntry(const QString &progId, const QString &clsid, const QString &library)
    {
        // Each call loads the file, adds or replaces one entry and saves, so entries from earlier
        // calls are kept.
        ComponentRegistry registry(m_registry);
        QVERIFY(registry.load(nullptr));
        RegistryEntry entry;
        entry.progId = progId;
        entry.set(ComponentRegistry::ClsidKey, clsid);
        // A null library leaves the key out altogether, which gives the "names no library file"
        // case.
        if (!library.isNull())
            entry.set(ComponentRegistry::LibraryKey, library);
        registry.put(entry);
        QVERIFY(registry.save(nullptr));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_registry = m_dir.filePath("components.ini");
        qputenv("SKALVO_COMPONENT_REGISTRY", m_registry.toLocal8Bit());
        QCOMPARE(registryPath(), m_registry);
    }

    void createObjectNamesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("unknown identifier")
            << "Nobody.Knows" << QStringList{"\"Nobody.Knows\"", "not registered", "components.ini"};
        QTest::newRow("no class identifier") << "No.Clsid" << QStringList{"no valid class identifier"};
        QTest::newRow("no library recorded") << "No.Library" << QStringList{"names no library file"};
        QTest::newRow("library file missing") << "Missing.Library" << QStringList{"gone.so", "is missing"};
        QTest::newRow("library not loadable")
            << "Broken.Library" << QStringList{"broken.so", "could not be loaded:"};
        QTest::newRow("class not in the library")
            << "Wrong.Class" << QStringList{"qbProgressBar.so", "does not provide the class",
                                            "{0A1B2C3D-0000-4000-8000-00000000000C}"};
    }

    void createObjectNamesWhatIsMissing()
    {
        QFETCH(QString, progId);
        QFETCH(QStringList, expected);

        // A text file named like a library, so the entries that use it find the file but cannot
        // load it.
        QFile broken(m_dir.filePath("broken.so"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is no library");
        broken.close();
        // This entry also names broken.so, yet the test expects the bad class identifier to be
        // reported, not the library.
        registerEntry("No.Clsid", "not a guid", "broken.so");
        registerEntry("No.Library", "{0A1B2C3D-0000-4000-8000-00000000000A}", QString());
        // The "is missing" message for gone.so against "could not be loaded" for broken.so shows
        // that relative names are looked up beside the registry, where broken.so exists.
        registerEntry("Missing.Library", "{0A1B2C3D-0000-4000-8000-00000000000B}", "gone.so");
        registerEntry("Broken.Library", "{0A1B2C3D-0000-4000-8000-00000000000D}", "broken.so");
        // A loadable plugin with a class identifier it does not provide.
        registerEntry("Wrong.Class", "{0A1B2C3D-0000-4000-8000-00000000000C}", pluginPath());

        const Created created = createObject(progId);
        QVERIFY(!created);
        QVERIFY(!created.object);
        for (const QString &part : expected)
            QVERIFY2(created.error.contains(part), qPrintable(created.error));
    }

    void propertiesByIdAndByName()
    {
        auto fake = std::make_shared<FakeObject>();
        const ObjectPtr object = fake;
        QCOMPARE(putProperty(object, 1, 640), S_OK);
        QCOMPARE(fake->width, QVariant(640));
        QCOMPARE(putPropertyByName(object, "WIDTH", 320), S_OK);
        QVariant value;
        QCOMPARE(getPropertyByName(object, "width", &value), S_OK);
        QCOMPARE(value, QVariant(320));
        QCOMPARE(getProperty(object, 1, &value), S_OK);
        QCOMPARE(value, QVariant(320));
    }

    void unknownMemberIsNamed()
    {
        const ObjectPtr object = std::make_shared<FakeObject>();
        ExcepInfo error;
        QCOMPARE(putPropertyByName(object, "Height", 1, &error), DISP_E_UNKNOWNNAME);
        QVERIFY(error.description.contains("\"Height\""));
        QVariantList args;
        QVariant result;
        QCOMPARE(callMethod(object, "Shrink", args, &result, &error), DISP_E_UNKNOWNNAME);
        QVERIFY(error.description.contains("\"Shrink\""));
    }

    void callPassesArgumentsByReference()
    {
        const ObjectPtr object = std::make_shared<FakeObject>();
        QVariantList args{21};
        QVariant result;
        QCOMPARE(callMethod(object, "Double", args, &result), S_OK);
        QCOMPARE(args.at(0), QVariant(42));
        QCOMPARE(result, QVariant(QStringLiteral("doubled")));
        // The same member reached by its dispatch identifier.
        DispId id = 0;
        QCOMPARE(query<IDispatch>(object)->getIdOfName("Double", &id), S_OK);
        // The same list is passed again, so 42 is doubled to 84.
        QCOMPARE(callMethod(object, id, args, &result), S_OK);
        QCOMPARE(args.at(0), QVariant(84));
    }

    void objectWithoutDispatchOrNoObject()
    {
        ExcepInfo error;
        QCOMPARE(putProperty(std::make_shared<NotDispatch>(), 1, 0, &error), E_NOINTERFACE);
        QVERIFY(!error.description.isEmpty());
        // A null object gives the same status as one without IDispatch.
        QCOMPARE(putProperty(nullptr, 1, 0, &error), E_NOINTERFACE);
    }

    void describeFailure_data()
    {
        QTest::addColumn<HResult>("status");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        // A non-empty description is returned as it is, whatever the status.
        QTest::newRow("description wins") << DISP_E_EXCEPTION << "Disk full." << "Disk full.";
        QTest::newRow("known status") << DISP_E_OVERFLOW << ""
                                      << "The call failed with status 0x8002000A (overflow).";
        QTest::newRow("object-defined") << E_OBJECT_DEFINED << ""
                                        << "The call failed with status 0x80040000 (the object reported an error).";
        // An unknown status gives only its hexadecimal value, without the bracketed meaning.
        QTest::newRow("unknown status") << HResult(0x80041234u) << ""
                                        << "The call failed with status 0x80041234.";
    }

    void describeFailure()
    {
        QFETCH(HResult, status);
        QFETCH(QString, description);
        QFETCH(QString, expected);
        ExcepInfo error;
        error.description = description;
        QCOMPARE(com::describeFailure(status, error), expected);
    }
};

QTEST_MAIN(TestAutomation)
#include "tst_automation.moc"
