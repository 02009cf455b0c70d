// Logo variants in the export: a box whose logo has variants prints the pinned one, or the one the
// contrast rule picks from the photo under the box (turned, partly off the photo), and the mockup
// is the one the chosen file alone would give.

#include "export/mockup_render.h"
#include "export/variant_choice.h"

#include "test_main.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using garment_contrast::Variant;

namespace {

const QColor WHITE_TEE(246, 244, 240);
const QColor NAVY_TEE(22, 32, 78);

// A 400 x 300 photo drawn by `draw` over `base`, saved as `name` (its type by the extension).
QString write_photo(const QString &path, const QColor &base,
                    const std::function<void(QPainter &)> &draw = {})
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(base);
    if (draw) {
        QPainter painter(&image);
        draw(painter);
    }
    image.save(path, nullptr, 95);
    return path;
}

// A logo: `ink` in a 60 x 40 block with a transparent margin, as a logo file is drawn.
QString write_logo(const QString &path, const QColor &ink)
{
    QImage image(80, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(10, 10, 60, 40), ink);
    painter.end();
    image.save(path);
    return path;
}

} // namespace

class TestLogoVariants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void the_box_prints_the_chosen_variant_data();
    void the_box_prints_the_chosen_variant();
    void logos_without_variants_and_unmeasurable_boxes();

private:
    QString file(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

void TestLogoVariants::the_box_prints_the_chosen_variant_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("logos"); // "plain": black and white ink; "soft": two mid greys
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("low_contrast");

    const int automatic = int(VariantPin::Automatic);
    const int light = int(Variant::ForLightGarments), dark = int(Variant::ForDarkGarments);
    const QPointF middle(200, 150);
    const QSizeF size(120, 80);
    QTest::newRow("white tee: dark ink")
            << "white.jpg"
            << "plain" << middle << size << 0.0 << automatic << light << false;
    QTest::newRow("navy tee: light ink")
            << "navy.jpg"
            << "plain" << middle << size << 0.0 << automatic << dark << false;
    QTest::newRow("navy tee pinned Light: warned")
            << "navy.jpg"
            << "plain" << middle << size << 0.0 << int(VariantPin::Light) << light << true;
    QTest::newRow("white tee pinned Dark: warned")
            << "white.jpg"
            << "plain" << middle << size << 15.0 << int(VariantPin::Dark) << dark << true;
    // Both inks read fully on a grey near 0.179: the garment's luminance settles it.
    QTest::newRow("grey 118, luminance 0.181: dark ink")
            << "grey118.png"
            << "plain" << middle << size << 0.0 << automatic << light << false;
    QTest::newRow("grey 116, luminance 0.175: light ink")
            << "grey116.png"
            << "plain" << middle << size << 0.0 << automatic << dark << false;
    QTest::newRow("two soft inks on mid grey: neither reads")
            << "grey128.png"
            << "soft" << middle << size << 0.0 << automatic << light << true;
    // A white stripe down the navy: the box across it is mostly navy, turned along it all white.
    QTest::newRow("across the stripe")
            << "stripe.jpg"
            << "plain" << middle << QSizeF(200, 20) << 0.0 << automatic << dark << false;
    QTest::newRow("turned along the stripe")
            << "stripe.jpg"
            << "plain" << middle << QSizeF(200, 20) << 90.0 << automatic << light << false;
    // Half the box hangs off the left edge, where a navy strip runs: only the photo under the
    // box counts, so the white beside the strip wins (an edge repeated outward would be navy).
    QTest::newRow("partly off the photo")
            << "edge.png"
            << "plain" << QPointF(0, 150) << QSizeF(100, 40) << 0.0 << automatic << light << false;
}

void TestLogoVariants::the_box_prints_the_chosen_variant()
{
    QFETCH(QString, photo);
    QFETCH(QString, logos);
    QFETCH(QPointF, center);
    QFETCH(QSizeF, size);
    QFETCH(double, rotation);
    QFETCH(int, pin);
    QFETCH(int, variant);
    QFETCH(bool, low_contrast);

    write_photo(file(QStringLiteral("white.jpg")), WHITE_TEE);
    write_photo(file(QStringLiteral("navy.jpg")), NAVY_TEE);
    write_photo(file(QStringLiteral("grey118.png")), QColor(118, 118, 118));
    write_photo(file(QStringLiteral("grey116.png")), QColor(116, 116, 116));
    write_photo(file(QStringLiteral("grey128.png")), QColor(128, 128, 128));
    write_photo(file(QStringLiteral("stripe.jpg")), NAVY_TEE,
                [](QPainter &p) { p.fillRect(QRect(180, 0, 40, 300), WHITE_TEE); });
    write_photo(file(QStringLiteral("edge.png")), WHITE_TEE,
                [](QPainter &p) { p.fillRect(QRect(0, 0, 15, 300), NAVY_TEE); });
    const bool soft = logos == QLatin1String("soft");
    const QString logo = write_logo(file(QStringLiteral("crest.png")), QColor(200, 30, 30));
    const QString for_light = write_logo(file(QStringLiteral("crest-ink.png")),
                                         soft ? QColor(90, 90, 90) : QColor(18, 18, 22));
    const QString for_dark = write_logo(file(QStringLiteral("crest-white.png")),
                                        soft ? QColor(200, 200, 200) : QColor(252, 252, 250));

    mockup::Job job;
    job.shirt_path = file(photo);
    PlacementData box { 5, center, size, rotation, logo, PrintSettings { Finish::Flat, 30, 85 } };
    box.variant = VariantPin(pin);
    // A second box of a logo without variants prints as it always has.
    const PlacementData plain { 6,   QPointF(300, 60), QSizeF(50, 30),
                                0.0, for_dark,         PrintSettings { Finish::Flat, 20, 90 } };
    job.placements = { box, plain };
    job.variants.insert(logo, LogoVariants { for_light, for_dark, QString() });
    QList<variant_choice::BoxVariant> heard;
    job.chosen = [&heard](const QList<variant_choice::BoxVariant> &chosen) { heard = chosen; };

    const imaging::Image printed = mockup::render_mockup_image(job);
    QCOMPARE(heard.size(), 2);
    const variant_choice::BoxVariant &chosen = heard.first();
    QVERIFY(chosen.chooses);
    QVERIFY(chosen.measured);
    QCOMPARE(int(chosen.variant), variant);
    QCOMPARE(chosen.pin, VariantPin(pin));
    QCOMPARE(chosen.file, variant == int(Variant::ForLightGarments) ? for_light : for_dark);
    QCOMPARE(chosen.low_contrast, low_contrast);
    QCOMPARE(chosen.low_contrast, chosen.share() < garment_contrast::LOW_CONTRAST_SHARE);
    QVERIFY(!heard.last().chooses);
    QCOMPARE(heard.last().file, for_dark);

    // The mockup is the one the chosen file alone gives, and the unchosen one differs.
    mockup::Job direct = job;
    direct.variants.clear();
    direct.chosen = {};
    direct.placements[0].logo_path = chosen.file;
    QCOMPARE(printed.to_qimage(), mockup::render_mockup_image(direct).to_qimage());
    direct.placements[0].logo_path = chosen.file == for_light ? for_dark : for_light;
    QVERIFY(printed.to_qimage() != mockup::render_mockup_image(direct).to_qimage());
}

void TestLogoVariants::logos_without_variants_and_unmeasurable_boxes()
{
    const QString photo = write_photo(file(QStringLiteral("navy.jpg")), NAVY_TEE);
    const QString logo = write_logo(file(QStringLiteral("crest.png")), QColor(200, 30, 30));
    const QString for_dark = write_logo(file(QStringLiteral("crest-white.png")), Qt::white);
    variant_choice::LogoSamples samples;

    // Only the variant for dark garments given: the logo's own file stands for the light one.
    LogoVariantMap variants;
    variants.insert(logo, LogoVariants { QString(), for_dark, QString() });
    PlacementData box {
        2, QPointF(100, 100), QSizeF(80, 60), 0.0, logo, PrintSettings { Finish::Fabric, 40, 75 }
    };
    box.variant = VariantPin::Light;
    QList<variant_choice::BoxVariant> chosen
            = variant_choice::choose_for_product(photo, { box }, variants, samples);
    QCOMPARE(chosen.first().file, logo);
    box.variant = VariantPin::Automatic;
    chosen = variant_choice::choose_for_product(photo, { box }, variants, samples);
    QCOMPARE(chosen.first().file, for_dark);

    // Wholly off the photo, or on a photo that cannot be read: nothing measured, no warning,
    // the variant for light garments.
    PlacementData away = box;
    away.center = QPointF(-500, -500);
    chosen = variant_choice::choose_for_product(photo, { away }, variants, samples);
    QVERIFY(chosen.first().chooses);
    QVERIFY(!chosen.first().measured);
    QVERIFY(!chosen.first().low_contrast);
    QCOMPARE(chosen.first().file, logo);
    chosen = variant_choice::choose_for_product(file(QStringLiteral("gone.jpg")), { box }, variants,
                                                samples);
    QVERIFY(!chosen.first().measured);

    // A project without variants: the boxes go to the export untouched.
    mockup::Job job;
    job.shirt_path = photo;
    job.placements = { box };
    QCOMPARE(mockup::printed_placements(job), job.placements);
}

TARVOLIN_TEST_MAIN(TestLogoVariants)
#include "tst_logo_variants.moc"
