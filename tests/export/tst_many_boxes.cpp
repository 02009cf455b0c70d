// Many boxes of one logo on a product: boxes of the same logo, size and turn share the logo
// prepared once, and the mockup is the one each box would give with a logo of its own. The
// oracle is the same product with every box given its own copy of the logo file, which nothing
// can share.

#include "export/mockup_render.h"

#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Box
{
    QPointF center;
    QSizeF size;
    double rotation = 0;
    Finish finish = Finish::Flat;
    int logo = 0; // which of the logos
};

} // namespace

Q_DECLARE_METATYPE(QList<Box>)

class TestManyBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shared_logos_give_the_same_mockup_data();
    void shared_logos_give_the_same_mockup();
};

void TestManyBoxes::shared_logos_give_the_same_mockup_data()
{
    QTest::addColumn<QList<Box>>("boxes");

    // A grid of small boxes over the photo, one after another in rows.
    const auto grid = [](int count, QSizeF size, const std::function<Box(int, Box)> &vary) {
        QList<Box> boxes;
        for (int i = 0; i < count; ++i)
            boxes.append(vary(i,
                              Box { { 12.0 + (i % 12) * 21.5, 14.0 + (i / 12) * 23.0 },
                                    size,
                                    0,
                                    Finish::Flat,
                                    0 }));
        return boxes;
    };
    QTest::newRow("one logo, one size") << grid(96, { 18, 14 }, [](int, Box box) { return box; });
    QTest::newRow("one logo, one size, turned") << grid(96, { 18, 14 }, [](int, Box box) {
        box.rotation = 17.5;
        return box;
    });
    QTest::newRow("two sizes and two turns of one logo")
            << grid(96, { 18, 14 }, [](int i, Box box) {
                   if (i % 2)
                       box.size = { 12, 16 };
                   if (i % 3 == 0)
                       box.rotation = -40;
                   return box;
               });
    // Enlarged and unturned, a Flat logo alone in a run is resized as the photo streams; the same
    // picture printed as Fabric is made whole. Neither may take the other's.
    QTest::newRow("enlarged, Flat beside Fabric") << grid(24, { 60, 48 }, [](int i, Box box) {
        box.center = { 40.0 + (i % 6) * 45.0, 36.0 + (i / 6) * 50.0 };
        if (i % 2)
            box.finish = Finish::Fabric;
        return box;
    });
    QTest::newRow("two logos at one size") << grid(96, { 18, 14 }, [](int i, Box box) {
        box.logo = i % 2;
        box.finish = i % 5 == 0 ? Finish::Fabric : Finish::Flat;
        return box;
    });
}

void TestManyBoxes::shared_logos_give_the_same_mockup()
{
    QFETCH(QList<Box>, boxes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo
            = write_photo_like_image(dir.filePath(QStringLiteral("tee.png")), 280, 230, 4);
    const QStringList logos = {
        write_photo_like_image(dir.filePath(QStringLiteral("crest.png")), 40, 30, 2),
        write_solid_image(dir.filePath(QStringLiteral("dot.png")), 24, 24,
                          QColor(30, 160, 90, 200)),
    };

    // The boxes once with the logos as they are, once with a copy of its logo for each box.
    QList<PlacementData> shared;
    QList<PlacementData> apart;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const Box &box = boxes.at(i);
        // Flat at full opacity: only that is printed as a plain "over".
        const PrintSettings print { box.finish, 45, box.finish == Finish::Flat ? 100 : 85 };
        const QString logo = logos.at(box.logo);
        const QString copy = dir.filePath(QStringLiteral("copy_%1.png").arg(i));
        QVERIFY(QFile::copy(logo, copy));
        shared.append({ int(i + 1), box.center, box.size, box.rotation, logo, print });
        apart.append({ int(i + 1), box.center, box.size, box.rotation, copy, print });
    }

    // Alone, as the window renders one mockup, and with a run's logo cache, as an export does.
    for (const bool run : { false, true }) {
        QByteArray bytes[2];
        for (int which = 0; which < 2; ++which) {
            mockup::Job job;
            job.shirt_path = photo;
            job.placements = which == 0 ? shared : apart;
            job.output_dir = dir.path();
            job.quality = 93;
            job.suffix = QStringLiteral("boxes");
            if (run)
                job.logos = std::make_shared<mockup::LogoCache>();
            (void)mockup::render_mockup_file(job, [&](const QString &, const QByteArray &made) {
                bytes[which] = made;
                return std::optional<QString>();
            });
        }
        QVERIFY(!bytes[0].isEmpty());
        QVERIFY2(bytes[0] == bytes[1], run ? "with a run's cache" : "alone");
    }
}

TARVOLIN_TEST_MAIN(TestManyBoxes)

#include "tst_many_boxes.moc"
