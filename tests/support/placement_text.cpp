/*
 * Turns a placement record into one line of text: the fixed fields in braces, then the corner pins
 * if the record has them, then the variant if it is not automatic. toString hands that line to
 * QTest so that QCOMPARE can print it.
 */
#include "placement_text.h"

#include <QStringList>
#include <QTest>

namespace {

QString corners_text(const PlacementData &p)
{
    // A record without corners adds nothing, so an unpinned record prints as the braces alone.
    if (!p.corners)
        return QString();
    QStringList corners;
    for (const QPointF &c : *p.corners)
        corners.append(QStringLiteral("(%1, %2)").arg(c.x()).arg(c.y()));
    return QStringLiteral(" pinned to ") + corners.join(QLatin1Char(' '));
}

} // namespace

QString describe(const PlacementData &p)
{
    return QStringLiteral("{slot %1, centre (%2, %3), size %4 x %5, rotation %6, logo \"%7\", "
                          "print %8 %9/%10}")
                   .arg(p.slot_id)
                   .arg(p.center.x())
                   .arg(p.center.y())
                   .arg(p.size.width())
                   .arg(p.size.height())
                   .arg(p.rotation)
                   .arg(p.logo_path)
                   .arg(finish_name(p.print.finish))
                   .arg(p.print.strength)
                   .arg(p.print.opacity)
            + corners_text(p)
            + (p.variant == VariantPin::Automatic
                       ? QString()
                       : QStringLiteral(" variant %1").arg(variant_pin_name(p.variant)));
}

char *toString(const PlacementData &p)
{
    return QTest::toString(describe(p));
}
