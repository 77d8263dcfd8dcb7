#pragma once
// Tools > Rebuild volume profile: the rebuild from the recordings, its progress and a Cancel.
// Not modal (scans go on under it); closing it while the rebuild runs cancels the rebuild.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tickmere::dashboard {

class volume_profile_keeper;

class volume_profile_dialog : public QDialog {
    Q_OBJECT
  public:
    // Starts the keeper's rebuild from the recordings of the data folder.
    volume_profile_dialog(QWidget* parent, volume_profile_keeper& keeper);

    QLabel* message() const { return message_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* button() const { return button_; }

  protected:
    void reject() override;

  private:
    volume_profile_keeper& keeper_;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace tickmere::dashboard
