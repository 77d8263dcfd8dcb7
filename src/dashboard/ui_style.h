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

// The window's texts by role; each role has one size, weight and slant (in points, as the
// window's texts are given).
enum class text_role {
    chart_axis,      // 8 pt: the chart's axis labels
    badge,           // 8 pt bold: a status tag's badge
    body,            // 9 pt: table cells, boxes, small print
    body_strong,     // 9 pt bold: captions, counters, table headings
    control,         // 10 pt: plain controls
    control_strong,  // 10 pt bold: buttons, form labels, the status line
    card_heading,    // 11 pt bold: headings inside a card
    ticker,          // 11 pt bold: the alert and watch-list tickers
    panel_title,     // 12 pt bold: the side panels' titles
    tagline,         // 12 pt italic: a line under a title
    panel_heading,   // 13 pt bold: the Hidden Gems title
    tagline_large,   // 13 pt italic: the welcome page's tagline
    dialog_heading,  // 14 pt bold
    window_heading,  // 15 pt bold: the heading of a small window
    section_title,   // 16 pt bold
    page_title,      // 17 pt bold
    brand_small,     // 19 pt bold: the name in a dialog
    brand,           // 22 pt bold: the name on the welcome page
    brand_large,     // 25 pt bold: the name in the header
};

struct text_style {
    int points;
    weight w;
    slant s;
};
text_style style_of(text_role role);

// "Arial {points} [bold] [italic]" of the role; resolves through the family list Arial,
// Liberation Sans, Noto Color Emoji.
QFont ui_font(text_role role);

// ui_font for a text whose symbols (the ▶ of a button, the ✔ of a done step) are text glyphs in
// the label's colour: a font that draws them with text presentation (DejaVu Sans on Debian,
// Segoe UI Symbol on Windows) comes before the colour emoji font.
QFont symbol_font(text_role role);

// The window's colours by role, as "#RRGGBB" or a basic colour name. Every colour the window
// draws with comes from here.
namespace palette {
inline constexpr char brand_blue[] = "#0D47A1";    // the name, panel titles, the price line
inline constexpr char pane_grey[] = "#F5F5F5";     // behind the side pane and its titles
inline constexpr char done_green[] = "#2E7D32";    // the slogan, finished steps, highs
inline constexpr char heading_text[] = "#333333";  // taglines and box headings
inline constexpr char detail_text[] = "#555555";   // the small print under a title
inline constexpr char body_text[] = "#444444";     // running text in the About boxes
inline constexpr char muted_text[] = "#666666";    // card titles, small captions
inline constexpr char faint_text[] = "#777777";    // notes under a card's figures
inline constexpr char disabled_text[] = "#9E9E9E";
inline constexpr char tag_badge[] = "#9E9E9E";       // behind a status tag (XD, NC, ...)
inline constexpr char caption_grey[] = "gray";       // the table captions
inline constexpr char deep_green[] = "#1B5E20";      // the Start button, good figures
inline constexpr char pale_green[] = "#C8E6C9";      // text of a disabled green button
inline constexpr char deep_red[] = "#B71C1C";        // bad figures
inline constexpr char alert_red[] = "#C62828";       // failures noted in a pane, the 52-week low
inline constexpr char warning_orange[] = "#E65100";  // a start-up check that needs a look
inline constexpr char deep_purple[] = "#4A148C";     // the intelligence title
inline constexpr char white[] = "#FFFFFF";           // cards and boxes, behind texts
inline constexpr char black[] = "black";             // texts on white and on tinted faces
inline constexpr char page_blue[] = "#F4F7FB";       // behind the welcome and About pages
inline constexpr char card_border[] = "#DDE4EC";
// The status line and the tickers.
inline constexpr char status_busy[] = "orange";
inline constexpr char status_good[] = "green";
inline constexpr char status_failed[] = "red";
// While auto refresh is paused: neither the online green nor a warning.
inline constexpr char status_paused[] = "#6A1B9A";
// Flat buttons: the plain face, their border, and the tinted faces by what they do.
inline constexpr char button_face[] = "#E0E0E0";
inline constexpr char button_border[] = "#B0B0B0";
inline constexpr char dialog_button_border[] = "#A8A8A8";
inline constexpr char dialog_button_pressed[] = "#707070";
inline constexpr char count_border[] = "#C8C8C8";
inline constexpr char add_face[] = "#E8F5E9";     // add, save, the Strong Watch count
inline constexpr char remove_face[] = "#FFEBEE";  // remove
inline constexpr char update_face[] = "#FFF3E0";  // the 52-week update
inline constexpr char manual_face[] = "#FFFDE7";  // manual entry, the Near Breakouts count
inline constexpr char gems_face[] = "#FBE9E7";    // the Hidden Gems count
inline constexpr char opportunity_face[] = "#FFF8E1";
inline constexpr char splitter_handle[] = "#D0D0D0";
inline constexpr char splitter_edge[] = "#E8E8E8";
// The table rows by tag.
inline constexpr char row_breakout[] = "#FFCC80";
inline constexpr char row_near_breakout[] = "#FFF9C4";
inline constexpr char row_strong_watch[] = "#A5D6A7";
inline constexpr char row_watch[] = "#B3E5FC";
inline constexpr char row_recovery[] = "#D1C4E9";
inline constexpr char row_new[] = "#FFF59D";
inline constexpr char row_up[] = "#C8E6C9";
inline constexpr char row_down[] = "#FFCDD2";
inline constexpr char row_weak[] = "#EEEEEE";
// The symbol chart.
inline constexpr char chart_up[] = "#2E7D32";  // rising candles
inline constexpr char chart_down[] = "#C62828";
inline constexpr char chart_vwap[] = "#EF6C00";
inline constexpr char chart_average[] = "#6A1B9A";
inline constexpr char chart_rank[] = "#6A1B9A";
inline constexpr char chart_volume_up[] = "#A5D6A7";
inline constexpr char chart_volume_down[] = "#EF9A9A";
inline constexpr char chart_grid[] = "#ECEFF1";
inline constexpr char chart_separator[] = "#90A4AE";  // between sessions
inline constexpr char chart_axis_text[] = "#455A64";
inline constexpr char chart_cross[] = "#37474F";  // the crosshair
inline constexpr char chart_frame[] = "#CFD8DC";
// The scorecard's edge chart: one line per event, on a frame with its zero line.
inline constexpr char edge_lines[6][8] = {"#1B5E20", "#66BB6A", "#1565C0",
                                          "#C62828", "#EF6C00", "#6A1B9A"};
inline constexpr char edge_frame[] = "#BDBDBD";
inline constexpr char edge_grid[] = "#EEEEEE";
inline constexpr char edge_axis_text[] = "#616161";
inline constexpr char edge_zero[] = "#424242";
inline constexpr char edge_empty_text[] = "#757575";
// The header's market breadth: the advance-decline line and the weighted change.
inline constexpr char breadth_up[] = "#2E7D32";
inline constexpr char breadth_down[] = "#C62828";
inline constexpr char breadth_zero[] = "#BDBDBD";
// The sector map's scale: a fall, no change, a rise, each at full strength at SECTOR_SCALE_PERCENT.
inline constexpr char sector_down[] = "#C62828";
inline constexpr char sector_flat[] = "#D5DADF";
inline constexpr char sector_up[] = "#2E7D32";
inline constexpr char sector_gap[] = "#FFFFFF";    // between tiles
inline constexpr char sector_hover[] = "#0D47A1";  // around the tile under the pointer
inline constexpr char marker_signal[] = "#FF8F00";
inline constexpr char marker_breakout[] = "#00C853";
inline constexpr char marker_left_top[] = "#D50000";
}  // namespace palette

// The rule between the entries of the side panels: U+2501 twenty times.
inline constexpr const char* PANEL_SEPARATOR =
    "\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501"
    "\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501";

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
