// The window's fonts as they draw: symbols meant as text come out in the pen's colour, emoji
// stay in colour and no smaller than the capitals beside them.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {
namespace {

struct drawn {
    QRect ink;            // where anything but the white ground was drawn
    int most_colour = 0;  // how far a drawn pixel is from a tint of red: 0 for a text glyph
};

// Draws text in pure red on white: a text glyph gives only tints of red (full red, green equal
// to blue), a colour emoji brings in colours and greys of its own.
drawn draw(const QString& text, const QFont& font) {
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(255, 0, 0));
    p.drawText(10, 55, text);
    p.end();
    drawn out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c != QColor(Qt::white)) {
                out.ink |= QRect(x, y, 1, 1);
                const int off_red = std::max(255 - c.red(), std::abs(c.green() - c.blue()));
                out.most_colour = std::max(out.most_colour, off_red);
            }
        }
    }
    return out;
}

TEST(ui_style, play_sign_and_check_mark_are_text_in_the_labels_colour) {
    for (const char* symbol : {"\u25B6", "\u2714"}) {
        for (const QFont& font : {ui_style::symbol_font(ui_style::text_role::panel_title),
                                  ui_style::symbol_font(ui_style::text_role::control)}) {
            const drawn d = draw(QString::fromUtf8(symbol), font);
            EXPECT_FALSE(d.ink.isEmpty()) << symbol;
            EXPECT_LE(d.most_colour, 8) << symbol << " is drawn in colours of its own";
        }
    }
}

TEST(ui_style, emoji_stay_in_colour_and_no_smaller_than_capitals) {
    using ui_style::text_role;
    for (const text_role role :
         {text_role::body_strong, text_role::control_strong, text_role::panel_title}) {
        const QFont font = ui_style::ui_font(role);
        const int points = font.pointSize();
        const int capital = draw(QStringLiteral("M"), font).ink.height();
        for (const char* emoji : {"\U0001F525", "\u2B50", "\U0001F4C8", "\U0001F4E2"}) {
            const drawn d = draw(QString::fromUtf8(emoji), font);
            EXPECT_GT(d.most_colour, 24) << emoji << " at " << points << " pt";
            EXPECT_GE(d.ink.height(), capital) << emoji << " at " << points << " pt";
        }
    }
}

}  // namespace
}  // namespace tickmere::dashboard
