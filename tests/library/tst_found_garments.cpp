// The garment found with each product's thumbnail: a folder's photos get their garment boxes off
// the GUI thread, a photo where none is found gets none (the whole photo stands in), a box the
// user corrected is never replaced by a later search, and only corrections are saved.

#include "canvas/placement_editor.h"
#include "library/product_badges.h"
#include "library/product_browser.h"
#include "model/project_file.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QRectF as_fractions(const QRectF &box, const QSize &photo)
{
    return QRectF(box.x() / photo.width(), box.y() / photo.height(), box.width() / photo.width(),
                  box.height() / photo.height());
}

} // namespace

class TestFoundGarments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(autosaves.isValid() && dir.isValid()); }

    void a_folder_gets_its_garments_and_corrections_stay()
    {
        const QString folder = dir.filePath(QStringLiteral("shop"));
        QVERIFY(QDir().mkpath(folder));
        const QString far = folder + QStringLiteral("/a-far.png");
        const QString close = folder + QStringLiteral("/b-close.jpg");
        const QString plain = folder + QStringLiteral("/c-plain.png");
        const QSize far_size(900, 1200), close_size(1600, 1200);
        const QRectF far_tee(180, 260, 520, 640), close_tee(430, 90, 780, 960);
        QVERIFY(tee_photo(far_size, far_tee, QColor(150, 28, 36)).save(far));
        QVERIFY(tee_photo(close_size, close_tee, QColor(24, 40, 30)).save(close, "JPEG", 92));
        QImage empty(640, 480, QImage::Format_RGB32);
        empty.fill(QColor(230, 229, 225));
        QVERIFY(empty.save(plain));

        const QString project = dir.filePath(QStringLiteral("shop.tarvolin"));
        const QRectF drawn(0.1875, 0.25, 0.5625, 0.5);
        {
            MainWindow w;
            ScriptedPrompter *prompter = install_scripted_prompter(w);
            w.project_session()->set_autosave_folder(autosaves.path());
            w.load_products_folder(folder);
            QVERIFY(w.wait_for_thumbnails());

            // Found within 2 % of the photo's height of the drawn tee; none on the plain photo.
            const struct
            {
                QString path;
                QRectF truth;
            } tees[] = { { far, as_fractions(far_tee, far_size) },
                         { close, as_fractions(close_tee, close_size) } };
            for (const auto &tee : tees) {
                const std::optional<GarmentRecord> found = w.editor().garment_of(tee.path);
                QVERIFY2(found, qPrintable(tee.path));
                QVERIFY(!found->corrected);
                const QRectF box = found->box;
                const QString seen = QStringLiteral("%1: found %2, drawn %3")
                                             .arg(tee.path, QDebug::toString(box),
                                                  QDebug::toString(tee.truth));
                for (const auto &[a, b] : { std::pair { box.left(), tee.truth.left() },
                                            std::pair { box.right(), tee.truth.right() },
                                            std::pair { box.top(), tee.truth.top() },
                                            std::pair { box.bottom(), tee.truth.bottom() } })
                    QVERIFY2(std::abs(a - b) <= 0.02, qPrintable(seen));
            }
            QCOMPARE(w.editor().garment_of(plain), std::nullopt);
            // The plain photo's badge says no garment was found; the tees' do not.
            QVERIFY(w.products().garment_missing(plain));
            QVERIFY(!w.products().garment_missing(far) && !w.products().garment_missing(close));
            ProductProgress missing;
            missing.garment_missing = true;
            QVERIFY(badge_tooltip(missing).endsWith(
                    QStringLiteral("No garment found in this photo: the whole photo stands in for "
                                   "it when pasting relative to the garment.")));
            QVERIFY(!badge_tooltip(ProductProgress {}).contains(QStringLiteral("garment")));
            // Finding garments is no change of the user's: saved, the window is unmodified.
            prompter->file_names.enqueue(project);
            QVERIFY(w.project_session()->save());
            QVERIFY(!w.project_session()->is_modified());
            QVERIFY(!read_all(project).contains("garments"));

            // The user corrects the far photo's box; the search's result, offered again, leaves it.
            QCOMPARE(w.editor().set_garment({ far }, drawn, PlacementEditor::GarmentSource::User),
                     std::nullopt);
            w.products().offer_garment(far);
            QCOMPARE(w.editor().garment_of(far), (GarmentRecord { drawn, true }));
            QVERIFY(w.project_session()->is_modified());
            QVERIFY(w.project_session()->save());
        }

        // Reopened: the correction from the file, the other box found again, nothing unsaved.
        const std::optional<Project> saved = project_file::load(project, nullptr);
        QVERIFY(saved);
        QCOMPARE(saved->garments, (GarmentStore { { far, GarmentRecord { drawn, true } } }));
        MainWindow w;
        install_scripted_prompter(w);
        w.project_session()->set_autosave_folder(autosaves.path());
        QVERIFY(w.project_session()->open_project(project));
        QVERIFY(w.wait_for_thumbnails());
        QTRY_VERIFY(w.editor().garment_of(close).has_value());
        QCOMPARE(w.editor().garment_of(far), (GarmentRecord { drawn, true }));
        QVERIFY(!w.project_session()->is_modified());
    }

private:
    QTemporaryDir autosaves;
    QTemporaryDir dir;
};

TARVOLIN_TEST_MAIN(TestFoundGarments)
#include "tst_found_garments.moc"
