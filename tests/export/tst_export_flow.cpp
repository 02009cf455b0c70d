// The "Output" command end to end with scripted answers: the settings dialog, the walk over the
// products with its progress dialog, per-product errors, cancel, the summary, and safe writing.

#include "canvas/placement_editor.h"
#include "export/export_controller.h"
#include "export/mockup_writer.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"
#include "tmpfs_mount.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <unistd.h>

namespace {

struct DialogValues
{
    double scale = 0;
    QString scale_text;
    int quality = 0;
    QString suffix;
    bool all_checked = false;
    bool selected_checked = false;
};

// Snapshot of the export dialog's fields as a script sees them when the dialog opens. The zero and
// false defaults make an expectation such as scale 1.0 or all_checked fail if the script never
// ran, rather than pass by chance.
DialogValues read_dialog(QDialog *dialog)
{
    DialogValues values;
    auto *scale = dialog->findChild<QDoubleSpinBox *>();
    values.scale = scale->value();
    // Holds the spin box's displayed text, not its value, so the tests also check how it is
    // formatted: 1.0 must show as "1.00" and 2.5 as "2.50".
    values.scale_text = scale->text();
    // An unnamed findChild returns the first match, so this assumes the dialog has one spin box,
    // one double spin box and one line edit. The two radio buttons are told apart only by their
    // object names, so renaming them in the dialog breaks every test that reads or sets the mode.
    values.quality = dialog->findChild<QSpinBox *>()->value();
    values.suffix = dialog->findChild<QLineEdit *>()->text();
    values.all_checked
            = dialog->findChild<QRadioButton *>(QStringLiteral("export_all_radio"))->isChecked();
    values.selected_checked
            = dialog->findChild<QRadioButton *>(QStringLiteral("export_selected_radio"))
                      ->isChecked();
    return values;
}

void click(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    // Presses a standard button of the dialog's button box the way a user would. The script then
    // reads dialog->result() to learn whether the dialog accepted the press or stayed open.
    dialog->findChild<QDialogButtonBox *>()->button(which)->click();
}

// A dialog script that sets the given values and presses Save.
ScriptedPrompter::DialogScript save_with(double scale, int quality, const QString &suffix,
                                         bool selected = false)
{
    // Captures by value so the script still holds its values when the prompter runs it later. The
    // fields are set before Save so the dialog checks the new values, and the returned result is
    // Accepted unless the dialog refused them.
    return [=](QDialog *dialog) {
        dialog->findChild<QDoubleSpinBox *>()->setValue(scale);
        dialog->findChild<QSpinBox *>()->setValue(quality);
        dialog->findChild<QLineEdit *>()->setText(suffix);
        // Only "selected" is ever set here: "all" relies on the dialog opening with that mode
        // checked, which saved_values_are_kept_and_mode_is_not shows happens on every opening.
        if (selected)
            dialog->findChild<QRadioButton *>(QStringLiteral("export_selected_radio"))
                    ->setChecked(true);
        click(dialog, QDialogButtonBox::Save);
        return dialog->result();
    };
}

ScriptedPrompter::DialogScript save_defaults()
{
    // Saves whatever the dialog shows. On a fresh window that is scale 1.0, quality 95 and suffix
    // "mockup", so products are written as e.g. p1_mockup.jpg at their own size.
    return [](QDialog *dialog) {
        click(dialog, QDialogButtonBox::Save);
        return dialog->result();
    };
}

QString summary(int written, int total, int skipped)
{
    // The information text expected at the end of a finished run. For example, summary(2, 5, 2)
    // gives "Export complete. Rendered: 2 / 5. Skipped (no placements): 2."
    return QStringLiteral("Export complete. Rendered: %1 / %2. Skipped (no placements): %3.")
            .arg(written)
            .arg(total)
            .arg(skipped);
}

QStringList entries(const QString &folder)
{
    // Lists hidden entries too, sorted by name. Any leftover of a failed or half-finished write
    // shows up in a comparison, not only the visible mockups.
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

// Each test gets a new temporary folder, window and scripted prompter in init(). Dialog scripts,
// folder answers and message answers queued on the prompter are used up in order as output_all()
// asks for them.
class TestExportFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void dialog_opens_with_the_run_values();
    void saved_values_are_kept_and_mode_is_not();
    void cancel_keeps_every_field_and_stops_the_export();
    void blank_suffix_becomes_mockup();
    void bad_suffix_is_refused_in_the_open_dialog_data();
    void bad_suffix_is_refused_in_the_open_dialog();

    void nothing_loaded_refuses();
    void no_folder_ends_silently();
    void five_products_two_written_one_error_two_skipped();
    void selected_mode_exports_exactly_the_selection();
    void selected_mode_without_selection_refuses();
    void cancel_starts_no_new_product();
    void summary_offers_to_open_the_output_folder_data();
    void summary_offers_to_open_the_output_folder();
    void rendering_leaves_the_gui_thread_free();
    void read_only_folder_fails_each_product_clearly();
    void full_disk_is_reported_and_leaves_nothing_behind();
    void outputs_that_collide_are_refused_or_kept_apart_data();
    void outputs_that_collide_are_refused_or_kept_apart();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Puts products into the window's list and store; `boxes[i]` < 0 leaves product i without an
    // entry, 0 gives it an empty list, n gives it n boxes carrying `logo`.
    void add_products(const QStringList &names, const QList<int> &boxes, const QString &logo);
    QString output_folder();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
    ScriptedPrompter *prompter = nullptr;
};

void TestExportFlow::init()
{
    // A new folder and window per test keep one test's products, placements and queued answers out
    // of the next.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    window = std::make_unique<MainWindow>();
    prompter = install_scripted_prompter(*window);
}

void TestExportFlow::cleanup()
{
    // The window is destroyed first, while the folder its products point into still exists.
    window.reset();
    dir.reset();
}

void TestExportFlow::add_products(const QStringList &names, const QList<int> &boxes,
                                  const QString &logo)
{
    // Blocks the list's signals while rows are added, so no handler reacts to half-built state
    // between the list and the project.
    const QSignalBlocker blocker(window->products().shirt_list());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString product = path(names.at(i));
        // Only missing files are generated. A test can write its own image under a product's name
        // beforehand, as full_disk does with big.png and small.png. The seed i + 1 gives each
        // product different content.
        if (!QFile::exists(product))
            write_photo_like_image(product, 160, 120, int(i) + 1);
        // Each product goes into the project's paths and into the list, with its full path stored
        // under Qt::UserRole on the list item.
        window->project.shirt_paths.append(product);
        auto *item = new QListWidgetItem(names.at(i), window->products().shirt_list());
        item->setData(Qt::UserRole, product);
        // A negative count leaves the product with no placements entry at all, while 0 stores an
        // empty list. Both count as "skipped" in the summary, as p2 and p5 do in
        // five_products_two_written_one_error_two_skipped.
        if (boxes.at(i) < 0)
            continue;
        QList<PlacementData> list;
        // Box b is numbered b + 1, placed 30 px further right per box and rotated 10 * b degrees.
        // All boxes use the same logo, which may be empty.
        for (int b = 0; b < boxes.at(i); ++b)
            list.append(PlacementData { b + 1, QPointF(40 + 30 * b, 60), QSizeF(40, 30), 10.0 * b,
                                        logo, PrintSettings {} });
        window->project.placements.insert(product, list);
    }
}

QString TestExportFlow::output_folder()
{
    // Lives inside the test's temporary folder, so it is removed with it.
    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    return out;
}

void TestExportFlow::dialog_opens_with_the_run_values()
{
    DialogValues seen;
    QString title;
    // get_export_settings runs the dialog through the prompter and returns only after the script
    // has pressed a button, so `seen` and `title` are filled when it returns.
    prompter->dialogs.enqueue([&](QDialog *dialog) {
        seen = read_dialog(dialog);
        title = dialog->windowTitle();
        click(dialog, QDialogButtonBox::Cancel);
        return dialog->result();
    });
    // Cancel yields no settings at all, not the unchanged defaults.
    QCOMPARE(window->get_export_settings(), std::nullopt);
    QCOMPARE(title, QStringLiteral("Export Preset"));
    QCOMPARE(seen.scale, 1.0);
    QCOMPARE(seen.scale_text, QStringLiteral("1.00"));
    QCOMPARE(seen.quality, 95);
    QCOMPARE(seen.suffix, QStringLiteral("mockup"));
    QVERIFY(seen.all_checked);
    QVERIFY(!seen.selected_checked);
}

void TestExportFlow::saved_values_are_kept_and_mode_is_not()
{
    // The suffix has spaces on both sides and the mode is "selected". The project keeps "web",
    // trimmed, while the mode is returned in the settings only.
    prompter->dialogs.enqueue(save_with(2.5, 80, QStringLiteral("  web "), true));
    const std::optional<ExportSettings> first = window->get_export_settings();
    QVERIFY(first);
    QCOMPARE(first->scale, 2.5);
    QCOMPARE(first->quality, 80);
    QCOMPARE(first->format, QStringLiteral("jpg"));
    QCOMPARE(first->mode, QStringLiteral("selected"));
    QCOMPARE(window->project.export_suffix, QStringLiteral("web"));

    DialogValues seen;
    prompter->dialogs.enqueue([&](QDialog *dialog) {
        seen = read_dialog(dialog);
        click(dialog, QDialogButtonBox::Save);
        return dialog->result();
    });
    const std::optional<ExportSettings> second = window->get_export_settings();
    QCOMPARE(seen.scale_text, QStringLiteral("2.50"));
    QCOMPARE(seen.quality, 80);
    QCOMPARE(seen.suffix, QStringLiteral("web"));
    // The second opening shows "all" again although the first run chose "selected": the mode lasts
    // one run, while scale, quality and suffix are kept.
    QVERIFY(seen.all_checked);
    QVERIFY(second);
    QCOMPARE(second->mode, QStringLiteral("all"));
}

void TestExportFlow::cancel_keeps_every_field_and_stops_the_export()
{
    add_products({ QStringLiteral("a.png") }, { 1 }, {});
    // Every field is changed before Cancel, so any field that were stored on edit rather than on
    // Save would show up in the project.
    prompter->dialogs.enqueue([](QDialog *dialog) {
        dialog->findChild<QDoubleSpinBox *>()->setValue(3.0);
        dialog->findChild<QSpinBox *>()->setValue(10);
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("changed"));
        click(dialog, QDialogButtonBox::Cancel);
        return dialog->result();
    });
    // Goes through the full command rather than get_export_settings, to show the cancelled dialog
    // also ends the export.
    window->output_all();
    QCOMPARE(window->project.export_scale, 1.0);
    QCOMPARE(window->project.export_quality, 95);
    QCOMPARE(window->project.export_format, QStringLiteral("jpg"));
    QCOMPARE(window->project.export_suffix, QStringLiteral("mockup"));
    // No folder asked for, nothing said.
    QVERIFY(prompter->captions.isEmpty());
    QVERIFY(prompter->messages.isEmpty());
}

void TestExportFlow::blank_suffix_becomes_mockup()
{
    window->project.export_suffix = QStringLiteral("old");
    // A suffix of spaces only trims to empty and is stored as "mockup", replacing the earlier
    // "old", with no message.
    prompter->dialogs.enqueue(save_with(1.0, 95, QStringLiteral("   ")));
    QVERIFY(window->get_export_settings());
    QCOMPARE(window->project.export_suffix, QStringLiteral("mockup"));
    QVERIFY(prompter->messages.isEmpty());
}

void TestExportFlow::bad_suffix_is_refused_in_the_open_dialog_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("reason");
    // Each row pairs a refused suffix with a fragment that must appear in the error message: a
    // path separator, a backslash, a tab, "..", or a 300-character suffix over the 255 limit.
    QTest::newRow("path separator") << "../../elsewhere"
                                    << "outside the chosen folder";
    QTest::newRow("backslash") << "a\\b"
                               << "outside the chosen folder";
    QTest::newRow("control character") << "a\tb"
                                       << "control characters";
    QTest::newRow("dot dot") << " .. "
                             << "\"..\"";
    QTest::newRow("too long") << QString(300, QLatin1Char('x')) << "255";
}

void TestExportFlow::bad_suffix_is_refused_in_the_open_dialog()
{
    QFETCH(QString, suffix);
    QFETCH(QString, reason);
    add_products({ QStringLiteral("tee.png") }, { 1 }, {});
    bool accepted_with_bad_suffix = true;
    // Save is pressed twice in the same dialog. The first press, with the bad suffix, must leave
    // it open with a message. The second, with "fixed", is accepted, so the refusal happens
    // without closing the dialog or losing the run.
    prompter->dialogs.enqueue([&](QDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(suffix);
        click(dialog, QDialogButtonBox::Save);
        accepted_with_bad_suffix = dialog->result() == QDialog::Accepted;
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("fixed"));
        click(dialog, QDialogButtonBox::Save);
        return dialog->result();
    });
    const std::optional<ExportSettings> settings = window->get_export_settings();
    QVERIFY(!accepted_with_bad_suffix);
    // Exactly one Critical message for the single refused press.
    QCOMPARE(prompter->messages.size(), 1);
    QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
    QVERIFY2(prompter->messages.first().text.contains(reason),
             qPrintable(prompter->messages.first().text));
    QVERIFY(settings);
    QCOMPARE(window->project.export_suffix, QStringLiteral("fixed"));
}

void TestExportFlow::nothing_loaded_refuses()
{
    window->output_all();
    // With no products the command stops before the settings dialog opens.
    QCOMPARE(prompter->texts(), QStringList { QStringLiteral("Load shirts before exporting.") });
    QVERIFY(prompter->dialog_titles.isEmpty());
}

void TestExportFlow::no_folder_ends_silently()
{
    add_products({ QStringLiteral("a.png") }, { 1 }, {});
    // No directory is queued, so the folder chooser gets no answer and the run ends.
    prompter->dialogs.enqueue(save_with(2.0, 70, QStringLiteral("x")));
    window->output_all();
    QCOMPARE(prompter->captions, QStringList { QStringLiteral("Select Output Folder") });
    QVERIFY(prompter->messages.isEmpty());
    // The settings saved before the folder was asked for stay.
    QCOMPARE(window->project.export_scale, 2.0);
    QCOMPARE(window->project.export_suffix, QStringLiteral("x"));
}

void TestExportFlow::five_products_two_written_one_error_two_skipped()
{
    const QString logo = write_photo_like_image(path("logo.png"), 60, 40, 9);
    // Trace of the expected result. p1 (2 boxes) is written, p2 (no entry) is skipped, p3 fails to
    // render, p4 (1 box, logo cleared) is written and p5 (empty list) is skipped. That gives 2
    // written of 5, 2 skipped, and one error message.
    add_products({ QStringLiteral("p1.png"), QStringLiteral("p2.png"), QStringLiteral("p3.jpg"),
                   QStringLiteral("p4.png"), QStringLiteral("p5.png") },
                 { 2, -1, 1, 1, 0 }, logo);
    // p3 has become unreadable; p4's box has no logo and still gives a mockup.
    QFile::remove(path("p3.jpg"));
    QFile damaged(path("p3.jpg"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A few bytes that are not a whole image, under a name that still says JPEG.
    damaged.write("\xFF\xD8\xFF\xE0 broken");
    damaged.close();
    window->project.placements[path("p4.png")].first().logo_path.clear();

    prompter->dialogs.enqueue(save_defaults());
    const QString out = output_folder();
    prompter->directories.enqueue(out);
    window->output_all();

    const QStringList texts = prompter->texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("Failed to render p3.jpg: ")),
             qPrintable(texts.at(0)));
    // The error must carry a reason of more than ten characters after the product name, not an
    // empty or bare text.
    QVERIFY2(texts.at(0).size() > QStringLiteral("Failed to render p3.jpg: ").size() + 10,
             qPrintable(texts.at(0)));
    QCOMPARE(prompter->messages.at(0).kind, Prompter::MessageKind::Critical);
    QCOMPARE(texts.at(1), summary(2, 5, 2));
    QCOMPARE(prompter->messages.at(1).kind, Prompter::MessageKind::Information);
    QCOMPARE(entries(out),
             (QStringList { QStringLiteral("p1_mockup.jpg"), QStringLiteral("p4_mockup.jpg") }));
    // At the default scale 1.0 the mockup keeps the product's 160 x 120 size.
    QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("p1_mockup.jpg"))).size(), QSize(160, 120));
}

void TestExportFlow::selected_mode_exports_exactly_the_selection()
{
    add_products({ QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png"),
                   QStringLiteral("d.png") },
                 { 1, 1, 1, 1 }, {});
    window->editor().reset();
    // Rows 1 and 3 are b.png and d.png. Only these are exported, and the summary's total is 2, the
    // selection, not the 4 loaded products.
    window->products().shirt_list()->item(1)->setSelected(true);
    window->products().shirt_list()->item(3)->setSelected(true);
    prompter->dialogs.enqueue(save_with(0.5, 90, QStringLiteral("sel"), true));
    const QString out = output_folder();
    prompter->directories.enqueue(out);
    window->output_all();
    QCOMPARE(entries(out),
             (QStringList { QStringLiteral("b_sel.jpg"), QStringLiteral("d_sel.jpg") }));
    QCOMPARE(prompter->last_text(), summary(2, 2, 0));
    // Scale 0.5 halves the 160 x 120 product to 80 x 60.
    QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("b_sel.jpg"))).size(), QSize(80, 60));
}

void TestExportFlow::selected_mode_without_selection_refuses()
{
    add_products({ QStringLiteral("a.png") }, { 1 }, {});
    prompter->dialogs.enqueue(save_with(1.0, 95, QStringLiteral("x"), true));
    const QString out = output_folder();
    prompter->directories.enqueue(out);
    window->output_all();
    // Choosing "selected" with no rows selected is refused after the folder is chosen, and nothing
    // is written.
    QCOMPARE(prompter->texts(), QStringList { QStringLiteral("No products selected for export.") });
    QVERIFY(entries(out).isEmpty());
}

void TestExportFlow::cancel_starts_no_new_product()
{
    QStringList names;
    // Zero-padded names (p01 to p10) keep list and file order the same.
    for (int i = 1; i <= 10; ++i)
        names.append(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')));
    add_products(names, QList<int>(10, 1), {});

    // Cancel is pressed while the third product is being written: it finishes and counts, and
    // no product after it starts.
    std::atomic<int> writes { 0 };
    QProgressDialog *seen_progress = nullptr;
    // The writer runs off the GUI thread, as rendering_leaves_the_gui_thread_free shows, so the
    // count is atomic. On the third write it queues a press of the progress dialog's cancel
    // button.
    window->exporter().set_mockup_writer([&](const QString &file, const QByteArray &bytes) {
        if (++writes == 3) {
            // Queued onto the window's thread so the button is pressed on the GUI thread, where Qt
            // widgets must be used, after this write has returned.
            QMetaObject::invokeMethod(
                    window.get(),
                    [&] {
                        seen_progress = window->findChild<QProgressDialog *>();
                        QVERIFY(seen_progress);
                        seen_progress->findChild<QPushButton *>()->click();
                    },
                    Qt::QueuedConnection);
        }
        return mockup::write_whole_file(file, bytes);
    });
    prompter->dialogs.enqueue(save_defaults());
    const QString out = output_folder();
    prompter->directories.enqueue(out);
    window->output_all();

    // Exactly three writes: the product being written when cancel was pressed finishes and is
    // counted, and no fourth one starts.
    QCOMPARE(writes.load(), 3);
    QCOMPARE(entries(out).size(), 3);
    QCOMPARE(prompter->texts(),
             QStringList { QStringLiteral("Export cancelled. Rendered: 3 / 10. Skipped (no "
                                          "placements): 0.") });
    // The progress dialog is gone once the run ends.
    QVERIFY(window->findChild<QProgressDialog *>() == nullptr);
}

void TestExportFlow::summary_offers_to_open_the_output_folder_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("opened");
    // Pressing "Open Folder" must open the output folder's URL. With nothing queued the message is
    // answered as plain OK and nothing is opened.
    QTest::newRow("Open Folder") << QStringLiteral("Open Folder") << true;
    QTest::newRow("OK") << QString() << false;
}

void TestExportFlow::summary_offers_to_open_the_output_folder()
{
    QFETCH(QString, pressed);
    QFETCH(bool, opened);
    add_products({ QStringLiteral("a.png") }, { 1 }, {});
    QList<QUrl> urls;
    // Replaced so no real desktop handler is launched; it only records the URL it was given.
    window->messages().url_opener = [&](const QUrl &url) { urls.append(url); };
    prompter->dialogs.enqueue(save_defaults());
    const QString out = output_folder();
    prompter->directories.enqueue(out);
    if (!pressed.isEmpty())
        prompter->message_answers.enqueue(pressed);
    window->output_all();

    QCOMPARE(prompter->texts(), QStringList { summary(1, 1, 0) });
    // The summary offers exactly one extra button, "Open Folder".
    QCOMPARE(prompter->messages.last().buttons, QStringList { QStringLiteral("Open Folder") });
    QCOMPARE(urls, opened ? QList<QUrl> { QUrl::fromLocalFile(out) } : QList<QUrl> {});
}

void TestExportFlow::rendering_leaves_the_gui_thread_free()
{
    add_products({ QStringLiteral("a.png"), QStringLiteral("b.png") }, { 1, 1 }, {});
    // A slow disk: each write takes 300 ms on the worker while the GUI thread keeps ticking.
    QList<QThread *> writer_threads;
    window->exporter().set_mockup_writer([&](const QString &file, const QByteArray &bytes) {
        writer_threads.append(QThread::currentThread());
        // Each write blocks its thread for 300 ms, so two writes take about 600 ms. That leaves
        // room for about 60 ticks of the 10 ms heartbeat if the GUI loop keeps running.
        QThread::msleep(300);
        return mockup::write_whole_file(file, bytes);
    });
    int ticks = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start();

    QString progress_title;
    QString progress_label;
    Qt::WindowModality modality = Qt::NonModal;
    int progress_maximum = -1;
    // Sampled 100 ms in, while the first product's write is still sleeping, so the label names
    // product 1 of 2.
    QTimer::singleShot(100, [&] {
        if (auto *progress = window->findChild<QProgressDialog *>()) {
            progress_title = progress->windowTitle();
            progress_label = progress->labelText();
            modality = progress->windowModality();
            progress_maximum = progress->maximum();
        }
    });
    prompter->dialogs.enqueue(save_defaults());
    prompter->directories.enqueue(output_folder());
    window->output_all();

    QCOMPARE(writer_threads.size(), 2);
    for (QThread *thread : writer_threads)
        QVERIFY(thread != QThread::currentThread());
    // At least 20 ticks, about 200 ms of the GUI loop, must have run during the export. A render
    // or write on the GUI thread would hold them back.
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    QCOMPARE(progress_title, QStringLiteral("Export Progress"));
    QCOMPARE(progress_label, QStringLiteral("Exporting 1 of 2: a.png"));
    QCOMPARE(modality, Qt::WindowModal);
    QCOMPARE(progress_maximum, 2);
    QCOMPARE(prompter->last_text(), summary(2, 2, 0));
}

void TestExportFlow::read_only_folder_fails_each_product_clearly()
{
    add_products({ QStringLiteral("a.png"), QStringLiteral("b.png") }, { 1, 1 }, {});
    const QString out = output_folder();
    // Tries a read-only tmpfs mount first and falls back to removing the folder's write
    // permission. Root bypasses permission bits, so with root and no mount there is no way to make
    // the write fail, and the test is skipped.
    TmpfsMount read_only(out, QStringLiteral("ro,size=1m"));
    if (!read_only.mounted) {
        if (::geteuid() == 0)
            QSKIP("root ignores folder permissions and no read-only mount could be made");
        QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    prompter->dialogs.enqueue(save_defaults());
    prompter->directories.enqueue(out);
    window->output_all();
    // Write permission is restored so the temporary folder can be deleted at cleanup.
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QStringList texts = prompter->texts();
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("Failed to render a.png: ")),
             qPrintable(texts.at(0)));
    // Each error must name the folder and the real cause from the system, not a generic "Unknown
    // error". The cause depends on which way the folder was made read-only.
    QVERIFY2(texts.at(0).contains(out) && !texts.at(0).contains(QStringLiteral("Unknown error")),
             qPrintable(texts.at(0)));
    QVERIFY2(texts.at(0).contains(read_only.mounted ? QStringLiteral("read-only file system")
                                                    : QStringLiteral("Permission denied")),
             qPrintable(texts.at(0)));
    QVERIFY(texts.at(1).startsWith(QStringLiteral("Failed to render b.png: ")));
    // Both products fail, so none is written: 0 of 2.
    QCOMPARE(texts.at(2), summary(0, 2, 0));
    QVERIFY(entries(out).isEmpty());
}

void TestExportFlow::full_disk_is_reported_and_leaves_nothing_behind()
{
    // A photo whose mockup at scale 4 is far larger than the disk; the plain one fits.
    write_photo_like_image(path("big.png"), 400, 400, 7);
    write_solid_image(path("small.png"), 40, 30, QColor(30, 60, 90));
    add_products({ QStringLiteral("big.png"), QStringLiteral("small.png") }, { 1, 1 }, {});
    const QString out = output_folder();
    // A 256 KiB disk. big.png at scale 4 becomes 1600 x 1600 at quality 100, far over that, while
    // small.png becomes only 160 x 120.
    TmpfsMount disk(out, QStringLiteral("size=256k"));
    // An older big_mockup.jpg is placed first. A failed write must leave it whole, so the new data
    // may not replace it before it is complete.
    QByteArray previous("an earlier mockup that must survive");
    if (disk.mounted) {
        QFile earlier(QDir(out).filePath(QStringLiteral("big_mockup.jpg")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(previous);
    } else {
        // No mount here: the disk fills up at the write seam instead, the way the real writer
        // reports it.
        window->exporter().set_mockup_writer([](const QString &file, const QByteArray &bytes) {
            // Without a mount, only big's write fails, with the same "No space left on device"
            // wording the test expects from the mounted disk.
            if (file.contains(QStringLiteral("big")))
                return std::optional<QString>(
                        QStringLiteral("No space left on device: %1 could not be written.")
                                .arg(file));
            return mockup::write_whole_file(file, bytes);
        });
    }
    // small's box has no logo, which still renders, as p4's did in the five-product test.
    window->project.placements[path("small.png")].first().logo_path.clear();
    prompter->dialogs.enqueue(save_with(4.0, 100, QStringLiteral("mockup")));
    prompter->directories.enqueue(out);
    window->output_all();

    const QStringList texts = prompter->texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("Failed to render big.png: No space left on "
                                                   "device")),
             qPrintable(texts.at(0)));
    QCOMPARE(texts.at(1), summary(1, 2, 0));
    if (disk.mounted) {
        // The earlier file is whole and nothing else of the failed write remains.
        QCOMPARE(entries(out),
                 (QStringList { QStringLiteral("big_mockup.jpg"),
                                QStringLiteral("small_mockup.jpg") }));
        QFile earlier(QDir(out).filePath(QStringLiteral("big_mockup.jpg")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), previous);
        QVERIFY(!QImage(QDir(out).filePath(QStringLiteral("small_mockup.jpg"))).isNull());
    }
}

void TestExportFlow::outputs_that_collide_are_refused_or_kept_apart_data()
{
    QTest::addColumn<QStringList>("products");
    QTest::addColumn<bool>("into_products_folder");
    QTest::addColumn<QString>("answer"); // to "Keep Apart" / "Cancel"; empty: not asked
    QTest::addColumn<QStringList>("written");

    // a.png and a.jpg would both be written as a_mockup.jpg. "Keep Apart" adds each source's
    // extension to its name (a_png_mockup.jpg, a_jpg_mockup.jpg), while b.png, which does not
    // collide, keeps its plain name.
    const QStringList same_stem = { "a.png", "a.jpg", "b.png" };
    QTest::newRow("a.png and a.jpg, kept apart")
            << same_stem << false << "Keep Apart"
            << QStringList { "a_jpg_mockup.jpg", "a_png_mockup.jpg", "b_mockup.jpg" };
    QTest::newRow("a.png and a.jpg, cancelled") << same_stem << false << "Cancel" << QStringList {};
    // In the products folder, a's mockup would replace the photo a_mockup.jpg.
    QTest::newRow("onto a photo of the run")
            << QStringList { "a.png", "a_mockup.jpg" } << true << QString() << QStringList {};
    QTest::newRow("no collision: names as before")
            << QStringList { "a.png", "b.jpg" } << false << QString()
            << QStringList { "a_mockup.jpg", "b_mockup.jpg" };
}

void TestExportFlow::outputs_that_collide_are_refused_or_kept_apart()
{
    QFETCH(QStringList, products);
    QFETCH(bool, into_products_folder);
    QFETCH(QString, answer);
    QFETCH(QStringList, written);

    add_products(products, QList<int>(products.size(), 1), {});
    // Taken before the run, so the refused case can show the folder is exactly as it was.
    const QStringList photos_before = entries(dir->path());
    prompter->dialogs.enqueue(save_defaults());
    const QString out = into_products_folder ? dir->path() : output_folder();
    prompter->directories.enqueue(out);
    if (!answer.isEmpty())
        prompter->answers.enqueue(answer);
    window->output_all();

    // One question is asked only when two outputs collide with each other. A collision with a
    // product gets a Critical message instead.
    QCOMPARE(prompter->questions.size(), answer.isEmpty() ? 0 : 1);
    if (into_products_folder) {
        // Refused with the reason, and nothing written: the folder holds the photos alone.
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
        QVERIFY2(prompter->messages.first().text.contains(QStringLiteral("a_mockup.jpg")),
                 qPrintable(prompter->messages.first().text));
        QCOMPARE(entries(dir->path()), photos_before);
        return;
    }
    QCOMPARE(entries(out), written);
}

TARVOLIN_TEST_MAIN(TestExportFlow)
#include "tst_export_flow.moc"
