// Projects in the window: saving and opening through the File commands, the unsaved-changes
// question, bad and incomplete project files, Undo across these commands, and the recovery of
// work left by a crash.

#include "canvas/placement_editor.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "model/project_file.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include "scripted_prompter.h"
#include "test_images.h"
#include "test_main.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A missing or unreadable file gives an empty array, so a caller that compares bytes first checks
// that the saved file is not empty, as the round trip does before using `saved`.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shown window answering from a script, its autosaves kept in `autosaves`.
struct Window
{
    // The autosave folder is set before the window is shown, so the shown window already works in
    // the folder the test chose.
    explicit Window(const QString &autosaves)
    {
        w->project_session()->set_autosave_folder(autosaves);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not exposed");
        // Running pending events once lets the welcome prompt, which comes after showing, be
        // raised before the counter is reset below, so it is not charged to the test.
        QTest::qWait(0);
        prompter->unanswered = 0; // the welcome dialog
    }
    ProjectSession &session() { return *w->project_session(); }

    // Members are built in declaration order, so `w` exists before `prompter` is installed on it;
    // moving these two lines would hand the installer an empty pointer.
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
    ScriptedPrompter *prompter = install_scripted_prompter(*w);
};

// A folder holding a shop's work: three photos and two logos.
struct Shop
{
    // Gives photos p0.jpg, p1.jpg and p2.jpg, 240, 260 and 280 pixels wide and all 200 high, plus
    // a half-transparent red logo and an opaque blue one of different sizes.
    Shop()
    {
        QDir(dir.path()).mkpath(QStringLiteral("photos"));
        QDir(dir.path()).mkpath(QStringLiteral("logos"));
        for (int i = 0; i < 3; ++i)
            photos.append(
                    write_photo_like_image(dir.filePath(QStringLiteral("photos/p%1.jpg").arg(i)),
                                           240 + 20 * i, 200, i + 1));
        logos = { write_solid_image(dir.filePath(QStringLiteral("logos/red.png")), 50, 30,
                                    QColor(220, 20, 20, 200)),
                  write_solid_image(dir.filePath(QStringLiteral("logos/blue.png")), 31, 47,
                                    QColor(20, 20, 220)) };
    }
    QString file(const QString &name) const { return dir.filePath(name); }

    // The folder is removed when the Shop is destroyed, so a test that moves it must move it back
    // first.
    QTemporaryDir dir;
    QStringList photos;
    QStringList logos;
};

// Loads the shop's photos and logos into `window` and draws boxes on two products.
void fill(Window &window, const Shop &shop, const QString &missing_logo = {})
{
    MainWindow &w = *window.w;
    window.prompter->directories.enqueue(shop.file(QStringLiteral("photos")));
    w.load_shirts();
    window.prompter->file_lists.enqueue(shop.logos);
    w.add_logos();
    w.add_placement_item({ 60, 50 }, { 50, 30 }, shop.logos[0], 0, 1, false);
    w.add_placement_item({ 120, 100 }, { 31.5, 47.25 }, shop.logos[1], 33.3, 2, false);
    w.add_placement_item({ 150, 150 }, { 20, 20 }, missing_logo, -90, 3, false);
    // Selecting row 1 makes the second photo current, so the next box lands on it; going back to
    // row 0 leaves the first photo current, which the round trip expects after opening.
    w.products().shirt_list()->setCurrentRow(1);
    w.add_placement_item({ 100, 90 }, { 60, 40 }, shop.logos[1], 180, 1, false);
    w.products().shirt_list()->setCurrentRow(0);
    // These export settings are written straight into the project, so the refresh at the end is
    // needed for the session to see them as a change.
    w.project.export_scale = 0.75;
    w.project.export_quality = 88;
    w.project.export_suffix = QStringLiteral("shop");
    window.session().refresh_modified();
}

// `sendEvent` delivers the close event at once, so the window's own close handling runs, including
// any unsaved-changes question. A QEvent starts out accepted, so `false` means the window ignored
// the close.
void close_window(MainWindow &w, bool *accepted)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(&w, &event);
    *accepted = event.isAccepted();
}

} // namespace

// Tests that count or inspect autosave files make their own folder; the others share `autosaves`,
// so files left in it by one test do not disturb those counts.
class TestProjectSession : public QObject
{
    Q_OBJECT

    QTemporaryDir autosaves;

private Q_SLOTS:
    void initTestCase() { install_test_message_filter(); }

    // A plain close of an untouched window must neither be refused nor ask anything.
    void a_new_window_is_an_unmodified_untitled_project()
    {
        Window window(autosaves.path());
        QCOMPARE(window.w->windowTitle(), QStringLiteral("Tarvolin"));
        QVERIFY(!window.session().is_modified());
        QVERIFY(window.session().file_path().isEmpty());
        bool accepted = false;
        close_window(*window.w, &accepted);
        QVERIFY(accepted);
        QVERIFY(window.prompter->questions.isEmpty());
    }

    // The saved file must reload to an equal document, save again to the same bytes, and give
    // identical mockups from either window.
    void round_trip_gives_the_same_work_bytes_and_mockups()
    {
        Shop shop;
        const QString project = shop.file(QStringLiteral("shop.tarvolin"));
        const QString gone_logo = shop.file(QStringLiteral("logos/gone.png"));
        Window first(autosaves.path());
        fill(first, shop, gone_logo);
        QVERIFY(first.session().is_modified());
        QCOMPARE(first.w->windowTitle(), QStringLiteral("Untitled[*] - photos - Tarvolin"));
        QVERIFY(first.w->isWindowModified());

        // An Undo entry is pushed so the stack is not empty, and the depth check after saving can
        // show that saving did not clear it.
        first.w->push_undo_state(first.w->capture_state());
        const qsizetype undo_depth = first.w->editor().undo_stack().size();
        // The chosen name has no suffix; the expected path on the next check shows that saving
        // adds ".tarvolin".
        first.prompter->file_names.enqueue(shop.file(QStringLiteral("shop"))); // suffix added
        QVERIFY(first.session().save());
        QCOMPARE(first.session().file_path(), project);
        QCOMPARE(first.w->windowTitle(), QStringLiteral("shop[*] - photos - Tarvolin"));
        QVERIFY(!first.w->isWindowModified());
        QCOMPARE(first.w->editor().undo_stack().size(), undo_depth); // saving leaves Undo alone
        const QByteArray saved = read_all(project);
        QVERIFY(!saved.isEmpty());

        // The second window gets its own Undo entry, so the empty stack checked after opening
        // proves that opening cleared it.
        Window second(autosaves.path());
        second.w->push_undo_state(second.w->capture_state());
        // The only missing file is `gone_logo`, so exactly one question comes, and this answer
        // opens the project without it.
        second.prompter->answers.enqueue(QStringLiteral("Open Without Them"));
        QVERIFY(second.session().open_project(project));
        QCOMPARE(second.prompter->questions.size(), 1);
        QVERIFY(second.prompter->questions.first().contains(gone_logo));
        QVERIFY(second.w->editor().undo_stack().isEmpty()); // opening starts a new history
        QVERIFY(!second.session().is_modified());
        QVERIFY(second.session().document() == first.session().document());
        QCOMPARE(second.w->editor().current_image_path(), shop.photos[0]);
        // The first photo is current and holds three boxes, the one with the missing logo among
        // them.
        QCOMPARE(second.w->scene_placements().size(), 3);
        QCOMPARE(second.w->logos().logo_list()->count(), 2);
        QCOMPARE(second.w->active_logo_path(), std::optional<QString>(shop.logos[0]));
        // Saving from the reopened window must reproduce the first file byte for byte.
        QVERIFY(second.session().save());
        QCOMPARE(read_all(project), saved);

        // The same mockups from both windows' documents.
        QTemporaryDir out_a, out_b;
        // Each pair is a copy of two pointers, so the loop works on the real windows and folders.
        for (auto [window, out] : { std::pair { &first, &out_a }, std::pair { &second, &out_b } }) {
            const Project doc = window->session().document();
            for (const QString &photo : shop.photos) {
                // `value` gives an empty list for a photo without boxes; p2 has none, so it gets
                // no mockup.
                QList<PlacementData> boxes = doc.placements.value(photo);
                // The box with the missing logo has nothing to draw and is left out.
                boxes.removeIf([](const PlacementData &p) { return !QFile::exists(p.logo_path); });
                if (!boxes.isEmpty())
                    window->w->render_mockup(photo, boxes, out->path(), doc.export_scale,
                                             doc.export_quality, doc.export_format);
            }
        }
        const QStringList written = QDir(out_a.path()).entryList(QDir::Files);
        // `entryList` sorts by name. Each output name is the photo's base name, an underscore and
        // the export suffix "shop", so p0.jpg becomes p0_shop.jpg.
        QCOMPARE(written, (QStringList { "p0_shop.jpg", "p1_shop.jpg" }));
        QCOMPARE(QDir(out_b.path()).entryList(QDir::Files), written);
        for (const QString &name : written)
            QCOMPARE(read_all(out_b.filePath(name)), read_all(out_a.filePath(name)));
    }

    // The project is saved inside the shop folder and the whole folder is moved. Reopening must
    // find every file at its new place without asking, which fits paths kept relative to the
    // project file.
    void a_moved_folder_opens_with_nothing_missing()
    {
        Shop shop;
        Window first(autosaves.path());
        fill(first, shop);
        first.prompter->file_names.enqueue(shop.file(QStringLiteral("shop.tarvolin")));
        QVERIFY(first.session().save_as());

        QTemporaryDir elsewhere;
        const QString moved = elsewhere.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(shop.dir.path(), moved));
        Window second(autosaves.path());
        QVERIFY(second.session().open_project(moved + QStringLiteral("/shop.tarvolin")));
        QVERIFY(second.prompter->questions.isEmpty());
        QCOMPARE(second.w->project.shirt_paths.first(), moved + QStringLiteral("/photos/p0.jpg"));
        QCOMPARE(second.w->scene_placements().size(), 3);
        // Moving the folder back lets the QTemporaryDir remove it; it only removes its own path.
        QVERIFY(QDir().rename(moved, shop.dir.path()));
    }

    // Only the photos folder is renamed, so the three photos are missing and the logos are not.
    // One chosen folder must relocate all three.
    void missing_photos_are_located_in_one_step()
    {
        Shop shop;
        Window first(autosaves.path());
        fill(first, shop);
        first.prompter->file_names.enqueue(shop.file(QStringLiteral("shop.tarvolin")));
        QVERIFY(first.session().save_as());
        QVERIFY(QDir(shop.dir.path()).rename(QStringLiteral("photos"), QStringLiteral("renamed")));

        Window second(autosaves.path());
        second.prompter->answers.enqueue(QStringLiteral("Locate..."));
        second.prompter->directories.enqueue(shop.file(QStringLiteral("renamed")));
        QVERIFY(second.session().open_project(shop.file(QStringLiteral("shop.tarvolin"))));
        QCOMPARE(second.prompter->questions.size(), 1);
        QVERIFY(second.prompter->questions.first().startsWith(
                QLatin1String("3 file(s) of this project cannot be found:")));
        QCOMPARE(second.w->project.shirt_paths.first(),
                 shop.file(QStringLiteral("renamed/p0.jpg")));
        QCOMPARE(second.w->editor().current_image_path(),
                 shop.file(QStringLiteral("renamed/p0.jpg")));
        QCOMPARE(second.w->scene_placements().size(), 3);
        // Locating rewrites paths in the document, so the window counts as changed until it is
        // saved again.
        QVERIFY(second.session().is_modified()); // the new paths are not saved yet
    }

    void a_bad_file_changes_nothing_data()
    {
        // Each row is a file the loader must refuse: not JSON, cut off, a version above 1, and a
        // box size that is not a number.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n");
        QTest::newRow("truncated")
                << QByteArray("{\"format\": \"tarvolin-project\", \"version\": 1, \"prod");
        QTest::newRow("newer") << QByteArray("{\"format\": \"tarvolin-project\", \"version\": 99}");
        QTest::newRow("NaN size") << QByteArray(
                "{\"format\": \"tarvolin-project\", \"version\": 1, \"placements\": [{\"product\": "
                "\"/a.jpg\", \"boxes\": [{\"slot\": 1, \"center\": [0, 0], \"size\": [NaN, "
                "1]}]}]}");
    }
    // The window holds unsaved work, so the open first asks about it. Only after Discard does it
    // fail to read the file, and even then the old document, its untitled state and its three
    // boxes must survive.
    void a_bad_file_changes_nothing()
    {
        QFETCH(QByteArray, bytes);
        Shop shop;
        Window window(autosaves.path());
        fill(window, shop);
        const Project before = window.session().document();
        const QString bad = shop.file(QStringLiteral("bad.tarvolin"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Unsaved work is asked about first; Discard lets the open go on.
        window.prompter->answers.enqueue(QStringLiteral("Discard"));
        QVERIFY(!window.session().open_project(bad));
        // The failure is reported once, as a message rather than a question.
        QCOMPARE(window.prompter->messages.size(), 1);
        QVERIFY(window.prompter->last_text().startsWith(
                QStringLiteral("Cannot open the project %1: ").arg(bad)));
        QVERIFY(window.session().document() == before);
        QVERIFY(window.session().file_path().isEmpty());
        QCOMPARE(window.w->scene_placements().size(), 3);
    }

    // An empty answer stands for a question closed without a choice, which must act like Cancel.
    void unsaved_changes_are_asked_about_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("cancel keeps the window") << "Cancel" << false << false;
        QTest::newRow("closed unanswered keeps the window") << "" << false << false;
        QTest::newRow("discard closes") << "Discard" << true << false;
        QTest::newRow("save writes and closes") << "Save" << true << true;
    }
    // The queued file name is used only in the Save row, where the untitled project needs a name;
    // in the other rows it is never read.
    void unsaved_changes_are_asked_about()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        Shop shop;
        Window window(autosaves.path());
        fill(window, shop);
        window.prompter->answers.enqueue(answer);
        window.prompter->file_names.enqueue(shop.file(QStringLiteral("p.tarvolin")));
        bool accepted = false;
        close_window(*window.w, &accepted);
        QCOMPARE(accepted, closes);
        QCOMPARE(window.prompter->questions.size(), 1);
        QCOMPARE(window.prompter->questions.first(),
                 QStringLiteral("The project \"Untitled\" has unsaved changes. Save them?"));
        QCOMPARE(QFile::exists(shop.file(QStringLiteral("p.tarvolin"))), written);
    }

    // The autosave of discarded work may be removed only once the command really replaces it; a
    // cancelled chooser or an unreadable file must leave it.
    void discarded_work_keeps_its_autosave_until_the_command_goes_ahead_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("goes_ahead");
        QTest::newRow("open, chooser cancelled") << "open cancelled" << false;
        QTest::newRow("open, unreadable file") << "open bad" << false;
        QTest::newRow("open goes ahead") << "open" << true;
        QTest::newRow("new goes ahead") << "new" << true;
    }
    // `other` is a valid empty project, and `bad` holds the single byte "{". A save with no error
    // value means it was written.
    void discarded_work_keeps_its_autosave_until_the_command_goes_ahead()
    {
        QFETCH(QString, command);
        QFETCH(bool, goes_ahead);
        Shop shop;
        const QString other = shop.file(QStringLiteral("other.tarvolin"));
        QVERIFY(!project_file::save(Project {}, other).has_value());
        const QString bad = shop.file(QStringLiteral("bad.tarvolin"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{") == 1);
        file.close();
        QTemporaryDir folder;
        Window window(folder.path());
        // A 50 ms delay lets QTRY_COMPARE, which polls for a few seconds at most, see the autosave
        // appear.
        window.session().set_autosave_delay(50);
        fill(window, shop);
        QTRY_COMPARE(QDir(folder.path()).entryList({ "*.tarvolin" }).size(), 1);
        const Project before = window.session().document();

        window.prompter->answers.enqueue(QStringLiteral("Discard"));
        bool done = false;
        if (command == QLatin1String("new"))
            done = window.session().new_project();
        else if (command == QLatin1String("open cancelled"))
            done = window.session().open_project(); // no file name scripted: cancelled
        else
            done = window.session().open_project(command == QLatin1String("open") ? other : bad);
        QCOMPARE(done, goes_ahead);
        // The autosave goes away in the two rows where the command went ahead and stays in the
        // other two.
        QCOMPARE(QDir(folder.path()).entryList({ "*.tarvolin" }).size(), goes_ahead ? 0 : 1);
        if (goes_ahead)
            return;
        QVERIFY(window.session().document() == before);
        QVERIFY(window.session().is_modified());
        // Later changes are still autosaved.
        window.w->project.export_quality = 23;
        window.session().refresh_modified();
        QVERIFY(window.session().autosave_pending());
    }

    // The Undo entry pushed first proves that a new project also clears the history, not just the
    // document.
    void new_project_empties_the_window_and_its_history()
    {
        Shop shop;
        Window window(autosaves.path());
        fill(window, shop);
        window.w->push_undo_state(window.w->capture_state());
        window.prompter->answers.enqueue(QStringLiteral("Discard"));
        QVERIFY(window.session().new_project());
        QVERIFY(window.w->project == Project {});
        QVERIFY(window.w->editor().undo_stack().isEmpty());
        QCOMPARE(window.w->products().shirt_list()->count(), 0);
        QCOMPARE(window.w->logos().logo_list()->count(), 0);
        QVERIFY(window.w->editor().current_image_path().isEmpty());
        QCOMPARE(window.w->windowTitle(), QStringLiteral("Tarvolin"));
    }

    // Saving must delete the autosave. The lock file stays because the window is still running.
    void a_change_is_autosaved_and_a_save_removes_it()
    {
        Shop shop;
        QTemporaryDir folder;
        Window window(folder.path());
        window.session().set_autosave_delay(50);
        fill(window, shop);
        QTRY_COMPARE(QDir(folder.path()).entryList({ "*.tarvolin" }).size(), 1);
        window.prompter->file_names.enqueue(shop.file(QStringLiteral("p.tarvolin")));
        QVERIFY(window.session().save());
        // Only the lock file the running window holds is left.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().endsWith(QLatin1String(".lock")));
        // An autosave of a living process is not offered to another window.
        window.w->project.export_quality = 12;
        QVERIFY(window.session().write_autosave());
        Window other(folder.path());
        QVERIFY(other.session().orphaned_autosaves().isEmpty());
    }

    // Orphans of every kind: one whose lock file was never written, one named by the process id
    // alone by an earlier version (this process's id now), one whose lock file is left but not
    // held. A living window's autosave is never among them.
    void several_orphans_are_offered_in_one_question_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("recovered");
        QTest::addColumn<QStringList>("left"); // orphans left afterwards, by their suffix
        QTest::newRow("recover newest")
                << "Recover Newest" << true << QStringList { "legacy", "stale" };
        QTest::newRow("later") << "Later" << false << QStringList { "newest", "legacy", "stale" };
        QTest::newRow("unanswered") << "" << false << QStringList { "newest", "legacy", "stale" };
        QTest::newRow("discard all") << "Discard All" << false << QStringList {};
    }
    // The living window writes its own autosave first, so the three planted files are not the only
    // ones in the folder. Ages of 60, 600 and 6000 seconds order the orphans newest first, and the
    // expected lists follow that order.
    void several_orphans_are_offered_in_one_question()
    {
        QFETCH(QString, answer);
        QFETCH(bool, recovered);
        QFETCH(QStringList, left);
        QTemporaryDir folder;
        Shop shop;
        Window living(folder.path());
        fill(living, shop);
        QVERIFY(living.session().write_autosave());

        const QDateTime now = QDateTime::currentDateTime();
        const QList<std::tuple<QString, QString, QString, int>> orphans = {
            { "newest", "autosave-0123456789abcdef0123456789abcdef", "/work/newest.tarvolin", 60 },
            { "legacy", QStringLiteral("autosave-%1").arg(QCoreApplication::applicationPid()), "",
              600 },
            { "stale", "autosave-fedcba9876543210fedcba9876543210", "/work/stale.tarvolin", 6000 },
        };
        QMap<QString, QString> path_of;
        for (const auto &[suffix, base, origin, age] : orphans) {
            Project project;
            project.export_suffix = suffix;
            project.export_quality = 41;
            const QString path = folder.filePath(base + QStringLiteral(".tarvolin"));
            QVERIFY(!project_file::save(project, path).has_value());
            // The ".origin" file holds the project path each autosave came from. The legacy one is
            // empty and is named "Untitled" in the question.
            QFile origin_file(path + QStringLiteral(".origin"));
            QVERIFY(origin_file.open(QIODevice::WriteOnly));
            origin_file.write(origin.toUtf8());
            origin_file.close();
            // The lock file is opened and closed at the end of this block, so it exists on disk
            // but no process holds it.
            if (suffix == QLatin1String("stale")) {
                QFile lock(folder.filePath(base + QStringLiteral(".lock")));
                QVERIFY(lock.open(QIODevice::WriteOnly));
            }
            // The time is set after every write to the file, since a later write would move it
            // again. QFileDevice::setFileTime needs the file open, hence ReadWrite.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
            path_of.insert(suffix, path);
        }

        std::optional<QString> recovered_suffix;
        {
            Window window(folder.path());
            QCOMPARE(window.session().orphaned_autosaves(),
                     (QStringList { path_of["newest"], path_of["legacy"], path_of["stale"] }));
            window.prompter->answers.enqueue(answer);
            // Only "Recover Newest" loads anything. The recovered document takes the origin path
            // as its file path and stays marked as changed.
            QCOMPARE(window.session().offer_recovery(), recovered);
            QCOMPARE(window.prompter->questions.size(), 1);
            const QString question = window.prompter->questions.first();
            QVERIFY2(question.contains(QLatin1String("Unsaved work of 3 projects")),
                     qPrintable(question));
            // The names must appear in the question in the same newest-first order as the list.
            const qsizetype newest = question.indexOf(QLatin1String("\"newest.tarvolin\""));
            const qsizetype legacy = question.indexOf(QLatin1String("\"Untitled\""));
            const qsizetype stale = question.indexOf(QLatin1String("\"stale.tarvolin\""));
            QVERIFY2(0 <= newest && newest < legacy && legacy < stale, qPrintable(question));
            if (recovered) {
                QCOMPARE(window.w->project.export_suffix, QStringLiteral("newest"));
                QCOMPARE(window.session().file_path(), QStringLiteral("/work/newest.tarvolin"));
                QVERIFY(window.session().is_modified());
            }
            // Closing this window removes only its own autosave.
            window.prompter->answers.enqueue(QStringLiteral("Discard"));
            bool accepted = false;
            close_window(*window.w, &accepted);
            QVERIFY(accepted);
        }
        // Recover Newest removes just the recovered file, Discard All removes all three, and Later
        // or no answer keeps them all.
        for (const auto &[suffix, base, origin, age] : orphans)
            QCOMPARE(QFile::exists(path_of[suffix]), left.contains(suffix));
        // The living window's autosave is neither offered nor removed.
        Window later(folder.path());
        QCOMPARE(later.session().orphaned_autosaves().size(), left.size());
        // One file more than the orphans remain: the living window's autosave.
        QCOMPARE(QDir(folder.path()).entryList({ "*.tarvolin" }).size(), left.size() + 1);
    }

    void an_autosave_that_cannot_be_written_is_reported()
    {
        // `blocker` is a plain file, so a folder below it can never be made, and every autosave
        // must fail.
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Shop shop;
        Window window(blocker.fileName() + QStringLiteral("/autosave"));
        window.session().set_autosave_delay(20);
        fill(window, shop);
        QTRY_VERIFY(!window.session().autosave_problem().isEmpty());
        QVERIFY(window.w->messages().current_status().startsWith(
                QLatin1String("Unsaved work could not be kept for recovery: ")));
        QVERIFY(window.w->messages().current_status().contains(QLatin1String("not-a-folder")));
        // Once: a later failure does not say it again.
        window.w->messages().status(QStringLiteral("something else"));
        QVERIFY(!window.session().write_autosave());
        QCOMPARE(window.w->messages().current_status(), QStringLiteral("something else"));
        // Again at close, with the question about the unsaved work.
        window.prompter->answers.enqueue(QStringLiteral("Cancel"));
        bool accepted = true;
        close_window(*window.w, &accepted);
        QVERIFY(!accepted);
        QVERIFY2(window.prompter->questions.last().contains(
                         QLatin1String("could not be kept for recovery after a crash")),
                 qPrintable(window.prompter->questions.last()));
        // A folder that works again: written, and the problem is gone.
        window.session().set_autosave_folder(dir.filePath(QStringLiteral("fine")));
        QVERIFY(window.session().write_autosave());
        QVERIFY(window.session().autosave_problem().isEmpty());
    }

    // Run in a child process by the next test: makes a change, autosaves, and dies at once.
    void crash_after_a_change()
    {
        const QString folder = qEnvironmentVariable("TARVOLIN_TEST_CRASH_FOLDER");
        if (folder.isEmpty())
            QSKIP("only run as the child of the recovery test");
        Shop shop;
        shop.dir.setAutoRemove(false);
        Window window(folder);
        fill(window, shop);
        window.prompter->file_names.enqueue(shop.file(QStringLiteral("crashed.tarvolin")));
        QVERIFY(window.session().save());
        // The suffix is changed after the save, so only the autosave holds "after-save". The
        // parent uses that to prove it recovered the autosave and not the saved file.
        window.w->project.export_suffix = QStringLiteral("after-save");
        QVERIFY(window.session().write_autosave());
        // std::_Exit ends the process without destructors or exit handlers, so the autosave and
        // its lock file stay as a crash would leave them. Code 3 tells this apart from a normal
        // test failure.
        std::_Exit(3);
    }

    void the_next_start_offers_the_work_left_by_a_crash()
    {
        QTemporaryDir folder;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARVOLIN_TEST_CRASH_FOLDER"), folder.path());
        child.setProcessEnvironment(env);
        // QtTest runs only the test function named on the command line, so the child runs just the
        // crash function in a new process.
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("crash_after_a_change") });
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 3);

        // The child's lock is no longer held, so its autosave is the only orphan.
        Window window(folder.path());
        QCOMPARE(window.session().orphaned_autosaves().size(), 1);
        window.prompter->answers.enqueue(QStringLiteral("Recover"));
        QVERIFY(window.session().offer_recovery());
        QVERIFY(window.prompter->questions.first().contains(QLatin1String("\"crashed.tarvolin\"")));
        // "after-save" shows that the autosave, not the saved project file, was loaded.
        QCOMPARE(window.w->project.export_suffix, QStringLiteral("after-save"));
        QCOMPARE(window.w->scene_placements().size(), 3);
        QVERIFY(window.session().file_path().endsWith(QLatin1String("/crashed.tarvolin")));
        QVERIFY(window.session().is_modified()); // recovered, not yet saved
        // Recovering removes the orphan, so a later start offers nothing.
        QVERIFY(window.session().orphaned_autosaves().isEmpty());
        // This deletes the shop folder the child kept, since nothing else removes it.
        QDir(QFileInfo(window.session().file_path()).absolutePath()).removeRecursively();

        // With the orphan gone, a new window must neither recover anything nor ask.
        Window again(folder.path());
        QVERIFY(!again.session().offer_recovery());
        QVERIFY(again.prompter->questions.isEmpty());
    }
};

TARVOLIN_TEST_MAIN(TestProjectSession)
#include "tst_project_session.moc"
