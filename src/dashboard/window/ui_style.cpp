/*
 * Turns named text roles and colour names into Qt fonts, palettes and button style sheets, and
 * sets the minimum heights of labels and text boxes. Fonts start from one table of size, weight
 * and slant, so a change there reaches both font builders. Colours given by name pass through one
 * parser before they enter a widget's palette. The functions keep no state between calls: each
 * works on the widget as it is at that moment, so a later font change does not update a height set
 * here.
 */
#include "dashboard/window/ui_style.h"

#include <QLabel>
#include <QPalette>
#include <QStringList>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace tickmere::dashboard::ui_style {

// The switch has no default, so a compiler can warn about a role left out; a value that matches no
// case gets the body style.
text_style style_of(text_role role) {
    switch (role) {
        case text_role::chart_axis:
            return {8, weight::normal, slant::upright};
        case text_role::badge:
            return {8, weight::bold, slant::upright};
        case text_role::body:
            return {9, weight::normal, slant::upright};
        case text_role::body_strong:
            return {9, weight::bold, slant::upright};
        case text_role::control:
            return {10, weight::normal, slant::upright};
        case text_role::control_strong:
            return {10, weight::bold, slant::upright};
        case text_role::card_heading:
        case text_role::ticker:
            return {11, weight::bold, slant::upright};
        case text_role::panel_title:
            return {12, weight::bold, slant::upright};
        case text_role::tagline:
            return {12, weight::normal, slant::italic};
        case text_role::panel_heading:
            return {13, weight::bold, slant::upright};
        case text_role::tagline_large:
            return {13, weight::normal, slant::italic};
        case text_role::dialog_heading:
            return {14, weight::bold, slant::upright};
        case text_role::window_heading:
            return {15, weight::bold, slant::upright};
        case text_role::section_title:
            return {16, weight::bold, slant::upright};
        case text_role::page_title:
            return {17, weight::bold, slant::upright};
        case text_role::brand_small:
            return {19, weight::bold, slant::upright};
        case text_role::brand:
            return {22, weight::bold, slant::upright};
        case text_role::brand_large:
            return {25, weight::bold, slant::upright};
    }
    return {9, weight::normal, slant::upright};
}

QFont ui_font(text_role role) {
    const text_style t = style_of(role);
    QFont f;
    // Qt tries the families in this order for each character, so the emoji font comes last and
    // serves only what the text fonts lack.
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Noto Color Emoji")});
    f.setPointSize(t.points);
    f.setBold(t.w == weight::bold);
    f.setItalic(t.s == slant::italic);
    return f;
}

QFont symbol_font(text_role role) {
    QFont f = ui_font(role);
    // Replaces the whole family list, while size, weight and slant stay as ui_font() set them.
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI Symbol"),
                   QStringLiteral("Noto Color Emoji")});
    return f;
}

QString button_style(const QString& background, QStringView border, QStringView padding,
                     bool grey_when_disabled) {
    QString sheet = QStringLiteral("QPushButton { color: ") + q(palette::black) +
                    QStringLiteral("; background: ") + background + QStringLiteral("; border: ") +
                    border + QStringLiteral("; padding: ") + padding +
                    QStringLiteral("; }QPushButton:pressed { border-style: inset; }");
    // The colour in the first rule holds in every state, so without this extra rule a disabled
    // button keeps its black text.
    if (grey_when_disabled) {
        sheet +=
            QStringLiteral("QPushButton:disabled { color: %1; }").arg(q(palette::disabled_text));
    }
    return sheet;
}

QColor colour(const QString& name) {
    // Qt's named colours are the SVG ones, which agree with the basic names used here.
    return QColor::fromString(name);
}

// Labels draw with WindowText, buttons with ButtonText and edit fields with Text, so setting all
// three serves any of them.
void set_text_colour(QWidget* w, const QString& colour_name) {
    QPalette p = w->palette();
    const QColor c = colour(colour_name);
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
    // Without this a child widget does not paint its Window colour and the parent shows through.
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
    // The minimum only grows: with 40 already set, a sample needing 32 leaves it at 40.
    label->setMinimumHeight(std::max(label->minimumHeight(), probe.sizeHint().height()));
}

void share_height(QTextEdit* box, int min_lines) {
    const QFontMetrics fm(box->font());
    // For 3 lines at a spacing of 15, a frame of 1 and a document margin of 4: 45 + 2 + 8 = 55.
    box->setMinimumHeight(min_lines * fm.lineSpacing() + 2 * box->frameWidth() +
                          2 * static_cast<int>(box->document()->documentMargin()));
    // Lifts any earlier height limit, which would stop the box from expanding.
    box->setMaximumHeight(QWIDGETSIZE_MAX);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    if (box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

}  // namespace tickmere::dashboard::ui_style
