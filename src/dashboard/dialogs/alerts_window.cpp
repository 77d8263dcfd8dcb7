/*
 * Lets the user create, change and remove alerts kept by an alert_center. alert_editor edits a
 * copy of one alert and hands the outcome to a callback when OK is pressed, so it knows nothing of
 * the list. open_new_alert gives it a callback that adds, and alerts_window one that replaces. The
 * list window holds no alerts of its own: it redraws its table from the center whenever
 * alerts_changed arrives, and uses the row number as the index into the center's list.
 */
#include "dashboard/dialogs/alerts_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dashboard/panels/alert_center.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

namespace {

using user_alerts::condition;

// Sets the order of the choices in the editor. The order may change freely, because each entry
// carries its enum value as item data, but a condition missing here could not be found again when
// an alert using it is edited.
constexpr condition conditions[] = {condition::price_above, condition::price_below,
                                    condition::change_beyond, condition::value_above};

// The length is passed along, so the label need not end in a null byte.
QString label_of(condition c) {
    return QString::fromUtf8(user_alerts::condition_label(c).data(),
                             static_cast<int>(user_alerts::condition_label(c).size()));
}

}  // namespace

// Builds the form, selects the initial condition, prepares the level box for it and only then
// fills in the initial level. The done callback may be empty; accept checks for that.
alert_editor::alert_editor(QWidget* parent, const user_alerts::alert& initial, double current,
                           done_function done)
    : QDialog(parent), alert_(initial), current_(current), done_(std::move(done)) {
    setObjectName(QStringLiteral("alert_editor"));
    const QString symbol = QString::fromStdString(initial.symbol);
    setWindowTitle(QStringLiteral("Alert me when ") + symbol + QStringLiteral("..."));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui_style::ui_font(ui_style::text_role::control));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* heading = new QLabel(symbol);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(ui_style::ui_font(ui_style::text_role::panel_title));
    form->addRow(QStringLiteral("Symbol:"), heading);
    condition_ = new QComboBox;
    condition_->setObjectName(QStringLiteral("alert_condition"));
    for (condition c : conditions) {
        condition_->addItem(label_of(c), static_cast<int>(c));
    }
    form->addRow(QStringLiteral("When it:"), condition_);
    level_ = new QDoubleSpinBox;
    level_->setObjectName(QStringLiteral("alert_level"));
    level_->setGroupSeparatorShown(true);
    level_->setMinimumWidth(160);
    form->addRow(QStringLiteral("Level:"), level_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("alert_buttons"));
    // accept is virtual, so this connection reaches alert_editor::accept and through it the
    // callback. Cancel goes to reject, and the callback is never called.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    condition_->setCurrentIndex(condition_->findData(static_cast<int>(initial.when)));
    // Called directly because selecting the first entry again would change no index and send no
    // signal. It also has to precede the level below: a new spin box stops at 99.99, so a level of
    // 250 set earlier would be cut down.
    condition_changed();
    // A level of zero or less counts as none given, and the default from condition_changed stays.
    if (initial.level > 0) {
        level_->setValue(initial.level);
    }
    // Connected last, since adding the first entry already moves the current index from -1 to 0,
    // and a handler running then would use level_ before it is created.
    connect(condition_, &QComboBox::currentIndexChanged, this, [this] { condition_changed(); });
}

// Fits the level box to the chosen condition and replaces the level with a default, so a number
// typed for one condition is not carried over to another. Decimals come before the range and the
// range before the value, because the box rounds to the first and clamps to the second: with 0
// decimals a minimum of 0.01 would round to 0.
void alert_editor::condition_changed() {
    const auto c = static_cast<condition>(condition_->currentData().toInt());
    switch (c) {
        case condition::price_above:
        case condition::price_below:
            level_->setDecimals(2);
            level_->setRange(0.01, 1e9);
            level_->setPrefix(QString());
            level_->setSuffix(QString());
            level_->setSingleStep(0.5);
            // A known price of 152.4 is offered as 152.40; a price of 0 becomes 1.00.
            level_->setValue(current_ > 0 ? current_ : 1.0);
            break;
        case condition::change_beyond:
            level_->setDecimals(2);
            level_->setRange(0.01, 1000);
            // The sign is only a prefix: "± 5.00 %" is read back by value() as plain 5.
            level_->setPrefix(QStringLiteral("± "));
            level_->setSuffix(QStringLiteral(" %"));
            level_->setSingleStep(0.5);
            level_->setValue(5.0);
            break;
        case condition::value_above:
            level_->setDecimals(0);
            // Whole numbers up to 1e15 are held exactly by a double, whose limit for that is about
            // 9e15.
            level_->setRange(1, 1e15);
            level_->setPrefix(QStringLiteral("Rs "));
            level_->setSuffix(QString());
            level_->setSingleStep(1000000);
            level_->setValue(10000000);
            break;
    }
}

// Starts from the initial alert so that whatever the form does not show, such as the symbol, is
// kept. An alert at 100 that has fired stays unarmed if OK is pressed with nothing changed, but is
// armed again when the level becomes 105.
user_alerts::alert alert_editor::chosen() const {
    user_alerts::alert a = alert_;
    a.when = static_cast<condition>(condition_->currentData().toInt());
    a.level = level_->value();
    // A changed alert watches afresh.
    if (!(a.when == alert_.when && a.level == alert_.level)) {
        a.armed = true;
    }
    return a;
}

// The callback runs first, while the controls it is fed from are certain to exist; QDialog::accept
// then closes the dialog and, with WA_DeleteOnClose, leads to its deletion.
void alert_editor::accept() {
    if (done_) {
        done_(chosen());
    }
    QDialog::accept();
}

// The symbol is normalised here, so " abc " is stored as "ABC". The callback keeps a reference to
// center, which therefore has to outlive the editor.
alert_editor* open_new_alert(QWidget* parent, alert_center& center, const QString& symbol,
                             double current) {
    user_alerts::alert a;
    a.symbol = symbol.trimmed().toUpper().toStdString();
    auto* editor = new alert_editor(
        parent, a, current, [&center](const user_alerts::alert& made) { center.add_alert(made); });
    editor->show();
    return editor;
}

alerts_window::alerts_window(QWidget* parent, alert_center& center)
    : QDialog(parent), center_(center) {
    setObjectName(QStringLiteral("alerts_window"));
    setWindowTitle(QStringLiteral("Alerts"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui_style::ui_font(ui_style::text_role::control));
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    empty_note_ = new QLabel(QStringLiteral(
        "No alerts yet. Right-click a symbol in the market table or My Stocks and choose "
        "\"Alert me when ...\"."));
    empty_note_->setWordWrap(true);
    layout->addWidget(empty_note_);
    table_ = new QTableWidget(0, 4);
    table_->setObjectName(QStringLiteral("alerts_table"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("Alert when it"),
                                       QStringLiteral("Level"), QStringLiteral("State")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    auto* row = new QHBoxLayout;
    auto* edit = new QPushButton(QStringLiteral("Edit..."));
    edit->setObjectName(QStringLiteral("alerts_edit"));
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("alerts_remove"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("alerts_close"));
    row->addWidget(edit);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(edit, &QPushButton::clicked, this, &alerts_window::edit_selected);
    // The slot takes no row or column; it relies on the click having selected the row already.
    connect(table_, &QTableWidget::cellDoubleClicked, this, &alerts_window::edit_selected);
    connect(remove, &QPushButton::clicked, this, &alerts_window::remove_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Edits and removals here do not touch the table themselves; this signal is what brings them
    // into view.
    connect(&center_, &alert_center::alerts_changed, this, &alerts_window::refill);
    refill();
}

// Rebuilds every cell in the order of the center's list, which is what makes a row number usable
// as an index. Turning on sorting in the table would break that.
void alerts_window::refill() {
    const int keep = selected_row();
    const auto& alerts = center_.alerts();
    table_->setRowCount(static_cast<int>(alerts.size()));
    for (int r = 0; r < static_cast<int>(alerts.size()); ++r) {
        const auto& a = alerts[static_cast<std::size_t>(r)];
        const QString cells[] = {
            QString::fromStdString(a.symbol), label_of(a.when),
            QString::fromStdString(user_alerts::level_text(a.when, a.level)),
            a.armed ? QStringLiteral("Watching") : QStringLiteral("Fired, waits to re-cross")};
        for (int c = 0; c < 4; ++c) {
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    }
    empty_note_->setVisible(alerts.empty());
    // The selection is kept by position, not by alert: if row 1 of 3 was removed, the alert that
    // moved up into row 1 is selected. A position past the new end selects nothing.
    if (keep >= 0 && keep < table_->rowCount()) {
        table_->selectRow(keep);
    }
}

// Returns -1 when nothing is selected; single selection means there is at most one row to report.
int alerts_window::selected_row() const {
    const auto rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void alerts_window::edit_selected() {
    const int r = selected_row();
    if (r < 0) {
        return;
    }
    const auto i = static_cast<std::size_t>(r);
    // A copy, because the list can change while the editor is open; the callback compares against
    // it before replacing anything.
    const user_alerts::alert a = center_.alerts().at(i);
    // For a price alert the old level stands in for the current price, so switching between above
    // and below offers it again. The other conditions pass 0, and switching to a price then offers
    // 1.00. The editor is a child of this window, so the captured this outlives it.
    auto* editor = new alert_editor(
        this, a,
        a.when == condition::price_above || a.when == condition::price_below ? a.level : 0.0,
        [this, i, a](const user_alerts::alert& changed) {
            // Only if the list still holds that alert there.
            if (i < center_.alerts().size() && center_.alerts()[i].symbol == a.symbol &&
                center_.alerts()[i].when == a.when && center_.alerts()[i].level == a.level) {
                center_.replace_alert(i, changed);
            }
        });
    editor->show();
}

void alerts_window::remove_selected() {
    const int r = selected_row();
    if (r >= 0) {
        center_.remove_alert(static_cast<std::size_t>(r));
    }
}

}  // namespace tickmere::dashboard
