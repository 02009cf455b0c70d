// Draws the pictures of docs/fabric-finish.md: one sample garment with a logo on its chest,
// printed Flat and printed on Fabric (60 %, the default strength), cut around the chest.
//
//   fabric_pictures <product> <logo> <output folder>
//
// writes <output folder>/fabric-flat.jpg and <output folder>/fabric-fabric.jpg.

#include "export/mockup_render.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <stdexcept>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: fabric_pictures <product> <logo> <output folder>\n");
        return 2;
    }
    const QString product = QString::fromLocal8Bit(argv[1]);
    const QString logo = QString::fromLocal8Bit(argv[2]);
    const QDir out(QString::fromLocal8Bit(argv[3]));
    const QImage photo(product);
    if (photo.isNull() || !out.exists()) {
        std::fprintf(stderr, "cannot read %s or find the output folder\n", argv[1]);
        return 1;
    }
    const double w = photo.width(), h = photo.height();
    const QRect chest = QRectF(w * 0.25, h * 0.16, w * 0.5, h * 0.44).toRect();
    const struct
    {
        const char *name;
        PrintSettings print;
    } pictures[] = { { "fabric-flat.jpg", PrintSettings {} },
                     { "fabric-fabric.jpg", PrintSettings { Finish::Fabric, 60, 100 } } };
    for (const auto &picture : pictures) {
        mockup::Job job;
        job.shirt_path = product;
        job.placements = { PlacementData { 1, QPointF(w * 0.5, h * 0.38),
                                           QSizeF(w * 0.36, h * 0.26), 0.0, logo, picture.print } };
        try {
            const QImage image = mockup::render_mockup_image(job).to_qimage().copy(chest);
            if (!image.save(out.filePath(QLatin1String(picture.name)), "JPG", 88))
                throw std::runtime_error("cannot write the picture");
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", picture.name, e.what());
            return 1;
        }
    }
    return 0;
}
