#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "test_images.h"
#include "test_main.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The size at which the item's icon is drawn in its list.
QSize shown_icon_size(const QListWidgetItem *item)
{
    return item->icon().actualSize(item->listWidget()->iconSize());
}

QStringList row_paths(const QListWidget &list)
{
    QStringList paths;
    for (int row = 0; row < list.count(); ++row)
        paths.append(list.item(row)->data(Qt::UserRole).toString());
    return paths;
}

} // namespace

class LogoListTest : public QObject
{
    Q_OBJECT

private:
    // A 200 x 100 logo with transparency.
    QString logo(const QString &name)
    {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path))
            write_solid_image(path, 200, 100, QColor(255, 0, 0, 128));
        return path;
    }

    void add(MainWindow &w, ScriptedPrompter &prompter, const QStringList &paths)
    {
        prompter.file_lists.enqueue(paths);
        w.tool_actions.at(1)->trigger();
    }

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void first_logo_added_becomes_active_and_stays()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        QCOMPARE(w.active_logo_path(), std::nullopt);

        const QStringList first = { logo("b.png"), logo("a.png"), logo("c.png") };
        add(w, *prompter, first);
        QCOMPARE(prompter->captions, QStringList({ QStringLiteral("Select Logo Files") }));
        QCOMPARE(prompter->filters,
                 QStringList({ QStringLiteral("Images (*.png *.jpg *.jpeg *.eps)") }));
        QCOMPARE(w.project.logo_paths, first);
        QCOMPARE(row_paths(*w.logo_list), first);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(first.first()));
        for (int row = 0; row < w.logo_list->count(); ++row)
            QVERIFY(w.logo_list->item(row)->text().isEmpty());

        // The user picks another logo; adding more leaves that choice alone.
        w.logo_list->setCurrentRow(2);
        add(w, *prompter, { logo("d.png") });
        QCOMPARE(w.project.logo_paths.size(), 4);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(first.at(2)));

        QVERIFY(w.wait_for_thumbnails());
        for (int row = 0; row < w.logo_list->count(); ++row)
            QCOMPARE(shown_icon_size(w.logo_list->item(row)), QSize(96, 48));
        QVERIFY(prompter->messages.isEmpty());
    }

    void duplicates_are_skipped_silently()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString a = logo("dup-a.png");
        const QString b = logo("dup-b.png");
        const QString c = logo("dup-c.png");
        add(w, *prompter, { a, b });
        add(w, *prompter, { b, c, c, a });
        add(w, *prompter, { a });

        QCOMPARE(w.project.logo_paths, QStringList({ a, b, c }));
        QCOMPARE(row_paths(*w.logo_list), w.project.logo_paths);
        QCOMPARE(w.active_logo_path(), std::optional<QString>(a));
        QVERIFY(prompter->messages.isEmpty());

        // The same file under another spelling is another logo.
        const QString other_spelling = dir.path() + QStringLiteral("/./dup-a.png");
        add(w, *prompter, { other_spelling });
        QCOMPARE(w.project.logo_paths.size(), 4);
    }

    void cancelled_chooser_adds_nothing()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        w.add_logos();
        QCOMPARE(prompter->unanswered, 1);
        QVERIFY(w.project.logo_paths.isEmpty());
        QCOMPARE(w.logo_list->count(), 0);
        QCOMPARE(w.logo_list->currentRow(), -1);
    }

    void slider_sets_icon_and_grid_sizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("icon");
        QTest::newRow("smallest") << 40 << QSize(40, 20);
        QTest::newRow("largest") << 120 << QSize(120, 60);
        QTest::newRow("between") << 68 << QSize(68, 34);
    }

    void slider_sets_icon_and_grid_sizes()
    {
        QFETCH(int, size);
        QFETCH(QSize, icon);
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        QCOMPARE(w.logo_list->gridSize(), QSize(112, 112));
        add(w, *prompter, { logo("sized.png") });
        QVERIFY(w.wait_for_thumbnails());

        w.logo_size_slider->setValue(size);
        QCOMPARE(w.logo_list->iconSize(), QSize(size, size));
        QCOMPARE(w.logo_list->gridSize(), QSize(size + 16, size + 16));
        QVERIFY(!w.thumbnails_pending());
        QCOMPARE(shown_icon_size(w.logo_list->item(0)), icon);
    }

    void deleted_logo_keeps_its_thumbnail_and_stays_active()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString path = dir.filePath(QStringLiteral("deleted.png"));
        write_solid_image(path, 200, 100, Qt::blue);
        add(w, *prompter, { path });
        QVERIFY(w.wait_for_thumbnails());
        QVERIFY(QFile::remove(path));

        w.logo_size_slider->setValue(60);
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(shown_icon_size(w.logo_list->item(0)), QSize(60, 30));
        QCOMPARE(w.active_logo_path(), std::optional<QString>(path));

        // A file that comes back as something undecodable does not take it away either.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no longer a PNG");
        broken.close();
        w.logo_size_slider->setValue(80);
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(shown_icon_size(w.logo_list->item(0)), QSize(80, 40));
    }

    void undecodable_logo_is_added_without_icon()
    {
        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        const QString path = dir.filePath(QStringLiteral("not-a-logo.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        file.close();

        add(w, *prompter, { path, logo("fine.png") });
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(w.project.logo_paths.size(), 2);
        QVERIFY(w.logo_list->item(0)->icon().isNull());
        QVERIFY(w.logo_list->item(0)->text().isEmpty());
        QVERIFY(!w.logo_list->item(1)->icon().isNull());
        QCOMPARE(w.active_logo_path(), std::optional<QString>(path));
        QVERIFY(prompter->messages.isEmpty());
    }

    void eps_logo_gets_a_thumbnail()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
            QSKIP("Ghostscript is not installed");
        const QString path = dir.filePath(QStringLiteral("mark.eps"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%!PS-Adobe-3.0 EPSF-3.0\n"
                   "%%BoundingBox: 0 0 100 50\n"
                   "1 0 0 setrgbcolor\n"
                   "newpath 0 0 moveto 100 0 lineto 100 50 lineto 0 50 lineto closepath fill\n"
                   "showpage\n"
                   "%%EOF\n");
        file.close();

        MainWindow w;
        ScriptedPrompter *prompter = install_scripted_prompter(w);
        add(w, *prompter, { path });
        QVERIFY(w.wait_for_thumbnails());
        QCOMPARE(shown_icon_size(w.logo_list->item(0)), QSize(96, 48));
    }
};

TARVOLIN_TEST_MAIN(LogoListTest)
#include "tst_logo_list.moc"
