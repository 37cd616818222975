#include "com/Automation.h"
#include "com/Component.h"
#include "imaging/plugin/Identity.h"
#include "PictureFixtures.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

// The component as the application reaches it: registered in a component
// registry, created by its programmatic identifier, called late bound.
class TestCompendium : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_library;
    com::IComponentLibrary *m_exports = nullptr;
    QString m_picture;

    com::RegistrationContext context() const { return {m_dir.filePath("components.ini"), m_library}; }

private slots:
    void initTestCase()
    {
        m_library = qEnvironmentVariable("SKALVO_APP_DIR") + "/janGraphics.so";
        QPluginLoader loader(m_library);
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        m_exports = qobject_cast<com::IComponentLibrary *>(loader.instance());
        QVERIFY(m_exports);
        qputenv("SKALVO_COMPONENT_REGISTRY", context().registryFile.toLocal8Bit());
        QCOMPARE(m_exports->DllRegisterServer(context()), com::S_OK);
        m_picture = m_dir.filePath("photo.jpg");
        QVERIFY(writeFile(m_picture, jpegBytes(noise(640, 480))));
    }

    void convertsWhenCreatedByName_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<QVariant>("quality");
        QTest::newRow("as the application calls") << "ConvertEx" << QVariant(qint32(64)) << QVariant(qint32(48))
                                                  << QVariant(qint16(70));
        QTest::newRow("name in other case") << "convertex" << QVariant(qint32(64)) << QVariant(qint32(48))
                                            << QVariant(qint16(70));
        QTest::newRow("64-bit numbers") << "ConvertEx" << QVariant(qlonglong(64)) << QVariant(qlonglong(48))
                                        << QVariant(qlonglong(70));
        QTest::newRow("doubles") << "ConvertEx" << QVariant(64.0) << QVariant(47.5) << QVariant(70.0);
    }
    void convertsWhenCreatedByName()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(QVariant, quality);
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY2(created, qPrintable(created.error));
        const QString out = m_dir.filePath("out.jpg");
        QFile::remove(out);
        QVariantList args{m_picture, out, width, height, false, quality};
        QVariant result;
        com::ExcepInfo error;
        QCOMPARE(com::callMethod(created.object, method, args, &result, &error), com::S_OK);
        QCOMPARE(result.typeId(), QMetaType::QString);
        QCOMPARE(result.toString(), QString());
        QCOMPARE(QImageReader(out).size(), QSize(64, 48)); // 47.5 rounds to even
    }

    void returnsTheFailureAsText()
    {
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY(created);
        QVariantList args{m_picture, m_picture, qint32(10), qint32(10), false, qint16(70)};
        QVariant result;
        QCOMPARE(com::callMethod(created.object, "ConvertEx", args, &result), com::S_OK);
        QVERIFY(result.toString().contains("photo.jpg"));
    }

    void rejectsWrongCalls_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("status");
        const QString out = m_dir.filePath("never.jpg");
        QTest::newRow("unknown member") << "Convert" << QVariantList{} << int(com::DISP_E_UNKNOWNNAME);
        QTest::newRow("five arguments") << "ConvertEx" << QVariantList{m_picture, out, 10, 10, false}
                                        << int(com::DISP_E_BADPARAMCOUNT);
        QTest::newRow("width not a number") << "ConvertEx" << QVariantList{m_picture, out, "wide", 10, false, 70}
                                            << int(com::DISP_E_TYPEMISMATCH);
        QTest::newRow("source not a text") << "ConvertEx" << QVariantList{42, out, 10, 10, false, 70}
                                           << int(com::DISP_E_TYPEMISMATCH);
        QTest::newRow("quality beyond 16 bits") << "ConvertEx" << QVariantList{m_picture, out, 10, 10, false, 70000}
                                                << int(com::DISP_E_OVERFLOW);
        QTest::newRow("height beyond 32 bits") << "ConvertEx"
                                               << QVariantList{m_picture, out, 10, qlonglong(1) << 40, false, 70}
                                               << int(com::DISP_E_OVERFLOW);
    }
    void rejectsWrongCalls()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(int, status);
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY(created);
        QVariant result;
        com::ExcepInfo error;
        QCOMPARE(com::callMethod(created.object, method, args, &result, &error), com::HResult(status));
        QVERIFY(!QFile::exists(m_dir.filePath("never.jpg")));
    }

    void canUnloadOnlyWhenNothingIsInUse()
    {
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_OK);
        {
            com::Created created = com::createObject("janGraphics.Compendium");
            QVERIFY(created);
            QCOMPARE(m_exports->DllCanUnloadNow(), com::S_FALSE);
        }
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_OK);
        com::ClassFactoryPtr factory;
        QCOMPARE(m_exports->DllGetClassObject(QUuid("{78D8B6EA-BE6D-4E61-B516-B0873A65EF1E}"), &factory), com::S_OK);
        factory->lockServer(true);
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_FALSE);
        factory->lockServer(false);
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_OK);
        QCOMPARE(m_exports->DllGetClassObject(QUuid::createUuid(), &factory), com::CLASS_E_CLASSNOTAVAILABLE);
    }

    // The metadata is made from the identity header at build time: both say the same.
    void typeLibraryCarriesTheIdentity()
    {
        const QJsonObject meta = QPluginLoader(m_library).metaData().value("MetaData").toObject();
        const QJsonObject library = meta.value("TypeLibrary").toObject();
        QCOMPARE(library.value("Name").toString(), QString::fromLatin1(jangraphics::kLibraryName));
        QCOMPARE(QUuid::fromString(library.value("Guid").toString()), jangraphics::kTypeLibrary);
        QCOMPARE(library.value("Version").toString(), QString::fromLatin1(jangraphics::kTypeLibraryVersion));
        QCOMPARE(library.value("HelpString").toString(), QString::fromLatin1(jangraphics::kDescription));
        QCOMPARE(meta.value("Version").toObject().value("FileVersion").toString(),
                 QString::fromLatin1(jangraphics::kFileVersion));

        const QJsonArray types = library.value("Types").toArray();
        QCOMPARE(types.size(), 2);
        const QJsonObject dispinterface = types.at(0).toObject();
        const QJsonObject coclass = types.at(1).toObject();
        QCOMPARE(dispinterface.value("Name").toString(), QStringLiteral("_Compendium"));
        QCOMPARE(QUuid::fromString(dispinterface.value("Guid").toString()), jangraphics::kCompendiumInterface);
        const QJsonObject convertEx = dispinterface.value("Members").toArray().at(0).toObject();
        QCOMPARE(convertEx.value("Name").toString(), QStringLiteral("ConvertEx"));
        QCOMPARE(convertEx.value("DispId").toString(), QStringLiteral("1"));
        QCOMPARE(convertEx.value("Parameters").toArray().size(), 6);
        QCOMPARE(coclass.value("Name").toString(), QString::fromLatin1(jangraphics::kClassName));
        QCOMPARE(QUuid::fromString(coclass.value("Guid").toString()), jangraphics::kCompendiumClsid);
        QCOMPARE(coclass.value("DefaultInterface").toString(), QStringLiteral("_Compendium"));

        // And the object answers by the listed dispatch identifier.
        com::Created created = com::createObject(jangraphics::kProgId);
        QVERIFY(created);
        com::DispId id = 0;
        QCOMPARE(com::query<com::IDispatch>(created.object)->getIdOfName("ConvertEx", &id), com::S_OK);
        QCOMPARE(id, 1);
    }

    void unregistersWhatItRegistered()
    {
        QCOMPARE(m_exports->DllUnregisterServer(context()), com::S_OK);
        QVERIFY(!com::createObject("janGraphics.Compendium"));
        QCOMPARE(m_exports->DllRegisterServer(context()), com::S_OK);
        QVERIFY(com::createObject("janGraphics.Compendium"));
    }
};

QTEST_MAIN(TestCompendium)
#include "tst_compendium.moc"
