/*
 * Shows message boxes, yes or no questions and save dialogs, and opens addresses, with a test mode
 * that replaces all of these. In test mode calls return at once: boxes and addresses are recorded,
 * and answers and paths come from queues filled beforehand. Otherwise a box is built by make_box,
 * centred over the main window, and run until the user closes it. Both ways share one state
 * object, which set_test_mode resets.
 */
#include "dashboard/dialogs/message_boxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <utility>

namespace tickmere::dashboard::message_boxes {

namespace {

// Only the event-loop thread shows boxes, so plain state is enough.
struct seam_state {
    // While this is set, nothing appears on screen through the functions here that ask, inform or
    // open.
    bool test_mode = false;
    // Answers are used up from the front, one for each question asked.
    std::deque<bool> answers;
    std::deque<QString> save_paths;
    std::vector<shown_box> shown;
    std::vector<QUrl> opened;
};

// Created on first use, so it does not depend on the order in which other static objects are
// built.
seam_state& state() {
    static seam_state s;
    return s;
}

// Returns true when the box has been dealt with by recording it, which tells the caller not to
// show it.
bool record(box_kind kind, const QString& title, const QString& text) {
    if (!state().test_mode) {
        return false;
    }
    state().shown.push_back({kind, title, text});
    return true;
}

// Runs the box in a nested event loop, during which other code can run and even destroy the
// parent.
QMessageBox::StandardButton show_box(QWidget* parent, box_kind kind, const QString& title,
                                     const QString& text) {
    auto box = make_box(parent, kind, title, text);
    // The box is owned twice, by the unique_ptr and by its Qt parent. The QPointer turns null if
    // the parent deletes it first, and releasing the unique_ptr then prevents a second deletion.
    const QPointer<QMessageBox> alive = box.get();
    const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
    if (alive.isNull()) {
        // Its parent went while it was open (the application ending); Qt freed it then.
        static_cast<void>(box.release());
    }
    return answer;
}

// A message box takes its final size only while it is being shown (and the window system may
// confirm it later still): it is centred again whenever its size changes.
class centre_on_resize : public QObject {
  public:
    // Being a child of the box, the filter is deleted with it, so box_ can be a plain pointer. The
    // window behind may go earlier, hence the QPointer, which then reads as null.
    centre_on_resize(QWidget* box, QWidget* over) : QObject(box), box_(box), over_(over) {
        box->installEventFilter(this);
    }
    // Centring only moves the box and never resizes it, so it cannot set itself off again.
    // Returning false lets the box handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::Resize) {
            centre_over(box_, over_);
        }
        return false;
    }

  private:
    QWidget* box_;
    QPointer<QWidget> over_;
};

// Without a widget to start from, falls back to the visible top-level window named "root", and to
// null if there is none.
QWidget* main_window_of(QWidget* w) {
    if (w != nullptr) {
        return w->window();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("root") && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

}  // namespace

// Builds the box without running it. The caller owns the result, but a parent, if given, can
// delete it too; show_box shows how to deal with that.
std::unique_ptr<QMessageBox> make_box(QWidget* parent, box_kind kind, const QString& title,
                                      const QString& text) {
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
        case box_kind::information:
            break;
        case box_kind::warning:
            icon = QMessageBox::Warning;
            break;
        case box_kind::error:
            icon = QMessageBox::Critical;
            break;
        case box_kind::question:
            icon = QMessageBox::Question;
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    // Texts in boxes often carry portal or file errors: shown as plain text, never as markup.
    box->setTextFormat(Qt::PlainText);
    // Laid out now so the box is placed at its real size; Qt alone would centre it only over a
    // parent it has, and before its final size.
    box->adjustSize();
    centre_over(box.get(), parent);
    new centre_on_resize(box.get(), parent);
    return box;
}

void centre_over(QWidget* window, QWidget* over) {
    QWidget* target = main_window_of(over);
    // With no window to centre on, or when the window would be centred on itself, it stays where
    // it is.
    if (target == nullptr || target == window) {
        return;
    }
    const QRect area = target->frameGeometry();
    QRect placed(QPoint(0, 0), window->frameGeometry().size());
    placed.moveCenter(area.center());
    if (const QScreen* screen = target->screen()) {
        const QRect avail = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a box 400
        // wide may start at 1520 at most. For a box 2000 wide that limit would be -80, below the
        // lower one, which std::clamp does not allow; std::max lifts it to 0 and the left edge
        // stays visible.
        placed.moveLeft(std::clamp(placed.left(), avail.left(),
                                   std::max(avail.left(), avail.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), avail.top(),
                                  std::max(avail.top(), avail.bottom() - placed.height() + 1)));
    }
    window->move(placed.topLeft());
}

void information(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::information, title, text)) {
        show_box(parent, box_kind::information, title, text);
    }
}

void warning(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::warning, title, text)) {
        show_box(parent, box_kind::warning, title, text);
    }
}

void error(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::error, title, text)) {
        show_box(parent, box_kind::error, title, text);
    }
}

// In test mode an empty queue means yes. On screen, only the Yes button counts as yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    if (record(box_kind::question, title, text)) {
        auto& answers = state().answers;
        if (answers.empty()) {
            return true;
        }
        bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    return show_box(parent, box_kind::question, title, text) == QMessageBox::Yes;
}

// Records a box that is displayed by other means; outside test mode it does nothing.
void note_shown(box_kind kind, const QString& title, const QString& text) {
    record(kind, title, text);
}

// In test mode it reports success without opening anything.
bool open_url(const QUrl& url) {
    if (state().test_mode) {
        state().opened.push_back(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

// An empty result means no file was chosen: the file dialog returns that on cancel, and test mode
// when no path is queued.
QString ask_save_path(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter) {
    if (state().test_mode) {
        auto& paths = state().save_paths;
        if (paths.empty()) {
            return {};
        }
        QString path = paths.front();
        paths.pop_front();
        return path;
    }
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

// Clears queued answers, paths and records whether switching on or off, so answers have to be
// pushed after this call. The flag is set after the reset, which would otherwise wipe it.
void set_test_mode(bool on) {
    state() = seam_state{};
    state().test_mode = on;
}

bool test_mode() {
    return state().test_mode;
}

void push_answer(bool yes) {
    state().answers.push_back(yes);
}

void push_save_path(const QString& path) {
    state().save_paths.push_back(path);
}

// Hands over the records and leaves an empty list, so the next call returns only boxes shown
// since.
std::vector<shown_box> take_shown() {
    return std::exchange(state().shown, {});
}

std::vector<QUrl> take_opened_urls() {
    return std::exchange(state().opened, {});
}

}  // namespace tickmere::dashboard::message_boxes
