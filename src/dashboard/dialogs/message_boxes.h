#pragma once
// Every modal box and every opened link goes through here, so GUI tests can answer boxes and see
// links without a person at the screen. Production code shows Qt's own boxes.
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

namespace tickmere::dashboard::message_boxes {

enum class box_kind { information, warning, error, question };

struct shown_box {
    box_kind kind = box_kind::information;
    QString title;
    QString text;
};

void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void error(QWidget* parent, const QString& title, const QString& text);
// A Yes/No question; true for Yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
// A box shown without waiting for the user (the breakout pop-up shows and updates itself): in
// test mode its text is recorded as the boxes above are, each time it is shown or changed.
void note_shown(box_kind kind, const QString& title, const QString& text);
// Opens the link with the desktop's handler; false when nothing could open it.
bool open_url(const QUrl& url);
// Asks where to save a file; "" when the user cancels.
QString ask_save_path(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter);

// The box the functions above show, built but not yet shown: plain text, Yes/No for a question,
// and placed centred over parent's window (over the main window when parent is null).
std::unique_ptr<QMessageBox> make_box(QWidget* parent, box_kind kind, const QString& title,
                                      const QString& text);

// Moves a window so that its centre is the centre of over's window (of the main window when over
// is null), kept on over's screen.
void centre_over(QWidget* window, QWidget* over);

// Test seam. In test mode boxes are recorded instead of shown, questions take their answer from
// the queue (Yes when it is empty) and links are recorded instead of opened.
void set_test_mode(bool on);
bool test_mode();
void push_answer(bool yes);
// The next save-path question's answer ("" when none is queued, as if cancelled).
void push_save_path(const QString& path);
// What was shown (or opened) since the last call, oldest first; clears the record.
std::vector<shown_box> take_shown();
std::vector<QUrl> take_opened_urls();

}  // namespace tickmere::dashboard::message_boxes
