// The shapes a corner-pinned box may take: convex ones only, a box's rectangle as corners, and
// a corner dragged freely or keeping a parallelogram.

#include "model/corner_pin.h"
#include "test_main.h"

#include <QTest>

#include <cmath>

// Registering Quad lets it be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(Quad)

namespace {

// Compares each axis on its own against the tolerance, not the distance between the points; the
// default suits results that should come out exact.
bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// The z part of the 2D cross product: zero for parallel vectors, and its sign gives the turn, e.g.
// cross((1,0),(0,1)) is 1.
double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// A 100 by 100 square with corners listed top-left, top-right, bottom-right, bottom-left on a
// y-down screen.
const Quad SQUARE { { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } } };

} // namespace

class TestCornerPin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapes_data();
    void shapes();
    void rectangle_corners_turn_clockwise();
    void dragged_corner_stops_at_a_refused_shape_data();
    void dragged_corner_stops_at_a_refused_shape();
    void parallel_drag_data();
    void parallel_drag();
};

// The mirrored square runs the other way round and is still accepted, so either winding passes;
// shapes with three corners on a line, two corners together, crossing sides or a non-finite
// coordinate are refused. In "three on a line", (50,0) lies on the segment from (0,0) to (100,0).
void TestCornerPin::shapes_data()
{
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<bool>("convex");
    QTest::newRow("square") << SQUARE << true;
    QTest::newRow("trapezoid") << Quad { { { 30, 0 }, { 70, 0 }, { 100, 80 }, { 0, 80 } } } << true;
    QTest::newRow("mirrored") << Quad { { { 100, 0 }, { 0, 0 }, { 0, 100 }, { 100, 100 } } }
                              << true;
    QTest::newRow("tiny but convex")
            << Quad { { { 0, 0 }, { 0.01, 0 }, { 0.01, 0.01 }, { 0, 0.01 } } } << true;
    QTest::newRow("concave at one corner")
            << Quad { { { 0, 0 }, { 100, 0 }, { 40, 40 }, { 0, 100 } } } << false;
    QTest::newRow("concave, mirrored")
            << Quad { { { 100, 0 }, { 0, 0 }, { 60, 40 }, { 100, 100 } } } << false;
    QTest::newRow("bow tie") << Quad { { { 0, 0 }, { 100, 0 }, { 0, 100 }, { 100, 100 } } }
                             << false;
    QTest::newRow("bow tie, other diagonal")
            << Quad { { { 0, 0 }, { 0, 100 }, { 100, 0 }, { 100, 100 } } } << false;
    QTest::newRow("corner pulled across a side")
            << Quad { { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 50, -20 } } } << false;
    QTest::newRow("three on a line")
            << Quad { { { 0, 0 }, { 50, 0 }, { 100, 0 }, { 0, 100 } } } << false;
    QTest::newRow("two corners together")
            << Quad { { { 0, 0 }, { 0, 0 }, { 100, 100 }, { 0, 100 } } } << false;
    QTest::newRow("all on a line") << Quad { { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } } << false;
    QTest::newRow("not a number") << Quad { { { 0, 0 }, { qQNaN(), 0 }, { 100, 100 }, { 0, 100 } } }
                                  << false;
    QTest::newRow("infinite") << Quad { { { 0, 0 }, { qInf(), 0 }, { 100, 100 }, { 0, 100 } } }
                              << false;
}

void TestCornerPin::shapes()
{
    QFETCH(Quad, quad);
    QFETCH(bool, convex);
    QCOMPARE(is_convex_quad(quad), convex);
}

void TestCornerPin::rectangle_corners_turn_clockwise()
{
    // Centre (50,40) and size 20 by 10 put the top-left corner at (50-10, 40-5) = (40,35) and the
    // bottom-right at (60,45).
    const Quad flat = rectangle_corners({ 50, 40 }, { 20, 10 }, 0);
    QVERIFY(near(flat[0], { 40, 35 }) && near(flat[2], { 60, 45 }));
    // A quarter turn clockwise on screen (y down) takes the top-left corner to the top right.
    const Quad quarter = rectangle_corners({ 50, 40 }, { 20, 10 }, 90);
    // Rotating the top-left offset (-10,-5) a quarter turn clockwise with y down gives (5,-10), so
    // corner 0 lands on (55,30).
    QVERIFY(near(quarter[0], { 55, 30 }) && near(quarter[1], { 55, 50 })
            && near(quarter[2], { 45, 50 }) && near(quarter[3], { 45, 30 }));
    QVERIFY(forms_rectangle(quarter, { 50, 40 }, { 20, 10 }, 90));
    // A shift of 0.001 is already enough to fail, and so is the same quad checked against angle 0
    // instead of 90.
    QVERIFY(!forms_rectangle(translated(quarter, { 0.001, 0 }), { 50, 40 }, { 20, 10 }, 90));
    QVERIFY(!forms_rectangle(quarter, { 50, 40 }, { 20, 10 }, 0));
}

void TestCornerPin::dragged_corner_stops_at_a_refused_shape_data()
{
    // Corners index into SQUARE from 0 to 3; index 4 is out of range and must be refused rather
    // than moved.
    QTest::addColumn<int>("corner");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("taken");
    QTest::newRow("outwards") << 2 << QPointF(150, 130) << true;
    QTest::newRow("inwards, still convex") << 0 << QPointF(30, 20) << true;
    // (30,30) lies on the far side of the diagonal x + y = 100 through corners 1 and 3, so corner
    // 2 makes the shape concave.
    QTest::newRow("past the diagonal: concave") << 2 << QPointF(30, 30) << false;
    QTest::newRow("across a side: crossing") << 3 << QPointF(150, 50) << false;
    QTest::newRow("onto a neighbour") << 1 << QPointF(100, 100) << false;
    // (50,50) sits on the line from (100,0) to (0,100), putting three corners on one line.
    QTest::newRow("onto the line of the other corners") << 0 << QPointF(50, 50) << false;
    QTest::newRow("no such corner") << 4 << QPointF(10, 10) << false;
}

void TestCornerPin::dragged_corner_stops_at_a_refused_shape()
{
    QFETCH(int, corner);
    QFETCH(QPointF, to);
    QFETCH(bool, taken);
    // An empty result means the drag was refused and the caller keeps the old shape.
    const std::optional<Quad> moved = with_corner_moved(SQUARE, corner, to);
    QCOMPARE(bool(moved), taken);
    if (moved) {
        QVERIFY(near((*moved)[std::size_t(corner)], to));
        // An accepted drag changes only the dragged corner; the other three stay where they were.
        for (int i = 0; i < 4; ++i)
            if (i != corner)
                QVERIFY(near((*moved)[std::size_t(i)], SQUARE[std::size_t(i)]));
    }
}

void TestCornerPin::parallel_drag_data()
{
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<int>("corner");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("taken");
    const Quad skewed { { { 10, 0 }, { 110, 20 }, { 130, 90 }, { 30, 70 } } };
    QTest::newRow("square, bottom-right out") << SQUARE << 2 << QPointF(140, 120) << true;
    QTest::newRow("square, top-left sheared") << SQUARE << 0 << QPointF(-30, 10) << true;
    QTest::newRow("parallelogram, top-right") << skewed << 1 << QPointF(150, 0) << true;
    // A trapezoid becomes a parallelogram on its first Shift drag.
    QTest::newRow("trapezoid") << Quad { { { 30, 0 }, { 70, 0 }, { 100, 80 }, { 0, 80 } } } << 0
                               << QPointF(20, -10) << true;
    // With corner 0 at (0,0) fixed and its sides kept along the axes, moving corner 2 to (-10,50)
    // would put corners 1 and 3 at (-10,0) and (0,50), turning the shape over.
    QTest::newRow("past a side: turned over") << SQUARE << 2 << QPointF(-10, 50) << false;
    QTest::newRow("onto the opposite corner") << skewed << 0 << QPointF(130, 90) << false;
}

void TestCornerPin::parallel_drag()
{
    QFETCH(Quad, quad);
    QFETCH(int, corner);
    QFETCH(QPointF, to);
    QFETCH(bool, taken);
    // The opposite corner stays fixed and the two corners beside the dragged one move, so the
    // result is a parallelogram even when the input was a trapezoid.
    const std::optional<Quad> moved = with_corner_moved_parallel(quad, corner, to);
    QCOMPARE(bool(moved), taken);
    if (!moved)
        return;
    const Quad &q = *moved;
    const std::size_t i = std::size_t(corner);
    QVERIFY(near(q[i], to, 1e-9));
    QVERIFY(near(q[(i + 2) % 4], quad[(i + 2) % 4]));
    QVERIFY(is_convex_quad(q));
    // Opposite sides parallel, and the sides at the opposite corner keep their directions.
    QVERIFY(std::abs(cross(q[1] - q[0], q[2] - q[3])) < 1e-6);
    QVERIFY(std::abs(cross(q[3] - q[0], q[2] - q[1])) < 1e-6);
    const QPointF anchor = quad[(i + 2) % 4];
    // The new side from the fixed corner to each neighbour must be parallel to the old one.
    QVERIFY(std::abs(cross(q[(i + 1) % 4] - anchor, quad[(i + 1) % 4] - anchor)) < 1e-6);
    QVERIFY(std::abs(cross(q[(i + 3) % 4] - anchor, quad[(i + 3) % 4] - anchor)) < 1e-6);
}

TARVOLIN_TEST_MAIN(TestCornerPin)
#include "tst_corner_pin.moc"
