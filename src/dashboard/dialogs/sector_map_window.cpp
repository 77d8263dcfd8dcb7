/*
 * Draws the market's sectors as a map of tiles, sized by value traded and coloured by weighted
 * change, with a legend and a summary line. show_scan() summarises a scan into sectors and passes
 * them to the view, which lays out one tile for each. Sectors and tiles are matched by index, so
 * the layout must be redone whenever the sectors or the widget's size change; painting, hovering,
 * clicking and tool tips all rely on that match. A click travels from the view through the window
 * as the sector's code.
 */
#include "dashboard/dialogs/sector_map_window.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/text_format.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

using ui_style::q;
using ui_style::text_role;
using ui_style::ui_font;
namespace palette = ui_style::palette;

namespace {

// Blends each channel in a straight line: from 200 to 100 with t at 0.25 gives 175. t must lie in
// 0 to 1, or a channel could leave the range a colour allows; sector_colour() clamps it.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    return {channel(from.red(), to.red()), channel(from.green(), to.green()),
            channel(from.blue(), to.blue())};
}

// Dark faces take white text, light ones black.
QColor text_on(const QColor& face) {
    // Weighs the channels by how bright the eye finds them. Pure red comes to about 76 and takes
    // white text; pure yellow comes to about 226 and takes black.
    const double light = 0.299 * face.red() + 0.587 * face.green() + 0.114 * face.blue();
    return QColor(light < 150 ? palette::white : palette::black);
}

// Pixels left free at the right and bottom of each tile, where the background shows as a line
// between neighbours.
constexpr int GAP = 2;

// A text in at most max_lines lines of width, broken at spaces; what does not fit ends in "…".
QStringList wrapped(const QString& text, const QFontMetrics& fm, int width, int max_lines) {
    // Fills each line with as many words as fit. With two lines and room for about ten letters,
    // "Oil Gas Consumable Fuels" gives "Oil Gas" and then "Consumable Fuels" cut short. max_lines
    // must be at least 1, since 0 would never match the test below and so set no limit.
    QStringList lines;
    QString current;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QString tried = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        // A word that starts a line is taken even when it is too wide, which keeps the loop from
        // storing an empty line; elidedText cuts it later.
        if (current.isEmpty() || fm.horizontalAdvance(tried) <= width) {
            current = tried;
            continue;
        }
        if (lines.size() + 1 == max_lines) {
            current = tried;  // the last line takes the rest, cut
            continue;
        }
        lines << fm.elidedText(current, Qt::ElideRight, width);
        current = word;
    }
    if (!current.isEmpty()) {
        lines << fm.elidedText(current, Qt::ElideRight, width);
    }
    return lines;
}

}  // namespace

QColor sector_colour(double change_percent) {
    // A change that is not a number, or is infinite, is drawn as no change at all.
    const double change = std::isfinite(change_percent) ? change_percent : 0.0;
    // The share of the full colour: half the scale gives 0.5, and anything at or beyond the scale
    // gives 1, so one extreme sector does not wash out the others.
    const double t = std::clamp(std::abs(change) / SECTOR_SCALE_PERCENT, 0.0, 1.0);
    // At exactly 0 the "up" colour is picked, but t is 0 too, so the flat colour comes out.
    return mix(QColor(palette::sector_flat),
               QColor(change < 0 ? palette::sector_down : palette::sector_up), t);
}

QString sector_tip(const sector_map::sector& s) {
    std::string tip = s.name;
    // The code is added only where it tells more than the name.
    if (s.name != s.code) {
        tip += " (" + s.code + ")";
    }
    tip += "\nChange " + text_format::signed_percent(s.weighted_change) + " weighted by value, " +
           value_text(s.value) + " traded";
    tip += "\n" + std::to_string(s.listed) + (s.listed == 1 ? " symbol: " : " symbols: ") +
           std::to_string(s.advancers) + " up, " + std::to_string(s.decliners) + " down, " +
           std::to_string(s.unchanged) + " unchanged";
    if (!s.leaders.empty()) {
        tip += "\nLeaders by value:";
        for (const sector_map::leader& l : s.leaders) {
            tip += "\n  " + l.symbol + "  " + text_format::signed_percent(l.change_percent) + "  " +
                   value_text(l.value);
        }
    }
    return q(tip);
}

// --- the map ---

sector_map_view::sector_map_view(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sector_map_view"));
    // Without tracking, Qt sends move events only while a button is held, and the hover frame
    // would not follow the pointer.
    setMouseTracking(true);
    setMinimumSize(320, 200);
    setFont(ui_font(text_role::body));
}

void sector_map_view::show_sectors(std::vector<sector_map::sector> sectors) {
    // The same sectors again change nothing, so the hovered tile stays marked and no repaint is
    // asked for.
    if (sectors == sectors_) {
        return;
    }
    sectors_ = std::move(sectors);
    // The index belonged to the old list and may now mean another sector, or none; the next mouse
    // move sets it again.
    hovered_ = -1;
    lay_out();
    update();
}

// Sizes go in sector order and none is left out, so tile i belongs to sector i. Tiles are in the
// widget's pixels, hence the new layout at each resize.
void sector_map_view::lay_out() {
    std::vector<double> sizes;
    sizes.reserve(sectors_.size());
    for (const sector_map::sector& s : sectors_) {
        sizes.push_back(s.value);
    }
    tiles_ = sector_map::squarify(sizes, width(), height());
}

QRectF sector_map_view::tile_rect(std::size_t i) const {
    // An index without a tile gives an empty rectangle, which the callers skip.
    if (i >= tiles_.size()) {
        return {};
    }
    const sector_map::tile& t = tiles_[i];
    return {t.x, t.y, t.width, t.height};
}

int sector_map_view::sector_at(QPointF point) const {
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const QRectF r = tile_rect(i);
        // Edges count as inside, so a point on the border of two tiles goes to the lower index.
        // The whole tile is tested, the painted gap included, so the pointer finds no dead strip
        // between neighbours.
        if (!r.isEmpty() && r.contains(point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void sector_map_view::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No update() is needed here, as Qt repaints a widget that has been resized.
    lay_out();
}

namespace {

// A tile's change and value: on one line where it fits, else one each.
QStringList tile_figures(const sector_map::sector& s, const QFontMetrics& figures, int width) {
    // The change is put first because draw_tile_text() stops at the first line without room, so
    // the value is what a small tile loses.
    const QString change = q(text_format::signed_percent(s.weighted_change));
    const QString value = q(value_text(s.value));
    QStringList figure_lines;
    const QString both = change + QStringLiteral("  ") + value;
    if (figures.horizontalAdvance(both) <= width) {
        figure_lines << both;
    } else {
        figure_lines << change << value;  // the value first gives way
    }
    return figure_lines;
}

// A tile's name, wrapped at spaces into the lines its figures leave, then its figures, as far as
// the tile has room.
void draw_tile_text(QPainter& p, const QRect& text, const sector_map::sector& s,
                    const QFont& name_font, const QFont& figure_font, const QColor& pen) {
    // The name font's line height serves for the figures too. A text area 50 high with lines of 16
    // holds 3: up to 2 for the name and at least 1 for the figures.
    const int line = QFontMetrics(name_font).height();
    const int lines = text.height() / line;
    const QFontMetrics names(name_font);
    // A name cut to a letter or two tells nothing; such a tile speaks through its tool tip.
    if (lines < 1 || text.width() < names.horizontalAdvance(QStringLiteral("WWW\u2026"))) {
        return;
    }
    p.setPen(pen);
    p.setFont(name_font);
    // The name takes the lines the figures leave, wrapped at spaces.
    const QStringList name_lines = wrapped(q(s.name), names, text.width(), std::max(1, lines - 1));
    int y = text.top();
    for (const QString& part : name_lines) {
        p.drawText(QRect(text.left(), y, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                   part);
        y += line;
    }
    const QFontMetrics figures(figure_font);
    const QStringList figure_lines = tile_figures(s, figures, text.width());
    p.setFont(figure_font);
    for (const QString& part : figure_lines) {
        // bottom() is the last row inside the rectangle, hence the + 1. In an area from 0 to 48
        // with lines of 16, a two-line name ends at 32, one line of figures ends at 48 and is
        // drawn, and a second is not.
        if (y + line > text.bottom() + 1 || figures.horizontalAdvance(part) > text.width()) {
            break;
        }
        p.drawText(QRect(text.left(), y, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                   part);
        y += line;
    }
}

}  // namespace

void sector_map_view::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills everything first; what the tiles leave uncovered becomes the gaps.
    p.fillRect(rect(), QColor(palette::sector_gap));
    if (sectors_.empty()) {
        p.setPen(QColor(palette::muted_text));
        p.drawText(rect(), Qt::AlignCenter,
                   QStringLiteral("No sectors yet: the map fills with the next scan."));
        return;
    }
    const QFont small_name = ui_font(text_role::body_strong);
    const QFont small_figures = ui_font(text_role::body);
    const QFont large_name = ui_font(text_role::panel_title);
    const QFont large_figures = ui_font(text_role::control);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const QRectF whole = tile_rect(i);
        // Tiles thinner than a pixel would only smear their neighbours.
        if (whole.width() < 1 || whole.height() < 1) {
            continue;
        }
        // The biggest sectors read from further off.
        const bool large = whole.width() >= 220 && whole.height() >= 120;
        // toAlignedRect rounds outwards: a tile from 10.4 to 60.6 becomes 10 to 61, 51 wide, and
        // 49 after the gap. The gap also takes up the pixel by which rounded neighbours may
        // overlap.
        const QRect face = whole.toAlignedRect().adjusted(0, 0, -GAP, -GAP);
        const sector_map::sector& s = sectors_[i];
        const QColor colour = sector_colour(s.weighted_change);
        p.fillRect(face, colour);
        if (static_cast<int>(i) == hovered_) {
            // The pen is 2 wide and centred on its line, so the frame is drawn one pixel in to
            // stay on the tile's face.
            p.setPen(QPen(QColor(palette::sector_hover), 2));
            p.drawRect(face.adjusted(1, 1, -1, -1));
        }
        draw_tile_text(p, face.adjusted(4, 2, -4, -2), s, large ? large_name : small_name,
                       large ? large_figures : small_figures, text_on(colour));
    }
}

void sector_map_view::mouseMoveEvent(QMouseEvent* event) {
    const int at = sector_at(event->position());
    // Repaints only when the pointer crosses into another tile or off the map, not at each move.
    if (at != hovered_) {
        hovered_ = at;
        setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void sector_map_view::leaveEvent(QEvent* event) {
    // No move event comes once the pointer is outside, so the frame is taken off here.
    hovered_ = -1;
    update();
    QWidget::leaveEvent(event);
}

void sector_map_view::mouseReleaseEvent(QMouseEvent* event) {
    const int at = sector_at(event->position());
    // The tile under the pointer at release counts. The code is sent and not the name, and the
    // check on at keeps a click beside the tiles from indexing with -1.
    if (event->button() == Qt::LeftButton && at >= 0) {
        emit sector_clicked(q(sectors_[static_cast<std::size_t>(at)].code));
    }
    QWidget::mouseReleaseEvent(event);
}

bool sector_map_view::event(QEvent* event) {
    // Tool tip requests have no handler of their own in QWidget, so they are picked out here and
    // the rest goes on to the base class.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int at = sector_at(help->pos());
        if (at >= 0) {
            // With the tile's rectangle given, Qt hides the tip as soon as the pointer leaves that
            // tile, so a tip does not linger over the next sector.
            QToolTip::showText(help->globalPos(),
                               sector_tip(sectors_[static_cast<std::size_t>(at)]), this,
                               tile_rect(static_cast<std::size_t>(at)).toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// --- the legend ---

sector_map_legend::sector_map_legend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sector_map_legend"));
    setFont(ui_font(text_role::body));
    // The height stays at sizeHint(), so all spare height in the window goes to the map.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize sector_map_legend::sizeHint() const {
    // Room for the caption and bar on one line and the bar's labels on the next, plus margins.
    return {520, QFontMetrics(font()).height() * 2 + 12};
}

void sector_map_legend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const QString caption =
        QStringLiteral("Tile size: value traded.   Colour: change weighted by value");
    const int caption_width = fm.horizontalAdvance(caption) + 16;
    // The bar takes what the caption leaves, between 120 and 320 pixels. With a caption_width of
    // 346, a width of 520 gives a bar of 166, and a width of 900 gives 320 with the pair centred
    // from 117.
    const int bar_width = std::max(120, std::min(320, width() - caption_width - 8));
    const int bar_height = fm.height() - 2;
    const int left = std::max(0, (width() - caption_width - bar_width) / 2);
    p.setPen(QColor(palette::heading_text));
    p.drawText(QRect(left, 2, caption_width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               caption);
    const QRect bar(left + caption_width, 3, bar_width, bar_height);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    // Seven stops run from minus the full scale through 0 in the middle to plus the full scale.
    // They take their colours from sector_colour(), so the legend follows a change to the tiles'
    // colours.
    for (int step = 0; step <= 6; ++step) {
        const double change = SECTOR_SCALE_PERCENT * (step - 3) / 3.0;
        gradient.setColorAt(step / 6.0, sector_colour(change));
    }
    p.fillRect(bar, gradient);
    p.setPen(QColor(palette::chart_frame));
    // A one-pixel outline is drawn a pixel beyond the given width and height, so both are cut by
    // one to keep it on the bar.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    p.setPen(QColor(palette::chart_axis_text));
    const int scale = static_cast<int>(SECTOR_SCALE_PERCENT);
    // arg() replaces %1 and leaves the second percent sign as text. These labels name the ends of
    // the scale, where the colour stops changing.
    const QString ends[] = {QStringLiteral("\u2212%1% or less").arg(scale), QStringLiteral("0%"),
                            QStringLiteral("+%1% or more").arg(scale)};
    const int y = bar.bottom() + 2;
    p.drawText(QRect(bar.left(), y, bar.width(), fm.height()), Qt::AlignLeft, ends[0]);
    p.drawText(QRect(bar.left(), y, bar.width(), fm.height()), Qt::AlignHCenter, ends[1]);
    p.drawText(QRect(bar.left(), y, bar.width(), fm.height()), Qt::AlignRight, ends[2]);
}

// --- the window ---

sector_map_window::sector_map_window(QWidget* parent)
    : QDialog(parent), summary_(new QLabel), view_(new sector_map_view) {
    setObjectName(QStringLiteral("sector_map_window"));
    setWindowTitle(QStringLiteral("Sector Map"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui_font(text_role::control));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    summary_->setObjectName(QStringLiteral("sector_map_summary"));
    summary_->setFont(ui_font(text_role::body_strong));
    layout->addWidget(summary_);
    layout->addWidget(view_, 1);
    layout->addWidget(new sector_map_legend);
    // The view's click is passed straight on, so users of the window need not know the view.
    connect(view_, &sector_map_view::sector_clicked, this, &sector_map_window::sector_chosen);
    // Most of the main window, which stays in sight around it.
    const QSize room = parent != nullptr ? parent->size() : QSize(1400, 850);
    // For a main window of 1400 by 850 this gives 980 by 637; small ones still get at least 640 by
    // 420.
    resize(std::max(640, room.width() * 7 / 10), std::max(420, room.height() * 3 / 4));
}

void sector_map_window::show_scan(const scan_outcome& scan) {
    std::vector<sector_map::sector> sectors =
        sector_map::summarise(scan.all_market_rows, scan.sectors);
    // The total covers the sectors shown, so it equals the value the tiles share out between them.
    double value = 0.0;
    for (const sector_map::sector& s : sectors) {
        value += s.value;
    }
    summary_->setText(
        sectors.empty()
            ? QStringLiteral("No sectors on the page yet.")
            : QStringLiteral("%1 sectors, %2 traded. Point at a sector for its leaders; click it "
                             "to show its symbols in the table.")
                  .arg(sectors.size())
                  .arg(q(value_text(value))));
    // Comes last because it moves the list away, and the summary above still reads its size.
    view_->show_sectors(std::move(sectors));
}

}  // namespace tickmere::dashboard
