// The arithmetic of a mockup, without images: sizes, fit, corner, clamp, names and suffixes.

#include "export/mockup_geometry.h"

#include "test_main.h"

#include <QTest>

using namespace mockup;

// Table-driven checks of the mockup geometry helpers, which work on sizes, points and strings with
// no images involved. Each slot ending in _data declares columns and adds rows. The slot of the
// same name without _data runs once per row, fetches the row's values and compares the helper's
// result with the expected column.
class TestMockupGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaled_base_size_truncates_data();
    void scaled_base_size_truncates();
    void target_size_is_truncated_and_clamped_data();
    void target_size_is_truncated_and_clamped();
    void fitted_size_takes_the_right_branch_data();
    void fitted_size_takes_the_right_branch();
    void rotation_threshold_data();
    void rotation_threshold();
    void corner_and_clamp_data();
    void corner_and_clamp();
    void output_name_keeps_all_but_the_last_extension_data();
    void output_name_keeps_all_but_the_last_extension();
    void effective_suffix_trims_and_defaults_data();
    void effective_suffix_trims_and_defaults();
    void suffix_problem_refuses_what_escapes_the_folder_data();
    void suffix_problem_refuses_what_escapes_the_folder();
    void suffix_problem_counts_bytes_not_characters();
};

// Rows for scaled_base_size: each side is multiplied by the scale and truncated, so 801 × 0.5 =
// 400.5 gives 400 and 599 × 0.5 = 299.5 gives 299.
void TestMockupGeometry::scaled_base_size_truncates_data()
{
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("half of 800x600") << QSize(800, 600) << 0.5 << QSize(400, 300);
    QTest::newRow("odd sides truncate") << QSize(801, 599) << 0.5 << QSize(400, 299);
    QTest::newRow("double") << QSize(800, 600) << 2.0 << QSize(1600, 1200);
    // This row and the next show that scales this close to 1 leave the decoded size untouched,
    // while 1.1 does scale: 1001 × 1.1 = 1101.1 gives 1101 and 999 × 1.1 = 1098.9 gives 1098.
    QTest::newRow("1.001 is still 1.0") << QSize(1001, 999) << 1.001 << QSize(1001, 999);
    QTest::newRow("0.9995 is still 1.0") << QSize(1001, 999) << 0.9995 << QSize(1001, 999);
    QTest::newRow("1.1 scales") << QSize(1001, 999) << 1.1 << QSize(1101, 1098);
    // 1 × 0.5 = 0.5 would truncate to 0, so it is raised to 1. 3 × 0.5 = 1.5 truncates to 1.
    QTest::newRow("one pixel never vanishes") << QSize(1, 3) << 0.5 << QSize(1, 1);
}

void TestMockupGeometry::scaled_base_size_truncates()
{
    QFETCH(QSize, decoded);
    QFETCH(double, scale);
    QFETCH(QSize, expected);
    QCOMPARE(scaled_base_size(decoded, scale), expected);
}

// Rows for target_size: the box is scaled and truncated, then each side is clamped between 1 and
// the matching side of the scaled base image.
void TestMockupGeometry::target_size_is_truncated_and_clamped_data()
{
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("base");
    QTest::addColumn<QSize>("expected");
    // 81 × 0.5 = 40.5 gives 40 and 41 × 0.5 = 20.5 gives 20. The base of 400x300 is the scaled
    // size from the first table's first row.
    QTest::newRow("worked example") << QSizeF(81, 41) << 0.5 << QSize(400, 300) << QSize(40, 20);
    QTest::newRow("doubled") << QSizeF(81, 41) << 2.0 << QSize(1600, 1200) << QSize(162, 82);
    // The width of 5000 is cut to the base width of 400. The height of 90 is already inside 300,
    // so it is kept.
    QTest::newRow("larger than the image")
            << QSizeF(5000, 90) << 1.0 << QSize(400, 300) << QSize(400, 90);
    QTest::newRow("both sides clamped")
            << QSizeF(5000, 5000) << 0.5 << QSize(400, 300) << QSize(400, 300);
    // 0.6 × 0.5 = 0.3 and 1.9 × 0.5 = 0.95 both truncate to 0, and both are raised to the minimum
    // of 1.
    QTest::newRow("tiny box is at least 1")
            << QSizeF(0.6, 1.9) << 0.5 << QSize(400, 300) << QSize(1, 1);
}

void TestMockupGeometry::target_size_is_truncated_and_clamped()
{
    QFETCH(QSizeF, box);
    QFETCH(double, scale);
    QFETCH(QSize, base);
    QFETCH(QSize, expected);
    QCOMPARE(target_size(box, scale, base), expected);
}

// Rows for fitted_logo_size: the logo keeps its aspect ratio and fills the target on one side. The
// branch depends on whether the logo is relatively wider than the target.
void TestMockupGeometry::fitted_size_takes_the_right_branch_data()
{
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");
    // The logo's ratio 150/50 = 3 exceeds the target's 40/20 = 2, so the width is set to 40 and
    // the height becomes 50 × 40 / 150 = 13.33, which gives 13.
    QTest::newRow("wider logo: width wins, 13.33 truncates")
            << QSize(150, 50) << QSize(40, 20) << QSize(40, 13);
    // The ratio 50/150 is below 2, so the height is set to 20 and the width becomes 50 × 20 / 150
    // = 6.67, which gives 6.
    QTest::newRow("taller logo: height wins") << QSize(50, 150) << QSize(40, 20) << QSize(6, 20);
    // Ratios 2 and 2 tie. The height branch gives height 20 and width 200 × 20 / 100 = 40, which
    // is exactly the target.
    QTest::newRow("equal ratios take the height branch")
            << QSize(200, 100) << QSize(40, 20) << QSize(40, 20);
    QTest::newRow("equal ratios, odd") << QSize(3, 1) << QSize(30, 10) << QSize(30, 10);
    // The height would be 1 × 10 / 500 = 0.02 and truncate to 0. It is raised to 1 so the logo
    // never has an empty side.
    QTest::newRow("500x1 in 10x10: height raised to 1")
            << QSize(500, 1) << QSize(10, 10) << QSize(10, 1);
    QTest::newRow("1x500 in 10x10: width raised to 1")
            << QSize(1, 500) << QSize(10, 10) << QSize(1, 10);
    // Fitting also enlarges: 10x5 becomes 300x150, with no cap at the logo's own size.
    QTest::newRow("enlarging") << QSize(10, 5) << QSize(300, 300) << QSize(300, 150);
}

void TestMockupGeometry::fitted_size_takes_the_right_branch()
{
    QFETCH(QSize, logo);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    QCOMPARE(fitted_logo_size(logo, target), expected);
}

// Rows for rotation_turns_logo: only magnitudes above 0.01 degrees count, 0.01 itself is included
// in the no-turn range, the sign does not matter, and 360 is not reduced to 0.
void TestMockupGeometry::rotation_threshold_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<bool>("turns");
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("+0.01 included") << 0.01 << false;
    QTest::newRow("-0.01 included") << -0.01 << false;
    QTest::newRow("+0.0101") << 0.0101 << true;
    QTest::newRow("-0.0101") << -0.0101 << true;
    QTest::newRow("90") << 90.0 << true;
    QTest::newRow("360 still turns (not reduced)") << 360.0 << true;
}

void TestMockupGeometry::rotation_threshold()
{
    QFETCH(double, rotation);
    QFETCH(bool, turns);
    QCOMPARE(rotation_turns_logo(rotation), turns);
}

// Rows for paste_corner and clamp_corner. The corner is the centre times the scale, minus half the
// logo, truncated toward zero. The clamp then keeps the whole logo inside the base.
void TestMockupGeometry::corner_and_clamp_data()
{
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<QSize>("base");
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("clamped");
    // 300 × 0.5 − 40/2 = 130 and 200 × 0.5 − 13/2 = 93.5, which gives 93. The logo already fits,
    // so the clamp changes nothing.
    QTest::newRow("worked example: 93.5 truncates")
            << QPointF(300, 200) << 0.5 << QSize(40, 13) << QSize(400, 300) << QPoint(130, 93)
            << QPoint(130, 93);
    // The corner is 395 − 20 = 375 and 295 − 6.5 = 288.5, giving 288. The clamp caps these at 400
    // − 40 = 360 and 300 − 13 = 287.
    QTest::newRow("worked example near the corner")
            << QPointF(790, 590) << 0.5 << QSize(40, 13) << QSize(400, 300) << QPoint(375, 288)
            << QPoint(360, 287);
    // The corner (−50 − 20, −20 − 10) = (−70, −30) is raised to (0, 0).
    QTest::newRow("centre left of and above the image")
            << QPointF(-50, -20) << 1.0 << QSize(40, 20) << QSize(400, 300) << QPoint(-70, -30)
            << QPoint(0, 0);
    // 10.2 − 10.5 = −0.3 and 5.0 − 5.5 = −0.5 both become 0 under truncation toward zero. Flooring
    // would give −1 instead.
    QTest::newRow("negative fraction truncates toward zero")
            << QPointF(10.2, 5.0) << 1.0 << QSize(21, 11) << QSize(400, 300) << QPoint(0, 0)
            << QPoint(0, 0);
    // The upper bound 400 − 440 = −40 falls below 0. When the bounds cross like this, x ends at 0.
    // The y value 150 − 10 = 140 fits and is kept.
    QTest::newRow("logo wider than the base: lower bound wins")
            << QPointF(200, 150) << 1.0 << QSize(440, 20) << QSize(400, 300) << QPoint(-20, 140)
            << QPoint(0, 140);
    // 300 × 2 − 162/2 = 519 and 200 × 2 − 54/2 = 373.
    QTest::newRow("doubled") << QPointF(300, 200) << 2.0 << QSize(162, 54) << QSize(1600, 1200)
                             << QPoint(519, 373) << QPoint(519, 373);
}

// The clamp is fed the expected unclamped corner from the same row, so each row checks both steps
// as they run in sequence.
void TestMockupGeometry::corner_and_clamp()
{
    QFETCH(QPointF, center);
    QFETCH(double, scale);
    QFETCH(QSize, logo);
    QFETCH(QSize, base);
    QFETCH(QPoint, corner);
    QFETCH(QPoint, clamped);
    QCOMPARE(paste_corner(center, scale, logo), corner);
    QCOMPARE(clamp_corner(corner, logo, base), clamped);
}

// Rows for output_file_name: the folder and the last extension are dropped, then "_", the suffix
// and ".jpg" are added. Because of this, front.png and front.jpg get the same name.
void TestMockupGeometry::output_name_keeps_all_but_the_last_extension_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    QTest::newRow("png") << "/p/front.png"
                         << "mockup"
                         << "front_mockup.jpg";
    QTest::newRow("jpg gives the same name") << "/p/front.jpg"
                                             << "mockup"
                                             << "front_mockup.jpg";
    QTest::newRow("webp with suffix sale") << "/p/tee.webp"
                                           << "sale"
                                           << "tee_sale.jpg";
    // Only ".JPEG" goes, whatever its case. The inner ".b" stays part of the stem.
    QTest::newRow("two dots") << "/p/a.b.JPEG"
                              << "x"
                              << "a.b_x.jpg";
    // Spaces, including the trailing one before the dot, and accented letters are kept as written.
    QTest::newRow("spaces and unicode") << "/p/été 2 .png"
                                        << "web"
                                        << "été 2 _web.jpg";
}

void TestMockupGeometry::output_name_keeps_all_but_the_last_extension()
{
    QFETCH(QString, product);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QCOMPARE(output_file_name(product, suffix), expected);
}

// Rows for effective_suffix: whitespace such as spaces and tabs is trimmed from both ends only. If
// nothing remains, the default "mockup" is used.
void TestMockupGeometry::effective_suffix_trims_and_defaults_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("kept") << "web"
                          << "web";
    QTest::newRow("trimmed") << "  web \t"
                             << "web";
    QTest::newRow("blanks only") << "   "
                                 << "mockup";
    QTest::newRow("empty") << ""
                           << "mockup";
    QTest::newRow("inner blank kept") << " a b "
                                      << "a b";
}

void TestMockupGeometry::effective_suffix_trims_and_defaults()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(effective_suffix(typed), expected);
}

// Each row is checked for whether suffix_problem refuses the suffix. A non-empty reason must
// appear somewhere in the refusal text.
void TestMockupGeometry::suffix_problem_refuses_what_escapes_the_folder_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("reason"); // empty: accepted
    QTest::newRow("plain") << "web"
                           << "";
    QTest::newRow("dots inside are fine") << "v1.2"
                                          << "";
    // A forward slash and a backslash give the same quoted reason.
    QTest::newRow("slash") << "../../etc/x"
                           << "\"/\"";
    QTest::newRow("backslash") << "a\\b"
                               << "\"/\"";
    // A suffix made only of dots is refused, while the dots inside "v1.2" are accepted.
    QTest::newRow("dot") << "."
                         << "\".\"";
    QTest::newRow("dot dot") << ".."
                             << "\".\"";
    // C0 controls, NUL, DEL and C1 controls such as U+0085 all fall under one reason.
    QTest::newRow("newline") << QStringLiteral("a\nb") << "control characters";
    QTest::newRow("tab") << QStringLiteral("a\tb") << "control characters";
    QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("x") << "control characters";
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << "control characters";
    QTest::newRow("C1 control") << QString(QChar(0x85)) << "control characters";
    // Invisible, yet they change how a name reads: "tee_\u202Egpj.exe" shows as "tee_exe.jpg".
    QTest::newRow("right-to-left override") << QStringLiteral("\u202Egpj.exe") << "U+202E";
    // Each invisible character in these rows is refused with its own code point in the message.
    QTest::newRow("right-to-left isolate") << QStringLiteral("a\u2067b") << "U+2067";
    QTest::newRow("right-to-left mark") << QStringLiteral("a\u200Fb") << "U+200F";
    QTest::newRow("zero-width space") << QStringLiteral("sa\u200Ble") << "U+200B";
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFFsale") << "U+FEFF";
    QTest::newRow("word joiner") << QStringLiteral("sa\u2060le") << "U+2060";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "U+2028";
    // Joiners are how Persian, Indic scripts and emoji are written.
    QTest::newRow("zero-width non-joiner in Persian")
            << QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645") << "";
    QTest::newRow("zero-width joiner in an emoji")
            << QStringLiteral("\U0001F469\u200D\U0001F4BB") << "";
    QTest::newRow("Hebrew") << QStringLiteral("\u05DE\u05D1\u05E6\u05E2") << "";
    // Half of a character beyond the first plane is no text: no file can carry it.
    QTest::newRow("lone high surrogate")
            << QString(QChar(0xD83D)) + QStringLiteral("sale") << "lone surrogate (U+D83D)";
    // A low surrogate with nothing before it is reported by its code point, even at the end of the
    // text.
    QTest::newRow("lone low surrogate at the end")
            << QStringLiteral("sale") + QChar(0xDC69) << "lone surrogate (U+DC69)";
    // In reversed order the first unit, U+DC69, is unpaired and is the one reported.
    QTest::newRow("surrogates in the wrong order")
            << QString(QChar(0xDC69)) + QChar(0xD83D) << "lone surrogate (U+DC69)";
    // A high surrogate followed by 'x' is unpaired, even though a low surrogate comes later.
    QTest::newRow("high surrogate before another character")
            << QString(QChar(0xD83D)) + QStringLiteral("x") + QChar(0xDC69) << "U+D83D";
    // A correctly paired surrogate is valid text and is accepted.
    QTest::newRow("emoji beyond the first plane") << QStringLiteral("\U0001F455") << "";
    // Invisible format characters beyond the first plane are refused as those within it.
    QTest::newRow("language tag") << QStringLiteral("sale\U000E0001") << "U+E0001";
    // 255 − 8 = 247 's' characters. "tee_" plus these plus ".jpg" is exactly 255 bytes. "tee" is
    // the longer product stem here, so tee's name sets the limit.
    QTest::newRow("255 bytes exactly")
            << QString(255 - int(strlen("tee_.jpg")), QLatin1Char('s')) << "";
    // 248 's' characters make tee's name 256 bytes, one over the accepted 255.
    QTest::newRow("256 bytes") << QString(256 - int(strlen("tee_.jpg")), QLatin1Char('s'))
                               << "too long";
}

// Suffixes are checked against two products. On an unexpected refusal, QVERIFY2 prints the refusal
// text, so the failure shows the reason.
void TestMockupGeometry::suffix_problem_refuses_what_escapes_the_folder()
{
    QFETCH(QString, suffix);
    QFETCH(QString, reason);
    const std::optional<QString> problem
            = suffix_problem(suffix, { QStringLiteral("/p/tee.png"), QStringLiteral("/p/a.jpg") });
    if (reason.isEmpty()) {
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
    } else {
        QVERIFY(problem);
        QVERIFY2(problem->contains(reason), qPrintable(*problem));
    }
}

void TestMockupGeometry::suffix_problem_counts_bytes_not_characters()
{
    // 124 "é" are 248 bytes: with "t_" and ".jpg" the name has 254 bytes, one more é makes 256.
    const QStringList products { QStringLiteral("/p/t.png") };
    QVERIFY(!suffix_problem(QString(124, QChar(0xE9)), products));
    const std::optional<QString> problem = suffix_problem(QString(125, QChar(0xE9)), products);
    QVERIFY(problem);
    // The refusal names the product whose output name is too long.
    QVERIFY2(problem->contains(QStringLiteral("t.png")), qPrintable(*problem));

    // A product whose own name leaves no room for any suffix fails when written; it does not make
    // every suffix unacceptable for the others.
    const QString long_product
            = QStringLiteral("/p/") + QString(252, QLatin1Char('n')) + QStringLiteral(".png");
    // 252 'n' characters plus "_web.jpg" would make a 260-byte name, yet "web" is still accepted.
    QVERIFY(!suffix_problem(QStringLiteral("web"), { long_product, QStringLiteral("/p/t.png") }));
}

TARVOLIN_TEST_MAIN(TestMockupGeometry)
#include "tst_mockup_geometry.moc"
