/*
 * Shows the user's settings as a form and turns the form back into a settings value on OK. The
 * constructor has the builder methods each make one titled group, fill its fields from the current
 * settings and keep pointers to them; chosen() later reads the same pointers, so every builder
 * must have run first. Edits live in the widgets alone until accept() hands the result of chosen()
 * to the callback, and Cancel drops them.
 */
#include "dashboard/dialogs/preferences_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dashboard/window/object_names.h"
#include "dashboard/window/ui_style.h"
#include "engine/session_time.h"

namespace tickmere::dashboard {

namespace {

// The form comes back through the reference and belongs to the box, being made as its layout. The
// box has no parent yet: the caller must add it to the window's layout, which gives it one.
QGroupBox* group(const QString& title, QFormLayout*& form) {
    auto* box = new QGroupBox(title);
    box->setFont(ui_style::ui_font(ui_style::text_role::control_strong));
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft);
    return box;
}

}  // namespace

preferences_window::preferences_window(QWidget* parent, const user_settings::settings& current,
                                       bool tray_available, apply_function apply)
    : QDialog(parent), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("preferences_window"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(false);
    // Closing with OK or Cancel also deletes the window, so a pointer to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    const QFont font = ui_style::ui_font(ui_style::text_role::control);
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(alert_choices(current));
    layout->addWidget(reach_choices(current, tray_available));
    layout->addWidget(recording_choices(current));
    layout->addWidget(chart_choices(current, font));

    // The fields take the body font; the group titles stay bold.
    for (QWidget* w : findChildren<QWidget*>()) {
        // Fields inherit the bold font of their group box, so each gets the plain one outright.
        // This has to follow the addWidget calls above: findChildren reaches the fields only once
        // their groups belong to the window.
        if (qobject_cast<QGroupBox*>(w) == nullptr) {
            w->setFont(font);
        }
    }
    auto* buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                          "pref_buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Hours the charts could not read are not taken.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Runs at each edit, so OK is open only while parse_hours can read the text; the red border
    // shows which field holds it back.
    const auto check_hours = [this, ok] {
        const bool readable =
            session_time::parse_hours(chart_hours_->text().toStdString()).has_value();
        ok->setEnabled(readable);
        chart_hours_->setStyleSheet(
            readable ? QString() : QStringLiteral("QLineEdit { border: 1px solid red; }"));
    };
    connect(chart_hours_, &QLineEdit::textChanged, this, check_hours);
    // textChanged reports later edits only, so the stored hours are checked once here; if they
    // cannot be read, OK starts disabled.
    check_hours();
    // The tray choice stays as it was where there is no tray to choose.
    tray_->setProperty("kept", current.tray_notifications);
}

QGroupBox* preferences_window::alert_choices(const user_settings::settings& current) {
    QFormLayout* form = nullptr;
    auto* alerts = group(QStringLiteral("Breakout alerts"), form);
    popups_ =
        named(new QCheckBox(QStringLiteral("Show the breakout pop-up")), "pref_breakout_popups");
    popups_->setChecked(current.breakout_popups);
    form->addRow(popups_);
    cooldown_ = named(new QSpinBox, "pref_cooldown");
    // The range goes before the value: a new spin box ends at 99 and would cut a larger setting to
    // that. A setting outside the range is pulled to the nearest limit, which chosen() then
    // returns.
    cooldown_->setRange(0, user_settings::MAX_BREAKOUT_COOLDOWN_MINUTES);
    cooldown_->setSuffix(QStringLiteral(" min"));
    // Stands in for the minimum: 0 minutes reads as Off while value() still gives 0.
    cooldown_->setSpecialValueText(QStringLiteral("Off"));
    cooldown_->setValue(current.breakout_cooldown_minutes);
    form->addRow(QStringLiteral("Announce a symbol at most once in:"), cooldown_);
    rearm_ = named(new QDoubleSpinBox, "pref_rearm");
    rearm_->setRange(0, user_settings::MAX_BREAKOUT_REARM_PERCENT);
    // The box rounds to its decimals: a stored 1.234 shows as 1.23, and OK hands back 1.23.
    rearm_->setDecimals(2);
    rearm_->setSingleStep(0.5);
    rearm_->setSuffix(QStringLiteral(" %"));
    rearm_->setValue(current.breakout_rearm_percent);
    form->addRow(QStringLiteral("... unless its price is higher by:"), rearm_);
    min_value_ = named(new QDoubleSpinBox, "pref_min_value");
    min_value_->setRange(0, user_settings::MAX_MIN_VALUE_TRADED);
    // No decimals, so a fraction in the stored amount is rounded away. At 0 the Off text replaces
    // the prefix too.
    min_value_->setDecimals(0);
    min_value_->setSingleStep(1000000);
    min_value_->setGroupSeparatorShown(true);
    min_value_->setPrefix(QStringLiteral("Rs "));
    min_value_->setSpecialValueText(QStringLiteral("Off"));
    min_value_->setValue(current.min_value_traded);
    form->addRow(QStringLiteral("Minimum value traded (price x volume):"), min_value_);
    summary_ =
        named(new QCheckBox(QStringLiteral(
                  "After a 52-week data change, one summary line for the breakouts it makes")),
              "pref_store_summary");
    summary_->setChecked(current.store_change_summary);
    form->addRow(summary_);
    return alerts;
}

QGroupBox* preferences_window::reach_choices(const user_settings::settings& current,
                                             bool tray_available) {
    QFormLayout* form = nullptr;
    auto* reach = group(QStringLiteral("When the window is not in front"), form);
    tray_ = named(new QCheckBox(QStringLiteral("Tray icon and notifications")), "pref_tray");
    // Without a tray the box is unticked whatever the setting says; the constructor keeps the real
    // setting in the "kept" property for chosen().
    tray_->setChecked(current.tray_notifications && tray_available);
    tray_->setEnabled(tray_available);
    if (!tray_available) {
        tray_->setToolTip(QStringLiteral("This desktop has no system tray."));
    }
    form->addRow(tray_);
    sound_ = named(new QCheckBox(QStringLiteral("Play a sound with each alert")), "pref_sound");
    sound_->setChecked(current.alert_sound);
    form->addRow(sound_);
    return reach;
}

QGroupBox* preferences_window::recording_choices(const user_settings::settings& current) {
    QFormLayout* form = nullptr;
    auto* recording = group(QStringLiteral("Recording"), form);
    recording_days_ = named(new QSpinBox, "pref_recording_days");
    // Starts at 1, so the user cannot ask for no days to be kept.
    recording_days_->setRange(1, user_settings::MAX_RECORDING_DAYS);
    recording_days_->setSuffix(QStringLiteral(" days"));
    recording_days_->setValue(current.recording_days);
    form->addRow(QStringLiteral("Keep the recordings of the last:"), recording_days_);
    return recording;
}

QGroupBox* preferences_window::chart_choices(const user_settings::settings& current,
                                             const QFont& font) {
    QFormLayout* form = nullptr;
    auto* charts = group(QStringLiteral("Charts"), form);
    chart_hours_ = named(new QLineEdit(QString::fromStdString(current.chart_session_hours)),
                         "pref_chart_hours");
    // The form leaves fields at their size hint, so this minimum is what makes room for about 48
    // characters. The font is passed in because the field itself gets it only later, in the
    // constructor.
    chart_hours_->setMinimumWidth(QFontMetrics(font).averageCharWidth() * 48);
    chart_hours_->setToolTip(QStringLiteral("The hours 3D to 30D show, e.g. ") +
                             QString::fromUtf8(user_settings::DEFAULT_CHART_SESSION_HOURS));
    form->addRow(QStringLiteral("Trading hours:"), chart_hours_);
    chart_average_ = named(new QSpinBox, "pref_chart_average");
    chart_average_->setRange(user_settings::MIN_CHART_AVERAGE_BARS,
                             user_settings::MAX_CHART_AVERAGE_BARS);
    chart_average_->setSuffix(QStringLiteral(" bars"));
    chart_average_->setValue(current.chart_average_bars);
    form->addRow(QStringLiteral("Moving average over:"), chart_average_);
    return charts;
}

// Starts from default settings, not from those the window was opened with, so a new setting needs
// a line here or OK would put it back to its default.
user_settings::settings preferences_window::chosen() const {
    user_settings::settings s;
    s.breakout_popups = popups_->isChecked();
    s.recording_days = recording_days_->value();
    s.chart_session_hours = chart_hours_->text().toStdString();
    s.chart_average_bars = chart_average_->value();
    s.breakout_cooldown_minutes = cooldown_->value();
    s.breakout_rearm_percent = rearm_->value();
    s.min_value_traded = min_value_->value();
    s.store_change_summary = summary_->isChecked();
    // A disabled box says nothing about the user's wish. With the setting on and no tray, the box
    // is unticked but "kept" is true, so true is returned and the choice survives for a desktop
    // that has a tray.
    s.tray_notifications =
        tray_->isEnabled() ? tray_->isChecked() : tray_->property("kept").toBool();
    s.alert_sound = sound_->isChecked();
    return s;
}

void preferences_window::accept() {
    // The fields are read and applied before the base class closes the window. An empty callback
    // is skipped, as calling one would throw.
    if (apply_) {
        apply_(chosen());
    }
    QDialog::accept();
}

}  // namespace tickmere::dashboard
