#pragma once
// A wheel turn over a table, as the tests of each table send it.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointF>
#include <QScrollBar>
#include <QWheelEvent>

namespace tickmere::dashboard::test_fixture {

// Turns the wheel by delta (120 per notch, negative towards the user) over the middle of the
// view's rows; returns the vertical scroll bar's value afterwards.
inline int wheel_turn(QAbstractScrollArea* view, int delta) {
    QWidget* vp = view->viewport();
    const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    return view->verticalScrollBar()->value();
}

}  // namespace tickmere::dashboard::test_fixture
