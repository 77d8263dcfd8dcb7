#include "dashboard/notification_log.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "dashboard/message_boxes.h"
#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

notification_log::notification_log(QTextEdit* notification_box, clock& clk, QWidget* parent)
    : QObject(parent), box_(notification_box), clock_(clk), popup_parent_(parent) {
    box_->setFont(ui_style::ui_font(9));
    QPalette p = box_->palette();
    p.setColor(QPalette::Base, ui_style::colour(QStringLiteral("white")));
    p.setColor(QPalette::Text, ui_style::colour(QStringLiteral("black")));
    box_->setPalette(p);
    box_->setAcceptRichText(false);
    box_->setLineWrapMode(QTextEdit::WidgetWidth);
    box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Seven lines of text high, as the log box asks; the width follows the pane.
    const QFontMetrics fm(box_->font());
    const int frame = 2 * box_->frameWidth();
    const int margin = 2 * static_cast<int>(box_->document()->documentMargin());
    box_->setFixedHeight(7 * fm.lineSpacing() + frame + margin);
    box_->setMinimumWidth(0);
    box_->setReadOnly(true);
}

namespace {

QString entry_text(const notifications::notification_entry& e) {
    return QString::fromStdString(notifications::notification_history::render_entry(e));
}

// Characters the text takes in a plain-text document: a "\r\n" pair becomes one block break.
int document_length(const QString& text) {
    return static_cast<int>(text.size() - text.count(QStringLiteral("\r\n")));
}

}  // namespace

void notification_log::add_notification(std::string_view message) {
    if (history_.add(message, clock_.now())) {
        ++added_since_shown_;
    }
}

void notification_log::update_notification_center() {
    const auto& entries = history_.entries();
    const std::size_t added = std::exchange(added_since_shown_, 0);
    if (entries.empty() || shown_lengths_.empty() || added >= entries.size()) {
        rewrite_box();
        return;
    }
    box_->setReadOnly(false);
    if (added > 0) {
        replace_ends(added);
    }
    // As after a whole rewrite: caret at the top, nothing selected, the newest entry in view.
    box_->moveCursor(QTextCursor::Start);
    box_->verticalScrollBar()->setValue(0);
    box_->horizontalScrollBar()->setValue(0);
    box_->setReadOnly(true);
}

void notification_log::replace_ends(std::size_t added) {
    const auto& entries = history_.entries();
    // The log keeps its newest entries: what it dropped for the new ones is the box's tail.
    const std::size_t dropped = shown_lengths_.size() + added - entries.size();
    int total = 0;
    for (const int length : shown_lengths_) {
        total += length;
    }
    int cut = 0;
    for (std::size_t i = 0; i < dropped; ++i) {
        cut += shown_lengths_.back();
        shown_lengths_.pop_back();
    }
    QString head;
    for (std::size_t i = added; i-- > 0;) {
        const QString text = entry_text(entries[i]);
        shown_lengths_.push_front(document_length(text));
        head.prepend(text);
    }

    // A whole rewrite leaves no undo step either; edits in place must not pile them up.
    box_->document()->setUndoRedoEnabled(false);
    QTextCursor edit(box_->document());
    edit.beginEditBlock();
    if (cut > 0) {
        edit.setPosition(total - cut);
        edit.setPosition(total, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
    }
    edit.setPosition(0);
    edit.insertText(head);
    edit.endEditBlock();
}

void notification_log::rewrite_box() {
    box_->setReadOnly(false);
    box_->clear();
    box_->setPlainText(QString::fromStdString(history_.render()));
    box_->setReadOnly(true);
    shown_lengths_.clear();
    for (const auto& e : history_.entries()) {
        shown_lengths_.push_back(document_length(entry_text(e)));
    }
}

void notification_log::show_breakout_popup(const std::vector<breakout_event>& new_breakouts) {
    if (new_breakouts.empty() || !popups_enabled_) {
        return;
    }
    waiting_.insert(waiting_.end(), new_breakouts.begin(), new_breakouts.end());
    show_waiting();
}

void notification_log::set_popups_enabled(bool on) {
    popups_enabled_ = on;
    if (!on) {
        waiting_.clear();
    }
}

void notification_log::show_waiting() {
    if (waiting_.empty() || !popups_enabled_) {
        return;
    }
    // A pop-up must not jump over a question or a window the user is answering.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        wait_for(modal);
        return;
    }
    const auto shown = std::exchange(waiting_, {});
    message_boxes::information(popup_parent_, QString::fromUtf8(notifications::POPUP_TITLE),
                               QString::fromStdString(notifications::breakout_popup_text(shown)));
}

void notification_log::wait_for(QWidget* modal) {
    if (blocking_ == modal) {
        return;
    }
    if (blocking_ != nullptr) {
        blocking_->removeEventFilter(this);
    }
    blocking_ = modal;
    modal->installEventFilter(this);
}

bool notification_log::eventFilter(QObject* watched, QEvent* event) {
    if (watched == blocking_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        blocking_->removeEventFilter(this);
        blocking_ = nullptr;
        // After the window has gone: another modal one may still be open under it.
        QTimer::singleShot(0, this, [this] { show_waiting(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tickmere::dashboard
