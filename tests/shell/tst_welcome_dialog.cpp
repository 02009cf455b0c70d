/*
 * Checks the welcome dialog that a main window opens on its first start: its parent, modality,
 * picture, the legend grid of toolbar actions, the skip box, the single button and its centring.
 * Each test builds a MainWindow through dialogs_at_start. That installs a ScriptedPrompter, so the
 * dialog is handed to a script instead of waiting for a person, and it counts how often the dialog
 * ran. The skip choice lives under the welcome_skip key of app_settings, and init and cleanup
 * remove it so every test begins as a first start. The data-driven test then starts a second
 * window to see whether the stored choice suppresses the dialog.
 */
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_main.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

namespace {

QSettings app_settings()
{
    // Each call builds a fresh QSettings on the same organisation and application names. The tests
    // read and clear the key here after the window has run, so they rely on the window keeping its
    // choice in this same store.
    return QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"));
}

QPushButton *got_it_button(QDialog *dialog)
{
    // Returns null when the dialog has no button box; the tests expect the Ok-role button to be
    // the one labelled Got it.
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

// Starts a main window as the program does and returns how many times the welcome dialog ran
// in its first turns of the event loop. `script` answers it when it opens.
int dialogs_at_start(const ScriptedPrompter::DialogScript &script = {})
{
    // The window lives only for this call, so each start gets its own window and prompter, and
    // nothing carries over except what was written to settings.
    MainWindow window;
    ScriptedPrompter *prompter = install_scripted_prompter(window);
    if (script)
        prompter->dialogs.enqueue(script);
    window.show();
    // Fifty milliseconds of event processing lets a dialog that the window opens after showing
    // itself reach the prompter before the count is taken.
    QTest::qWait(50);
    return int(prompter->dialog_titles.size());
}

} // namespace

class WelcomeDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removing the key before and after each test makes every start a first start, whatever an
    // earlier run or a failed test stored.
    void init() { app_settings().remove(QStringLiteral("welcome_skip")); }
    void cleanup() { app_settings().remove(QStringLiteral("welcome_skip")); }

    void first_start_shows_the_dialog_with_its_legend()
    {
        bool checked = false;
        // The script checks the dialog while it is open. checked proves the script ran at all,
        // since a script that never runs would pass every check inside it.
        const int shown = dialogs_at_start([&](QDialog *dialog) {
            checked = true;
            // QVERIFY and QCOMPARE return from the enclosing function on failure, so they sit in a
            // void lambda called at once; the script itself must return an int.
            [&] {
                QVERIFY(qobject_cast<MainWindow *>(dialog->parentWidget()));
                QVERIFY(dialog->isModal());
                QCOMPARE(dialog->minimumWidth(), 520);
                QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

                const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
                QVERIFY(!labels.isEmpty());
                // The first QLabel found is expected to carry the 200-pixel-wide picture, ahead of
                // the legend labels.
                QCOMPARE(labels.first()->pixmap().width(), 200);

                auto *grid = dialog->findChild<QGridLayout *>();
                QVERIFY(grid);
                QCOMPARE(grid->rowCount(), 6);
                QCOMPARE(grid->columnCount(), 4);
                const QStringList texts = { "Load Products",
                                            "Add Logos",
                                            "New Placement",
                                            "Assign Logo",
                                            "Delete Selected (placements)",
                                            "Copy",
                                            "Paste",
                                            "Zoom In",
                                            "Zoom Out",
                                            "Fit to Window",
                                            "Output" };
                // Entries fill the grid two pairs per row, icon then text: entry i goes to row i /
                // 2, with its icon in column 2 * (i % 2). For example, i = 5 (Copy) lands in row 2
                // with its icon in column 2 and text in column 3. i = 10 (Output) lands in row 5,
                // column 0, which is why the grid has six rows and four columns.
                for (int i = 0; i < texts.size(); ++i) {
                    const int row = i / 2;
                    const int column = 2 * (i % 2);
                    auto *icon_item = grid->itemAtPosition(row, column);
                    auto *text_item = grid->itemAtPosition(row, column + 1);
                    QVERIFY(icon_item && text_item);
                    auto *icon_label = qobject_cast<QLabel *>(icon_item->widget());
                    auto *text_label = qobject_cast<QLabel *>(text_item->widget());
                    QVERIFY(icon_label && text_label);
                    QCOMPARE(text_label->text(), texts[i]);
                    QCOMPARE(icon_label->pixmap().size(), QSize(20, 20));
                    QCOMPARE(icon_item->alignment(), Qt::AlignLeft);
                    QCOMPARE(text_item->alignment(), Qt::AlignLeft);
                }
                // The eleventh entry stands alone in the first pair of the last row.
                QVERIFY(!grid->itemAtPosition(5, 2));
                QVERIFY(!grid->itemAtPosition(5, 3));

                auto *skip_box = dialog->findChild<QCheckBox *>();
                QVERIFY(skip_box);
                QCOMPARE(skip_box->text(), QStringLiteral("Do Not Show This Message Again"));
                QVERIFY(!skip_box->isChecked());
                QPushButton *got_it = got_it_button(dialog);
                QVERIFY(got_it);
                QCOMPARE(got_it->text(), QStringLiteral("Got it"));
                QCOMPARE(dialog->findChild<QDialogButtonBox *>()->buttons().size(), 1);

                // Centred on the screen under the cursor.
                QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
                // screenAt gives null when the cursor is over no screen, as on a headless
                // platform, so the primary screen is used instead.
                if (!screen)
                    screen = QGuiApplication::primaryScreen();
                QVERIFY(screen);
                const QPoint centre = QRect(dialog->pos(), dialog->size()).center();
                const QPoint expected = screen->availableGeometry().center();
                // Integer centres can differ by a pixel through rounding, so a Manhattan distance
                // of one is tolerated; on failure the message prints both points.
                QVERIFY2((centre - expected).manhattanLength() <= 1,
                         qPrintable(QStringLiteral("centre %1,%2 expected %3,%4")
                                            .arg(centre.x())
                                            .arg(centre.y())
                                            .arg(expected.x())
                                            .arg(expected.y())));
            }();
            // Rejecting presses nothing and leaves the skip box unchecked, so this first start
            // stores no choice.
            return int(QDialog::Rejected);
        });
        QCOMPARE(shown, 1);
        QVERIFY(checked);
    }

    void how_the_dialog_ends_decides_later_starts_data()
    {
        // ending picks how the dialog is closed, box_checked whether the skip box is ticked first,
        // and stored whether welcome_skip must end up true. Only the first row stores the choice:
        // Escape and the close button both discard a checked box.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("box_checked");
        QTest::addColumn<bool>("stored");
        QTest::newRow("Got it, box checked") << "got it" << true << true;
        QTest::newRow("Got it, box unchecked") << "got it" << false << false;
        QTest::newRow("Escape, box checked") << "escape" << true << false;
        QTest::newRow("close button, box checked") << "close" << true << false;
    }

    void how_the_dialog_ends_decides_later_starts()
    {
        QFETCH(QString, ending);
        QFETCH(bool, box_checked);
        QFETCH(bool, stored);

        const int shown = dialogs_at_start([&](QDialog *dialog) {
            // Shown so that the mouse and key events reach visible widgets and the visibility
            // check below means something.
            dialog->show();
            if (box_checked)
                QTest::mouseClick(dialog->findChild<QCheckBox *>(), Qt::LeftButton);
            if (ending == QLatin1String("got it"))
                QTest::mouseClick(got_it_button(dialog), Qt::LeftButton);
            else if (ending == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
            // Whatever the ending, it must have closed the dialog.
            [&] { QVERIFY(!dialog->isVisible()); }();
            // Returns the result the ending really produced, Accepted after Got it and Rejected
            // otherwise, rather than a fixed value.
            return dialog->result();
        });
        QCOMPARE(shown, 1);

        QSettings settings = app_settings();
        // Both presence and value are checked: an ending that discards the box must write no key
        // at all, not merely false.
        QCOMPARE(settings.contains(QStringLiteral("welcome_skip")), stored);
        QCOMPARE(settings.value(QStringLiteral("welcome_skip"), false).toBool(), stored);

        // The next start shows the dialog again unless "Got it" was pressed with the box checked.
        QCOMPARE(dialogs_at_start([](QDialog *dialog) {
                     // The second start is rejected without touching the box, so it can neither
                     // set nor clear the stored choice, as the final check confirms.
                     dialog->reject();
                     return dialog->result();
                 }),
                 stored ? 0 : 1);
        QCOMPARE(app_settings().value(QStringLiteral("welcome_skip"), false).toBool(), stored);
    }
};

TARVOLIN_TEST_MAIN(WelcomeDialogTest)
#include "tst_welcome_dialog.moc"
