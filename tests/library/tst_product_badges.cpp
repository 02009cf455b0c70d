// Each product in the list shows how far it is: a badge on its thumbnail with the boxes that hold a
// logo out of its boxes, kept up to date as boxes are drawn, given logos, pasted, deleted and
// undone, and read from a project when it opens.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "library/product_badges.h"
#include "library/product_browser.h"
#include "model/project_file.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "window_fixture.h"

#include <QAction>
#include <QGraphicsScene>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the first tool action whose visible text matches exactly, or nullptr when none does; the
// callers trigger the result directly.
QAction *action_named(const MainWindow &w, const QString &text)
{
    for (QAction *action : w.tool_actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

ProductBadgeDelegate *badges(const MainWindow &w)
{
    // The list's delegate is expected to be a ProductBadgeDelegate; dynamic_cast yields null if it
    // is any other delegate.
    return dynamic_cast<ProductBadgeDelegate *>(w.products().shirt_list()->itemDelegate());
}

QString badge(const MainWindow &w, int row)
{
    // Reads the row's progress from the delegate at column 0 and formats it with badge_text, the
    // same formatter badge_and_sentence checks, so an empty string here means the product has no
    // boxes.
    return badge_text(badges(w)->progress_at(w.products().shirt_list()->model()->index(row, 0)));
}

// Pixels of `color` painted over the row's thumbnail.
int painted(MainWindow &w, int row, const QColor &color)
{
    // Grabs what the viewport actually shows, so the count includes whatever the delegate painted
    // over the thumbnail.
    const QImage shown = w.products().shirt_list()->viewport()->grab().toImage();
    const QRect rect
            = w.products().shirt_list()->visualItemRect(w.products().shirt_list()->item(row));
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            // Each channel may differ by up to 11: for red (255, 0, 0) a pixel of (250, 8, 3)
            // counts, one of (240, 0, 0) does not. Only pixels inside this row's rectangle are
            // counted, so rows can be checked apart.
            if (qAbs(pixel.red() - color.red()) < 12 && qAbs(pixel.green() - color.green()) < 12
                && qAbs(pixel.blue() - color.blue()) < 12)
                ++count;
        }
    }
    return count;
}

PlacementData box(int slot, const QString &logo = {})
{
    // Position and size are fixed; the table rows vary only the slot and whether a logo path is
    // set.
    return PlacementData { slot, QPointF(50, 50), QSizeF(20, 20), 0.0, logo, PrintSettings {} };
}

} // namespace

class TestProductBadges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    void badge_and_sentence_data()
    {
        QTest::addColumn<QList<PlacementData>>("boxes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        // With no boxes the badge is empty rather than "0/0", and the sentence says so in words.
        QTest::newRow("none") << QList<PlacementData> {} << ""
                              << "No boxes";
        QTest::newRow("one without") << QList<PlacementData> { box(1) } << "0/1"
                                     << "1 box, without a logo";
        QTest::newRow("one with") << QList<PlacementData> { box(1, "l.png") } << "1/1"
                                  << "1 box, with a logo";
        // Three boxes, the first and third with a logo: the badge reads "2/3" and the sentence
        // counts both.
        QTest::newRow("some") << QList<PlacementData> { box(1, "l.png"), box(2), box(3, "m.png") }
                              << "2/3"
                              << "3 boxes, 2 with a logo";
        // When every box has a logo the sentence says "all" instead of a number; the next row
        // checks "none" for zero.
        QTest::newRow("all") << QList<PlacementData> { box(1, "l.png"), box(2, "l.png") } << "2/2"
                             << "2 boxes, all with a logo";
        QTest::newRow("none of two") << QList<PlacementData> { box(1), box(2) } << "0/2"
                                     << "2 boxes, none with a logo";
    }

    void badge_and_sentence()
    {
        QFETCH(QList<PlacementData>, boxes);
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        QCOMPARE(badge_text(progress_of(boxes)), text);
        QCOMPARE(progress_sentence(progress_of(boxes)), sentence);
    }

    void badges_follow_the_boxes()
    {
        WindowFixture f;
        const QString first = f.product(QStringLiteral("a.png"), 300, 200);
        const QString second = f.product(QStringLiteral("b.png"), 300, 200);
        QTemporaryDir logos;
        const QString logo
                = write_solid_image(logos.filePath(QStringLiteral("logo.png")), 40, 20, Qt::red);
        QVERIFY(f.show());
        f.w->load_products_folder(f.dir.path());
        // Both products are listed, in this order, so row 0 is a.png and row 1 is b.png.
        QCOMPARE(f.w->project.shirt_paths, (QStringList { first, second }));
        f.w->add_logo_files({ logo });
        // Waits for the thumbnails so the pixel counts below are taken over drawn rows.
        QVERIFY(f.w->wait_for_thumbnails());
        f.select_product(0);
        MainWindow &w = *f.w;
        const QColor partial = ProductBadgeDelegate::partial_color();
        const QColor done = ProductBadgeDelegate::done_color();
        QCOMPARE(badge(w, 0), QString());
        // Before any box exists neither badge colour appears on the row.
        QCOMPARE(painted(w, 0, partial) + painted(w, 0, done), 0);

        // Drawn with the mouse: one box, no logo yet.
        CanvasView *view = w.editor().view();
        // A drag with Shift held from scene point (40, 40) to (120, 100) draws one box on the
        // selected product.
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->mapFromScene(QPointF(40, 40)));
        QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, Qt::ShiftModifier,
                          view->mapFromScene(QPointF(120, 100)));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                            view->mapFromScene(QPointF(120, 100)));
        QCOMPARE(w.editor().scene_boxes().size(), 1);
        QCOMPARE(badge(w, 0), QStringLiteral("0/1"));
        // QTRY retries because the repaint may come after the event loop runs; more than 20 pixels
        // means a badge was painted, not a stray match.
        QTRY_VERIFY(painted(w, 0, partial) > 20);
        QCOMPARE(painted(w, 1, partial) + painted(w, 1, done), 0);

        // Given the logo: done.
        w.editor().scene_boxes().first()->setSelected(true);
        action_named(w, QStringLiteral("Assign Active Logo"))->trigger();
        QCOMPARE(badge(w, 0), QStringLiteral("1/1"));
        QTRY_VERIFY(painted(w, 0, done) > 20);
        // The finished colour replaces the partial one rather than being drawn beside it.
        QCOMPARE(painted(w, 0, partial), 0);

        // Copied to the second product: the box goes without its logo.
        action_named(w, QStringLiteral("Copy Placements"))->trigger();
        f.select_product(1);
        action_named(w, QStringLiteral("Paste Placements"))->trigger();
        // The pasted box carries no logo, so the second product reads "0/1" while the first keeps
        // "1/1".
        QCOMPARE(badge(w, 1), QStringLiteral("0/1"));
        QCOMPARE(badge(w, 0), QStringLiteral("1/1"));
        QTRY_VERIFY(painted(w, 1, partial) > 20);

        // Deleted with the key: no badge; Undo brings it back.
        w.editor().scene_boxes().first()->setSelected(true);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(w.editor().scene_boxes().size(), 0);
        // With no boxes left the badge disappears, and the first product's badge is not touched.
        QCOMPARE(badge(w, 1), QString());
        QTRY_COMPARE(painted(w, 1, partial), 0);
        QVERIFY(painted(w, 0, done) > 20);
        // Undo restores the deleted box and with it the "0/1" badge.
        w.undo_action()->trigger();
        QCOMPARE(badge(w, 1), QStringLiteral("0/1"));
        QTRY_VERIFY(painted(w, 1, partial) > 20);

        // A project opened in a new window shows them at once.
        const QString file = f.dir.filePath(QStringLiteral("shop.tarvolin"));
        // save returns a value only on failure, so an empty result means the file was written.
        QVERIFY(!project_file::save(w.project_session()->document(), file).has_value());
        WindowFixture g;
        QVERIFY(g.show());
        // The second window gets its badges only from the opened file, since nothing was drawn
        // there.
        QVERIFY(g.w->project_session()->open_project(file));
        QVERIFY(g.w->wait_for_thumbnails());
        QCOMPARE(badge(*g.w, 0), QStringLiteral("1/1"));
        QCOMPARE(badge(*g.w, 1), QStringLiteral("0/1"));
        QTRY_VERIFY(painted(*g.w, 0, done) > 20);
    }
};

TARVOLIN_TEST_MAIN(TestProductBadges)
#include "tst_product_badges.moc"
