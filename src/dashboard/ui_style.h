#pragma once
// The window's fonts and colours. Every text widget takes its font from ui_font so digits come
// from the text font and only emoji fall through to the emoji font.
#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

class QLabel;
class QTextEdit;
class QWidget;

namespace tickmere::dashboard::ui_style {

enum class weight { normal, bold };
enum class slant { upright, italic };

// UTF-8 text (a literal, a std::string or a view) as a QString; short, as it wraps most texts.
inline QString q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// "Arial {points} [bold] [italic]" as the window's texts are given; resolves through the family
// list Arial, Liberation Sans, Noto Color Emoji.
QFont ui_font(int points, weight w = weight::normal, slant s = slant::upright);

// ui_font for a text whose symbols (the ▶ of a button, the ✔ of a done step) are text glyphs in
// the label's colour: a font that draws them with text presentation (DejaVu Sans on Debian,
// Segoe UI Symbol on Windows) comes before the colour emoji font.
QFont symbol_font(int points, weight w = weight::normal);

// The window's colours by role, as "#RRGGBB".
namespace palette {
inline constexpr char brand_blue[] = "#0D47A1";    // the name, panel titles, the price line
inline constexpr char pane_grey[] = "#F5F5F5";     // behind the side pane and its titles
inline constexpr char done_green[] = "#2E7D32";    // the slogan, finished steps, highs
inline constexpr char heading_text[] = "#333333";  // taglines and box headings
inline constexpr char detail_text[] = "#555555";   // the small print under a title
}  // namespace palette

// The style sheet of the window's flat buttons: black text on background, an outset border
// (e.g. "1px outset #B0B0B0") that presses in, and the given padding; grey_when_disabled greys
// the text of a disabled button.
QString button_style(const QString& background, QStringView border, QStringView padding,
                     bool grey_when_disabled = false);

// A colour written as "#RRGGBB" or as a basic colour name ("orange", "green", "red", "gray").
QColor colour(const QString& name);

// The text colour of a label or button, set on its palette (so a later call always wins).
void set_text_colour(QWidget* w, const QString& colour_name);
// The text colour a widget shows now.
QColor text_colour(const QWidget* w);

// A plain background colour for a frame or label (its palette, auto-filled).
void set_background(QWidget* w, const QString& colour_name);

// Keeps label at least as tall as it is showing sample (e.g. a second line, or an emoji, which
// comes from a taller font). A label whose text gains a line or an emoji then keeps its height,
// so the window is not laid out and painted again in full when the first results arrive.
void reserve_height(QLabel* label, const QString& sample);

// A text box that takes the height its layout gives it, at least min_lines lines, and shows a
// scroll bar when its text is longer than it can show.
void share_height(QTextEdit* box, int min_lines);

}  // namespace tickmere::dashboard::ui_style
