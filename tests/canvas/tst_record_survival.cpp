// Boxes keep every field, their print settings above all, whichever way they come back onto the
// canvas: a photo decoded on the spot or held ready, a placeholder replaced by the full photo, the
// canvas put back when a photo turns out not to decode, Undo and Redo across products, a paste, an
// opened project and recovered work; on photos below and above the size decoded on the spot.
// Saved, the file holds exactly what was put in; a project opened and saved without a change is
// the same bytes and shows no unsaved mark.

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "commands/copy_paste_rules.h"
#include "commands/print_settings_panel.h"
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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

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

qint64 instant_decode_pixels(const MainWindow &w)
{
    return w.products().instant_decode_pixels();
}

// ---- Files ----

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString lists(const QList<PlacementData> &records)
{
    QStringList lines;
    for (const PlacementData &record : records)
        lines.append(QStringLiteral("    ") + describe(record));
    return lines.isEmpty() ? QStringLiteral("    (none)") : lines.join(QLatin1Char('\n'));
}

// The boxes the project file at `project` holds for `product`, read from its JSON as they stand
// there; a number left out reads as -1, so that only what was written can match.
std::optional<QList<PlacementData>> saved_boxes(const QString &project, const QString &product)
{
    const QDir folder = QFileInfo(project).absoluteDir();
    const auto absolute = [&folder](const QJsonValue &path) {
        return QDir::cleanPath(folder.absoluteFilePath(path.toString()));
    };
    const QJsonArray entries = QJsonDocument::fromJson(read_all(project))
                                       .object()
                                       .value(QLatin1String("placements"))
                                       .toArray();
    for (const QJsonValue &entry : entries) {
        if (absolute(entry[QLatin1String("product")]) != product)
            continue;
        QList<PlacementData> boxes;
        for (const QJsonValue &box : entry[QLatin1String("boxes")].toArray()) {
            const QJsonArray center = box[QLatin1String("center")].toArray();
            const QJsonArray size = box[QLatin1String("size")].toArray();
            const QJsonValue print = box[QLatin1String("print")];
            PlacementData record;
            record.slot_id = box[QLatin1String("slot")].toInt(-1);
            record.center = QPointF(center.at(0).toDouble(-1), center.at(1).toDouble(-1));
            record.size = QSizeF(size.at(0).toDouble(-1), size.at(1).toDouble(-1));
            record.rotation = box[QLatin1String("rotation")].toDouble(-1);
            const QString logo = box[QLatin1String("logo")].toString();
            record.logo_path = logo.isEmpty() ? QString() : absolute(logo);
            record.print.finish = finish_named(print[QLatin1String("finish")].toString())
                                          .value_or(Finish::Flat);
            record.print.strength = print[QLatin1String("strength")].toInt(-1);
            record.print.opacity = print[QLatin1String("opacity")].toInt(-1);
            if (box[QLatin1String("corners")].isArray()) {
                const QJsonArray corners = box[QLatin1String("corners")].toArray();
                Quad quad;
                for (std::size_t i = 0; i < 4; ++i) {
                    const QJsonArray corner = corners.at(qsizetype(i)).toArray();
                    quad[i] = QPointF(corner.at(0).toDouble(-1), corner.at(1).toDouble(-1));
                }
                record.corners = quad;
            }
            record.variant = variant_pin_named(box[QLatin1String("variant")].toString(
                                                       QStringLiteral("Automatic")))
                                     .value_or(VariantPin::Automatic);
            boxes.append(record);
        }
        return boxes;
    }
    return std::nullopt;
}

// ---- The work ----

// A photos folder of two products and one that turns out not to decode (its header, read at the
// switch, promises a photo far too large to show on the spot, and one that is refused when
// decoded), and two logos.
struct Shop
{
    explicit Shop(QSize photo)
    {
        QDir(dir.path()).mkpath(QStringLiteral("photos"));
        QDir(dir.path()).mkpath(QStringLiteral("logos"));
        a = write_photo_like_image(file(QStringLiteral("photos/a.jpg")), photo.width(),
                                   photo.height(), 1);
        b = write_photo_like_image(file(QStringLiteral("photos/b.jpg")), photo.width(),
                                   photo.height(), 2);
        broken = file(QStringLiteral("photos/c.png"));
        QFile out(broken);
        if (out.open(QIODevice::WriteOnly))
            out.write(samples::png_declaring(20000, 20000));
        logos = { write_solid_image(file(QStringLiteral("logos/red.png")), 50, 30,
                                    QColor(220, 20, 20, 200)),
                  write_solid_image(file(QStringLiteral("logos/blue.png")), 31, 47,
                                    QColor(20, 20, 220)) };
    }
    QString file(const QString &name) const { return dir.filePath(name); }
    QString folder() const { return file(QStringLiteral("photos")); }
    QString project() const { return file(QStringLiteral("work.tarvolin")); }

    QTemporaryDir dir;
    QString a, b, broken; // rows 0, 1 and 2 of the product list
    QStringList logos;
};

// The boxes put on product a, every field away from its default; two share a slot, one is
// corner-pinned. Listed as the file lists them: by slot, boxes of one slot topmost first.
QList<PlacementData> records_put_in(const Shop &shop)
{
    PlacementData pinned { 9,   { 200.5, 150.25 }, { 70, 45.5 },
                           8.5, shop.logos[0],     { Finish::Fabric, 25, 65 } };
    pinned.corners
            = Quad { { { 160.25, 125.5 }, { 240.75, 131 }, { 236.5, 178.25 }, { 170, 172.5 } } };
    pinned.variant = VariantPin::Light;
    QList<PlacementData> records {
        { 3, { 150.5, 120.25 }, { 80, 50.5 }, 33.5, shop.logos[0], { Finish::Fabric, 80, 90 } },
        { 3, { 90.25, 200.5 }, { 30.5, 30.5 }, 270.5, shop.logos[1], { Finish::Fabric, 15, 55 } },
        { 7, { 260.75, 90.5 }, { 40.25, 60 }, -12.25, shop.logos[1], { Finish::Flat, 35, 40 } },
        pinned,
    };
    records[1].variant = VariantPin::Dark;
    return records;
}

// A shown window answering from a script, its autosaves in `autosaves`.
struct Window
{
    explicit Window(const QString &autosaves)
    {
        session().set_autosave_folder(autosaves);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not exposed");
        QTest::qWait(0);
        prompter->unanswered = 0; // the welcome dialog
    }
    ProjectSession &session() { return session_of(*w); }

    // Shows product `row` as a click does and waits for its photo; returns whether a placeholder
    // stood in for the photo first.
    bool show(int row)
    {
        click_product(*w, row);
        const bool placeholder = w->products().product_pending();
        if (!w->wait_for_product())
            qWarning("the photo did not arrive");
        return placeholder;
    }

    // The shop's photos and logos, the first photo shown; `keep_others`: whether the photos beside
    // the one shown may be held, so that coming back to one is at once.
    void open_shop(const Shop &shop, bool keep_others)
    {
        if (!keep_others)
            w->products().product_loader().set_budget_bytes(1);
        w->load_products_folder(shop.folder());
        w->add_logo_files(shop.logos);
        w->wait_for_product();
    }

    // Puts `records` on the canvas, bottom first.
    void put_in(const QList<PlacementData> &records)
    {
        for (auto record = records.crbegin(); record != records.crend(); ++record) {
            if (record->corners || record->variant != VariantPin::Automatic)
                w->editor().add_box(*record, false);
            else
                w->add_placement_item(record->center, record->size, record->logo_path,
                                      record->rotation, record->slot_id, false, record->print);
        }
    }

    // Only the boxes printed as one of `prints` are selected.
    void select_printed(const QList<PrintSettings> &prints)
    {
        for (ResizableRectItem *box : w->editor().scene_boxes())
            box->setSelected(prints.contains(box->print));
    }

    bool save_as(const QString &path)
    {
        prompter->file_names.enqueue(path);
        return session().save();
    }

    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
    ScriptedPrompter *prompter = install_scripted_prompter(*w);
};

// Every way boxes come back onto the canvas.
enum class Way {
    Direct, // from a photo decoded on the spot or held ready
    Placeholder, // onto a placeholder, then the full photo under them
    FailedLoad, // the canvas put back when the photo switched to does not decode
    Undo, // Undo across products
    Redo, // Redo across products
    Paste, // pasted onto another product, then back and forth
    OpenProject, // a saved project opened
    Recovery, // work recovered from an autosave
};

// The name under which an autosave counts as left by a process that has ended (no process has
// this number).
QString orphaned_name(const QString &folder)
{
    return folder + QStringLiteral("/autosave-2147483647.tarvolin");
}

} // namespace

Q_DECLARE_METATYPE(Way)

class RecordSurvivalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    void saved_as_put_in_whichever_way_boxes_come_back_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QSize>("photo");
        const QList<std::pair<const char *, Way>> ways = {
            { "direct", Way::Direct },
            { "placeholder", Way::Placeholder },
            { "failed load", Way::FailedLoad },
            { "undo", Way::Undo },
            { "redo", Way::Redo },
            { "paste", Way::Paste },
            { "open project", Way::OpenProject },
            { "recovery", Way::Recovery },
        };
        for (const auto &[name, way] : ways) {
            QTest::addRow("%s, photo decoded on the spot", name) << way << QSize(400, 300);
            QTest::addRow("%s, photo decoded on a worker", name) << way << QSize(1200, 1000);
        }
    }

    void saved_as_put_in_whichever_way_boxes_come_back()
    {
        QFETCH(Way, way);
        QFETCH(QSize, photo);
        Shop shop(photo);
        QTemporaryDir autosaves;
        const QList<PlacementData> put_in = records_put_in(shop);
        auto first = std::make_unique<Window>(autosaves.path());
        const bool large
                = qint64(photo.width()) * photo.height() > instant_decode_pixels(*first->w);
        first->open_shop(shop, way == Way::Direct);
        QCOMPARE(current_product(*first->w), shop.a);
        first->put_in(put_in);
        // Product a's photo is calibrated, in inches, by a slanted line.
        const Calibration calibration { { 10.5, 40.25 }, { 290.75, 61.5 }, 3.25, LengthUnit::Inch };
        QCOMPARE(first->w->editor().set_calibration({ shop.a }, calibration), std::nullopt);
        // Its garment box was corrected by hand; b's was only found, and is not saved.
        const QRectF garment(0.0625, 1.0 / 3.0, 0.8125, 0.5);
        QCOMPARE(first->w->editor().set_garment({ shop.a }, garment,
                                                PlacementEditor::GarmentSource::User),
                 std::nullopt);
        QCOMPARE(first->w->editor().set_garment({ shop.b }, QRectF(0.25, 0.125, 0.5, 0.75),
                                                PlacementEditor::GarmentSource::Detection),
                 std::nullopt);
        // What the products should hold once saved; a product missing here is not checked.
        QMap<QString, QList<PlacementData>> expected { { shop.a, put_in } };
        // The window whose work is saved in the end.
        Window *saving = first.get();
        std::unique_ptr<Window> second;

        switch (way) {
        case Way::Direct:
            first->show(1);
            QVERIFY(!first->show(0)); // at once, from the photo held since it was left
            break;
        case Way::Placeholder:
            first->show(1);
            QCOMPARE(first->show(0), large);
            break;
        case Way::FailedLoad:
            QVERIFY(first->show(2)); // the placeholder of a photo that then fails
            QCOMPARE(current_product(*first->w), shop.a);
            QCOMPARE(first->prompter->last_text(),
                     QStringLiteral("Failed to load image: %1").arg(shop.broken));
            break;
        case Way::Undo: {
            first->select_printed({ put_in[0].print });
            first->w->commands().apply_print_edit(PrintField::Opacity, { Finish::Fabric, 80, 10 });
            first->show(1);
            first->w->undo_last_action(); // a again, from before the edit
            QCOMPARE(current_product(*first->w), shop.a);
            QCOMPARE(first->w->products().product_pending(), large);
            QVERIFY(first->w->wait_for_product());
            break;
        }
        case Way::Redo:
            first->show(1);
            first->w->add_placement_from_rect(QRectF(20, 30, 60, 40)); // on b
            first->show(0);
            first->w->undo_last_action(); // b again, without its box
            QCOMPARE(current_product(*first->w), shop.b);
            QVERIFY(first->w->wait_for_product());
            first->w->redo_last_action(); // a again, as Undo found it
            QCOMPARE(current_product(*first->w), shop.a);
            QCOMPARE(first->w->products().product_pending(), large);
            QVERIFY(first->w->wait_for_product());
            break;
        case Way::Paste: {
            first->select_printed({ put_in[0].print, put_in[2].print, put_in[3].print });
            first->w->copy_selected_placements();
            click_product(*first->w, 1);
            QCOMPARE(first->w->products().product_pending(), large);
            first->w->paste_placements(); // onto b's placeholder when there is one
            first->show(0);
            QCOMPARE(first->show(1), large);
            QList<PlacementData> pasted;
            for (const PlacementData &record : { put_in[0], put_in[2], put_in[3] }) {
                PlacementData copy = denormalize_placement(
                        normalize_placement(record, QSizeF(photo)), QSizeF(photo));
                copy.logo_path.clear();
                pasted.append(copy);
            }
            expected.insert(shop.b, pasted);
            break;
        }
        case Way::OpenProject: {
            QVERIFY(first->save_as(shop.project()));
            second = std::make_unique<Window>(autosaves.path());
            QVERIFY(second->session().open_project(shop.project()));
            QCOMPARE(second->w->products().product_pending(), large);
            QVERIFY(!second->w->isWindowModified());
            QVERIFY(second->w->wait_for_product());
            QVERIFY(!second->session().is_modified());
            saving = second.get();
            break;
        }
        case Way::Recovery: {
            QVERIFY(first->save_as(shop.project()));
            first->show(1);
            first->w->add_placement_from_rect(QRectF(20, 30, 60, 40)); // unsaved, on b
            QVERIFY(first->session().write_autosave());
            const QString autosave = QDir(autosaves.path())
                                             .entryInfoList({ QStringLiteral("*.tarvolin") })
                                             .value(0)
                                             .filePath();
            QVERIFY(QFile::rename(autosave, orphaned_name(autosaves.path())));
            QVERIFY(QFile::rename(autosave + QStringLiteral(".origin"),
                                  orphaned_name(autosaves.path()) + QStringLiteral(".origin")));
            expected.insert(shop.b, first->session().document().placements.value(shop.b));
            QCOMPARE(expected.value(shop.b).size(), 1);

            second = std::make_unique<Window>(autosaves.path());
            second->prompter->answers.enqueue(QStringLiteral("Recover"));
            QVERIFY(second->session().offer_recovery());
            QCOMPARE(second->session().file_path(), shop.project());
            QCOMPARE(second->w->products().product_pending(), large);
            QVERIFY(second->w->wait_for_product());
            saving = second.get();
            break;
        }
        }

        QVERIFY(saving->save_as(shop.project()));
        for (auto product = expected.cbegin(); product != expected.cend(); ++product) {
            const std::optional<QList<PlacementData>> saved
                    = saved_boxes(shop.project(), product.key());
            QVERIFY2(saved, qPrintable(QStringLiteral("no boxes saved for %1").arg(product.key())));
            QVERIFY2(*saved == product.value(),
                     qPrintable(QStringLiteral("%1\n  saved:\n%2\n  put in:\n%3")
                                        .arg(QFileInfo(product.key()).fileName(), lists(*saved),
                                             lists(product.value()))));
        }
        QCOMPARE(saving->prompter->unanswered, 0);
        const std::optional<Project> reopened = project_file::load(shop.project(), nullptr);
        QVERIFY(reopened);
        QCOMPARE(reopened->calibrations.size(), 1);
        QVERIFY(reopened->calibrations.value(shop.a) == calibration);
        QCOMPARE(reopened->garments,
                 (GarmentStore { { shop.a, GarmentRecord { garment, true } } }));

        // Opened and saved again without a change: no unsaved mark, and the same bytes.
        const QByteArray saved = read_all(shop.project());
        Window again(autosaves.path());
        QVERIFY(again.session().open_project(shop.project()));
        QVERIFY2(!again.w->isWindowModified(), "unsaved mark right after opening");
        QVERIFY(again.w->wait_for_product());
        again.session().refresh_modified();
        QVERIFY2(!again.w->isWindowModified(), "unsaved mark once the photo is there");
        QVERIFY(again.session().save());
        QCOMPARE(read_all(shop.project()), saved);
    }
};

TARVOLIN_TEST_MAIN(RecordSurvivalTest)
#include "tst_record_survival.moc"
