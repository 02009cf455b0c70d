// Damaged and hostile files, each through every door a file comes in by: the image layer's
// decoder, the canvas (read_for_display) and the export (a mockup render). Real photos with the
// quirks cameras write must go through all three untouched; damaged ones must fail the export
// with a sentence that says so (the canvas shows what decodes and says the same); files that
// declare more pixels than the caps allow are refused from their header, before any decoding.

#include "canvas/placement_editor.h"
#include "export/mockup_render.h"
#include "hostile_samples.h"
#include "imaging/display_read.h"
#include "imaging/image.h"
#include "library/product_browser.h"
#include "library/product_files.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

class TestHostileFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString logo;

    QString path(const QString &name) const { return dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path(name);
    }

    // Renders a mockup of `product` with one logo box into a folder of its own; the failure's
    // sentence, or nothing when the mockup was written.
    std::optional<QString> export_of(const QString &product, const QString &logo_path,
                                     const QString &folder, const PrintSettings &print = {})
    {
        QDir().mkpath(folder);
        mockup::Job job;
        job.shirt_path = product;
        job.output_dir = folder;
        job.placements
                = { PlacementData { 1, QPointF(100, 80), QSizeF(60, 40), 0.0, logo_path, print } };
        try {
            mockup::render_mockup_file(job);
        } catch (const std::exception &e) {
            return QString::fromStdString(e.what());
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        imaging::initialise();
        logo = write_solid_image(path("logo.png"), 120, 60, QColor(20, 120, 220, 200));
    }

    void real_photos_go_through_every_door_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        for (const samples::Sample &sample : samples::real_photo_jpegs())
            QTest::newRow(qPrintable(sample.name)) << sample.name << sample.bytes;
    }

    void real_photos_go_through_every_door()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString file = write(name, bytes);

        QString error;
        const auto decoded = imaging::decode(file, &error);
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(decoded->size(), QSize(320, 240));

        QString damage;
        const QImage shown = imaging::read_for_display(file, &error, {}, &damage);
        QVERIFY2(!shown.isNull(), qPrintable(error));
        QVERIFY2(damage.isEmpty(), qPrintable(damage));
        QCOMPARE(shown.size(), QSize(320, 240));

        const QString out = path("out-" + name);
        const std::optional<QString> failure = export_of(file, logo, out);
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 1);
    }

    void damaged_jpegs_never_ship_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("detail");
        const QStringList details { "Corrupt JPEG data", "Premature end", "Corrupt JPEG data",
                                    "Corrupt JPEG data" };
        const QList<samples::Sample> damaged = samples::damaged_jpegs();
        QCOMPARE(damaged.size(), details.size());
        for (qsizetype i = 0; i < damaged.size(); ++i)
            QTest::newRow(qPrintable(damaged[i].name))
                    << damaged[i].name << damaged[i].bytes << details[i];
    }

    void damaged_jpegs_never_ship()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, detail);
        const QString file = write(name, bytes);
        const QString message = "The image file is damaged: " + file + " (";

        QString error;
        QVERIFY(!imaging::decode(file, &error));
        QVERIFY2(error.startsWith(message) && error.contains(detail), qPrintable(error));

        // The canvas shows what decodes and says what the export will say; what does not decode
        // at all it refuses with that sentence.
        QString damage;
        error.clear();
        const QImage shown = imaging::read_for_display(file, &error, {}, &damage);
        if (!shown.isNull()) {
            QCOMPARE(shown.size(), QSize(320, 240));
            QVERIFY(error.isEmpty());
        } else {
            QVERIFY(damage.isEmpty());
            damage = error;
        }
        QVERIFY2(damage.startsWith(message) && damage.contains(detail), qPrintable(damage));

        // As a product and as a logo, printed Flat and on Fabric, the export fails the product
        // with the same sentence and writes nothing. (The decoder's own words may differ with
        // the order the rows are read in: "Premature end of JPEG file" or "of input file".)
        const QString product = write_photo_like_image(path("sound.jpg"), 320, 240);
        for (const auto &[photo, logo_file] :
             { std::pair { file, logo }, std::pair { product, file } }) {
            for (const PrintSettings &print :
                 { PrintSettings {}, PrintSettings { Finish::Fabric, 60, 100 } }) {
                const QString out = path("out-" + name + (photo == file ? "-photo-" : "-logo-")
                                         + finish_name(print.finish));
                const std::optional<QString> failure = export_of(photo, logo_file, out, print);
                QVERIFY(failure);
                QVERIFY2(failure->contains(message) && failure->contains(detail),
                         qPrintable(*failure));
                QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
            }
        }
    }

    void the_canvas_says_a_photo_is_damaged_in_the_status_bar()
    {
        QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
                .setValue(QStringLiteral("welcome_skip"), true);
        WindowFixture fixture;
        QVERIFY(fixture.show());
        const QString damaged = write("shown-damaged.jpg", samples::damaged_jpegs().first().bytes);
        const QString sound = write("shown-sound.jpg", samples::photo_jpeg());

        QVERIFY(fixture.w->load_shirt_image(damaged));
        QCOMPARE(fixture.w->editor().current_image_path(), damaged);
        QCOMPARE(fixture.w->editor().scene()->sceneRect(), QRectF(0, 0, 320, 240));
        const QString text = fixture.w->statusBar()->currentMessage();
        QVERIFY2(text.startsWith("The image file is damaged: " + damaged + " (Corrupt JPEG data"),
                 qPrintable(text));
        QVERIFY(fixture.prompter->messages.isEmpty());

        QVERIFY(fixture.w->load_shirt_image(sound));
        QCOMPARE(fixture.w->statusBar()->currentMessage(),
                 QStringLiteral("Loaded shown-sound.jpg"));

        // The same when the photo comes from the worker threads, as a big one does.
        fixture.w->products().set_instant_decode_pixels(0);
        QVERIFY(fixture.w->switch_product(damaged));
        QVERIFY(fixture.w->wait_for_product());
        QCOMPARE(fixture.w->editor().current_image_path(), damaged);
        QCOMPARE(fixture.w->statusBar()->currentMessage(), text);
        QVERIFY(fixture.w->load_shirt_image(sound));
        QVERIFY(fixture.w->load_shirt_image(damaged)); // now from the photo held for it
        QCOMPARE(fixture.w->statusBar()->currentMessage(), text);
        QVERIFY(fixture.prompter->messages.isEmpty());
    }

    void bombs_are_refused_from_the_header_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<bool>("as_logo");
        QTest::addColumn<QString>("message");

        const QString photo_cap = "The image is too large to open (%1 x %2 pixels; an image may "
                                  "have at most 160 megapixels";
        const QString logo_cap = "The image is too large to open as a logo (%1 x %2 pixels; a "
                                 "logo may have at most 50 megapixels";
        QTest::newRow("PNG 20000 x 20000") << "bomb.png" << samples::png_declaring(20000, 20000)
                                           << QSize(20000, 20000) << false << photo_cap;
        // libwebp decodes whole pictures: WebP has a cap of its own, below a photo's.
        const QString webp_cap = "The image is too large to open (%1 x %2 pixels; a WebP image "
                                 "may have at most 80 megapixels";
        QTest::newRow("WebP 16383 x 16383") << "bomb.webp" << samples::webp_declaring(16383, 16383)
                                            << QSize(16383, 16383) << false << webp_cap;
        QTest::newRow("WebP 12000 x 8000") << "wide.webp" << samples::webp_declaring(12000, 8000)
                                           << QSize(12000, 8000) << false << webp_cap;
        QTest::newRow("JPEG 60000 x 60000") << "bomb.jpg" << samples::jpeg_declaring(60000, 60000)
                                            << QSize(60000, 60000) << false << photo_cap;
        // Within a photo's cap, past a logo's.
        QTest::newRow("PNG 10000 x 10000 as logo")
                << "big-logo.png" << samples::png_declaring(10000, 10000) << QSize(10000, 10000)
                << true << logo_cap;
    }

    void bombs_are_refused_from_the_header()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, declared);
        QFETCH(bool, as_logo);
        QFETCH(QString, message);
        message = message.arg(declared.width()).arg(declared.height());
        QVERIFY(bytes.size() < 2000);
        const QString file = write(name, bytes);

        // Each holds a few hundred bytes of pixel data: decoded, it would fail as damaged. Only
        // a refusal that reads no more than the header gives the size sentence.
        QCOMPARE(imaging::dimensions(file), std::optional<QSize>(declared));
        const imaging::Role role = as_logo ? imaging::Role::Logo : imaging::Role::Photo;
        QString error;
        QVERIFY(!imaging::accepted_dimensions(file, role, &error));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        imaging::DecodeOptions options;
        options.role = role;
        QVERIFY(!imaging::decode(file, &error, options));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QVERIFY(imaging::read_for_display(file, &error, { role, 0 }).isNull());
        QVERIFY2(error.startsWith(message), qPrintable(error));

        // A refused product is refused before its logo is read: this logo is damaged, and its
        // own sentence would come first. A refused logo fails its product.
        const QString broken_logo = write("broken-logo.png", "\x89PNG\r\n\x1a\n and no more");
        const QString product = write_photo_like_image(path("product.png"), 320, 240);
        const QString out = path("out-" + name);
        const std::optional<QString> failure
                = as_logo ? export_of(product, file, out) : export_of(file, broken_logo, out);
        QVERIFY(failure);
        QVERIFY2(failure->contains(message), qPrintable(*failure));
        QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
    }

    void a_mockup_past_the_cap_is_refused_before_its_logos()
    {
        // 12000 x 10000 is within the cap; at scale 2 the mockup would not be.
        const QString file = write("big.png", samples::png_declaring(12000, 10000));
        const QString broken_logo = write("broken-logo-2.png", "\x89PNG\r\n\x1a\n and no more");
        mockup::Job job;
        job.shirt_path = file;
        job.output_dir = path("out-scaled");
        job.scale = 2.0;
        job.placements = { PlacementData { 1, QPointF(100, 80), QSizeF(60, 40), 0.0, broken_logo,
                                           PrintSettings {} } };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, mockup::render_mockup_file(job));
        try {
            mockup::render_mockup_file(job);
        } catch (const std::runtime_error &e) {
            const QString text = QString::fromStdString(e.what());
            QVERIFY2(text.startsWith("The mockup would be 24000 x 20000 pixels"), qPrintable(text));
            QVERIFY2(text.contains("smaller export scale"), qPrintable(text));
        }
    }

    void names_that_are_not_utf8_are_marked_with_the_reason()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Bytes that are not UTF-8 (Latin-1 "é"), written as they are.
        const QByteArray raw = QFile::encodeName(folder.path()) + "/caf\xE9.jpg";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes = samples::photo_jpeg();
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        write_photo_like_image(folder.filePath("plain.jpg"), 40, 30);

        const std::optional<QStringList> listed = list_product_files(folder.path());
        QVERIFY(listed);
        QCOMPARE(listed->size(), 2);
        const QString odd = listed->first().contains(QChar::ReplacementCharacter) ? listed->first()
                                                                                  : listed->last();
        QVERIFY(odd.contains(QChar::ReplacementCharacter));
        const std::optional<QString> why = unreadable_name_reason(odd);
        QVERIFY(why);
        QVERIFY2(why->contains("not valid UTF-8"), qPrintable(*why));
        QVERIFY(!unreadable_name_reason(folder.filePath("plain.jpg")));

        QString error;
        QVERIFY(!imaging::decode(odd, &error));
        QVERIFY2(error.startsWith("The file cannot be opened because its name is not valid UTF-8"),
                 qPrintable(error));
        QVERIFY(imaging::read_for_display(odd, &error).isNull());
        QVERIFY2(error.contains("not valid UTF-8"), qPrintable(error));
        const std::optional<QString> failure = export_of(odd, logo, path("out-utf8"));
        QVERIFY(failure && failure->contains("not valid UTF-8"));
    }

    void eps_files_are_held_to_their_limits_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QString too_much = "The EPS file could not be rendered: it used too much memory "
                                 "or disk: ";
        QTest::newRow("writes without end to its own output")
                << QByteArray("/f (logo.png) (w) file def /s 65536 string def "
                              "{ f s writestring } loop")
                << too_much;
        QTest::newRow("allocates without end")
                << QByteArray("/l null def { /l [ l 1000000 string ] def } loop") << too_much;
        QTest::newRow("draws no page") << QByteArray("1 0 0 setrgbcolor quit")
                                       << "The EPS file could not be rendered: it drew no page: ";
        QTest::newRow("calls what does not exist")
                << QByteArray("nosuchoperator showpage")
                << "The EPS file could not be rendered: Ghostscript found an error in it: ";
    }

    void eps_files_are_held_to_their_limits()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const QString file = write("limits.eps", samples::eps_with_body(body));
        imaging::DecodeOptions options;
        options.eps_min_longer_side = 100;
        options.eps_max_file_bytes = 4 * 1024 * 1024;
        options.eps_max_memory_bytes = 400 * 1024 * 1024;
        QString error;
        QVERIFY(!imaging::decode(file, &error, options));
        QVERIFY2(error.startsWith(message + file), qPrintable(error));
        // The operand stack Ghostscript prints after an error says nothing to a user.
        QVERIFY2(!error.contains("--nostringval--") && !error.contains("ended with code"),
                 qPrintable(error));
        if (message.contains("error in it"))
            QVERIFY2(error.contains("undefined"), qPrintable(error));
    }
};

TARVOLIN_TEST_MAIN(TestHostileFiles)
#include "tst_hostile_files.moc"
