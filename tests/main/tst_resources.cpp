// The lookup of resource images: which folder is the resource base, how paths are joined, and
// that every image the program names is in icons/ and decodes.

#include "common/app_config.h"
#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Where an installed bin/ finds its data folder; the same relation CMake computes from
// GNUInstallDirs' defaults.
const QString DATA_FROM_BIN = QStringLiteral("../share/tarvolin");

// Creates the folder and any missing parents, and yields true when the folder is already there, so
// a step that builds on an earlier one does not fail.
bool make_dir(const QString &path)
{
    return QDir().mkpath(path);
}

// Opening for writing creates an empty file, or empties one already there; the file is closed when
// the local QFile goes out of scope.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Each slot ending in _data fills a table of rows, and QtTest runs the slot of the same name
// without the suffix once per row.
class TestResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resource_base_is_installed_data_dir_only_when_it_holds_icons_data();
    void resource_base_is_installed_data_dir_only_when_it_holds_icons();
    void tests_run_from_the_build_tree_find_icons_beside_backend();
    void resource_path_joins_parts_onto_the_base_in_order();
    void every_named_resource_image_exists_and_decodes_data();
    void every_named_resource_image_exists_and_decodes();
    void window_icon_holds_sizes_from_16_to_256();
    void icon_from_file_is_empty_unless_the_file_is_a_readable_image_data();
    void icon_from_file_is_empty_unless_the_file_is_a_readable_image();
};

// The fake layout: <tmp>/prefix/bin is the executable's folder, <tmp>/prefix/share/tarvolin its
// data folder, <tmp>/src a source tree.
void TestResources::resource_base_is_installed_data_dir_only_when_it_holds_icons_data()
{
    // An entry ending in "/" names a folder to create under the data folder, any other non-empty
    // entry names a file to create, and an empty entry creates nothing, not even the data folder.
    QTest::addColumn<QString>("layout"); // what the data folder holds
    QTest::addColumn<bool>("installed_expected");

    // The empty icons folder counts, and a plain file named icons does not: only a folder called
    // icons makes the data folder the base.
    QTest::newRow("icons folder with an image") << "icons/halvicor.png" << true;
    QTest::newRow("empty icons folder") << "icons/" << true;
    QTest::newRow("no data folder") << "" << false;
    QTest::newRow("data folder without icons") << "other/" << false;
    QTest::newRow("icons is a file") << "icons" << false;
}

void TestResources::resource_base_is_installed_data_dir_only_when_it_holds_icons()
{
    QFETCH(QString, layout);
    QFETCH(bool, installed_expected);

    // The temporary folder is removed when this object is destroyed, so every row starts from an
    // empty layout.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString bin = tmp.filePath(QStringLiteral("prefix/bin"));
    const QString data = tmp.filePath(QStringLiteral("prefix/share/tarvolin"));
    const QString source = tmp.filePath(QStringLiteral("src"));
    QVERIFY(make_dir(bin));
    // The source tree always holds an icons folder, so each row has a valid fallback and only the
    // data folder's contents decide the result.
    QVERIFY(make_dir(source + QStringLiteral("/icons")));
    if (layout.endsWith(QLatin1Char('/'))) {
        QVERIFY(make_dir(data + QLatin1Char('/') + layout));
    } else if (!layout.isEmpty()) {
        const QString file = data + QLatin1Char('/') + layout;
        QVERIFY(make_dir(QFileInfo(file).path()) && touch(file));
    }

    // Traced for the first row: <tmp>/prefix/bin joined with ../share/tarvolin cleans to
    // <tmp>/prefix/share/tarvolin, which holds icons/, so that folder is expected rather than the
    // source tree.
    const QString base = find_resource_base(bin, DATA_FROM_BIN, source);
    QCOMPARE(base, installed_expected ? QDir::cleanPath(data) : QDir::cleanPath(source));
    // The choice is a clean path, so joined names compare as plain strings.
    QVERIFY(!base.contains(QStringLiteral("..")));
}

void TestResources::tests_run_from_the_build_tree_find_icons_beside_backend()
{
    // This test's executable lives in the build tree, which has no installed data folder: the
    // base must be the source tree, the folder that holds backend/ and icons/.
    const QDir base(resource_path());
    QVERIFY2(QFileInfo(base.filePath(QStringLiteral("backend/common/app_config.h"))).isFile(),
             qPrintable(base.path()));
    // ICON_DIR must name an existing folder and equal the base joined with icons, so both are
    // derived from the same base.
    QVERIFY(QFileInfo(ICON_DIR).isDir());
    QCOMPARE(ICON_DIR, base.filePath(QStringLiteral("icons")));
}

void TestResources::resource_path_joins_parts_onto_the_base_in_order()
{
    const QString base = resource_path();
    QVERIFY(!base.isEmpty());
    // An empty list of parts gives the base itself, with no trailing separator.
    QCOMPARE(resource_path({}), base);
    QCOMPARE(resource_path({ QStringLiteral("icons") }), ICON_DIR);
    QCOMPARE(resource_path({ QStringLiteral("icons"), QStringLiteral("halvicor.png") }),
             ICON_DIR + QStringLiteral("/halvicor.png"));
    // Every part is appended in turn with a "/" before it, so three parts give base/a/b/c.png.
    QCOMPARE(resource_path({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c.png") }),
             base + QStringLiteral("/a/b/c.png"));
    // Existence is not checked.
    QCOMPARE(resource_path({ QStringLiteral("icons"), QStringLiteral("no-such-file.png") }),
             ICON_DIR + QStringLiteral("/no-such-file.png"));
}

void TestResources::every_named_resource_image_exists_and_decodes_data()
{
    // The flag marks the images that also get the squareness, size and transparency checks.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("toolbar_icon");

    QTest::newRow("maker's logo") << "halvicor.png" << false;
    QTest::newRow("product's logo") << "tarvolin.png" << false;
    const char *toolbar_files[]
            = { "load_shirts.png",     "add_logos.png", "new_place.png", "assign_logo.png",
                "assign_logo_all.png", "ssa1.png",      "delete.png",    "copy.png",
                "paste.png",           "zoom_in.png",   "zoom_out.png",  "fit_window.png",
                "live_pre.png",        "output.png" };
    // Each row is named after its file, so a failing row names the image to look at.
    for (const char *file : toolbar_files)
        QTest::newRow(file) << QString::fromLatin1(file) << true;
}

void TestResources::every_named_resource_image_exists_and_decodes()
{
    QFETCH(QString, file);
    QFETCH(bool, toolbar_icon);

    const QString path = QDir(ICON_DIR).filePath(file);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    // A QImageReader is used instead of loading a QImage directly, so that a failed decode can
    // report its reason through errorString.
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    if (toolbar_icon) {
        // Drawn square and at least as large as a toolbar button shows it, so it never blurs.
        QCOMPARE(image.width(), image.height());
        QVERIFY(image.width() >= 24);
        // The decoded image must carry an alpha channel, so a toolbar image needs a transparent
        // background.
        QVERIFY(image.hasAlphaChannel());
    }
}

void TestResources::window_icon_holds_sizes_from_16_to_256()
{
    const QString path
            = resource_path({ QStringLiteral("icons"), QStringLiteral("tarvolin1.ico") });
    QVERIFY(QFileInfo(path).isFile());
    QImageReader reader(path);
    // canRead fails when the file's format is not recognised, before any image is read.
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QList<int> widths;
    // Every image stored in the icon file is visited; each must decode and be square.
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        widths.append(image.width());
    }
    // Both end sizes must be present; the message gives how many images were found.
    QVERIFY2(widths.contains(16) && widths.contains(256),
             qPrintable(QStringLiteral("%1 images").arg(widths.size())));
    // std::as_const keeps the range-for from detaching the list.
    for (int width : std::as_const(widths))
        QVERIFY(width >= 16 && width <= 256);
}

void TestResources::icon_from_file_is_empty_unless_the_file_is_a_readable_image_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expect_icon");

    QTest::newRow("png") << "png" << true;
    // No branch below matches "missing", so nothing is created at the path.
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("empty file") << "empty" << false;
    QTest::newRow("text named .png") << "text" << false;
}

void TestResources::icon_from_file_is_empty_unless_the_file_is_a_readable_image()
{
    QFETCH(QString, kind);
    QFETCH(bool, expect_icon);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Every kind uses a name ending in .png, so the empty and text rows prove that the suffix
    // alone does not make a file an icon.
    const QString path = tmp.filePath(QStringLiteral("tool.png"));
    if (kind == QLatin1String("png")) {
        // QImage::save picks PNG from the path's suffix; a solid 24 by 24 red image gives a known
        // pixel to check afterwards.
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(make_dir(path));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(touch(path));
    } else if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image at all\n");
    }

    const QIcon icon = icon_from_file(path);
    QCOMPARE(icon.isNull(), !expect_icon);
    if (expect_icon)
        QCOMPARE(icon.pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::red));
}

TARVOLIN_TEST_MAIN(TestResources)

#include "tst_resources.moc"
