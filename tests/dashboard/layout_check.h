#pragma once
// Walks a shown window's widget tree and reports what a user would see as broken: a label cut
// shorter than its text needs, two visible siblings drawn over each other, a widget running past
// its parent's edges, the text of a fixed-width widget that does not fit, and a table's Symbol or
// Current column cut. Any window can be
// passed, including ones added later.
#include <QString>
#include <QStringList>

class QWidget;

namespace tickmere::dashboard::layout_check {

// Every fault found under window (window included), one line each, naming the widget by its
// object name path and saying what is wrong. Empty when the window looks right.
QStringList faults(const QWidget* window);

// Saves window's picture as "{folder}/{name}.png" when TICKMERE_SCREENS_DIR names a folder;
// does nothing otherwise (the screenshots script sets it).
void save_screen(QWidget* window, const QString& name);

}  // namespace tickmere::dashboard::layout_check
