#pragma once
// The trader's own alerts in the window: "Alert me when {SYMBOL}..." (one alert's editor, from
// the tables' context menu) and View > Alerts (the list, to edit or remove them). Neither window
// is modal, so scans go on under them.
#include <QDialog>
#include <functional>

#include "engine/user_alerts.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

namespace tickmere::dashboard {

class alert_center;

class alert_editor : public QDialog {
    Q_OBJECT
  public:
    using done_function = std::function<void(const user_alerts::alert&)>;
    // initial gives the symbol and the first values; current is the symbol's price now (0 when
    // unknown), offered as the first level of a price alert.
    alert_editor(QWidget* parent, const user_alerts::alert& initial, double current,
                 done_function done);
    user_alerts::alert chosen() const;

  private:
    void accept() override;
    void condition_changed();

    user_alerts::alert alert_;
    double current_;
    done_function done_;
    QComboBox* condition_ = nullptr;
    QDoubleSpinBox* level_ = nullptr;
};

// Opens the editor for a new alert of symbol; OK adds it to the center.
alert_editor* open_new_alert(QWidget* parent, alert_center& center, const QString& symbol,
                             double current);

class alerts_window : public QDialog {
    Q_OBJECT
  public:
    alerts_window(QWidget* parent, alert_center& center);
    QTableWidget* table() const { return table_; }

  private:
    void refill();
    int selected_row() const;
    void edit_selected();
    void remove_selected();

    alert_center& center_;
    QTableWidget* table_ = nullptr;
    QLabel* empty_note_ = nullptr;
};

}  // namespace tickmere::dashboard
