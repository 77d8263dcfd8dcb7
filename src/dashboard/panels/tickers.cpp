#include "dashboard/panels/tickers.h"

#include <QLabel>

#include <string>

#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

namespace {
using ui_style::q;
namespace palette = ui_style::palette;
}  // namespace

namespace {

void style_ticker(QLabel* label, const QString& colour, Qt::Alignment align) {
    label->setFont(ui_style::ui_font(ui_style::text_role::ticker));
    ui_style::set_text_colour(label, colour);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);  // symbols and alert texts are never markup
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A long text is cut to its visible window already; the label must not grow the pane.
    label->setMinimumWidth(1);
    // The separators and the alerts' emoji come from taller fonts than the text; the row keeps
    // their height from the start instead of growing a pixel when they first scroll in.
    ui_style::reserve_height(label, ui_style::q(std::string("Ag \U0001F680") +
                                                std::string(notifications::ALERT_SEPARATOR) +
                                                std::string(notifications::WATCHLIST_SEPARATOR)));
}

}  // namespace

tickers::tickers(QLabel* watchlist_label, QLabel* alert_label, QObject* parent)
    : QObject(parent), watchlist_label_(watchlist_label), alert_label_(alert_label) {
    style_ticker(watchlist_label_, q(palette::status_good), Qt::AlignLeft);
    style_ticker(alert_label_, QStringLiteral("blue"), Qt::AlignRight);
    watchlist_label_->setText(QString::fromStdString(state_.watchlist_text()));
    alert_label_->setText(QString::fromStdString(state_.alerts_text()));
    timer_.setSingleShot(true);
    timer_.setInterval(notifications::TICKER_PERIOD_MS);
    connect(&timer_, &QTimer::timeout, this, &tickers::update_ticker);
}

void tickers::start() {
    update_ticker();
}

void tickers::update_ticker() {
    const auto shown = state_.step();
    watchlist_label_->setText(QString::fromStdString(shown.watchlist));
    alert_label_->setText(QString::fromStdString(shown.alerts));
    timer_.start();
}

void tickers::take_scan(const scan_outcome& outcome) {
    state_.take_scan(outcome.alerts, outcome.watch_symbols);
}

void tickers::clear_watchlist() {
    state_.clear_watchlist();
    watchlist_label_->setText(QString::fromStdString(state_.watchlist_text()));
}

}  // namespace tickmere::dashboard
