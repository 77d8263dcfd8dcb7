#include "dashboard/turns.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <deque>
#include <utility>

namespace tickmere::dashboard::turns {

namespace {

struct piece_of {
    QPointer<QObject> owner;
    std::function<void()> run;
};

struct queue {
    std::deque<piece_of> pieces;
    // The application the queued call went to; null once it has run (or the application is
    // gone with it undelivered).
    QPointer<QCoreApplication> scheduled_in;
};

queue& waiting() {
    static queue q;
    return q;
}

void run_one();

// One queued call at a time: a call posted while a pass runs is handed over in the next pass.
void schedule() {
    queue& q = waiting();
    if (q.scheduled_in || q.pieces.empty()) {
        return;
    }
    q.scheduled_in = QCoreApplication::instance();
    QMetaObject::invokeMethod(q.scheduled_in.data(), &run_one, Qt::QueuedConnection);
}

void run_one() {
    queue& q = waiting();
    q.scheduled_in = nullptr;
    while (!q.pieces.empty()) {
        piece_of next = std::move(q.pieces.front());
        q.pieces.pop_front();
        if (next.owner) {
            // The next piece is asked for first: a piece that opens a modal window runs the event
            // loop inside, and the pieces after it go on meanwhile.
            schedule();
            next.run();
            return;
        }
    }
}

}  // namespace

void post(QObject* owner, std::function<void()> piece) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    waiting().pieces.push_back({owner, std::move(piece)});
    schedule();
}

bool idle() {
    return waiting().pieces.empty();
}

}  // namespace tickmere::dashboard::turns
