// The choosers open where the user last was: the products folder, the logos' folder and the
// output folder are kept in the settings and offered again by a new window.

#include "common/remembered_folders.h"
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestRememberedFolders : public QObject
{
    Q_OBJECT

private:
    // Creates the folder under the temporary directory, with any missing parents, and returns its
    // path; a folder that already exists is reused as it is.
    QString folder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Runs the three choosers of a fresh window, cancelling the logo and output ones (the
    // products one loads `products`); returns where each opened.
    QStringList chooser_starts(const QString &products)
    {
        // A new window reads the remembered folders from the settings, so each call shows what
        // earlier windows left behind.
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        // Queued before load_shirts so the products chooser takes this folder and the products
        // load.
        prompter->directories.enqueue(products);
        w.load_shirts();
        w.add_logos();
        // Clicks Save in the dialog that output_all opens first, so the run goes on to the output
        // folder chooser.
        prompter->dialogs.enqueue([](QDialog *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            return dialog->result();
        });
        w.output_all();
        // The starting folder of each chooser in the order they opened: products, logos, output.
        return prompter->starts;
    }

    // One directory for the whole test case, so folders and files made by earlier rows and tests
    // stay in place.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        install_test_message_filter();
        QVERIFY(dir.isValid());
    }
    // Clears the remembered folders before each test, so one test's choices never set where
    // another's choosers open.
    void init() { QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin")).clear(); }

    void nearest_existing_folder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Each row gives a path and the folder expected back: the path itself if it exists, else
        // the nearest parent that still exists.
        QTest::newRow("existing folder") << "a/b"
                                         << "a/b";
        QTest::newRow("removed folder") << "a/b/gone"
                                        << "a/b";
        // "a/gone" is missing too, so the search climbs two more levels and stops at "a".
        QTest::newRow("several levels gone") << "a/gone/deeper/still"
                                             << "a";
        // A file is not a folder, so its containing folder "a" is expected.
        QTest::newRow("a file") << "a/file.png"
                                << "a";
        QTest::newRow("trailing slash and dots") << "a/b/../b/"
                                                 << "a/b";
        // Neither an empty path nor a relative one has an existing parent to find, so the fallback
        // comes back unchanged.
        QTest::newRow("empty") << ""
                               << "FALLBACK";
        QTest::newRow("relative") << "REL"
                                  << "FALLBACK";
    }

    void nearest_existing_folder()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        folder(QStringLiteral("a/b"));
        write_solid_image(dir.filePath(QStringLiteral("a/file.png")), 4, 4, Qt::red);
        // Makes test paths absolute under the temporary directory, but keeps the empty marker and
        // the fallback marker as they are and maps "REL" to a relative path.
        const auto resolved = [this](const QString &p) {
            if (p.isEmpty() || p == QLatin1String("FALLBACK"))
                return p;
            if (p == QLatin1String("REL"))
                return QStringLiteral("relative/folder");
            return dir.filePath(p);
        };
        // The expected folder is cleaned, so "a/b/../b/" compares equal to "a/b".
        QCOMPARE(::nearest_existing_folder(resolved(path), QStringLiteral("FALLBACK")),
                 expected == QLatin1String("FALLBACK") ? expected
                                                       : QDir::cleanPath(resolved(expected)));
    }

    void choosers_open_where_the_last_window_left_them()
    {
        // Nothing remembered yet: the home folder.
        const QString products = folder(QStringLiteral("photos"));
        write_photo_like_image(products + QStringLiteral("/p.png"), 80, 60);
        // With nothing remembered, all three choosers open in the home folder.
        QCOMPARE(chooser_starts(products), QStringList(3, QDir::homePath()));

        // One window chooses all three...
        const QString logos = folder(QStringLiteral("art/logos"));
        const QString out = folder(QStringLiteral("out/today"));
        {
            MainWindow w;
            ScriptedPrompter *prompter = install_scripted_prompter(w);
            prompter->directories.enqueue(products);
            w.load_shirts();
            prompter->file_lists.enqueue(
                    { write_solid_image(logos + QStringLiteral("/l.png"), 20, 10, Qt::blue) });
            w.add_logos();
            prompter->dialogs.enqueue([](QDialog *dialog) {
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
                return dialog->result();
            });
            prompter->directories.enqueue(out);
            w.output_all();
            // One logo was added, so the logo chooser really took a file from the logos' folder.
            QCOMPARE(w.project.logo_paths.size(), 1);
        }
        // ... and the next opens them there.
        QCOMPARE(chooser_starts(products), (QStringList { products, logos, out }));

        // A folder removed since: its nearest parent that is left.
        QVERIFY(QDir(out).removeRecursively());
        // Only "out/today" was removed, so the third chooser, the output one, opens at "out".
        QCOMPARE(chooser_starts(products).at(2), dir.filePath(QStringLiteral("out")));
    }

    void a_cancelled_chooser_forgets_nothing()
    {
        const QString products = folder(QStringLiteral("kept"));
        write_photo_like_image(products + QStringLiteral("/p.png"), 80, 60);
        // Stores the products folder directly, without a chooser.
        remember_chooser_folder(ChooserFolder::Products, products);
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.load_shirts();
        // No folder is queued, so both choosers are cancelled; both still open at the stored
        // folder.
        w.load_shirts();
        QCOMPARE(prompter->starts, QStringList(2, products));
    }
};

TARVOLIN_TEST_MAIN(TestRememberedFolders)
#include "tst_remembered_folders.moc"
