/*
 * Exercises the Compendium imaging component the way an application reaches it. The test case
 * loads the shared library as a plugin and registers it into a registry file inside a temporary
 * folder. Each test then creates objects by programmatic identifier and calls them late bound, by
 * name or by dispatch identifier. Qt Test runs initTestCase first, and that slot fills the library
 * path, the exported entry points and the source picture that every other test reads. Written
 * JPEGs are checked by reading them back, with segmentsOf splitting out their metadata segments.
 * The last test unregisters and then registers again, so the registration is back in place at the
 * end.
 */
#include "com/Automation.h"
#include "com/Component.h"
#include "janGraphics/Identity.h"
#include "PictureFixtures.h"

#include <QColorSpace>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

namespace {

// The metadata segments of a JPEG before its first scan, by kind.
struct Segments {
    // Each field holds the payload of the last segment of its kind, with its identifier prefix but
    // without marker and length bytes. A field stays empty when the file has no segment of that
    // kind.
    QByteArray exif, xmp, iptc, icc, comment;
};
// Walks the segments from just after the two-byte start-of-image marker. It stops at the
// start-of-scan marker, at any byte that is not 0xff, or when fewer than four bytes remain for a
// marker and its length. Kinds not handled by the switch are stepped over.
Segments segmentsOf(const QByteArray &jpeg)
{
    Segments found;
    for (int at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff && uchar(jpeg[at + 1]) != 0xda;) {
        // The big-endian length counts its own two bytes but not the marker. For example, a length
        // of 0x0012 (18) yields a 16-byte payload, and the next marker sits 2 + 18 = 20 bytes
        // further on.
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        const QByteArray payload = jpeg.mid(at + 4, length - 2);
        switch (uchar(jpeg[at + 1])) {
        // EXIF and XMP share the APP1 marker, so the payload's leading "Exif" tells them apart;
        // any other APP1 is taken as XMP.
        case 0xe1: (payload.startsWith("Exif") ? found.exif : found.xmp) = payload; break;
        case 0xe2: found.icc = payload; break;
        case 0xed: found.iptc = payload; break;
        case 0xfe: found.comment = payload; break;
        default: break;
        }
        at += 2 + length;
    }
    return found;
}

} // namespace

// The component as the application reaches it: registered in a component
// registry, created by its programmatic identifier, called late bound.
class TestCompendium : public QObject {
    Q_OBJECT

private:
    // Holds the registry file, the source picture and every output. QTemporaryDir removes it when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_library;
    // The entry points of the loaded library, used to register, unregister, ask whether it can
    // unload, and get its class factory.
    com::IComponentLibrary *m_exports = nullptr;
    QString m_picture;

    // The same context is used to register and to unregister, so unregistersWhatItRegistered
    // removes exactly the registration made here.
    com::RegistrationContext context() const { return {m_dir.filePath("components.ini"), m_library}; }

private slots:
    void initTestCase()
    {
        // The library is looked up in the folder named by the environment; if loading fails, the
        // loader's own error text is reported.
        m_library = qEnvironmentVariable("SKALVO_APP_DIR") + "/janGraphics.so";
        QPluginLoader loader(m_library);
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        m_exports = qobject_cast<com::IComponentLibrary *>(loader.instance());
        QVERIFY(m_exports);
        // Points the registry variable at the same file that registration writes into, before any
        // object is created.
        qputenv("SKALVO_COMPONENT_REGISTRY", context().registryFile.toLocal8Bit());
        QCOMPARE(m_exports->DllRegisterServer(context()), com::S_OK);
        m_picture = m_dir.filePath("photo.jpg");
        // A 640 x 480 noise JPEG that most tests use as their source.
        QVERIFY(writeFile(m_picture, jpegBytes(noise(640, 480))));
    }

    // Rows vary the case of the method name and the numeric variant types of width, height and
    // quality. Every row must still give a 64 x 48 output.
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
        // A height of 47.5 must round to 48, as the final comparison in the test expects.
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
        // Removes any earlier output, so the size read back can only come from this call.
        QFile::remove(out);
        // Arguments in order: source, destination, width, height, a boolean, and quality.
        QVariantList args{m_picture, out, width, height, false, quality};
        QVariant result;
        com::ExcepInfo error;
        QCOMPARE(com::callMethod(created.object, method, args, &result, &error), com::S_OK);
        // Success is an empty string result. A failure also returns S_OK, but with text, as the
        // next test shows.
        QCOMPARE(result.typeId(), QMetaType::QString);
        QCOMPARE(result.toString(), QString());
        QCOMPARE(QImageReader(out).size(), QSize(64, 48)); // 47.5 rounds to even
    }

    // Writing onto the source itself is refused. The call still reports S_OK, and the result text
    // names the file.
    void returnsTheFailureAsText()
    {
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY(created);
        QVariantList args{m_picture, m_picture, qint32(10), qint32(10), false, qint16(70)};
        QVariant result;
        QCOMPARE(com::callMethod(created.object, "ConvertEx", args, &result), com::S_OK);
        QVERIFY(result.toString().contains("photo.jpg"));
    }

    // CheckEx, by name or by its dispatch identifier, with ConvertEx's
    // arguments: "" where ConvertEx would go on to decode, else ConvertEx's
    // own sentence; it writes nothing either way.
    void checkExAnswersAsConvertExWould_data()
    {
        // "SOURCE" is mapped to m_picture, and "." resolves to the test's folder itself, a
        // directory at the destination.
        QTest::addColumn<QString>("destination"); // in the test's folder; "SOURCE" for the picture itself
        QTest::addColumn<qint32>("height");
        QTest::addColumn<bool>("refused");
        QTest::newRow("would convert") << "checked.jpg" << qint32(48) << false;
        QTest::newRow("zero height") << "checked.jpg" << qint32(0) << true;
        QTest::newRow("the source itself") << "SOURCE" << qint32(48) << true;
        QTest::newRow("a folder at the name") << "." << qint32(48) << true;
    }
    void checkExAnswersAsConvertExWould()
    {
        QFETCH(QString, destination);
        QFETCH(qint32, height);
        QFETCH(bool, refused);
        const QString to = destination == "SOURCE" ? m_picture : m_dir.filePath(destination);
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY2(created, qPrintable(created.error));
        QVariantList args{m_picture, to, qint32(64), height, false, qint16(70)};
        QVariant byName, byId, converted;
        // Calling by name and by dispatch identifier must give identical answers.
        QCOMPARE(com::callMethod(created.object, "CheckEx", args, &byName), com::S_OK);
        QCOMPARE(com::callMethod(created.object, jangraphics::kDispIdCheckEx, args, &byId), com::S_OK);
        QCOMPARE(byName.typeId(), QMetaType::QString);
        QCOMPARE(byName, byId);
        QCOMPARE(byName.toString().isEmpty(), !refused);
        // Only the accepted row is checked, because the refused rows' destinations (the source and
        // the folder) already exist.
        if (!refused)
            QVERIFY(!QFile::exists(to));
        // ConvertEx with the same arguments must answer the same text. On the accepted row it
        // writes checked.jpg, which is removed so the next row starts without it.
        QCOMPARE(com::callMethod(created.object, "ConvertEx", args, &converted), com::S_OK);
        QCOMPARE(converted, byName);
        QFile::remove(m_dir.filePath("checked.jpg"));
    }

    // ConvertWithinEx writes within the limit and gives back, by reference,
    // what it chose; a limit the picture meets leaves the quality asked.
    void convertWithinExTellsWhatItChose_data()
    {
        // An offset from the plain output's size, not a byte limit itself.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("lower"); // the quality asked does not fit
        QTest::newRow("generous") << qint64(1) << false; // 1: as large as the plain output
        QTest::newRow("tight") << qint64(-1) << true;    // -1: one byte under it
    }
    void convertWithinExTellsWhatItChose()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, lower);
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY2(created, qPrintable(created.error));
        const QString plain = m_dir.filePath("plain.jpg");
        // A plain 64 x 48 conversion at quality 90 sets the reference size.
        QVariantList args{m_picture, plain, qint32(64), qint32(48), false, qint16(90)};
        QVariant result;
        QCOMPARE(com::callMethod(created.object, "ConvertEx", args, &result), com::S_OK);
        QCOMPARE(result.toString(), QString());
        const qint64 plainBytes = QFileInfo(plain).size();
        const QString to = m_dir.filePath("within.jpg");
        // The limit is plainBytes + limit - 1. With a 3000-byte plain output, the generous row
        // allows 3000 bytes. The last slot is filled by the call.
        QVariantList within{m_picture, to, qint32(64), qint32(48), false, qint16(90), plainBytes + limit - 1, qint64(0)};
        // The call writes its choice back into within: width, height and quality in their slots,
        // and the written size in the last one.
        QCOMPARE(com::callMethod(created.object, jangraphics::kDispIdConvertWithinEx, within, &result), com::S_OK);
        QCOMPARE(result.toString(), QString());
        // The requested 64 x 48 survives in both rows, so only the quality is expected to change.
        QCOMPARE(within.at(2).toInt(), 64);
        QCOMPARE(within.at(3).toInt(), 48);
        QCOMPARE(within.at(5).toInt() < 90, lower);
        // The reported byte count must equal the file on disk and stay within the limit.
        QCOMPARE(within.at(7).toLongLong(), QFileInfo(to).size());
        QVERIFY(within.at(7).toLongLong() <= plainBytes + limit - 1);
        QFile::remove(plain);
        QFile::remove(to);
    }

    // KeepTimes gives the output its source's times; each object starts without.
    void keepTimesGivesTheSourcesTimes()
    {
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY2(created, qPrintable(created.error));
        QVariant keep;
        // A fresh object reports KeepTimes as false.
        QCOMPARE(com::getPropertyByName(created.object, "KeepTimes", &keep), com::S_OK);
        QCOMPARE(keep, QVariant(false));
        QFile source(m_picture);
        // The file is opened because setFileTime needs an open file. The fixed past time cannot be
        // confused with the time of the write.
        QVERIFY(source.open(QIODevice::ReadWrite));
        const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6));
        QVERIFY(source.setFileTime(past, QFileDevice::FileModificationTime));
        source.close();
        const QString to = m_dir.filePath("dated.jpg");
        // One object is used for both settings; the property is switched through its dispatch
        // identifier.
        for (const bool keeps : {false, true}) {
            QCOMPARE(com::putProperty(created.object, jangraphics::kDispIdKeepTimes, QVariant(keeps)), com::S_OK);
            QVariantList args{m_picture, to, qint32(16), qint32(12), false, qint16(70)};
            QVariant result;
            QCOMPARE(com::callMethod(created.object, "ConvertEx", args, &result), com::S_OK);
            QCOMPARE(result.toString(), QString());
            QCOMPARE(QFileInfo(to).lastModified() == past, keeps);
            QFile::remove(to);
        }
    }

    // Metadata chooses what the written JPEG keeps; each object starts by
    // keeping everything, as ConvertEx always did.
    void metadataChoosesWhatIsKept_data()
    {
        // An invalid choice means the property is never put, so the row shows the default.
        QTest::addColumn<QVariant>("choice"); // invalid: never set
        QTest::addColumn<bool>("exif");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("others"); // XMP, IPTC, comment
        QTest::newRow("never set") << QVariant() << true << true << true;
        QTest::newRow("KeepMetadata") << QVariant(qint32(jangraphics::KeepMetadata)) << true << true << true;
        QTest::newRow("WithoutLocation") << QVariant(qint32(jangraphics::WithoutLocation)) << true << false << true;
        QTest::newRow("ColourProfileOnly") << QVariant(qint32(jangraphics::ColourProfileOnly)) << false << false
                                           << false;
    }
    void metadataChoosesWhatIsKept()
    {
        QFETCH(QVariant, choice);
        QFETCH(bool, exif);
        QFETCH(bool, location);
        QFETCH(bool, others);
        // The same camera EXIF is used in every row. No row may bring back a maker note in the
        // written EXIF.
        CameraExif camera{"Camtek", "Camtek P7", "2025:07:14 18:03:27", 1, 0, 0, false, true, true};
        // The namespace prefix is 29 bytes, counting its terminating NUL. The packet carries both
        // a rating and GPS coordinates, so what is kept and what is dropped can be told apart.
        const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/", 29)
                               + R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                                 R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description )"
                                 R"(rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" )"
                                 R"(xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="4" )"
                                 R"(exif:GPSLatitude="48,8.0N" exif:GPSLongitude="9,10.0E"/></rdf:RDF></x:xmpmeta>)";
        const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        // The explicit length of 33 keeps the embedded NUL bytes. The segment is compared byte for
        // byte after conversion.
        const QByteArray iptc = QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x07\x1c\x02\x78\0\x02Hi", 33);
        const QByteArray jpeg = withCameraExif(jpegBytes(quarters(64, 48)), camera);
        const QString source = m_dir.filePath("tagged.jpg");
        // Splices XMP, ICC, APP13 and comment segments directly after start-of-image, ahead of the
        // segments already in jpeg. The 14-byte ICC header is why the profile is later compared
        // from offset 14.
        QVERIFY(writeFile(source, jpeg.left(2) + jpegSegment(0xe1, xmp)
                                      + jpegSegment(0xe2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + icc)
                                      + jpegSegment(0xed, iptc) + jpegSegment(0xfe, "taken at the lake") + jpeg.mid(2)));

        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY(created);
        QVariant value;
        // Before any put, the object reports KeepMetadata.
        QCOMPARE(com::getPropertyByName(created.object, "Metadata", &value), com::S_OK);
        QCOMPARE(value, QVariant(qint32(jangraphics::KeepMetadata)));
        if (choice.isValid()) {
            // The choice is put by name and read back by dispatch identifier, so both routes reach
            // the same property.
            QCOMPARE(com::putPropertyByName(created.object, "Metadata", choice), com::S_OK);
            QCOMPARE(com::getProperty(created.object, jangraphics::kDispIdMetadata, &value), com::S_OK);
            QCOMPARE(value, choice);
        }
        const QString out = m_dir.filePath("kept.jpg");
        QVariantList args{source, out, qint32(32), qint32(24), false, qint16(70)};
        QVariant result;
        QCOMPARE(com::callMethod(created.object, "ConvertEx", args, &result), com::S_OK);
        QCOMPARE(result.toString(), QString());

        const QByteArray written = readFile(out);
        const Segments kept = segmentsOf(written);
        const ReadExif readBack = readExif(written);
        // WithoutLocation removes GPS from both EXIF and XMP but keeps the rating.
        // ColourProfileOnly drops EXIF, XMP, IPTC and the comment.
        QCOMPARE(!kept.exif.isEmpty(), exif);
        QCOMPARE(readBack.tags.make, exif ? camera.make : QString());
        QCOMPARE(readBack.tags.location, location);
        QVERIFY(!readBack.tags.makerNote);
        QCOMPARE(!kept.xmp.isEmpty(), others);
        QCOMPARE(kept.xmp.contains("Rating"), others);
        QCOMPARE(kept.xmp.contains("GPSLatitude"), location);
        QCOMPARE(kept.iptc, others ? iptc : QByteArray());
        QCOMPARE(kept.comment, others ? QByteArray("taken at the lake") : QByteArray());
        // The colour profile is kept in every row, ColourProfileOnly included.
        QCOMPARE(kept.icc.mid(14), icc);

        // Another object starts afresh.
        com::Created other = com::createObject("janGraphics.Compendium");
        // A new object shows the default again, whatever choice was put on the earlier one.
        QCOMPARE(com::getPropertyByName(other.object, "Metadata", &value), com::S_OK);
        QCOMPARE(value, QVariant(qint32(jangraphics::KeepMetadata)));
    }

    void refusesAnUnknownMetadataChoice_data()
    {
        QTest::addColumn<QVariant>("choice");
        QTest::addColumn<int>("status");
        // Out-of-range numbers give E_INVALIDARG and text gives DISP_E_TYPEMISMATCH. In every case
        // the property must keep its default afterwards.
        QTest::newRow("past the last") << QVariant(qint32(3)) << int(com::E_INVALIDARG);
        QTest::newRow("negative") << QVariant(qint32(-1)) << int(com::E_INVALIDARG);
        QTest::newRow("a text") << QVariant("all") << int(com::DISP_E_TYPEMISMATCH);
    }
    void refusesAnUnknownMetadataChoice()
    {
        QFETCH(QVariant, choice);
        QFETCH(int, status);
        com::Created created = com::createObject("janGraphics.Compendium");
        QVERIFY(created);
        QCOMPARE(com::putPropertyByName(created.object, "Metadata", choice), com::HResult(status));
        QVariant value;
        QCOMPARE(com::getPropertyByName(created.object, "Metadata", &value), com::S_OK);
        QCOMPARE(value, QVariant(qint32(jangraphics::KeepMetadata)));
    }

    // Each row expects the status returned by callMethod itself, not a failure text. No row may
    // create never.jpg.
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
        // 70000 does not fit the 16-bit quality and 2^40 does not fit the 32-bit height; both are
        // reported as overflow, not as a type mismatch.
        QTest::newRow("quality beyond 16 bits") << "ConvertEx" << QVariantList{m_picture, out, 10, 10, false, 70000}
                                                << int(com::DISP_E_OVERFLOW);
        QTest::newRow("CheckEx with five arguments") << "CheckEx" << QVariantList{m_picture, out, 10, 10, false}
                                                     << int(com::DISP_E_BADPARAMCOUNT);
        QTest::newRow("CheckEx's width not a number") << "CheckEx" << QVariantList{m_picture, out, "wide", 10, false, 70}
                                                      << int(com::DISP_E_TYPEMISMATCH);
        QTest::newRow("ConvertWithinEx without the limit") << "ConvertWithinEx"
                                                           << QVariantList{m_picture, out, 10, 10, false, 70}
                                                           << int(com::DISP_E_BADPARAMCOUNT);
        // A zero limit is refused as an overflow.
        QTest::newRow("ConvertWithinEx's limit 0") << "ConvertWithinEx"
                                                   << QVariantList{m_picture, out, 10, 10, false, 70, 0, 0}
                                                   << int(com::DISP_E_OVERFLOW);
        QTest::newRow("ConvertWithinEx's limit a text") << "ConvertWithinEx"
                                                        << QVariantList{m_picture, out, 10, 10, false, 70, "big", 0}
                                                        << int(com::DISP_E_TYPEMISMATCH);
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
        // The exception information is filled in but not checked; only the status matters here.
        QCOMPARE(com::callMethod(created.object, method, args, &result, &error), com::HResult(status));
        QVERIFY(!QFile::exists(m_dir.filePath("never.jpg")));
    }

    // Unloading is allowed only with no live object and no server lock. The first comparison
    // expects every object from earlier tests to be gone already.
    void canUnloadOnlyWhenNothingIsInUse()
    {
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_OK);
        {
            // The object lives only inside this block, so leaving the block makes unloading
            // possible again.
            com::Created created = com::createObject("janGraphics.Compendium");
            QVERIFY(created);
            QCOMPARE(m_exports->DllCanUnloadNow(), com::S_FALSE);
        }
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_OK);
        com::ClassFactoryPtr factory;
        // The factory for the listed class identifier is obtained, and a server lock taken through
        // it must also block unloading.
        QCOMPARE(m_exports->DllGetClassObject(QUuid("{78D8B6EA-BE6D-4E61-B516-B0873A65EF1E}"), &factory), com::S_OK);
        factory->lockServer(true);
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_FALSE);
        factory->lockServer(false);
        QCOMPARE(m_exports->DllCanUnloadNow(), com::S_OK);
        // A freshly made random identifier matches no class, so no factory is given.
        QCOMPARE(m_exports->DllGetClassObject(QUuid::createUuid(), &factory), com::CLASS_E_CLASSNOTAVAILABLE);
    }

    // The metadata is made from the identity header at build time: both say the same.
    void typeLibraryCarriesTheIdentity()
    {
        // The plugin's embedded metadata must match the Identity header's constants field for
        // field.
        const QJsonObject meta = QPluginLoader(m_library).metaData().value("MetaData").toObject();
        const QJsonObject library = meta.value("TypeLibrary").toObject();
        QCOMPARE(library.value("Name").toString(), QString::fromLatin1(jangraphics::kLibraryName));
        QCOMPARE(QUuid::fromString(library.value("Guid").toString()), jangraphics::kTypeLibrary);
        QCOMPARE(library.value("Version").toString(), QString::fromLatin1(jangraphics::kTypeLibraryVersion));
        QCOMPARE(library.value("HelpString").toString(), QString::fromLatin1(jangraphics::kDescription));
        QCOMPARE(meta.value("Version").toObject().value("FileVersion").toString(),
                 QString::fromLatin1(jangraphics::kFileVersion));

        const QJsonArray types = library.value("Types").toArray();
        // Exactly two types, the dispinterface first. Its members are read by index in the order
        // ConvertEx, Metadata, CheckEx, ConvertWithinEx, KeepTimes.
        QCOMPARE(types.size(), 2);
        const QJsonObject dispinterface = types.at(0).toObject();
        const QJsonObject coclass = types.at(1).toObject();
        QCOMPARE(dispinterface.value("Name").toString(), QStringLiteral("_Compendium"));
        QCOMPARE(QUuid::fromString(dispinterface.value("Guid").toString()), jangraphics::kCompendiumInterface);
        const QJsonObject convertEx = dispinterface.value("Members").toArray().at(0).toObject();
        QCOMPARE(convertEx.value("Name").toString(), QStringLiteral("ConvertEx"));
        // DispIds in the metadata are strings, so each is compared as text.
        QCOMPARE(convertEx.value("DispId").toString(), QStringLiteral("1"));
        QCOMPARE(convertEx.value("Parameters").toArray().size(), 6);
        const QJsonObject metadata = dispinterface.value("Members").toArray().at(1).toObject();
        QCOMPARE(metadata.value("Name").toString(), QStringLiteral("Metadata"));
        QCOMPARE(metadata.value("DispId").toString(), QString::number(jangraphics::kDispIdMetadata));
        QCOMPARE(metadata.value("Access").toString(), QStringLiteral("read write"));
        const QJsonObject checkEx = dispinterface.value("Members").toArray().at(2).toObject();
        QCOMPARE(checkEx.value("Name").toString(), QStringLiteral("CheckEx"));
        QCOMPARE(checkEx.value("DispId").toString(), QString::number(jangraphics::kDispIdCheckEx));
        QCOMPARE(checkEx.value("Kind").toString(), QStringLiteral("method"));
        // CheckEx must declare exactly ConvertEx's parameters, since it takes the same arguments.
        QCOMPARE(checkEx.value("Parameters").toArray(), convertEx.value("Parameters").toArray());
        const QJsonObject within = dispinterface.value("Members").toArray().at(3).toObject();
        QCOMPARE(within.value("Name").toString(), QStringLiteral("ConvertWithinEx"));
        QCOMPARE(within.value("DispId").toString(), QString::number(jangraphics::kDispIdConvertWithinEx));
        QCOMPARE(within.value("Parameters").toArray().size(), 8);
        const QJsonObject keepTimes = dispinterface.value("Members").toArray().at(4).toObject();
        QCOMPARE(keepTimes.value("Name").toString(), QStringLiteral("KeepTimes"));
        QCOMPARE(keepTimes.value("DispId").toString(), QString::number(jangraphics::kDispIdKeepTimes));
        QCOMPARE(coclass.value("Name").toString(), QString::fromLatin1(jangraphics::kClassName));
        QCOMPARE(QUuid::fromString(coclass.value("Guid").toString()), jangraphics::kCompendiumClsid);
        QCOMPARE(coclass.value("DefaultInterface").toString(), QStringLiteral("_Compendium"));

        // And the object answers by the listed dispatch identifier.
        com::Created created = com::createObject(jangraphics::kProgId);
        QVERIFY(created);
        com::DispId id = 0;
        // The live object must resolve each name to the identifier the metadata lists.
        QCOMPARE(com::query<com::IDispatch>(created.object)->getIdOfName("ConvertEx", &id), com::S_OK);
        QCOMPARE(id, 1);
        QCOMPARE(com::query<com::IDispatch>(created.object)->getIdOfName("Metadata", &id), com::S_OK);
        QCOMPARE(id, jangraphics::kDispIdMetadata);
        QCOMPARE(com::query<com::IDispatch>(created.object)->getIdOfName("CheckEx", &id), com::S_OK);
        QCOMPARE(id, jangraphics::kDispIdCheckEx);
        QCOMPARE(com::query<com::IDispatch>(created.object)->getIdOfName("ConvertWithinEx", &id), com::S_OK);
        QCOMPARE(id, jangraphics::kDispIdConvertWithinEx);
        QCOMPARE(com::query<com::IDispatch>(created.object)->getIdOfName("KeepTimes", &id), com::S_OK);
        QCOMPARE(id, jangraphics::kDispIdKeepTimes);
    }

    void unregistersWhatItRegistered()
    {
        // After unregistering, the identifier no longer creates an object. Registering again
        // restores it.
        QCOMPARE(m_exports->DllUnregisterServer(context()), com::S_OK);
        QVERIFY(!com::createObject("janGraphics.Compendium"));
        QCOMPARE(m_exports->DllRegisterServer(context()), com::S_OK);
        QVERIFY(com::createObject("janGraphics.Compendium"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCompendium)
#include "tst_compendium.moc"
