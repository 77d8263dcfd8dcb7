#include "dashboard/message_boxes.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <deque>
#include <utility>

namespace tickmere::dashboard::message_boxes {

namespace {

// Only the event-loop thread shows boxes, so plain state is enough.
struct seam_state {
    bool test_mode = false;
    std::deque<bool> answers;
    std::vector<shown_box> shown;
    std::vector<QUrl> opened;
};

seam_state& state() {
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

}  // namespace

void information(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::information, title, text)) {
        QMessageBox::information(parent, title, text);
    }
}

void warning(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::warning, title, text)) {
        QMessageBox::warning(parent, title, text);
    }
}

void error(QWidget* parent, const QString& title, const QString& text) {
    if (!record(box_kind::error, title, text)) {
        QMessageBox::critical(parent, title, text);
    }
}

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
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool open_url(const QUrl& url) {
    if (state().test_mode) {
        state().opened.push_back(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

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

std::vector<shown_box> take_shown() {
    return std::exchange(state().shown, {});
}

std::vector<QUrl> take_opened_urls() {
    return std::exchange(state().opened, {});
}

}  // namespace tickmere::dashboard::message_boxes
