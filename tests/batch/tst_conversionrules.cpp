/*
 * Checks the pure conversion rules of the batch code with data-driven Qt tests. The rules covered
 * are rounding to a 32-bit integer with halves going to even, the new height or size that keeps a
 * picture's ratio, reading a typed width in the default locale, naming output files, and turning
 * progress into a percentage and text. Each _data function fills a table, and the matching test
 * function fetches every row and compares one call against it. Two tests change the process-wide
 * default locale, so cleanup puts the C locale back after each test function.
 */
#include "ConversionRules.h"

#include <QLocale>
#include <QTest>

using namespace batch;

// Registering the optional types lets QTest store them in data columns and compare them with
// QCOMPARE. An empty optional is how the rows expect "no result".
Q_DECLARE_METATYPE(std::optional<qint32>)
Q_DECLARE_METATYPE(std::optional<qint16>)

class TestConversionRules : public QObject {
    Q_OBJECT
private slots:
    // QLocale::setDefault is process-wide. Without this reset, the German locale set by one test
    // would change how later tests read or print numbers.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void roundsHalvesToEven_data();
    void roundsHalvesToEven();
    void newHeightKeepsTheFloatRatio_data();
    void newHeightKeepsTheFloatRatio();
    void newSizeByWidthOrLongEdge_data();
    void newSizeByWidthOrLongEdge();
    void widthReadInTheUsersLocale_data();
    void widthReadInTheUsersLocale();
    void outputNames_data();
    void outputNames();
    void outputNamesOfEveryKind_data();
    void outputNamesOfEveryKind();
    void progressPercentAndText_data();
    void progressPercentAndText();
    void progressTextIsPlainDecimal();
};

void TestConversionRules::roundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint32>>("expected");
    QTest::newRow("0.5") << 0.5 << std::optional<qint32>(0);
    QTest::newRow("1.5") << 1.5 << std::optional<qint32>(2);
    QTest::newRow("2.5") << 2.5 << std::optional<qint32>(2);
    QTest::newRow("2.51") << 2.51 << std::optional<qint32>(3);
    QTest::newRow("-1.5") << -1.5 << std::optional<qint32>(-2);
    QTest::newRow("-2.5") << -2.5 << std::optional<qint32>(-2);
    // 2147483647.4 rounds down to the largest qint32. The next row's 2147483647.5 is a half that
    // goes to the even 2147483648, one past the range, so it gives no value.
    QTest::newRow("largest") << 2147483647.4 << std::optional<qint32>(2147483647);
    QTest::newRow("above 32 bits") << 2147483647.5 << std::optional<qint32>();
    // -2147483648.5 lies halfway between -2147483649 and -2147483648, and the even one is the
    // smallest qint32. It is written as -2147483647 - 1 because the literal 2147483648 does not
    // fit an int before it is negated.
    QTest::newRow("smallest half") << -2147483648.5 << std::optional<qint32>(-2147483647 - 1);
    QTest::newRow("below 32 bits") << -2147483649.0 << std::optional<qint32>();
    // Infinity and NaN have no integer value, and they give an empty result rather than a clamped
    // one.
    QTest::newRow("infinite") << qInf() << std::optional<qint32>();
    QTest::newRow("not a number") << qQNaN() << std::optional<qint32>();
}

void TestConversionRules::roundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(std::optional<qint32>, expected);
    QCOMPARE(roundToInt32(value), expected);
}

void TestConversionRules::newHeightKeepsTheFloatRatio_data()
{
    QTest::addColumn<qint32>("sourceWidth");
    QTest::addColumn<qint32>("sourceHeight");
    QTest::addColumn<qint32>("newWidth");
    QTest::addColumn<std::optional<qint32>>("expected");
    // 1600x1200 at width 500 keeps the 4:3 shape: 500 * 1200 / 1600 = 375.
    QTest::newRow("1600x1200 at 500") << 1600 << 1200 << 500 << std::optional<qint32>(375);
    // 500 * 1 / 1000 = 0.5 is a half that goes to the even 0, so a very flat picture can get
    // height 0.
    QTest::newRow("1000x1 at 500: half to even") << 1000 << 1 << 500 << std::optional<qint32>(0);
    QTest::newRow("2x1 at 3: half to even") << 2 << 1 << 3 << std::optional<qint32>(2);
    // The exact value 500 * 3 / 1000 is 1.5, which halving to even would turn into 2. The row
    // expects 1 because the ratio is held as a 32-bit float, whose rounding puts the product just
    // under the half.
    QTest::newRow("1000x3 at 500: float ratio") << 1000 << 3 << 500 << std::optional<qint32>(1);
    // 500 * 1000 / 3 = 166666.67 rounds to 166667. No bound on the height is applied here short of
    // the 32-bit limit.
    QTest::newRow("portrait 3x1000 at 500") << 3 << 1000 << 500 << std::optional<qint32>(166667);
    QTest::newRow("4000x3000 at 1024") << 4000 << 3000 << 1024 << std::optional<qint32>(768);
    QTest::newRow("width 0") << 1600 << 1200 << 0 << std::optional<qint32>(0);
    // A width of 0 gives 0, and a negative width gives a negative height, so newHeight does not
    // check the wanted width.
    QTest::newRow("negative width passes on") << 1600 << 1200 << -500 << std::optional<qint32>(-375);
    // A source side of 0 gives no height instead of dividing by zero.
    QTest::newRow("no source width") << 0 << 1200 << 500 << std::optional<qint32>();
    QTest::newRow("no source height") << 1600 << 0 << 500 << std::optional<qint32>();
    // 2147483647 * 65500 is far beyond qint32, so the result is empty rather than wrapped.
    QTest::newRow("height beyond 32 bits") << 1 << 65500 << 2147483647 << std::optional<qint32>();
}

void TestConversionRules::newHeightKeepsTheFloatRatio()
{
    QFETCH(qint32, sourceWidth);
    QFETCH(qint32, sourceHeight);
    QFETCH(qint32, newWidth);
    QFETCH(std::optional<qint32>, expected);
    QCOMPARE(newHeight(sourceWidth, sourceHeight, newWidth), expected);
}

void TestConversionRules::newSizeByWidthOrLongEdge_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<bool>("longEdge");
    QTest::addColumn<QSize>("expected"); // empty: no size
    QTest::newRow("landscape by width") << QSize(1600, 1200) << false << QSize(500, 375);
    // 500 * 1600 / 1200 = 666.67, which rounds to 667.
    QTest::newRow("portrait by width") << QSize(1200, 1600) << false << QSize(500, 667);
    QTest::newRow("landscape by long edge") << QSize(1600, 1200) << true << QSize(500, 375);
    // By long edge, the height of 1600 is the side set to 500, and the width follows: 500 * 1200 /
    // 1600 = 375.
    QTest::newRow("portrait by long edge") << QSize(1200, 1600) << true << QSize(375, 500);
    QTest::newRow("square by long edge") << QSize(900, 900) << true << QSize(500, 500);
    // The ratio as a 32-bit float, halves to even, as for the height.
    QTest::newRow("3 x 1000 by long edge") << QSize(3, 1000) << true << QSize(1, 500);
    // 500 * 1 / 1000 = 0.5 goes to the even 0, and the zero width is returned as it is rather than
    // refused.
    QTest::newRow("1 x 1000: width 0 passes on") << QSize(1, 1000) << true << QSize(0, 500);
    // With length 3 the width is 3 * 1 / 2 = 1.5, a half that goes to the even 2.
    QTest::newRow("1 x 2 at 3: halves to even") << QSize(1, 2) << true << QSize(2, 3);
    // A source side of 0 leaves no ratio, so newSize returns no size.
    QTest::newRow("no height") << QSize(1600, 0) << true << QSize();
}

void TestConversionRules::newSizeByWidthOrLongEdge()
{
    QFETCH(QSize, source);
    QFETCH(bool, longEdge);
    QFETCH(QSize, expected);
    // The 1x2 row asks for length 3, which gives the 1.5 half above. Every other row uses 500.
    const qint32 length = source == QSize(1, 2) ? 3 : 500;
    const std::optional<QSize> size = batch::newSize(source.width(), source.height(), length, longEdge);
    // An empty optional becomes an empty QSize, which matches the rows that expect no size.
    QCOMPARE(size.value_or(QSize()), expected);
    // measuredSide must name the side the length is set on. That is the width alone, or the larger
    // of the two sides when longEdge is set, for example 1600 for 1200x1600.
    QCOMPARE(batch::measuredSide(source.width(), source.height(), longEdge),
             longEdge ? qMax(source.width(), source.height()) : source.width());
}

void TestConversionRules::widthReadInTheUsersLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("expected");
    QTest::newRow("plain") << "de_DE" << "500" << std::optional<qint32>(500);
    QTest::newRow("spaces around") << "de_DE" << " 640 " << std::optional<qint32>(640);
    // In de_DE the dot groups thousands, so "1.500" reads as 1500.
    QTest::newRow("German grouping") << "de_DE" << "1.500" << std::optional<qint32>(1500);
    // The German comma is the decimal mark, so "2,5" rounds half to even to 2, while "3,5" in the
    // next row goes to 4.
    QTest::newRow("German decimal, half to even") << "de_DE" << "2,5" << std::optional<qint32>(2);
    QTest::newRow("German decimal up") << "de_DE" << "3,5" << std::optional<qint32>(4);
    // "500.5" is not valid German grouping, since a grouping dot needs three digits after it. The
    // C locale then reads it as 500.5, which rounds to the even 500.
    QTest::newRow("C decimal as fallback") << "de_DE" << "500.5" << std::optional<qint32>(500);
    QTest::newRow("English grouping") << "en_US" << "1,500" << std::optional<qint32>(1500);
    QTest::newRow("negative") << "en_US" << "-20" << std::optional<qint32>(-20);
    QTest::newRow("zero") << "en_US" << "0" << std::optional<qint32>(0);
    QTest::newRow("letters") << "en_US" << "abc" << std::optional<qint32>();
    QTest::newRow("empty") << "en_US" << "" << std::optional<qint32>();
    // 3000000000 is more than qint32's largest value, 2147483647, so there is no width.
    QTest::newRow("beyond 32 bits") << "en_US" << "3000000000" << std::optional<qint32>();
}

void TestConversionRules::widthReadInTheUsersLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, expected);
    // This sets the process-wide default for the row, and cleanup restores C afterwards.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(parseWidth(text), expected);
}

void TestConversionRules::outputNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The rows agree with a rule of dropping the last four characters and appending
    // "_Resized.jpg", whatever the extension is.
    QTest::newRow(".jpg") << "a.jpg" << "a_Resized.jpg";
    // Dropping four characters from "Photo.JPEG" removes only "JPEG", so the dot stays before
    // "_Resized".
    QTest::newRow(".JPEG keeps the dot") << "Photo.JPEG" << "Photo._Resized.jpg";
    QTest::newRow("two dots") << "a.b.gif" << "a.b_Resized.jpg";
    QTest::newRow("bmp") << "x.bmp" << "x_Resized.jpg";
    // A name of fewer than four characters is dropped whole, leaving only the suffix.
    QTest::newRow("shorter than four") << "abc" << "_Resized.jpg";
    // A byte that is not UTF-8 is one character and stays itself.
    QTest::newRow("not UTF-8") << QString::fromUtf16(u"K\xDCE4se.jpg") << QString::fromUtf16(u"K\xDCE4se_Resized.jpg");
    // The lone surrogate counts as one of the four dropped characters, so ".jp" goes along with
    // it.
    QTest::newRow("not UTF-8 at the end") << QString::fromUtf16(u"ab.jp\xDCE4") << QString::fromUtf16(u"ab_Resized.jpg");
}

void TestConversionRules::outputNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The name goes into and out of filepath::Path, so the rule is checked on the Path type the
    // batch uses.
    QCOMPARE(resizedName(filepath::Path::fromText(name)).text(), expected);
}

// The window's kinds keep their rules; the newer kinds lose their whole
// extension, beside the original and in a subfolder or folder alike.
void TestConversionRules::outputNamesOfEveryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("beside");
    QTest::addColumn<QString>("elsewhere");
    // "beside" is the name used next to the original, and "elsewhere" is the name in another
    // folder. In another folder the jpg, gif and bmp kinds keep their name unchanged.
    QTest::newRow("jpg") << "a.jpg" << "a_Resized.jpg" << "a.jpg";
    QTest::newRow("JPEG keeps its dot and name") << "Photo.JPEG" << "Photo._Resized.jpg" << "Photo.JPEG";
    QTest::newRow("gif keeps its name") << "x.gif" << "x_Resized.jpg" << "x.gif";
    QTest::newRow("bmp keeps its name") << "x.bmp" << "x_Resized.jpg" << "x.bmp";
    // Newer kinds lose their whole extension, with letter case ignored. "IMG_0001.heic" becomes
    // "IMG_0001" plus "_Resized.jpg" beside, or plus ".jpg" elsewhere.
    QTest::newRow("heic") << "IMG_0001.heic" << "IMG_0001_Resized.jpg" << "IMG_0001.jpg";
    QTest::newRow("HEIC in capitals") << "IMG_0001.HEIC" << "IMG_0001_Resized.jpg" << "IMG_0001.jpg";
    QTest::newRow("heif") << "a.heif" << "a_Resized.jpg" << "a.jpg";
    QTest::newRow("hif") << "a.hif" << "a_Resized.jpg" << "a.jpg";
    QTest::newRow("avif") << "a.b.avif" << "a.b_Resized.jpg" << "a.b.jpg";
    QTest::newRow("png") << "Screenshot 1.png" << "Screenshot 1_Resized.jpg" << "Screenshot 1.jpg";
    QTest::newRow("webp") << "x.WebP" << "x_Resized.jpg" << "x.jpg";
    QTest::newRow("tif") << "scan.tif" << "scan_Resized.jpg" << "scan.jpg";
    QTest::newRow("tiff") << "scan.TIFF" << "scan_Resized.jpg" << "scan.jpg";
    // A name that is only ".png" falls back to the older rule: four characters are dropped beside,
    // and the name stays unchanged elsewhere.
    QTest::newRow("only an extension: the window's rule") << ".png" << "_Resized.jpg" << ".png";
    // Only the last extension counts. ".txt" is not a picture kind, so the older rule applies and
    // ".png" stays in the name.
    QTest::newRow("an extension inside the name") << "a.png.txt" << "a.png_Resized.jpg" << "a.png.txt";
}

void TestConversionRules::outputNamesOfEveryKind()
{
    QFETCH(QString, name);
    QFETCH(QString, beside);
    QFETCH(QString, elsewhere);
    // The second argument chooses beside (true) or elsewhere (false).
    QCOMPARE(outputFileName(filepath::Path::fromText(name), true).text(), beside);
    QCOMPARE(outputFileName(filepath::Path::fromText(name), false).text(), elsewhere);
}

void TestConversionRules::progressPercentAndText_data()
{
    QTest::addColumn<qint32>("done");
    QTest::addColumn<qint32>("all");
    QTest::addColumn<std::optional<qint16>>("percent");
    // 100 / 3 = 33.3 gives 33, and 200 / 3 = 66.7 gives 67.
    QTest::newRow("1 of 3") << 1 << 3 << std::optional<qint16>(33);
    QTest::newRow("2 of 3") << 2 << 3 << std::optional<qint16>(67);
    // 1 of 8 is 12.5%, and here halves go up, to 13, unlike the halves to even of roundToInt32.
    QTest::newRow("1 of 8: half up") << 1 << 8 << std::optional<qint16>(13);
    QTest::newRow("1 of 40: half up") << 1 << 40 << std::optional<qint16>(3);
    QTest::newRow("3 of 10") << 3 << 10 << std::optional<qint16>(30);
    QTest::newRow("0 of 5") << 0 << 5 << std::optional<qint16>(0);
    QTest::newRow("5 of 5") << 5 << 5 << std::optional<qint16>(100);
    // More done than all is capped at 100, and negative done at 0.
    QTest::newRow("more done than all") << 7 << 5 << std::optional<qint16>(100);
    QTest::newRow("negative done") << -1 << 5 << std::optional<qint16>(0);
    // Zero in all gives no percentage rather than a division by zero.
    QTest::newRow("nothing in all") << 1 << 0 << std::optional<qint16>();
    // 1000 of 1 is 100000%, beyond qint16's 32767. That gives no value at all, while 7 of 5 is
    // capped at 100.
    QTest::newRow("beyond 16 bits") << 1000 << 1 << std::optional<qint16>();
}

void TestConversionRules::progressPercentAndText()
{
    QFETCH(qint32, done);
    QFETCH(qint32, all);
    QFETCH(std::optional<qint16>, percent);
    QCOMPARE(progressPercent(done, all), percent);
}

void TestConversionRules::progressTextIsPlainDecimal()
{
    // German grouping would write 1234 as "1.234". The expected text shows that the counts are
    // written without grouping under any default locale, and the percent text passed in is placed
    // as given.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QCOMPARE(progressText(3, 10, QStringLiteral("30")), QStringLiteral("3/10 | 30%"));
    QCOMPARE(progressText(1234, 5000, QStringLiteral("25")), QStringLiteral("1234/5000 | 25%"));
}

QTEST_GUILESS_MAIN(TestConversionRules)
#include "tst_conversionrules.moc"
