// Random sequences of the window's own operations (draw, move, assign a logo to a box or to its
// slot everywhere, print settings, Corner Pin and Reset to Rectangle, copy and paste, delete,
// switch product, Undo, Redo, save, reopen) against a model of what every product's boxes should
// be. After every step the window's document equals the model: no record the sequence did not touch
// has changed, and every record it touched is what the model says. Saved files hold the model, and
// a reopened project shows no unsaved mark. The sequence number and the step are printed on
// failure; each sequence runs the same way every time.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "commands/box_commands.h"
#include "commands/copy_paste_rules.h"
#include "commands/print_settings_panel.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "library/product_loader.h"
#include "model/project_file.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include "hostile_samples.h"
#include "placement_text.h"
#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QLineF>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// ---- The window's state this test reaches, all of it here ----

ProjectSession &session_of(MainWindow &w)
{
    return *w.project_session();
}

QString current_product(const MainWindow &w)
{
    return w.editor().current_image_path();
}

// As a click on the product list's row.
void click_product(MainWindow &w, int row)
{
    w.products().shirt_list()->setCurrentRow(row);
}

// As a click on the logo list's row: that logo becomes the active one.
void choose_logo(MainWindow &w, int row)
{
    w.logos().logo_list()->setCurrentRow(row);
}

CanvasView &canvas_of(MainWindow &w)
{
    return *w.editor().view();
}

void set_instant_decode_pixels(MainWindow &w, qint64 pixels)
{
    w.products().set_instant_decode_pixels(pixels);
}

QtMessageHandler previous_handler = nullptr;

// The offscreen platform says what it cannot do each time an assignment's feedback shows.
// Installed from initTestCase, because QTest replaces any handler installed before it starts.
void drop_offscreen_warnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("does not support raise()"))
        || text.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    previous_handler(type, context, text);
}

// ---- Settings of the run ----

constexpr int SEQUENCES = 20;
constexpr int STEPS = 40;
constexpr qsizetype HISTORY_LIMIT = 50; // of Undo and of Redo
// Photos of more pixels than this show a placeholder first.
constexpr qint64 INSTANT_PIXELS = 80'000;
// A point this far outside a box's outline is clear of its handles (the rotate handle stands
// 24 px above it at 1:1).
constexpr double HANDLE_REACH = 32.0;

// ---- The model ----

struct Box
{
    PlacementData data;
    bool touched = false; // changed or made by an operation of the sequence
};

using Store = QMap<QString, QList<Box>>;

struct State
{
    QString current;
    Store store; // every product's boxes, the current one's included
};

void sort_by_slot(QList<Box> &boxes)
{
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box &a, const Box &b) { return a.data.slot_id < b.data.slot_id; });
}

void append_limited(QList<State> &history, State state)
{
    history.append(std::move(state));
    while (history.size() > HISTORY_LIMIT)
        history.removeFirst();
}

// What differs between the model's `expected` store and `actual`, or an empty string.
QString difference(const Store &expected, const PlacementStore &actual)
{
    QStringList lines;
    QStringList products = expected.keys();
    for (const QString &product : actual.keys()) {
        if (!products.contains(product))
            products.append(product);
    }
    for (const QString &product : std::as_const(products)) {
        const QList<Box> want = expected.value(product);
        const QList<PlacementData> got = actual.value(product);
        bool same = expected.contains(product) == actual.contains(product)
                && want.size() == got.size();
        for (qsizetype i = 0; same && i < want.size(); ++i)
            same = want[i].data == got[i];
        if (same)
            continue;
        lines.append(QStringLiteral("  %1: expected").arg(product.section(QLatin1Char('/'), -1)));
        for (const Box &box : want)
            lines.append(QStringLiteral("    %1 %2")
                                 .arg(box.touched ? "touched  " : "untouched", describe(box.data)));
        lines.append(QStringLiteral("  found"));
        for (const PlacementData &record : got)
            lines.append(QStringLiteral("    %1").arg(describe(record)));
    }
    return lines.join(QLatin1Char('\n'));
}

double reach(const PlacementData &box)
{
    return std::hypot(box.size.width(), box.size.height()) / 2 + HANDLE_REACH;
}

// ---- The work ----

// Products at rows 0 to 2 (the first and last shown after a placeholder, the middle decoded on
// the spot) and at row 3 one whose header promises a photo too large to be decoded: it shows a
// placeholder, then fails. Three logos.
struct Shop
{
    Shop()
    {
        QDir(dir.path()).mkpath(QStringLiteral("photos"));
        QDir(dir.path()).mkpath(QStringLiteral("logos"));
        for (int i = 0; i < 3; ++i)
            paths.append(
                    write_photo_like_image(dir.filePath(QStringLiteral("photos/p%1.jpg").arg(i)),
                                           sizes[i].width(), sizes[i].height(), i + 1));
        paths.append(dir.filePath(QStringLiteral("photos/p3.png")));
        QFile broken(paths.last());
        if (broken.open(QIODevice::WriteOnly))
            broken.write(samples::png_declaring(20000, 20000));
        const QList<QColor> colours
                = { QColor(220, 20, 20, 200), QColor(20, 20, 220), QColor(20, 200, 20) };
        for (int i = 0; i < 3; ++i)
            logos.append(write_solid_image(dir.filePath(QStringLiteral("logos/l%1.png").arg(i)),
                                           40 + 10 * i, 30, colours[i]));
    }

    // The work a sequence starts from: boxes on every good product, every field away from its
    // default, two of them sharing a slot.
    Project start() const
    {
        Project project;
        project.products_folder = dir.filePath(QStringLiteral("photos"));
        project.shirt_paths = paths;
        project.logo_paths = logos;
        project.placements.insert(
                paths[0],
                { { 2, { 70.5, 60.25 }, { 60, 40 }, 33.5, logos[0], { Finish::Fabric, 80, 90 } },
                  { 2, { 250.25, 200.5 }, { 50.5, 36 }, -20, logos[1], { Finish::Flat, 35, 40 } },
                  { 5, { 260, 70 }, { 44, 44 }, 90, logos[2], { Finish::Fabric, 25, 70 } } });
        project.placements.insert(
                paths[1],
                { { 3, { 80.25, 90 }, { 48, 30.5 }, 12.25, logos[1], { Finish::Flat, 10, 40 } },
                  { 4, { 200, 150.75 }, { 36, 52 }, 181, logos[0], { Finish::Fabric, 95, 15 } } });
        project.placements.insert(
                paths[2],
                { { 2, { 100, 100 }, { 64, 48 }, -45.5, logos[2], { Finish::Fabric, 0, 100 } },
                  { 9, { 230.5, 210 }, { 40, 40 }, 7, logos[0], { Finish::Flat, 50, 5 } } });
        return project;
    }

    const QList<QSize> sizes = { { 360, 280 }, { 280, 220 }, { 340, 300 }, { 20000, 20000 } };
    QTemporaryDir dir;
    QStringList paths;
    QStringList logos;
};

// One sequence: the window, the model beside it, and the operations applied to both.
class Sequence
{
public:
    Sequence(const Shop &shop, quint32 sequence_number, const QString &autosaves)
        : shop(shop), random(sequence_number), sequence_number(sequence_number)
    {
        project_path
                = shop.dir.filePath(QStringLiteral("sequence-%1.tarvolin").arg(sequence_number));
        w->resize(1200, 900);
        set_instant_decode_pixels(*w, INSTANT_PIXELS);
        // Only the photo on the canvas is held: a switch to any other large photo shows its
        // placeholder, whatever the timing.
        w->products().product_loader().set_budget_bytes(1);
        session().set_autosave_folder(autosaves);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not exposed");
        QTest::qWait(0);
        prompter->unanswered = 0; // the welcome dialog

        const Project start = shop.start();
        for (auto entry = start.placements.cbegin(); entry != start.placements.cend(); ++entry) {
            QList<Box> boxes;
            for (const PlacementData &record : entry.value())
                boxes.append(Box { record });
            now.store.insert(entry.key(), boxes);
        }
        if (const auto problem = project_file::save(start, project_path))
            qWarning("%s", qPrintable(*problem));
    }

    // Opens the starting project; false with `failure` set when the window disagrees.
    bool begin()
    {
        log.append(QStringLiteral("open the project"));
        if (!session().open_project(project_path))
            return fail(QStringLiteral("the project did not open"));
        opened();
        if (w->isWindowModified())
            return fail(QStringLiteral("unsaved mark right after opening"));
        return check();
    }

    // One random operation on the window and the model; false with `failure` set when the
    // window no longer matches the model.
    bool step()
    {
        const int pick = int(random.bounded(100));
        if (pick < 12)
            draw();
        else if (pick < 24)
            move();
        else if (pick < 32)
            assign(false);
        else if (pick < 36)
            assign(true);
        else if (pick < 43)
            edit_print();
        else if (pick < 46)
            pin();
        else if (pick < 60)
            switch_product();
        else if (pick < 68)
            undo();
        else if (pick < 74)
            redo();
        else if (pick < 79)
            copy();
        else if (pick < 85)
            paste();
        else if (pick < 89)
            remove();
        else if (pick < 93)
            wait();
        else if (pick < 97)
            return save() && check();
        else
            return reopen() && check();
        return check();
    }

    // Questions the script had no answer for.
    [[nodiscard]] int unanswered() const { return prompter->unanswered; }

    QString failure;
    QStringList log;

private:
    ProjectSession &session() { return session_of(*w); }
    int row_of(const QString &path) const { return int(shop.paths.indexOf(path)); }
    QSizeF canvas() const { return QSizeF(shop.sizes.at(row_of(now.current))); }
    QList<Box> &on_canvas() { return now.store[now.current]; }

    bool fail(const QString &what)
    {
        failure = QStringLiteral("sequence %1, step %2 (%3): %4\nsteps:\n  %5")
                          .arg(sequence_number)
                          .arg(log.size())
                          .arg(log.isEmpty() ? QString() : log.last(), what,
                               log.join(QStringLiteral("\n  ")));
        return false;
    }

    bool check()
    {
        if (current_product(*w) != now.current)
            return fail(QStringLiteral("the canvas shows %1, not %2")
                                .arg(current_product(*w), now.current));
        const QString differs = difference(now.store, session().document().placements);
        if (!differs.isEmpty())
            return fail(QStringLiteral("the document differs from the model:\n") + differs);
        return true;
    }

    // The model after a project was opened: its first product shown, no history.
    void opened()
    {
        now.current = shop.paths.first();
        list_row = 0;
        undo_history.clear();
        redo_history.clear();
    }

    void record_change()
    {
        append_limited(undo_history, now);
        redo_history.clear();
    }

    // A box of the canvas that a click can reach at its centre: big enough that the centre is
    // clear of its own handles, and far enough from every other box.
    std::optional<qsizetype> pick_box()
    {
        const QList<Box> &boxes = on_canvas();
        QList<qsizetype> reachable;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            const PlacementData &box = boxes[i].data;
            if (std::min(box.size.width(), box.size.height()) < 20)
                continue;
            bool clear = true;
            for (qsizetype j = 0; clear && j < boxes.size(); ++j)
                clear = j == i
                        || QLineF(box.center, boxes[j].data.center).length() > reach(boxes[j].data);
            if (clear)
                reachable.append(i);
        }
        if (reachable.isEmpty())
            return std::nullopt;
        return reachable.at(random.bounded(int(reachable.size())));
    }

    QPoint on_screen(const QPointF &scene_point) { return canvas_of(*w).mapFromScene(scene_point); }

    // A click at the box's centre: it alone is selected.
    void click(qsizetype index)
    {
        w->zoom_one_to_one();
        const QPoint at = on_screen(on_canvas().at(index).data.center);
        QTest::mouseClick(canvas_of(*w).viewport(), Qt::LeftButton, {}, at);
    }

    void draw()
    {
        const QSizeF size = canvas();
        const int width = 24 + int(random.bounded(40));
        const int height = 24 + int(random.bounded(40));
        const QRectF rect(random.bounded(int(size.width()) - width),
                          random.bounded(int(size.height()) - height), width, height);
        log.append(QStringLiteral("draw %1,%2 %3x%4")
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(width)
                           .arg(height));
        w->add_placement_from_rect(rect);
        record_change();
        std::set<int> slots;
        for (const Box &box : on_canvas())
            slots.insert(box.data.slot_id);
        on_canvas().append(Box {
                { next_slot_after(slots), rect.center(), rect.size(), 0.0, QString(), last_print },
                true });
        sort_by_slot(on_canvas());
    }

    void move()
    {
        const std::optional<qsizetype> index = pick_box();
        if (!index) {
            log.append(QStringLiteral("move: no box to move"));
            return;
        }
        const Box box = on_canvas().at(*index);
        const QSizeF size = canvas();
        QPoint by;
        while (by.isNull()) {
            by = QPoint(int(random.bounded(81)) - 40, int(random.bounded(81)) - 40);
            const QPointF to = box.data.center + by;
            if (to.x() < 25 || to.y() < 25 || to.x() > size.width() - 25
                || to.y() > size.height() - 25)
                by = QPoint();
        }
        log.append(QStringLiteral("move slot %1 by %2,%3")
                           .arg(box.data.slot_id)
                           .arg(by.x())
                           .arg(by.y()));
        w->zoom_one_to_one();
        QWidget *viewport = canvas_of(*w).viewport();
        const QPoint from = on_screen(box.data.center);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (const QPoint &p : { from + by / 2, from + by }) {
            QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, p);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + by);
        record_change();
        // Fetched again: the history now shares the list the box was read from.
        Box &moved = on_canvas()[*index];
        moved.data.center += by;
        if (moved.data.corners)
            moved.data.corners = translated(*moved.data.corners, by);
        moved.touched = true;
    }

    // The active logo to the clicked box, or to its slot on every product.
    void assign(bool everywhere)
    {
        const std::optional<qsizetype> index = pick_box();
        if (!index) {
            log.append(QStringLiteral("assign: no box to click"));
            return;
        }
        const int logo = int(random.bounded(int(shop.logos.size())));
        const int slot = on_canvas().at(*index).data.slot_id;
        log.append(QStringLiteral("assign logo %1 to slot %2%3")
                           .arg(logo)
                           .arg(slot)
                           .arg(everywhere ? QStringLiteral(" everywhere") : QString()));
        click(*index);
        choose_logo(*w, logo);
        if (everywhere)
            w->assign_active_logo_selection_to_all_shirts();
        else
            w->assign_active_logo();
        record_change();
        if (!everywhere) {
            on_canvas()[*index].data.logo_path = shop.logos[logo];
            on_canvas()[*index].touched = true;
            return;
        }
        for (QList<Box> &boxes : now.store) {
            for (Box &box : boxes) {
                if (box.data.slot_id == slot) {
                    box.data.logo_path = shop.logos[logo];
                    box.touched = true;
                }
            }
        }
    }

    void edit_print()
    {
        const std::optional<qsizetype> index = pick_box();
        if (!index) {
            log.append(QStringLiteral("print settings: no box to click"));
            return;
        }
        const Box box = on_canvas().at(*index);
        const PrintField field = PrintField(random.bounded(3));
        PrintSettings edited = box.data.print;
        switch (field) {
        case PrintField::Finish:
            edited.finish = random.bounded(2) ? Finish::Fabric : Finish::Flat;
            break;
        case PrintField::Strength: edited.strength = int(random.bounded(101)); break;
        case PrintField::Opacity: edited.opacity = int(random.bounded(101)); break;
        }
        log.append(QStringLiteral("print slot %1 as %2 %3 %4")
                           .arg(box.data.slot_id)
                           .arg(finish_name(edited.finish))
                           .arg(edited.strength)
                           .arg(edited.opacity));
        click(*index);
        w->commands().apply_print_edit(field, edited);
        const PrintSettings after = with_print_field(box.data.print, field, edited);
        if (after == box.data.print)
            return;
        record_change();
        on_canvas()[*index].data.print = after;
        on_canvas()[*index].touched = true;
        last_print = after;
    }

    // Corner Pin on the clicked box, or Reset to Rectangle on a pinned one.
    void pin()
    {
        const std::optional<qsizetype> index = pick_box();
        if (!index) {
            log.append(QStringLiteral("corner pin: no box to click"));
            return;
        }
        const Box box = on_canvas().at(*index);
        const bool pinning = !box.data.corners;
        log.append(QStringLiteral("%1 slot %2")
                           .arg(pinning ? QStringLiteral("corner-pin") : QStringLiteral("reset"))
                           .arg(box.data.slot_id));
        click(*index);
        w->commands().set_corner_pin(pinning);
        record_change();
        Box &changed = on_canvas()[*index];
        changed.data.corners = pinning ? std::optional(rectangle_corners(
                                       box.data.center, box.data.size, box.data.rotation))
                                       : std::nullopt;
        changed.touched = true;
    }

    void switch_product()
    {
        const int row = int(random.bounded(int(shop.paths.size())));
        const bool and_wait = random.bounded(2) == 0;
        log.append(QStringLiteral("switch to row %1%2")
                           .arg(row)
                           .arg(and_wait ? QStringLiteral(" and wait") : QString()));
        click_product(*w, row);
        if (row == list_row)
            return; // no change of the current row, no switch
        list_row = row;
        if (row == shop.paths.size() - 1) {
            // It fails once its decode ends; the canvas is put back as it was.
            w->wait_for_product();
            return;
        }
        if (and_wait)
            w->wait_for_product();
        now.current = shop.paths[row];
    }

    // Where Undo and Redo leave the model: `state` current, the list on its product.
    void restore(State state)
    {
        now = std::move(state);
        list_row = row_of(now.current);
    }

    void undo()
    {
        log.append(QStringLiteral("undo"));
        w->undo_last_action();
        if (undo_history.isEmpty())
            return;
        redo_history.append(now);
        while (redo_history.size() > HISTORY_LIMIT)
            redo_history.removeFirst();
        restore(undo_history.takeLast());
    }

    void redo()
    {
        log.append(QStringLiteral("redo"));
        w->redo_last_action();
        if (redo_history.isEmpty())
            return;
        append_limited(undo_history, now);
        restore(redo_history.takeLast());
    }

    void copy()
    {
        const std::optional<qsizetype> index = pick_box();
        if (!index) {
            log.append(QStringLiteral("copy: no box to click"));
            return;
        }
        const Box &box = on_canvas().at(*index);
        log.append(QStringLiteral("copy slot %1").arg(box.data.slot_id));
        click(*index);
        w->copy_selected_placements();
        copied = normalize_placement(box.data, canvas());
    }

    void paste()
    {
        log.append(QStringLiteral("paste"));
        w->paste_placements();
        if (!copied)
            return;
        record_change();
        std::set<int> slots;
        for (const Box &box : on_canvas())
            slots.insert(box.data.slot_id);
        PlacementData pasted = denormalize_placement(*copied, canvas());
        pasted.slot_id = pasted_slot_ids({ copied->slot_id }, slots).first();
        on_canvas().append(Box { pasted, true });
        sort_by_slot(on_canvas());
    }

    void remove()
    {
        const std::optional<qsizetype> index = pick_box();
        if (!index) {
            log.append(QStringLiteral("delete: no box to click"));
            return;
        }
        log.append(QStringLiteral("delete slot %1").arg(on_canvas().at(*index).data.slot_id));
        click(*index);
        w->delete_selected();
        record_change();
        on_canvas().removeAt(*index);
    }

    void wait()
    {
        log.append(QStringLiteral("wait for the photo"));
        w->wait_for_product();
    }

    // Saves, and checks the file against the model and the mark.
    bool save()
    {
        log.append(QStringLiteral("save"));
        if (!session().save())
            return fail(QStringLiteral("the save failed"));
        if (w->isWindowModified())
            return fail(QStringLiteral("unsaved mark right after saving"));
        QString error;
        const std::optional<Project> saved = project_file::load(project_path, &error);
        if (!saved)
            return fail(error);
        const QString differs = difference(now.store, saved->placements);
        if (!differs.isEmpty())
            return fail(QStringLiteral("the saved file differs from the model:\n") + differs);
        return true;
    }

    bool reopen()
    {
        if (!save())
            return false;
        log.append(QStringLiteral("reopen"));
        if (!session().open_project(project_path))
            return fail(QStringLiteral("the project did not open again"));
        opened();
        if (w->isWindowModified())
            return fail(QStringLiteral("unsaved mark right after opening"));
        return true;
    }

    const Shop &shop;
    QRandomGenerator random;
    quint32 sequence_number;
    QString project_path;
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
    ScriptedPrompter *prompter = install_scripted_prompter(*w);

    State now;
    QList<State> undo_history;
    QList<State> redo_history;
    int list_row = 0;
    PrintSettings last_print;
    std::optional<NormalizedPlacement> copied;
};

} // namespace

class RecordPropertiesTest : public QObject
{
    Q_OBJECT

    Shop shop;

private Q_SLOTS:
    void initTestCase() { previous_handler = qInstallMessageHandler(drop_offscreen_warnings); }

    void operations_change_only_what_they_touch()
    {
        QTemporaryDir autosaves;
        for (quint32 sequence_number = 1; sequence_number <= SEQUENCES; ++sequence_number) {
            Sequence sequence(shop, sequence_number, autosaves.path());
            bool ok = sequence.begin();
            for (int i = 0; ok && i < STEPS; ++i)
                ok = sequence.step();
            if (!ok) {
                // Line by line: a failure's own text is cut short.
                for (const QString &line : sequence.failure.split(QLatin1Char('\n')))
                    qInfo("%s", qPrintable(line));
            }
            QVERIFY2(ok, qPrintable(sequence.failure.section(QLatin1Char('\n'), 0, 0)));
            QCOMPARE(sequence.unanswered(), 0);
        }
    }
};

TARVOLIN_TEST_MAIN(RecordPropertiesTest)
#include "tst_record_properties.moc"
