#include "placement_text.h"

#include <QTest>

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
            .arg(p.print.opacity);
}

char *toString(const PlacementData &p)
{
    return QTest::toString(describe(p));
}
