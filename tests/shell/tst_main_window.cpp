// The main window's frame: its initial state, the wiring of its widgets, its layout, the header
// that follows the main splitter, the brand row and the small helpers (icon, message boxes).

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "commands/box_commands.h"
#include "common/app_config.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "shell/update_check.h"
#include "test_main.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGraphicsScene>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// A shown window whose questions are answered by a script, with its start-up steps run.
struct ShownWindow
{
    // Members start up in declaration order, so the window exists before the prompter is installed
    // on it.
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    ScriptedPrompter *prompter = install_scripted_prompter(*window);

    bool show()
    {
        window->show();
        // False when the window never becomes exposed, so the caller's QVERIFY fails instead of
        // testing a hidden window.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QTest::qWait(0); // the 0 ms start-up timers
        return true;
    }
};

// Gives "left,top,right,bottom", or "no layout" for a null layout, so a comparison fails with
// readable text instead of crashing.
QString margins_text(const QLayout *layout)
{
    if (!layout)
        return QStringLiteral("no layout");
    const QMargins m = layout->contentsMargins();
    return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

// The items of a box layout as one line: widgets by object, spacings by size, stretches as such.
QString describe_row(const QLayout *layout, const QMap<const QWidget *, QString> &names)
{
    QStringList parts;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // A widget missing from names shows as "?", a spacer that expands as "stretch", a fixed
        // spacer as its width, and a nested layout as "layout".
        if (QWidget *widget = item->widget())
            parts.append(names.value(widget, QStringLiteral("?")));
        else if (QSpacerItem *spacer = item->spacerItem())
            parts.append(spacer->expandingDirections()
                                 ? QStringLiteral("stretch")
                                 : QString::number(spacer->sizeHint().width()));
        else
            parts.append(QStringLiteral("layout"));
    }
    return parts.join(QLatin1Char(','));
}

int left_width(const MainWindow &w)
{
    // Gives the width of the splitter's first widget, or -1 if the splitter has no sizes.
    return w.frame().main_splitter->sizes().value(0, -1);
}

// Drags the main splitter's handle by `dx` pixels in a few steps, as a user would. The handle
// follows the pointer, so each step is placed in screen coordinates fixed at the press.
void drag_splitter_handle(MainWindow &w, int dx)
{
    // Handle 1 lies between the splitter's widgets 0 and 1; a splitter's handle 0 is never shown.
    QSplitterHandle *handle = w.frame().main_splitter->handle(1);
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start));
    // Integer division gives steps such as 30, 60, 90 for dx = 90, or 11, 23, 35 for dx = 35, and
    // each step ends on the full dx.
    for (const int step : { dx / 3, 2 * dx / 3, dx })
        QTest::mouseMove(handle, handle->mapFromGlobal(start + QPoint(step, 0)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start + QPoint(dx, 0)));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The message filter is installed once, before any test function runs.
    void initTestCase() { install_test_message_filter(); }
    void fresh_window_has_its_title_size_and_icon();
    void fresh_window_is_empty_with_initial_choices();
    void lists_combos_and_sliders_have_their_settings();
    void widgets_are_wired_to_their_receivers();
    void layout_has_its_margins_order_and_stretch();
    void brand_row_shows_version_update_button_and_maker_logo();
    void header_column_starts_240_wide_then_follows_the_left_panel();
    void header_column_follows_drags_of_the_splitter_handle();
    void enlarging_the_window_widens_only_the_canvas_side();
    void icon_loads_existing_files_and_is_empty_otherwise_data();
    void icon_loads_existing_files_and_is_empty_otherwise();
    void messages_go_through_the_prompter_titled_tarvolin();
    void message_buttons_report_the_one_pressed_data();
    void message_buttons_report_the_one_pressed();
};

void TestMainWindow::fresh_window_has_its_title_size_and_icon()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = *s.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tarvolin"));
    QCOMPARE(w.size(), QSize(1280, 800));
    QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(!w.windowIcon().isNull());
    // Two calls must give the same status bar, so asking for it does not create a new one each
    // time.
    QCOMPARE(w.statusBar(), w.statusBar());
}

void TestMainWindow::fresh_window_is_empty_with_initial_choices()
{
    ShownWindow s;
    QVERIFY(s.show());
    const MainWindow &w = *s.window;

    // State fields.
    QVERIFY(w.project.logo_paths.isEmpty());
    QVERIFY(w.project.shirt_paths.isEmpty());
    QVERIFY(w.project.placements.isEmpty());
    QVERIFY(w.editor().current_image_path().isEmpty());
    QVERIFY(w.commands().copy_buffer().isEmpty());
    QVERIFY(!w.editor().last_selected_item());
    QVERIFY(w.editor().undo_stack().isEmpty());
    QCOMPARE(w.project.export_scale, 1.0);
    QCOMPARE(w.project.export_quality, 95);
    QCOMPARE(w.project.export_format, QStringLiteral("jpg"));
    QCOMPARE(w.project.export_suffix, QStringLiteral("mockup"));
    QVERIFY(w.logos().logo_pixmap_cache().isEmpty());
    QVERIFY(!w.editor().preview_enabled());
    // A fresh window has the built-in update address and no update request in flight.
    QCOMPARE(w.update_check().update_url(), UPDATE_INFO_URL);
    QVERIFY(!w.update_check().update_reply());
    // The editor has three slot colours from the start.
    QCOMPARE(w.editor().slot_colors().size(), 3);

    // Nothing loaded, nothing reported: no receiver ran while the widgets were filled.
    QCOMPARE(w.products().shirt_list()->count(), 0);
    QCOMPARE(w.logos().logo_list()->count(), 0);
    QVERIFY(!w.products().shirt_list()->currentItem());
    QVERIFY(w.editor().scene()->items().isEmpty());
    QCOMPARE(w.editor().view()->scene(), w.editor().scene());
    QCOMPARE(w.statusBar()->currentMessage(), QString());
    // On failure the texts of any messages shown are printed, one per line.
    QVERIFY2(s.prompter->messages.isEmpty(), qPrintable(s.prompter->texts().join(u'\n')));
    QVERIFY(s.prompter->captions.isEmpty());

    // Initial choices: sort by file name, list view, and thumbnails 96 pixels wide in both lists.
    QCOMPARE(w.products().sort_combo()->currentText(), QStringLiteral("Filename"));
    QCOMPARE(w.products().products_view_combo()->currentText(), QStringLiteral("List"));
    QCOMPARE(w.products().products_size_slider()->value(), 96);
    QCOMPARE(w.logos().logo_size_slider()->value(), 96);
    QCOMPARE(w.products().shirt_list()->viewMode(), QListView::ListMode);
    QCOMPARE(w.products().shirt_list()->iconSize(), QSize(96, 96));
    QCOMPARE(w.logos().logo_list()->iconSize(), QSize(96, 96));
}

void TestMainWindow::lists_combos_and_sliders_have_their_settings()
{
    // The window is built but not shown, since these settings are fixed at construction.
    MainWindow w;
    install_scripted_prompter(w);

    const auto items = [](const QComboBox *combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    };
    QCOMPARE(items(w.products().sort_combo()), QStringList({ "Filename", "Type" }));
    QCOMPARE(w.products().sort_combo()->maximumWidth(), 140);
    QCOMPARE(items(w.products().products_view_combo()), QStringList({ "List", "Grid" }));
    QCOMPARE(w.products().products_view_combo()->maximumWidth(), 140);

    QCOMPARE(w.products().shirt_list()->resizeMode(), QListView::Adjust);
    QCOMPARE(w.products().shirt_list()->movement(), QListView::Static);
    QCOMPARE(w.products().shirt_list()->spacing(), 6);
    QCOMPARE(w.products().shirt_list()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(
            w.products().shirt_list()->styleSheet(),
            QStringLiteral(
                    "QListWidget::item:selected {background: #2f3640;border: 1px solid #39FF14;}"));

    QCOMPARE(w.logos().logo_list()->viewMode(), QListView::IconMode);
    QCOMPARE(w.logos().logo_list()->resizeMode(), QListView::Adjust);
    QCOMPARE(w.logos().logo_list()->movement(), QListView::Static);
    QCOMPARE(w.logos().logo_list()->spacing(), 6);
    QCOMPARE(w.logos().logo_list()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(w.logos().logo_list()->gridSize(), QSize(112, 112));

    const QSlider *products = w.products().products_size_slider();
    QCOMPARE(products->orientation(), Qt::Horizontal);
    // Minimum, maximum, single step and page step are compared as one list, so a failure shows all
    // four values.
    QCOMPARE(QList<int>({ products->minimum(), products->maximum(), products->singleStep(),
                          products->pageStep() }),
             QList<int>({ 64, 200, 8, 16 }));
    const QSlider *logos = w.logos().logo_size_slider();
    QCOMPARE(logos->orientation(), Qt::Horizontal);
    QCOMPARE(QList<int>({ logos->minimum(), logos->maximum(), logos->singleStep(),
                          logos->pageStep() }),
             QList<int>({ 40, 120, 4, 8 }));
}

void TestMainWindow::widgets_are_wired_to_their_receivers()
{
    // A signal with a connection to its receiver (the window, or the part that owns the widget)
    // disconnects with a result of true. The window is built for this check only, since the check
    // cuts its wiring.
    MainWindow w;
    install_scripted_prompter(w);
    const QObject *receiver = &w;
    // Each call names the receiver expected for that signal, so a connection to any other object
    // leaves the call false and fails the check.
    QVERIFY(QObject::disconnect(w.editor().scene(), &QGraphicsScene::selectionChanged, &w.editor(),
                                nullptr));
    QVERIFY(QObject::disconnect(w.products().shirt_list(), &QListWidget::currentItemChanged,
                                &w.products(), nullptr));
    QVERIFY(QObject::disconnect(w.products().sort_combo(), &QComboBox::currentTextChanged,
                                &w.products(), nullptr));
    QVERIFY(QObject::disconnect(w.products().products_view_combo(), &QComboBox::currentTextChanged,
                                &w.products(), nullptr));
    QVERIFY(QObject::disconnect(w.products().products_size_slider(), &QSlider::valueChanged,
                                &w.products(), nullptr));
    QVERIFY(QObject::disconnect(w.logos().logo_size_slider(), &QSlider::valueChanged, &w.logos(),
                                nullptr));
    // The brand button and the main splitter are wired to the window itself, while the update
    // button goes to the update checker.
    QVERIFY(QObject::disconnect(w.frame().brand_label, &QToolButton::clicked, receiver, nullptr));
    QVERIFY(QObject::disconnect(w.frame().update_button, &QPushButton::clicked, &w.update_check(),
                                nullptr));
    QVERIFY(QObject::disconnect(w.frame().main_splitter, &QSplitter::splitterMoved, receiver,
                                nullptr));
}

void TestMainWindow::layout_has_its_margins_order_and_stretch()
{
    MainWindow w;
    install_scripted_prompter(w);

    QWidget *container = w.centralWidget();
    QVERIFY(container && container->layout());
    QCOMPARE(margins_text(container->layout()), QStringLiteral("0,0,0,0"));
    QCOMPARE(container->layout()->spacing(), 0);
    // The header row is the parent of the left header column and holds the canvas title beside it;
    // it sits above the main splitter in the central layout.
    QWidget *header = w.frame().left_header_container->parentWidget();
    QCOMPARE(margins_text(header->layout()), QStringLiteral("8,8,8,4"));
    QCOMPARE(container->layout()->indexOf(header), 0);
    QCOMPARE(container->layout()->indexOf(w.frame().main_splitter), 1);
    QCOMPARE(margins_text(w.frame().left_header_container->layout()), QStringLiteral("0,0,0,0"));
    QCOMPARE(w.frame().products_label->parentWidget(), w.frame().left_header_container);
    QCOMPARE(w.frame().products_label->text(), QStringLiteral("Products"));
    QCOMPARE(w.frame().canvas_label->text(), QStringLiteral("Canvas"));
    QCOMPARE(w.frame().canvas_label->parentWidget(), header);
    for (const QLabel *title : { w.frame().products_label, w.frame().canvas_label })
        QCOMPARE(title->styleSheet(), QStringLiteral("font-size: 16px; font-weight: 600;"));

    QCOMPARE(w.frame().main_splitter->orientation(), Qt::Horizontal);
    QCOMPARE(w.frame().main_splitter->count(), 2);
    QCOMPARE(w.frame().main_splitter->widget(0), w.frame().left_panel);
    QCOMPARE(w.frame().main_splitter->widget(1), w.frame().right_panel);
    // With stretch 0 on the left and 1 on the right, extra width goes to the canvas side, as the
    // resize test below checks.
    QCOMPARE(w.frame().left_panel->sizePolicy().horizontalStretch(), 0);
    QCOMPARE(w.frame().right_panel->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(margins_text(w.frame().left_panel->layout()), QStringLiteral("8,0,8,8"));
    QCOMPARE(margins_text(w.frame().right_panel->layout()), QStringLiteral("0,0,40,8"));

    QCOMPARE(w.frame().left_splitter->orientation(), Qt::Vertical);
    QCOMPARE(w.frame().left_splitter->count(), 2);
    QWidget *products_panel = w.frame().left_splitter->widget(0);
    QWidget *logos_panel = w.frame().left_splitter->widget(1);
    QVERIFY(products_panel->isAncestorOf(w.products().shirt_list()));
    QVERIFY(products_panel->isAncestorOf(w.products().sort_combo()));
    QVERIFY(products_panel->isAncestorOf(w.products().products_size_slider()));
    QVERIFY(logos_panel->isAncestorOf(w.logos().logo_list()));
    QVERIFY(logos_panel->isAncestorOf(w.logos().logo_size_slider()));
    // The products and logos panels share the left column's height with stretches 3 and 2.
    QCOMPARE(products_panel->sizePolicy().verticalStretch(), 3);
    QCOMPARE(logos_panel->sizePolicy().verticalStretch(), 2);

    QCOMPARE(w.editor().view()->parentWidget(), w.frame().right_panel);
    // The canvas view is the first item of the right panel, and the brand row the second.
    QCOMPARE(w.frame().right_panel->layout()->indexOf(w.editor().view()), 0);
}

void TestMainWindow::brand_row_shows_version_update_button_and_maker_logo()
{
    MainWindow w;
    install_scripted_prompter(w);

    QCOMPARE(w.frame().version_label->text(), QStringLiteral("V 1.1"));
    // The label must match both the literal and APP_VERSION, so the constant and the displayed
    // text are pinned together.
    QCOMPARE(w.frame().version_label->text(), QStringLiteral("V ") + APP_VERSION);
    QCOMPARE(w.frame().version_label->alignment(), Qt::AlignRight | Qt::AlignVCenter);

    QCOMPARE(w.frame().update_button->text(), QStringLiteral("Check Updates"));
    QCOMPARE(w.frame().update_button->minimumHeight(), 24);
    QCOMPARE(w.frame().update_button->maximumHeight(), 24);
    QCOMPARE(w.frame().update_button->toolTip(),
             QStringLiteral("Check online for a newer version."));
    QCOMPARE(w.frame().update_button->cursor().shape(), Qt::PointingHandCursor);

    QVERIFY(w.frame().brand_label->autoRaise());
    QCOMPARE(w.frame().brand_label->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!w.frame().brand_label->toolTip().isEmpty());
    // The maker's logo is shown 90 wide with its own proportions (960 x 320 gives 90 x 30).
    const QPixmap logo(QDir(ICON_DIR).filePath(QStringLiteral("halvicor.png")));
    QVERIFY(!logo.isNull());
    QVERIFY(!w.frame().brand_label->icon().isNull());
    // The height is truncated to a whole number by the cast, after scaling the logo's height by 90
    // over its width.
    QCOMPARE(w.frame().brand_label->iconSize(),
             QSize(90, static_cast<int>(logo.height() * (90.0 / logo.width()))));

    QWidget *brand_container = w.frame().brand_label->parentWidget();
    QCOMPARE(w.frame().version_label->parentWidget(), brand_container);
    QCOMPARE(brand_container->parentWidget(), w.frame().right_panel);
    QCOMPARE(margins_text(brand_container->layout()), QStringLiteral("0,0,0,0"));
    const QFrame *divider = nullptr;
    // The divider is the direct child frame drawn as a vertical line; if there were several, the
    // last one found is kept.
    for (const QFrame *frame : brand_container->findChildren<QFrame *>(Qt::FindDirectChildrenOnly))
        if (frame->frameShape() == QFrame::VLine)
            divider = frame;
    QVERIFY(divider);
    QCOMPARE(divider->frameShadow(), QFrame::Sunken);
    const QMap<const QWidget *, QString> names
            = { { w.frame().version_label, QStringLiteral("version") },
                { w.frame().update_button, QStringLiteral("update") },
                { divider, QStringLiteral("divider") },
                { w.frame().brand_label, QStringLiteral("brand") } };
    // From left to right: a stretch, a 24 pixel gap, then version, update, divider and brand with
    // 8 pixel gaps between them.
    QCOMPARE(describe_row(brand_container->layout(), names),
             QStringLiteral("stretch,24,version,8,update,8,divider,8,brand"));
    const QLayout *right_layout = w.frame().right_panel->layout();
    const int index = right_layout->indexOf(brand_container);
    QCOMPARE(index, 1);
    // The brand row keeps to the bottom right corner of the right panel.
    QCOMPARE(right_layout->itemAt(index)->alignment(), Qt::AlignRight | Qt::AlignBottom);
}

void TestMainWindow::header_column_starts_240_wide_then_follows_the_left_panel()
{
    ShownWindow s;
    MainWindow &w = *s.window;
    // Before the first turn of the event loop the column has its initial fixed width.
    QCOMPARE(w.frame().left_header_container->minimumWidth(), 240);
    QCOMPARE(w.frame().left_header_container->maximumWidth(), 240);

    QVERIFY(s.show());
    const int left = left_width(w);
    QVERIFY(left > 0);
    // QTRY_COMPARE runs the event loop until the column, resized after start-up, matches the
    // splitter's left side, and only then are its limits checked.
    QTRY_COMPARE(w.frame().left_header_container->width(), left);
    QCOMPARE(w.frame().left_header_container->maximumWidth(), left);
}

void TestMainWindow::header_column_follows_drags_of_the_splitter_handle()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = *s.window;
    QTRY_COMPARE(w.frame().left_header_container->width(), left_width(w));

    // The maximum width changes as soon as the splitter moves, while the actual width settles only
    // after the layout runs, so that one is awaited.
    for (const int dx : { 90, -60, 35 }) {
        const int before = left_width(w);
        drag_splitter_handle(w, dx);
        const int after = left_width(w);
        QCOMPARE(after, before + dx);
        QCOMPARE(w.frame().left_header_container->maximumWidth(), after);
        QTRY_COMPARE(w.frame().left_header_container->width(), after);
    }

    // Dragged to the window's edge, the splitter collapses the left panel, and the column
    // follows it down to nothing.
    const int before = left_width(w);
    // Dragging by the whole left width carries the handle to the window's left edge.
    drag_splitter_handle(w, -before);
    QCOMPARE(left_width(w), 0);
    QTRY_COMPARE(w.frame().left_header_container->width(), 0);
}

void TestMainWindow::enlarging_the_window_widens_only_the_canvas_side()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = *s.window;
    QTRY_COMPARE(w.frame().left_header_container->width(), left_width(w));
    const QList<int> before = w.frame().main_splitter->sizes();
    const QList<int> heights_before = w.frame().left_splitter->sizes();

    // 300 pixels wider and 200 taller than the starting 1280 by 800.
    w.resize(1280 + 300, 800 + 200);
    QTRY_COMPARE(w.size(), QSize(1580, 1000));
    const QList<int> after = w.frame().main_splitter->sizes();
    // The left side keeps its width and the canvas side takes all 300 extra pixels, so the header
    // column does not change either.
    QCOMPARE(after.value(0), before.value(0));
    QCOMPARE(after.value(1), before.value(1) + 300);
    QCOMPARE(w.frame().left_header_container->width(), before.value(0));

    // Both panels of the left column take part in the extra height.
    const QList<int> heights_after = w.frame().left_splitter->sizes();
    QVERIFY(heights_after.value(0) > heights_before.value(0));
    QVERIFY(heights_after.value(1) > heights_before.value(1));
    // The products panel, which has the larger vertical stretch, grows at least as much as the
    // logos panel.
    QVERIFY(heights_after.value(0) - heights_before.value(0)
            >= heights_after.value(1) - heights_before.value(1));
}

void TestMainWindow::icon_loads_existing_files_and_is_empty_otherwise_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("expect_icon");

    QTest::newRow("toolbar icon") << "zoom_in.png" << true;
    QTest::newRow("window icon") << "tarvolin1.ico" << true;
    // A missing file, a name with the wrong letter case, an empty name and a folder must all give
    // a null icon.
    QTest::newRow("missing file") << "no_such_icon.png" << false;
    QTest::newRow("wrong letter case") << "ZOOM_IN.png" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("a folder") << "src" << false;
}

void TestMainWindow::icon_loads_existing_files_and_is_empty_otherwise()
{
    QFETCH(QString, file);
    QFETCH(bool, expect_icon);

    MainWindow w;
    ScriptedPrompter *prompter = install_scripted_prompter(w);
    const QIcon icon = w.icon(file);
    QCOMPARE(icon.isNull(), !expect_icon);
    // A found icon must draw at 24 by 24, while a null one offers no sizes at all.
    if (expect_icon)
        QVERIFY(!icon.pixmap(24, 24).isNull());
    else
        QVERIFY(icon.availableSizes().isEmpty());
    // A failed icon load is silent, with no message box and no status text.
    QVERIFY(prompter->messages.isEmpty());
    QCOMPARE(w.statusBar()->currentMessage(), QString());
}

void TestMainWindow::messages_go_through_the_prompter_titled_tarvolin()
{
    MainWindow w;
    ScriptedPrompter *prompter = install_scripted_prompter(w);
    w.show_info(QStringLiteral("All done."));
    w.show_error(QStringLiteral("It failed."));
    QCOMPARE(prompter->messages.size(), 2);
    // The information and the error both reach the prompter with their own kind, and both are
    // titled "Tarvolin".
    QCOMPARE(prompter->messages[0].kind, Prompter::MessageKind::Information);
    QCOMPARE(prompter->messages[0].title, QStringLiteral("Tarvolin"));
    QCOMPARE(prompter->messages[0].text, QStringLiteral("All done."));
    QCOMPARE(prompter->messages[1].kind, Prompter::MessageKind::Critical);
    QCOMPARE(prompter->messages[1].title, QStringLiteral("Tarvolin"));
    QCOMPARE(prompter->messages[1].text, QStringLiteral("It failed."));
}

void TestMainWindow::message_buttons_report_the_one_pressed_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("expected");
    // The caller's buttons report their index in the order given, and OK reports -1.
    QTest::newRow("own button") << QStringLiteral("Open Folder") << 0;
    QTest::newRow("second own button") << QStringLiteral("Later") << 1;
    QTest::newRow("OK") << QStringLiteral("OK") << -1;
}

// The desktop's prompter: a real message box with OK and the caller's buttons.
void TestMainWindow::message_buttons_report_the_one_pressed()
{
    QFETCH(QString, press);
    QFETCH(int, expected);
    QStringList offered;
    // message_with_buttons blocks in the box's own event loop, so a timer polls every 10 ms for
    // the modal box to appear.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        for (QAbstractButton *button : box->buttons()) {
            // Texts are compared without the '&' mnemonic markers; the matching button is clicked
            // through a zero-delay timer, so the click happens after this handler has returned.
            offered.append(button->text().remove(QLatin1Char('&')));
            if (button->text().remove(QLatin1Char('&')) == press)
                QTimer::singleShot(0, button, &QAbstractButton::click);
        }
        QTimer::singleShot(2000, box, &QMessageBox::reject); // a broken test fails, not hangs
    });
    poll.start(10);
    QtPrompter prompter;
    const int pressed = prompter.message_with_buttons(
            nullptr, Prompter::MessageKind::Information, QStringLiteral("Tarvolin"),
            QStringLiteral("Export complete."),
            { QStringLiteral("Open Folder"), QStringLiteral("Later") });
    QCOMPARE(pressed, expected);
    offered.sort();
    // Sorted, the offered texts must be OK plus the two buttons of the caller, and no others.
    QCOMPARE(offered, (QStringList { "Later", "OK", "Open Folder" }));
}

TARVOLIN_TEST_MAIN(TestMainWindow)

#include "tst_main_window.moc"
