#pragma once
// Edit > Preferences...: every choice the user has, over config/settings.json. The window is not
// modal (scans go on under it); OK hands the choices to the main window, which applies and saves
// them.
#include <QDialog>
#include <functional>

#include "core/user_settings.h"

class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFont;
class QGroupBox;
class QLineEdit;
class QSpinBox;

namespace tickmere::dashboard {

class preferences_window : public QDialog {
    Q_OBJECT
  public:
    using apply_function = std::function<void(const user_settings::settings&)>;
    // tray_available: whether the desktop has a tray (its check box is disabled where not).
    preferences_window(QWidget* parent, const user_settings::settings& current, bool tray_available,
                       apply_function apply);

    // The choices as the fields hold them now.
    user_settings::settings chosen() const;

  private:
    void accept() override;
    // The groups of fields, top to bottom.
    QGroupBox* alert_choices(const user_settings::settings& current);
    QGroupBox* reach_choices(const user_settings::settings& current, bool tray_available);
    QGroupBox* recording_choices(const user_settings::settings& current);
    QGroupBox* chart_choices(const user_settings::settings& current, const QFont& font);

    apply_function apply_;
    QCheckBox* popups_ = nullptr;
    QSpinBox* recording_days_ = nullptr;
    QLineEdit* chart_hours_ = nullptr;
    QSpinBox* chart_average_ = nullptr;
    QSpinBox* cooldown_ = nullptr;
    QDoubleSpinBox* rearm_ = nullptr;
    QDoubleSpinBox* min_value_ = nullptr;
    QCheckBox* summary_ = nullptr;
    QCheckBox* tray_ = nullptr;
    QCheckBox* sound_ = nullptr;
};

}  // namespace tickmere::dashboard
