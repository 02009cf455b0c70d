// An export's outputs named before anything is written: the names that keep products apart, and
// the outputs refused because they are a file of the run (found through "..", links and second
// names) or shared by two products, on a small folder of files made here.

#include "export/output_names.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace output_names;

// Registers Naming as a metatype, which QTest::addColumn<Naming> and QFETCH need to carry it in a
// row.
Q_DECLARE_METATYPE(output_names::Naming)

namespace {

// A problem in a few words: its kind, the file names of its products, the input it meets.
QString described(const Problem &problem)
{
    // The array is indexed by int(problem.clash), so its order must follow the values of Clash's
    // enumerators.
    static const char *const kinds[] = { "input", "shared", "report-input", "report-output" };
    QStringList products;
    for (const QString &product : problem.products)
        products.append(QFileInfo(product).fileName());
    // For example, the parts "input", "b.jpg", "product photo" and "b_web.jpg" join to "input
    // b.jpg product photo b_web.jpg". The input kind may itself contain a space.
    QStringList parts { QString::fromLatin1(kinds[int(problem.clash)]),
                        products.join(QLatin1Char(',')), problem.input_kind,
                        QFileInfo(problem.input).fileName() };
    // Empty parts are dropped. A shared clash has no input, so it reads "shared a.jpg,a.png". A
    // report-input clash has no products.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// Builds one placement with fixed numbers and the given logo. Giving a product such a placement
// makes it one that the export writes.
PlacementData box(const QString &logo)
{
    return { 3,
             QPointF(41.5, 23.0),
             QSizeF(17.0, 9.5),
             12.5,
             logo,
             PrintSettings { Finish::Fabric, 35, 80 } };
}

} // namespace

// Checks output naming and output planning against a fresh temporary folder for each test. The
// folder holds six photos, two logos and a project file. Tests can add folders, files, symbolic
// links and hard links to it.
class TestOutputNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void names_keep_only_colliding_products_apart_data();
    void names_keep_only_colliding_products_apart();
    void paths_resolve_as_the_file_system_does_data();
    void paths_resolve_as_the_file_system_does();
    void outputs_that_are_inputs_or_shared_are_found_data();
    void outputs_that_are_inputs_or_shared_are_found();
    void message_lists_every_problem_up_to_a_cap();
    void window_check_offers_keeping_apart_only_when_it_helps();

private:
    // Joins the path without resolving it, so ".." segments and links reach the code being checked
    // unchanged.
    QString at(const QString &relative) const { return dir->filePath(relative); }
    void make_file(const QString &relative) const;
    void apply(const QStringList &setup) const;

    // Created anew in init and reset in cleanup. QTemporaryDir removes its folder on destruction,
    // so no test sees another's files.
    std::unique_ptr<QTemporaryDir> dir;
    // Absolute paths of the six photos made in init. They are passed as the run's product photos.
    QStringList photos;
    // Absolute paths of the two logos. art/a_web.jpg is the name a.jpg's mockup would take.
    QStringList logos;
};

// The parent folders are made first, so a step like "file out/a_web.jpg" needs no "mkdir out". A
// failing QVERIFY here returns only from this helper.
void TestOutputNames::make_file(const QString &relative) const
{
    QDir().mkpath(QFileInfo(at(relative)).absolutePath());
    QFile file(at(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(relative.toUtf8()); // never decoded: the names are all that matter
}

// "mkdir D", "file F", "link NAME TARGET" (TARGET as the link holds it), "hard NAME EXISTING".
void TestOutputNames::apply(const QStringList &setup) const
{
    for (const QString &step : setup) {
        const QStringList word = step.split(QLatin1Char(' '));
        if (word.at(0) == u"mkdir") {
            QVERIFY(QDir().mkpath(at(word.at(1))));
        } else if (word.at(0) == u"file") {
            make_file(word.at(1));
        } else if (word.at(0) == u"link") {
            // The target is stored exactly as given and resolves from the link's own folder: "link
            // deep/in ../photos" points to photos.
            QVERIFY(::symlink(QFile::encodeName(word.at(2)).constData(),
                              QFile::encodeName(at(word.at(1))).constData())
                    == 0);
        } else if (word.at(0) == u"hard") {
            // ::link takes the existing file first and the new name second. Both are inside the
            // folder, and afterwards they are two names of one file.
            QVERIFY(::link(QFile::encodeName(at(word.at(2))).constData(),
                           QFile::encodeName(at(word.at(1))).constData())
                    == 0);
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

void TestOutputNames::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    photos.clear();
    // b_web.jpg is named as b.jpg's mockup would be; the tees share a name in two folders.
    for (const char *name : { "photos/a.jpg", "photos/a.png", "photos/b.jpg", "photos/b_web.jpg",
                              "red/tee.jpg", "blue/tee.jpg" }) {
        make_file(QLatin1String(name));
        photos.append(at(QLatin1String(name)));
    }
    // art/a_web.jpg gives outputs written into art a logo to replace.
    logos = { at(QStringLiteral("art/logo.png")), at(QStringLiteral("art/a_web.jpg")) };
    make_file(QStringLiteral("art/logo.png"));
    make_file(QStringLiteral("art/a_web.jpg"));
    // The project file is in neither list. It reaches the planning code through RunFiles or as
    // check_export's last argument.
    make_file(QStringLiteral("shop.tarvolin"));
}

void TestOutputNames::cleanup()
{
    dir.reset();
}

void TestOutputNames::names_keep_only_colliding_products_apart_data()
{
    QTest::addColumn<QStringList>("products");
    QTest::addColumn<QStringList>("plain");
    QTest::addColumn<QStringList>("apart");

    const auto row = [](const char *name, QStringList products, QStringList plain,
                        QStringList apart) { QTest::newRow(name) << products << plain << apart; };
    row("nothing shared: both namings alike", { "/p/a.jpg", "/p/b.png" },
        { "a_web.jpg", "b_web.jpg" }, { "a_web.jpg", "b_web.jpg" });
    // a.jpg and a.png collide, so both gain their extension. c.jpg collides with nothing and keeps
    // the plain name.
    row("stems shared: the extension, the others unchanged", { "/p/a.jpg", "/p/c.jpg", "/p/a.png" },
        { "a_web.jpg", "c_web.jpg", "a_web.jpg" },
        { "a_jpg_web.jpg", "c_web.jpg", "a_png_web.jpg" });
    // The extensions match as well, so the parent folder's name is added too.
    row("same name in two folders: the folder", { "/s/red/tee.jpg", "/s/blue/tee.jpg" },
        { "tee_web.jpg", "tee_web.jpg" }, { "tee_jpg_red_web.jpg", "tee_jpg_blue_web.jpg" });
    row("the folder only where the extension is not enough",
        { "/s/red/tee.jpg", "/s/blue/tee.jpg", "/s/red/tee.png" },
        { "tee_web.jpg", "tee_web.jpg", "tee_web.jpg" },
        { "tee_jpg_red_web.jpg", "tee_jpg_blue_web.jpg", "tee_png_web.jpg" });
    // Both parent folders are called x, so the names are numbered 1 and 2 in list order.
    row("folders of one name: numbered in order", { "/a/x/tee.jpg", "/b/x/tee.jpg" },
        { "tee_web.jpg", "tee_web.jpg" }, { "tee_jpg_x_1_web.jpg", "tee_jpg_x_2_web.jpg" });
    // a.png's extension-only name, a_png_web.jpg, is already the plain name of a_png.jpg, so a.png
    // also takes its folder p.
    row("a name another product has is never taken", { "/p/a.jpg", "/p/a.png", "/p/a_png.jpg" },
        { "a_web.jpg", "a_web.jpg", "a_png_web.jpg" },
        { "a_jpg_web.jpg", "a_png_p_web.jpg", "a_png_web.jpg" });
    // A.jpg differs from a.jpg only by case and stays plain. a.jpg and a.JPG collide, and each
    // keeps its extension's case.
    row("case is part of the name", { "/p/A.jpg", "/p/a.jpg", "/p/a.JPG" },
        { "A_web.jpg", "a_web.jpg", "a_web.jpg" },
        { "A_web.jpg", "a_jpg_web.jpg", "a_JPG_web.jpg" });
    row("only the last extension", { "/p/a.b.png", "/p/a.b.jpg" }, { "a.b_web.jpg", "a.b_web.jpg" },
        { "a.b_png_web.jpg", "a.b_jpg_web.jpg" });
    // "a" has no extension to add and keeps a_web.jpg. Only a.jpg gains "_jpg".
    row("no extension", { "/p/a", "/p/a.jpg" }, { "a_web.jpg", "a_web.jpg" },
        { "a_web.jpg", "a_jpg_web.jpg" });
}

// Checks that both namings match the row, that the kept-apart names are all distinct (the set is
// as large as the list), and that a second call gives the same names.
void TestOutputNames::names_keep_only_colliding_products_apart()
{
    QFETCH(QStringList, products);
    QFETCH(QStringList, plain);
    QFETCH(QStringList, apart);
    const QString suffix = QStringLiteral("web");
    QCOMPARE(file_names(products, suffix, Naming::Plain), plain);
    const QStringList names = file_names(products, suffix, Naming::KeepApart);
    QCOMPARE(names, apart);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // The same list gives the same names, whichever part of it a shard renders.
    QCOMPARE(file_names(products, suffix, Naming::KeepApart), names);
}

// Rows for file_system_path. "." and ".." fold away, links are followed, and a ".." after a link
// climbs from the link's target.
void TestOutputNames::paths_resolve_as_the_file_system_does_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("path"); // relative to the folder
    QTest::addColumn<QString>("expected"); // relative to the folder, resolved

    // missing does not exist, yet its ".." still cancels it.
    QTest::newRow("missing folder, then ..")
            << QStringList {} << QStringLiteral("missing/../photos/a.jpg")
            << QStringLiteral("photos/a.jpg");
    QTest::newRow("dot") << QStringList {} << QStringLiteral("photos/./a.jpg")
                         << QStringLiteral("photos/a.jpg");
    QTest::newRow("linked folder")
            << QStringList { QStringLiteral("link view photos") } << QStringLiteral("view/new.jpg")
            << QStringLiteral("photos/new.jpg");
    // deep/in points to photos, so deep/in/.. is the folder itself and the path ends at
    // red/tee.jpg. Folding the text alone would give deep/red/tee.jpg.
    QTest::newRow(".. after a link leaves its target")
            << QStringList { QStringLiteral("mkdir deep"),
                             QStringLiteral("link deep/in ../photos") }
            << QStringLiteral("deep/in/../red/tee.jpg") << QStringLiteral("red/tee.jpg");
    QTest::newRow("link to a file") << QStringList { QStringLiteral("link x.jpg photos/b.jpg") }
                                    << QStringLiteral("x.jpg") << QStringLiteral("photos/b.jpg");
    // A link to a file that does not exist yet still resolves to its target's path.
    QTest::newRow("link to nothing yet")
            << QStringList { QStringLiteral("link x.jpg photos/new.jpg") }
            << QStringLiteral("x.jpg") << QStringLiteral("photos/new.jpg");
    // A leading "=" marks a path given relative to the current directory instead of to the folder.
    QTest::newRow("relative to the current folder")
            << QStringList {} << QStringLiteral("=photos/../photos/a.png")
            << QStringLiteral("photos/a.png");
}

void TestOutputNames::paths_resolve_as_the_file_system_does()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    apply(setup);
    // The temporary folder's own path may pass through links, so expected paths are built on its
    // canonical form.
    const QString root = QFileInfo(dir->path()).canonicalFilePath();
    QString given = at(path);
    if (path.startsWith(QLatin1Char('='))) {
        given = path.mid(1);
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    const QString resolved = file_system_path(given);
    // The current directory is restored before the compare. A failing QCOMPARE returns at once,
    // and would otherwise leave the directory inside the folder that cleanup deletes.
    QDir::setCurrent(QDir::tempPath());
    QCOMPARE(resolved, root + QLatin1Char('/') + expected);
}

// Rows for plan_outputs. The expected column lists each problem, in order, as described() writes
// it.
void TestOutputNames::outputs_that_are_inputs_or_shared_are_found_data()
{
    QTest::addColumn<QStringList>("products"); // relative to the folder
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("report"); // empty: none
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char *name, QStringList products, const char *out, const char *report,
                        QStringList setup, QStringList expected, Naming naming = Naming::Plain) {
        QTest::newRow(name) << products << QString::fromUtf8(out) << QString::fromUtf8(report)
                            << setup << naming << expected;
    };
    // The report sits among the outputs but under a name no product takes, so there is no problem.
    row("apart from every input", { "photos/a.jpg", "photos/b.jpg" }, "out", "out/run.json", {},
        {});
    // a_web.jpg is no photo, but b_web.jpg is one, so only b.jpg is reported.
    row("into the photos: a photo has b's mockup name", { "photos/a.jpg", "photos/b.jpg" },
        "photos", "", {}, { "input b.jpg product photo b_web.jpg" });
    row("through out/../photos", { "photos/b.jpg" }, "out/../photos", "", { "mkdir out" },
        { "input b.jpg product photo b_web.jpg" });
    row("through a linked folder", { "photos/b.jpg" }, "view", "", { "link view photos" },
        { "input b.jpg product photo b_web.jpg" });
    // deep/in points to red, so deep/in/.. is the folder itself, and the outputs land in photos.
    row(".. after a link, as the file system takes it", { "photos/b.jpg" }, "deep/in/../photos", "",
        { "mkdir deep", "link deep/in ../red" }, { "input b.jpg product photo b_web.jpg" });
    // Writing into art would make a.jpg's a_web.jpg replace the logo of that name.
    row("onto a logo", { "photos/a.jpg" }, "art", "", {}, { "input a.jpg logo a_web.jpg" });
    // The planned output is a link to the project file, so the clash is reported against the
    // project file, not the link.
    row("through a link left in the output folder", { "photos/a.jpg" }, "out", "",
        { "mkdir out", "link out/a_web.jpg ../shop.tarvolin" },
        { "input a.jpg project file shop.tarvolin" });
    // out/a_web.jpg is a second name of photos/b.jpg, so the problem names b.jpg as the input.
    row("a second name of a photo", { "photos/a.jpg" }, "out", "",
        { "mkdir out", "hard out/a_web.jpg photos/b.jpg" }, { "input a.jpg product photo b.jpg" });
    // B_web.jpg and b_web.jpg differ only by case and are not reported. photos/B.jpg itself is
    // never created.
    row("case is part of the name", { "photos/B.jpg" }, "photos", "", {}, {});
    row("stems shared", { "photos/a.jpg", "photos/b.jpg", "photos/a.png" }, "out", "", {},
        { "shared a.jpg,a.png" });
    row("two folders' tees", { "red/tee.jpg", "blue/tee.jpg" }, "out", "", {},
        { "shared tee.jpg,tee.jpg" });
    // b.jpg and b.gif both map to b_web.jpg, which is a photo. The shared problem comes before the
    // input problem, and both problems list both products.
    row("shared, and onto a photo", { "photos/b.jpg", "photos/b.gif" }, "photos", "", {},
        { "shared b.jpg,b.gif", "input b.jpg,b.gif product photo b_web.jpg" });
    // Kept apart, the names a_jpg_web, a_png_web, tee_jpg_red_web and tee_jpg_blue_web meet
    // nothing.
    row("kept apart", { "photos/a.jpg", "photos/a.png", "red/tee.jpg", "blue/tee.jpg" }, "out", "",
        {}, {}, Naming::KeepApart);
    row("report onto the project", { "photos/a.jpg" }, "out", "shop.tarvolin", {},
        { "report-input project file shop.tarvolin" });
    row("report onto a photo through ..", { "photos/a.jpg" }, "out", "out/../photos/a.png",
        { "mkdir out" }, { "report-input product photo a.png" });
    // The report takes the name b.jpg's mockup will be written under.
    row("report onto a mockup", { "photos/a.jpg", "photos/b.jpg" }, "out", "out/b_web.jpg", {},
        { "report-output b.jpg" });
    // elsewhere.json is a second name of the file at out/a_web.jpg, the place a.jpg's mockup goes.
    row("report onto a mockup by a second name", { "photos/a.jpg" }, "out", "elsewhere.json",
        { "mkdir out", "file out/a_web.jpg", "hard elsewhere.json out/a_web.jpg" },
        { "report-output a.jpg" });
    row("report onto a logo by a second name", { "photos/a.jpg" }, "out", "elsewhere.json",
        { "hard elsewhere.json art/logo.png" }, { "report-input logo logo.png" });
}

// An empty report column becomes a null path, meaning the run writes no report.
void TestOutputNames::outputs_that_are_inputs_or_shared_are_found()
{
    QFETCH(QStringList, products);
    QFETCH(QString, out);
    QFETCH(QString, report);
    QFETCH(QStringList, setup);
    QFETCH(Naming, naming);
    QFETCH(QStringList, expected);
    apply(setup);

    QStringList paths;
    for (const QString &product : products)
        paths.append(at(product));
    const RunFiles files { photos, logos, at(QStringLiteral("shop.tarvolin")),
                           report.isEmpty() ? QString() : at(report) };
    const Plan plan = plan_outputs(paths, at(out), QStringLiteral("web"), naming, files);
    QStringList seen;
    for (const Problem &problem : plan.problems)
        seen.append(described(problem));
    QCOMPARE(seen, expected);
    // The outputs are named in the folder as it was given, one per product.
    const QStringList names = file_names(paths, QStringLiteral("web"), naming);
    // One output is planned per product. It is joined to the folder exactly as given, so a folder
    // like "out/../photos" stays unresolved in the path.
    QCOMPARE(plan.outputs.size(), paths.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(plan.outputs.at(i), QDir(at(out)).filePath(names.at(i)));
}

// Checks problems_message: an empty list gives an empty message, the listed lines are cut at the
// cap, and the rest are counted in a final line.
void TestOutputNames::message_lists_every_problem_up_to_a_cap()
{
    QCOMPARE(problems_message({}), QString());

    QList<Problem> problems;
    problems.append({ Clash::SharedOutput,
                      QStringLiteral("/o/tee_web.jpg"),
                      { QStringLiteral("/s/red/tee.jpg"), QStringLiteral("/s/blue/tee.jpg") },
                      {},
                      {} });
    problems.append({ Clash::SharedOutput,
                      QStringLiteral("/o/a_web.jpg"),
                      { QStringLiteral("/p/a.jpg"), QStringLiteral("/p/a.png"),
                        QStringLiteral("/p/a.gif") },
                      {},
                      {} });
    problems.append({ Clash::OutputIsInput,
                      QStringLiteral("/p/b_web.jpg"),
                      { QStringLiteral("/p/b.jpg") },
                      QStringLiteral("/p/b_web.jpg"),
                      QStringLiteral("product photo") });
    problems.append({ Clash::ReportIsOutput,
                      QStringLiteral("/o/c_web.jpg"),
                      { QStringLiteral("/p/c.jpg") },
                      {},
                      {} });
    // Four distinct problems plus seven copies make eleven. With a cap of 4, the last line reads
    // "and 7 more.".
    for (int i = 0; i < 7; ++i)
        problems.append({ Clash::ReportIsInput,
                          QStringLiteral("/p/shop.tarvolin"),
                          {},
                          QStringLiteral("/p/shop.tarvolin"),
                          QStringLiteral("project file") });

    const QStringList lines = problems_message(problems, 4).split(QLatin1Char('\n'));
    QCOMPARE(lines,
             (QStringList {
                     QStringLiteral("Exporting would overwrite files it reads or writes:"),
                     // The same file name twice: the whole paths tell them apart.
                     QStringLiteral("  the mockups of /s/red/tee.jpg and /s/blue/tee.jpg would "
                                    "both be named tee_web.jpg"),
                     QStringLiteral("  the mockups of a.jpg, a.png and a.gif would all be named "
                                    "a_web.jpg"),
                     QStringLiteral("  the mockup of b.jpg would replace the product photo "
                                    "/p/b_web.jpg"),
                     QStringLiteral("  the report would replace the mockup of c.jpg "
                                    "(/o/c_web.jpg)"),
                     QStringLiteral("  and 7 more.") }));
    // The default cap keeps a message of thousands of problems a few lines long.
    QList<Problem> many;
    // The message is a header, MAX_LISTED problem lines and the trailer, with no newline after the
    // trailer. That makes MAX_LISTED + 1 newlines.
    for (int i = 0; i < 5000; ++i)
        many.append(problems.at(2));
    const QString message = problems_message(many);
    QCOMPARE(message.count(QLatin1Char('\n')), MAX_LISTED + 1);
    QVERIFY(message.endsWith(QStringLiteral("and %1 more.").arg(5000 - MAX_LISTED)));
}

void TestOutputNames::window_check_offers_keeping_apart_only_when_it_helps()
{
    // All six photos are in the project, but only a.jpg, a.png and b.jpg get placements. The tees
    // share a name yet cause no problem, because the single problem line below is the a_web.jpg
    // clash.
    Project project;
    project.shirt_paths = photos;
    project.logo_paths = logos;
    const QString logo = logos.first();
    for (const char *name : { "photos/a.jpg", "photos/a.png", "photos/b.jpg" })
        project.placements.insert(at(QLatin1String(name)), { box(logo) });
    // b_web.jpg has no boxes: it writes nothing, so b_web_web.jpg is no one's, and no problem.
    const QString project_file = at(QStringLiteral("shop.tarvolin"));
    const QString out = at(QStringLiteral("out"));

    // a.jpg and a.png share a name: refused, with Keep Apart offered.
    Verdict verdict = check_export(project, photos, out, QStringLiteral("web"), Naming::Plain,
                                   project_file);
    // A refused export returns no names and no outputs. One newline means a header plus exactly
    // one problem line.
    QVERIFY(verdict.names.isEmpty() && verdict.outputs.isEmpty());
    QVERIFY(verdict.can_keep_apart);
    QVERIFY2(verdict.message.contains(QStringLiteral("a.jpg and a.png would both be named "
                                                     "a_web.jpg")),
             qPrintable(verdict.message));
    QCOMPARE(verdict.message.count(QLatin1Char('\n')), 1);

    // With names kept apart the export is accepted. b.jpg's stem is not shared, so it keeps
    // b_web.jpg.
    verdict = check_export(project, photos, out, QStringLiteral("web"), Naming::KeepApart,
                           project_file);
    QVERIFY2(verdict.message.isEmpty(), qPrintable(verdict.message));
    QCOMPARE(verdict.names,
             (QHash<QString, QString> {
                     { at(QStringLiteral("photos/a.jpg")), QStringLiteral("a_jpg_web.jpg") },
                     { at(QStringLiteral("photos/a.png")), QStringLiteral("a_png_web.jpg") },
                     { at(QStringLiteral("photos/b.jpg")), QStringLiteral("b_web.jpg") } }));
    // The outputs follow the selected products' order, each in the folder as given.
    QCOMPARE(verdict.outputs,
             (QStringList { QDir(out).filePath(QStringLiteral("a_jpg_web.jpg")),
                            QDir(out).filePath(QStringLiteral("a_png_web.jpg")),
                            QDir(out).filePath(QStringLiteral("b_web.jpg")) }));

    // Only the selected products count: a.jpg alone keeps its name.
    verdict = check_export(project, { at(QStringLiteral("photos/a.jpg")) }, out,
                           QStringLiteral("web"), Naming::Plain, project_file);
    QCOMPARE(verdict.names.value(at(QStringLiteral("photos/a.jpg"))), QStringLiteral("a_web.jpg"));

    // Into the photos folder b.jpg's mockup is a photo: refused outright.
    verdict = check_export(project, photos, at(QStringLiteral("photos")), QStringLiteral("web"),
                           Naming::Plain, project_file);
    QVERIFY(!verdict.can_keep_apart);
    QVERIFY2(verdict.message.contains(QStringLiteral("the mockup of b.jpg would replace the "
                                                     "product photo ")),
             qPrintable(verdict.message));

    // Names kept apart that would meet a photo are not offered, and the message says why.
    make_file(QStringLiteral("photos/a_png_web.jpg"));
    project.shirt_paths.append(at(QStringLiteral("photos/a_png_web.jpg")));
    const QStringList two { at(QStringLiteral("photos/a.jpg")),
                            at(QStringLiteral("photos/a.png")) };
    verdict = check_export(project, two, at(QStringLiteral("photos")), QStringLiteral("web"),
                           Naming::Plain, project_file);
    QVERIFY(!verdict.can_keep_apart);
    QVERIFY2(verdict.message.contains(QStringLiteral("would both be named a_web.jpg"))
                     && verdict.message.contains(QStringLiteral("the mockup of a.png would "
                                                                "replace the product photo")),
             qPrintable(verdict.message));
}

TARVOLIN_TEST_MAIN(TestOutputNames)

#include "tst_output_names.moc"
