/*
 * Records messages in a history, writes that history into the text box in slices, and shows
 * breakouts in one reusable pop-up. Adding a message leaves the box as it was until
 * update_notification_center() rewrites it. Breakouts take a separate path: they collect in list_,
 * and show_waiting() decides whether to refresh the open pop-up, open a new one or wait. While a
 * modal window is open, an event filter on it brings control back to show_waiting() once that
 * window hides or closes.
 */
#include "dashboard/panels/notification_log.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMetaObject>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <string>
#include <utility>

#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/window/turns.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

namespace {
using ui_style::q;
namespace palette = ui_style::palette;
}  // namespace

notification_log::notification_log(QTextEdit* notification_box, clock& clk, QWidget* parent)
    : QObject(parent), box_(notification_box), clock_(clk), popup_parent_(parent) {
    box_->setFont(ui_style::ui_font(ui_style::text_role::body));
    QPalette p = box_->palette();
    p.setColor(QPalette::Base, ui_style::colour(q(palette::white)));
    p.setColor(QPalette::Text, ui_style::colour(q(palette::black)));
    box_->setPalette(p);
    box_->setAcceptRichText(false);
    box_->setLineWrapMode(QTextEdit::WidgetWidth);
    box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Seven lines of text high, as the log box asks; the width follows the pane.
    const QFontMetrics fm(box_->font());
    const int frame = 2 * box_->frameWidth();
    const int margin = 2 * static_cast<int>(box_->document()->documentMargin());
    // Fixed height is text plus both frame edges plus both document margins: with a line spacing
    // of 15, a frame of 1 and a margin of 4 it is 105 + 2 + 8 = 115 pixels.
    box_->setFixedHeight(7 * fm.lineSpacing() + frame + margin);
    box_->setMinimumWidth(0);
    box_->setReadOnly(true);
}

namespace {

// Entries written in the rewrite's own turn (more than the box shows at once), then per turn.
constexpr std::size_t FIRST_ENTRIES = 12;
constexpr std::size_t ENTRIES_PER_TURN = 12;

}  // namespace

void notification_log::add_notification(std::string_view message) {
    history_.add(message, clock_.now());
}

// Splits the entries into a first text and queued parts of at most 12 entries. With 30 entries, 0
// to 11 are written now, and 12 to 23 and 24 to 29 become two parts for later turns.
void notification_log::update_notification_center() {
    // A turn posted by an earlier rewrite may still be due. The new number makes append_pending()
    // ignore it; otherwise two chains of turns would draw on the same queue.
    ++generation_;
    pending_.clear();
    const auto& entries = history_.entries();
    std::string first;
    if (entries.size() <= FIRST_ENTRIES) {
        first = history_.render();
    } else {
        for (std::size_t i = 0; i < FIRST_ENTRIES; ++i) {
            first += notifications::notification_history::render_entry(entries[i]);
        }
        for (std::size_t i = FIRST_ENTRIES; i < entries.size(); i += ENTRIES_PER_TURN) {
            std::string part;
            for (std::size_t j = i; j < std::min(entries.size(), i + ENTRIES_PER_TURN); ++j) {
                part += notifications::notification_history::render_entry(entries[j]);
            }
            pending_.push_back(QString::fromStdString(part));
        }
    }
    box_->setReadOnly(false);
    box_->clear();
    box_->setPlainText(QString::fromStdString(first));
    box_->setReadOnly(true);
    if (!pending_.empty()) {
        // Text appended to the box must not pile up undo steps; a rewrite leaves none.
        box_->document()->setUndoRedoEnabled(false);
        turns::post(this, [this, g = generation_] { append_pending(g); });
    }
}

void notification_log::append_pending(unsigned generation) {
    if (generation != generation_ || pending_.empty()) {
        return;
    }
    // A cursor of its own on the document leaves the box's cursor and selection alone, and can
    // insert while the box is read-only.
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(pending_.front());
    pending_.pop_front();
    if (!pending_.empty()) {
        turns::post(this, [this, generation] { append_pending(generation); });
    }
}

void notification_log::show_breakout_popup(const std::vector<breakout_event>& new_breakouts) {
    breakout_alerts::announcement a;
    a.lines = new_breakouts;
    show_announcement(a);
}

void notification_log::show_announcement(const breakout_alerts::announcement& a) {
    if (a.empty() || !popups_enabled_) {
        return;
    }
    list_.add(a);
    show_waiting();
}

// Turning pop-ups off discards breakouts still waiting for a modal window, so nothing appears when
// it closes. An open pop-up stays, and so does the list it shows.
void notification_log::set_popups_enabled(bool on) {
    popups_enabled_ = on;
    if (!on && popup_ == nullptr) {
        list_.clear();
    }
}

// Runs after each accepted announcement and again when a blocking window goes away, so it must
// cope with an empty list. An open pop-up is handled before the modal check: rewriting its text
// takes no focus from the window being answered.
void notification_log::show_waiting() {
    if (list_.empty()) {
        return;
    }
    const QString title = QString::fromUtf8(notifications::POPUP_TITLE);
    const QString text = QString::fromStdString(list_.text());
    if (popup_ != nullptr) {
        popup_->setText(text);
        popup_->adjustSize();
        message_boxes::note_shown(message_boxes::box_kind::information, title, text);
        return;
    }
    if (!popups_enabled_) {
        list_.clear();
        return;
    }
    // A pop-up must not jump over a question or a window the user is answering.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        wait_for(modal);
        return;
    }
    auto box =
        message_boxes::make_box(popup_parent_, message_boxes::box_kind::information, title, text);
    // The box has to outlive this call, so the unique_ptr lets go of it and WA_DeleteOnClose
    // deletes it once closed. popup_ is a QPointer and turns null then, which is what lets the
    // next breakout open a new box.
    popup_ = box.release();
    popup_->setObjectName(QStringLiteral("breakout_popup"));
    popup_->setWindowModality(Qt::NonModal);
    popup_->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissed (its button, Escape or the window's close): the next breakout opens a new box.
    connect(popup_, &QMessageBox::finished, this, [this] { list_.clear(); });
    connect(popup_, &QObject::destroyed, this, [this] { list_.clear(); });
    message_boxes::note_shown(message_boxes::box_kind::information, title, text);
    popup_->show();
}

// Watches one window at a time: when a different modal window is in front, the filter moves to it
// from the old one.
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
    // The filter is removed on the first of the two events, so a close followed by a hide leads to
    // one retry. If the window refuses to close, the retry finds it still modal and, with
    // blocking_ cleared, starts waiting on it again.
    if (watched == blocking_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        blocking_->removeEventFilter(this);
        blocking_ = nullptr;
        // After the window has gone: another modal one may still be open under it.
        QTimer::singleShot(0, this, [this] { show_waiting(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tickmere::dashboard
