/*
 * Runs a profile rebuild and shows its course. The constructor builds the widgets, connects the
 * keeper's progress and finished signals, and starts the rebuild last, so no signal can be missed.
 * One button serves the whole run, first as Cancel and then as Close, and both lead to reject().
 */
#include "dashboard/dialogs/volume_profile_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_paths.h"
#include "dashboard/scan/volume_profile_keeper.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

volume_profile_dialog::volume_profile_dialog(QWidget* parent, volume_profile_keeper& keeper)
    : QDialog(parent), keeper_(keeper) {
    setObjectName(QStringLiteral("volume_profile_dialog"));
    setWindowTitle(QStringLiteral("Rebuild volume profile"));
    // The dialog deletes itself once closed, so it has to be created with new; its connections to
    // the keeper go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui_style::ui_font(ui_style::text_role::body));
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(
        QStringLiteral("Reading the recordings. Scanning goes on meanwhile; the profile in use "
                       "is replaced only when the rebuild is done."),
        this);
    message_->setObjectName(QStringLiteral("volume_profile_message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setMinimumWidth(420);
    layout->addWidget(message_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("volume_profile_progress"));
    // rebuild_progress feeds setValue directly, so its values count in thousandths: 250 fills a
    // quarter of the bar.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    button_ = new QPushButton(QStringLiteral("Cancel"), this);
    button_->setObjectName(QStringLiteral("volume_profile_button"));
    layout->addWidget(button_, 0, Qt::AlignRight);
    connect(button_, &QPushButton::clicked, this, &volume_profile_dialog::reject);

    connect(&keeper_, &volume_profile_keeper::rebuild_progress, progress_, &QProgressBar::setValue);
    connect(&keeper_, &volume_profile_keeper::rebuild_finished, this,
            [this](bool replaced, const QString& text) {
                message_->setText(text);
                // A rebuild that replaced nothing leaves the bar where it stopped.
                if (replaced) {
                    progress_->setValue(progress_->maximum());
                }
                button_->setText(QStringLiteral("Close"));
            });
    keeper_.start_rebuild(app_paths::recordings_folder());
}

// Escape and the window's close box end here too. After a finished rebuild, cancel_rebuild() is
// still called.
void volume_profile_dialog::reject() {
    keeper_.cancel_rebuild();
    QDialog::reject();
}

}  // namespace tickmere::dashboard
