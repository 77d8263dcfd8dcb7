/*
 * Makes the fonts, button style sheets, colours and minimum heights that widgets are given. The
 * colour setters change a copy of the widget's palette and put it back, so roles they do not name
 * stay as they are. The height functions measure with the font the widget has at the call, so the
 * font must be set before them.
 */
#include "dashboard/ui_style.h"

#include <QLabel>
#include <QPalette>
#include <QStringList>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace tickmere::dashboard::ui_style {

QFont ui_font(int points, weight w, slant s) {
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Noto Color Emoji")});
    f.setPointSize(points);
    f.setBold(w == weight::bold);
    f.setItalic(s == slant::italic);
    return f;
}

QFont symbol_font(int points, weight w) {
    QFont f = ui_font(points, w);
    // Size and weight stay from ui_font; only the family list is replaced. Qt looks for a missing
    // glyph in list order, so the symbol families come before the emoji one.
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI Symbol"),
                   QStringLiteral("Noto Color Emoji")});
    return f;
}

// The parts go into the sheet unchanged, so each must be a valid style sheet value without a
// closing semicolon.
QString button_style(const QString& background, QStringView border, QStringView padding,
                     bool grey_when_disabled) {
    QString sheet = QStringLiteral("QPushButton { color: black; background: ") + background +
                    QStringLiteral("; border: ") + border + QStringLiteral("; padding: ") +
                    padding + QStringLiteral("; }QPushButton:pressed { border-style: inset; }");
    // The first rule colours the text black in all states, so without this one a disabled button
    // keeps black text.
    if (grey_when_disabled) {
        sheet += QStringLiteral("QPushButton:disabled { color: #9E9E9E; }");
    }
    return sheet;
}

QColor colour(const QString& name) {
    // Qt's named colours are the SVG ones, which agree with the basic names used here.
    return QColor::fromString(name);
}

void set_text_colour(QWidget* w, const QString& colour_name) {
    QPalette p = w->palette();
    const QColor c = colour(colour_name);
    // Labels draw with WindowText, buttons with ButtonText and edit fields with Text.
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QColor text_colour(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

void set_background(QWidget* w, const QString& colour_name) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour(colour_name));
    w->setPalette(p);
    // Without this a child widget does not paint its Window colour.
    w->setAutoFillBackground(true);
}

void reserve_height(QLabel* label, const QString& sample) {
    // A label's own size hint, so its margins, word wrap and font fall-back are all counted.
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setWordWrap(label->wordWrap());
    probe.setContentsMargins(label->contentsMargins());
    probe.setText(sample);
    // The minimum only grows, so calls with several samples reserve the tallest.
    label->setMinimumHeight(std::max(label->minimumHeight(), probe.sizeHint().height()));
}

void share_height(QTextEdit* box, int min_lines) {
    const QFontMetrics fm(box->font());
    // Three lines of 16 pixels, a frame of 1 and a document margin of 4 give 48 + 2 + 8 = 58.
    box->setMinimumHeight(min_lines * fm.lineSpacing() + 2 * box->frameWidth() +
                          2 * static_cast<int>(box->document()->documentMargin()));
    box->setMaximumHeight(QWIDGETSIZE_MAX);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A box squeezed to its minimum may hide text, which needs a bar to reach it.
    if (box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

}  // namespace tickmere::dashboard::ui_style
