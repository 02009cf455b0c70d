#pragma once

// Rendering one mockup: the product scaled, each assigned logo fitted into its box, turned and
// composited at the box's centre, the result encoded as JPEG and written into the output folder.
// Nothing here touches a widget, so a mockup can be rendered on any thread.

#include "export/mockup_geometry.h"
#include "export/mockup_writer.h"
#include "imaging/image.h"
#include "model/placement.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

namespace mockup {

struct Job
{
    QString shirt_path;
    QList<PlacementData> placements; // in stored order; later logos go over earlier ones
    QString output_dir;
    double scale = 1.0;
    int quality = 95;
    QString suffix = QString::fromLatin1(DEFAULT_SUFFIX);
};

// One logo ready to go on the base: fitted, turned, and where its top-left corner lands.
struct PlacedLogo
{
    imaging::Image image;
    QPoint corner;
};

// Everything decided before the product's pixels are touched.
struct Plan
{
    QSize base_size;
    QList<PlacedLogo> logos;
};

// The failures below throw std::runtime_error with a sentence for the user.

// Reads the product's size and prepares every logo of the job.
[[nodiscard]] Plan plan_mockup(const Job &job);

// The finished mockup as RGB pixels, before encoding.
[[nodiscard]] imaging::Image render_mockup_image(const Job &job);

// Renders, encodes and writes "{stem}_{suffix}.jpg" into the output folder; returns its path.
QString render_mockup_file(const Job &job, const FileWriter &write = write_whole_file);

} // namespace mockup
