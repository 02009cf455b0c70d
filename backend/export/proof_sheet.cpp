/*
 * Builds the customer proof PDF and the command-line run that writes it. run_proof first refuses a
 * PDF path that names one of the project's own inputs (proof_path_problem). It then takes the
 * products the command line selects and hands them to write_proof_sheets. That function draws
 * every product's page into an in-memory buffer: a heading, the rendered mockup, a block of lines
 * per box from box_lines, and a sign-off footer. The file is written only once every page is
 * drawn, and box_lines is where the print checks' facts for a box become the text on the page.
 */
#include "export/proof_sheet.h"

#include "export/mockup_render.h"
#include "export/print_checks.h"
#include "imaging/display_read.h"
#include "model/whole_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace proof {

namespace {

// Device pixels per inch of the pages.
constexpr int PAGE_DPI = 300;
// The mockup's longest side at most, in pixels of the PDF's picture.
constexpr int MOCKUP_SIDE = 1800;
// Longest side of a logo thumbnail in page pixels. It is the size the thumbnail is read at and the
// cap on the drawn size, which shrinks further with the row height.
constexpr int THUMBNAIL_SIDE = 160;

// A Fabric finish adds its strength, so strength 80 and opacity 90 give "Fabric (strength 80 %,
// opacity 90 %)"; any other finish shows only its opacity and is labelled Flat.
QString finish_text(const PrintSettings &print)
{
    if (print.finish == Finish::Fabric)
        return QStringLiteral("Fabric (strength %1 %, opacity %2 %)")
                .arg(print.strength)
                .arg(print.opacity);
    return QStringLiteral("Flat (opacity %1 %)").arg(print.opacity);
}

// The length without its sign, to two decimals in the chosen unit. The caller words the sign
// itself, so -12.5 mm is shown as 12.5 mm followed by "above".
QString signed_length(double mm, LengthUnit unit)
{
    return length_text(std::abs(mm), unit, 2);
}

// Renders the product with the given boxes and shrinks the result, keeping its proportions, only
// when a side exceeds MOCKUP_SIDE: a 3600 x 2400 render becomes 1800 x 1200, and a 1200 x 800 one
// is kept as it is. Exceptions from the render reach the caller, which turns them into the failure
// reason.
QImage mockup_picture(const QString &product, const QList<PlacementData> &boxes)
{
    mockup::Job job;
    job.shirt_path = product;
    job.placements = boxes;
    QImage image = mockup::render_mockup_image(job).to_qimage();
    if (image.width() > MOCKUP_SIDE || image.height() > MOCKUP_SIDE)
        image = image.scaled(MOCKUP_SIDE, MOCKUP_SIDE, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

} // namespace

// Copies the shop name, unit and thresholds; the date keeps ProofOptions' default of today.
ProofOptions options_from(const PrintPreferences &preferences)
{
    ProofOptions options;
    options.shop_name = preferences.shop_name;
    options.unit = preferences.unit;
    options.thresholds = preferences.thresholds;
    return options;
}

// Lines come in a fixed order: slot and logo name, size, position when known, finish, then
// resolution, so there are at most five. Without a calibration, or when box_facts finds no scale,
// the box gets only three lines: the slot, the size in pixels and the finish.
QStringList box_lines(const PlacementData &box, const std::optional<Calibration> &calibration,
                      const ProofOptions &options, const LogoVariantMap &variants)
{
    QStringList lines;
    const QString logo = box.logo_path.isEmpty() ? QStringLiteral("no logo")
                                                 : QFileInfo(box.logo_path).fileName();
    lines.append(QStringLiteral("Slot %1: %2").arg(box.slot_id).arg(logo));
    // box_facts is called only when there is a calibration; a missing one gives no facts, the same
    // result as a calibration without a scale.
    const std::optional<print_check::BoxFacts> facts = calibration
            ? print_check::box_facts(box, *calibration, options.thresholds, variants)
            : std::nullopt;
    if (!facts) {
        lines.append(QStringLiteral("Size: %1 x %2 px (the photo is not calibrated)")
                             .arg(qRound(box.size.width()))
                             .arg(qRound(box.size.height())));
        lines.append(QStringLiteral("Finish: %1").arg(finish_text(box.print)));
        return lines;
    }
    lines.append(QStringLiteral("Print size: %1").arg(size_text(facts->size_mm, options.unit, 2)));
    if (facts->position) {
        const ProofPosition &at = *facts->position;
        // A negative top_mm puts the top edge above the line's midpoint, and a negative offset
        // puts it to the left. So top_mm -20 with offset_mm 5 reads as 20 mm above and 5 mm right,
        // in the chosen unit.
        lines.append(
                QStringLiteral("Position: top edge %1 %2 the line's midpoint, %3 %4 of it")
                        .arg(signed_length(at.top_mm, options.unit),
                             at.top_mm < 0 ? QStringLiteral("above") : QStringLiteral("below"),
                             signed_length(at.offset_mm, options.unit),
                             at.offset_mm < 0 ? QStringLiteral("left") : QStringLiteral("right")));
    }
    lines.append(QStringLiteral("Finish: %1").arg(finish_text(box.print)));
    // An EPS print takes precedence, so a vector box never shows a dpi. A box with no dpi gets an
    // "unknown" line only when it has a logo; a box without a logo gets no resolution line.
    if (facts->vector)
        lines.append(QStringLiteral("Resolution: vector artwork (EPS), sharp at any size"));
    else if (facts->dpi)
        lines.append(QStringLiteral("Resolution: %1 (%2)")
                             .arg(dpi_text(*facts->dpi), verdict_name(*facts->verdict)));
    else if (!box.logo_path.isEmpty())
        lines.append(QStringLiteral("Resolution: unknown (the logo cannot be read)"));
    return lines;
}

std::optional<QString> write_proof_sheets(const Project &project, const QStringList &products,
                                          const ProofOptions &options, const QString &pdf_path)
{
    // QPdfWriter and the font metrics used below need a QGuiApplication; without one, a reason is
    // returned instead of drawing.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("proof sheets need the graphical part of Qt");
    if (products.isEmpty())
        return QStringLiteral("there are no products to prove");

    // The PDF is drawn into memory, and pdf_path is not touched until every page is done, so each
    // early return below leaves that file as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PAGE_DPI);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The 15 mm margins on A4 leave the page area that painter.viewport() reports below, in
        // 300-dpi device pixels.
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(QStringLiteral("Proof sheets"));
        writer.setCreator(QStringLiteral("Tarvolin"));
        QPainter painter;
        if (!painter.begin(&writer))
            return QStringLiteral("the PDF cannot be started");
        // Formatted once, in the system locale's long form, for every page's footer.
        const QString date = QLocale::system().toString(options.date, QLocale::LongFormat);
        for (qsizetype page = 0; page < products.size(); ++page) {
            const QString &product = products.at(page);
            // Every product after the first starts a new page, so the page index matches the
            // product index and the "Page N of M" footer.
            if (page > 0)
                writer.newPage();
            // A product without placements gets an empty list, and its page says so.
            const QList<PlacementData> boxes = sorted_by_slot(project.placements.value(product));
            QImage picture;
            try {
                picture = mockup_picture(product, boxes);
            } catch (const std::exception &error) {
                // Ends the painter before leaving. The partial PDF in the buffer is then dropped,
                // and no file is written.
                painter.end();
                return QStringLiteral("the mockup of %1 cannot be made: %2")
                        .arg(QFileInfo(product).fileName(), QString::fromUtf8(error.what()));
            }
            // Only a product with an entry in calibrations gets a calibration; value() alone would
            // return a default Calibration for any other product.
            const std::optional<Calibration> calibration = project.calibrations.contains(product)
                    ? std::optional(project.calibrations.value(product))
                    : std::nullopt;

            const QRect area = painter.viewport();
            int y = 0;
            QFont title = painter.font();
            title.setPointSizeF(16);
            title.setBold(true);
            painter.setFont(title);
            const QString heading = options.shop_name.isEmpty()
                    ? QStringLiteral("Proof: %1").arg(QFileInfo(product).fileName())
                    : QStringLiteral("%1 - proof: %2")
                              .arg(options.shop_name, QFileInfo(product).fileName());
            const int title_height = painter.fontMetrics().height();
            painter.drawText(QRect(0, y, area.width(), title_height), Qt::AlignLeft, heading);
            // A tenth of an inch (30 device pixels at 300 dpi) separates the heading from what
            // follows. The same gap follows the mockup and separates a thumbnail from its text.
            y += title_height + PAGE_DPI / 10;

            QFont body = painter.font();
            body.setBold(false);
            body.setPointSizeF(9);
            painter.setFont(body);
            if (!calibration) {
                painter.drawText(QRect(0, y, area.width(), painter.fontMetrics().height()),
                                 Qt::AlignLeft,
                                 QStringLiteral("This photo is not calibrated: sizes are in "
                                                "pixels."));
                y += painter.fontMetrics().height();
            }

            // The mockup in the upper part of the page.
            const int footer = painter.fontMetrics().height() * 5;
            // Fits within the full width and 45 % of the height, keeping proportions, and is
            // centred horizontally. scaled() also enlarges, so an 1800 x 1200 picture on a 2000 x
            // 3000 area is drawn at 2000 x 1333.
            const QSize shown = picture.size().scaled(area.width(), area.height() * 45 / 100,
                                                      Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint((area.width() - shown.width()) / 2, y), shown), picture);
            y += shown.height() + PAGE_DPI / 10;

            // A row per box, smaller when many share the page.
            const int rows_bottom = area.height() - footer;
            int line_height = painter.fontMetrics().height();
            const int lines_per_box = 5;
            // Kept at least 1, so the font division below never sees zero or a negative room when
            // the mockup already reaches rows_bottom.
            const int room = std::max(1, rows_bottom - y);
            // Example: a line height of 40, five lines and ten boxes need 2000 pixels. With a room
            // of 1000 the body shrinks to 9 x 1000 / 2000 = 4.5 pt. It never goes below 4 pt, so
            // some boxes may still not fit.
            if (!boxes.isEmpty() && qsizetype(line_height) * lines_per_box * boxes.size() > room) {
                body.setPointSizeF(std::max(
                        4.0, 9.0 * room / (double(line_height) * lines_per_box * boxes.size())));
                painter.setFont(body);
                line_height = painter.fontMetrics().height();
            }
            const int box_height = line_height * lines_per_box;
            // Leaves half a line below the thumbnail inside its box. At line height 40 the box is
            // 200 high and thumb = min(160, 180) = 160; at line height 20 it is min(160, 90) = 90.
            const int thumb = std::min(THUMBNAIL_SIDE, box_height - line_height / 2);
            qsizetype left_out = 0;
            for (const PlacementData &box : boxes) {
                // Boxes that do not fit are counted rather than drawn. Every row has the same
                // height, so once one box fails all later ones fail too, and the loop runs on only
                // to count them.
                if (y + box_height > rows_bottom) {
                    ++left_out;
                    continue;
                }
                // The logo is read at THUMBNAIL_SIDE and drawn scaled down to thumb. No thumbnail
                // is drawn when thumb is 8 pixels or less or the logo cannot be read, but the text
                // still starts after the thumbnail column.
                if (!box.logo_path.isEmpty() && thumb > 8) {
                    const QImage logo = imaging::read_thumbnail(box.logo_path, THUMBNAIL_SIDE);
                    if (!logo.isNull())
                        painter.drawImage(
                                QRect(QPoint(0, y),
                                      logo.size().scaled(thumb, thumb, Qt::KeepAspectRatio)),
                                logo);
                }
                int line_y = y;
                for (const QString &line :
                     box_lines(box, calibration, options, project.logo_variants)) {
                    painter.drawText(
                            QRect(thumb + PAGE_DPI / 10, line_y, area.width() - thumb, line_height),
                            Qt::AlignLeft, line);
                    line_y += line_height;
                }
                y += box_height;
            }
            // Goes back to 9 pt for the note and the footer, whatever size the rows used.
            body.setPointSizeF(9);
            painter.setFont(body);
            line_height = painter.fontMetrics().height();
            // Sits on the last line of the row area, just above the footer's reserved lines.
            if (left_out > 0)
                painter.drawText(QRect(0, rows_bottom - line_height, area.width(), line_height),
                                 Qt::AlignLeft, QStringLiteral("and %1 more boxes").arg(left_out));
            if (boxes.isEmpty())
                painter.drawText(QRect(0, y, area.width(), line_height), Qt::AlignLeft,
                                 QStringLiteral("No boxes on this product."));

            // The sign-off.
            int footer_y = area.height() - line_height * 4;
            painter.drawLine(0, footer_y, area.width(), footer_y);
            footer_y += line_height / 2;
            const QString shop = options.shop_name.isEmpty() ? QStringLiteral("the print shop")
                                                             : options.shop_name;
            painter.drawText(QRect(0, footer_y, area.width(), line_height), Qt::AlignLeft,
                             QStringLiteral("Proof prepared by %1 on %2. Page %3 of %4.")
                                     .arg(shop, date)
                                     .arg(page + 1)
                                     .arg(products.size()));
            footer_y += line_height * 2;
            painter.drawText(QRect(0, footer_y, area.width(), line_height), Qt::AlignLeft,
                             QStringLiteral("Approved by: ______________________________     "
                                            "Date: ________________"));
        }
        painter.end();
    }
    // This is the first time the disk is touched; a failed write is returned as the reason.
    if (const auto problem = write_whole_file(pdf_path, buffer.data(), QStringLiteral("folder")))
        return *problem;
    return std::nullopt;
}

// Compares pdf_path with the project file and with every photo and logo, both as absolute paths
// and by canonical path, which resolves symbolic links. canonicalFilePath is empty for a file that
// does not exist yet, so a new PDF is compared by absolute path only. Empty paths never match.
std::optional<QString> proof_path_problem(const Project &project, const QString &project_path,
                                          const QString &pdf_path)
{
    const QString target = QFileInfo(pdf_path).absoluteFilePath();
    const QString canonical = QFileInfo(pdf_path).canonicalFilePath();
    const auto same = [&](const QString &path) {
        if (path.isEmpty())
            return false;
        const QFileInfo info(path);
        return info.absoluteFilePath() == target
                || (!canonical.isEmpty() && info.canonicalFilePath() == canonical);
    };
    QStringList read = project.shirt_paths + project.logo_paths;
    read.append(project_path);
    for (const QString &path : std::as_const(read))
        if (same(path))
            return QStringLiteral("%1 is a file the proof is made from").arg(pdf_path);
    return std::nullopt;
}

int run_proof(const Project &project, const render_cli::Options &options)
{
    // Every failure, a failed write included, is printed to standard error with the program's
    // prefix and gives the usage exit status.
    const auto fail = [](const QString &reason) {
        std::fprintf(stderr, "tarvolin-render: cannot write the proof sheets: %s\n",
                     reason.toLocal8Bit().constData());
        return render_cli::EXIT_USAGE;
    };
    // Checked before any rendering, with the project path made absolute so it compares the same
    // way as the others.
    if (const auto problem = proof_path_problem(
                project, QFileInfo(options.project_path).absoluteFilePath(), options.proof_path))
        return fail(*problem);
    // Uses the same shard and --only selection as mockup rendering; the success message counts one
    // page per selected product.
    const QStringList products = render_cli::selected_products(project, options);
    if (const auto problem = write_proof_sheets(
                project, products, options_from(load_print_preferences()), options.proof_path))
        return fail(*problem);
    if (!options.quiet)
        std::printf("%s\n",
                    QStringLiteral("Wrote %1 proof page(s) to %2")
                            .arg(products.size())
                            .arg(options.proof_path)
                            .toLocal8Bit()
                            .constData());
    return render_cli::EXIT_DONE;
}

} // namespace proof
