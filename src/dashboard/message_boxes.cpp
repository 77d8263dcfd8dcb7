/*
 * Shows message, question and save-file dialogs and opens URLs, or in test mode records the
 * requests and replies from queues. The box functions first pass their texts to record(); when it
 * returns true the box has been logged and no real dialog may appear. The mode, the queues and the
 * logs live in one shared state object, so a test switches the mode on first, then queues its
 * replies, and afterwards takes out what was shown or opened.
 */
#include "dashboard/message_boxes.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <deque>
#include <utility>

namespace tickmere::dashboard::message_boxes {

namespace {

// Only the event-loop thread shows boxes, so plain state is enough.
struct seam_state {
    bool test_mode = false;
    std::deque<bool> answers;
    std::deque<QString> save_paths;
    std::vector<shown_box> shown;
    std::vector<QUrl> opened;
};

seam_state& state() {
    // Built on the first call and returned by reference, so callers change the one shared object
    // and not a copy.
    static seam_state s;
    return s;
}

bool record(box_kind kind, const QString& title, const QString& text) {
    if (!state().test_mode) {
        return false;
    }
    state().shown.push_back({kind, title, text});
    return true;
}

// Texts in boxes often carry portal or file errors: show them as plain text, never as markup.
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // exec() runs its own event loop until the box is closed, so timers and queued signals are
    // still delivered while the caller waits here.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void information(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::information, title, text)) {
        show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
    }
}

void warning(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::warning, title, text)) {
        show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
    }
}

void error(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::error, title, text)) {
        show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
    }
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    if (record(box_kind::question, title, text)) {
        auto& answers = state().answers;
        // With no queued answer a question counts as confirmed. Queued answers are used in the
        // order pushed: after false and true, the first question gets No, the second Yes, and a
        // third Yes again.
        if (answers.empty()) {
            return true;
        }
        bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    // Anything but the Yes button counts as No, also closing the box with Escape.
    return show_box(parent, QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool open_url(const QUrl& url) {
    if (state().test_mode) {
        state().opened.push_back(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

QString ask_save_path(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter) {
    if (state().test_mode) {
        auto& paths = state().save_paths;
        // An empty path is also what the real dialog returns when the user cancels, so an empty
        // queue plays a cancelled dialog.
        if (paths.empty()) {
            return {};
        }
        QString path = paths.front();
        paths.pop_front();
        return path;
    }
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

void set_test_mode(bool on) {
    // The reset drops queued replies and logs, whichever way the mode is switched, so
    // push_answer() and push_save_path() belong after this call. It also clears the flag, which is
    // why the flag is set afterwards.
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

std::vector<shown_box> take_shown() {
    // Hands the log over and leaves an empty one behind, so the next call returns only the boxes
    // recorded since.
    return std::exchange(state().shown, {});
}

std::vector<QUrl> take_opened_urls() {
    return std::exchange(state().opened, {});
}

}  // namespace tickmere::dashboard::message_boxes
