#include "layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include "dashboard/table/tagged_table.h"

namespace tickmere::dashboard::layout_check {

namespace {

QString path_of(const QWidget* w, const QWidget* window) {
    QStringList parts;
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        const QString name = p->objectName();
        parts.prepend(name.isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : name);
        if (p == window) {
            break;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QString describe(const QWidget* w) {
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        text = l->text();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        text = b->text();
    }
    return text.isEmpty() ? QString() : QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
}

// A label cut at the top or bottom, or a plain one-line label narrower than its text.
void check_label(const QLabel* l, const QString& where, QStringList& out) {
    if (l->text().isEmpty() && l->pixmap().isNull()) {
        return;
    }
    // A wrapped label needs the height of its lines at the width it has.
    const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    if (l->height() < needed) {
        out << where + describe(l) +
                   QStringLiteral(": %1 px high, its text needs %2").arg(l->height()).arg(needed);
    }
    // A label that asks for less than its text (a minimum width set on purpose, as the
    // scrolling tickers do) accepts being cut; every other one must show its whole line.
    const bool may_be_cut = l->minimumWidth() > 0 && l->minimumWidth() < l->sizeHint().width();
    if (!l->wordWrap() && !may_be_cut && l->width() < l->minimumSizeHint().width()) {
        out << where + describe(l) +
                   QStringLiteral(": %1 px wide, its text needs %2")
                       .arg(l->width())
                       .arg(l->minimumSizeHint().width());
    }
}

// A widget of fixed width (a button sized to its longest text, a field label of so many
// characters) whose text runs past its edges.
void check_fixed_width_text(const QWidget* w, const QString& where, QStringList& out) {
    if (w->minimumWidth() != w->maximumWidth()) {
        return;
    }
    int needed = 0;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) {
            return;
        }
        needed = b->sizeHint().width();
    } else if (const auto* l = qobject_cast<const QLabel*>(w); l != nullptr && !l->wordWrap()) {
        if (l->text().isEmpty()) {
            return;
        }
        const QMargins m = l->contentsMargins();
        needed = QFontMetrics(l->font()).horizontalAdvance(l->text()) + m.left() + m.right();
    } else {
        return;
    }
    if (w->width() < needed) {
        out << where + describe(w) +
                   QStringLiteral(": fixed at %1 px, its text needs %2")
                       .arg(w->width())
                       .arg(needed);
    }
}

// Siblings that share the same parent and are both visible must not cover each other. Scroll
// areas' own parts (viewport, bars) and frameless overlays are Qt's business, not ours.
void check_siblings(const QWidget* parent, const QWidget* window, QStringList& out) {
    if (qobject_cast<const QAbstractScrollArea*>(parent) != nullptr) {
        return;
    }
    QList<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w != nullptr && !w->isWindow() && w->isVisible() && w->width() > 0 && w->height() > 0) {
            shown << w;
        }
    }
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect overlap = shown[i]->geometry().intersected(shown[j]->geometry());
            if (!overlap.isEmpty()) {
                out << path_of(shown[i], window) + describe(shown[i]) + QStringLiteral(" and ") +
                           path_of(shown[j], window) + describe(shown[j]) +
                           QStringLiteral(" overlap by %1 x %2 px")
                               .arg(overlap.width())
                               .arg(overlap.height());
            }
        }
    }
}

// A child that runs past its parent's edges is cut there (a table under a squeezed panel).
// The contents of a scroll area's viewport are meant to run past it.
void check_children_inside(const QWidget* parent, const QWidget* window, QStringList& out) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    if (area != nullptr && area->viewport() == parent) {
        return;
    }
    for (const QObject* o : parent->children()) {
        const auto* c = qobject_cast<const QWidget*>(o);
        if (c != nullptr && !c->isWindow() && c->isVisible() && c->width() > 0 && c->height() > 0 &&
            !parent->rect().contains(c->geometry())) {
            const QRect g = c->geometry();
            out << path_of(c, window) + describe(c) +
                       QStringLiteral(": at %1,%2 %3 x %4, cut by its parent of %5 x %6")
                           .arg(g.x())
                           .arg(g.y())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(parent->width())
                           .arg(parent->height());
        }
    }
}

// A table's Symbol and Current columns must stay readable: on screen, and no shown cell drawn
// cut (the cell's delegate says when it draws a text cut, as it then offers it as a tool tip).
void check_key_columns(const QTableView* table, const QString& where, QStringList& out) {
    const QAbstractItemModel* model = table->model();
    if (model == nullptr) {
        return;
    }
    const QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        if (heading != QStringLiteral("Symbol") && heading != QStringLiteral("Current")) {
            continue;
        }
        const int left = header->sectionViewportPosition(c);
        if (table->isColumnHidden(c) || left < 0 ||
            left + header->sectionSize(c) > table->viewport()->width()) {
            out << where + QStringLiteral(": column %1 is not wholly on screen").arg(heading);
            continue;
        }
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, c);
            const auto* cells =
                qobject_cast<const tagged_cell_delegate*>(table->itemDelegateForIndex(index));
            if (cells != nullptr && !cells->elided_tool_tip(table, index).isEmpty()) {
                out << where + QStringLiteral(": column %1 is %2 px and cuts \"%3\"")
                                   .arg(heading)
                                   .arg(header->sectionSize(c))
                                   .arg(index.data().toString());
                break;
            }
        }
    }
}

void walk(const QWidget* w, const QWidget* window, QStringList& out) {
    if (!w->isVisible() || qobject_cast<const QMenu*>(w) != nullptr) {
        return;
    }
    const QString where = path_of(w, window);
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        check_label(l, where, out);
    }
    if (const auto* t = qobject_cast<const QTableView*>(w)) {
        check_key_columns(t, where, out);
    }
    check_fixed_width_text(w, where, out);
    check_siblings(w, window, out);
    check_children_inside(w, window, out);
    for (const QObject* o : w->children()) {
        const auto* c = qobject_cast<const QWidget*>(o);
        if (c != nullptr && !c->isWindow()) {
            walk(c, window, out);
        }
    }
}

}  // namespace

QStringList faults(const QWidget* window) {
    QStringList out;
    walk(window, window, out);
    return out;
}

void save_screen(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("TICKMERE_SCREENS_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

}  // namespace tickmere::dashboard::layout_check
