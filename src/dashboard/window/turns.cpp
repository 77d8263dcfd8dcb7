#include "dashboard/window/turns.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <deque>
#include <utility>

namespace tickmere::dashboard::turns {

namespace {

using namespace std::chrono_literals;

// The next piece is run by a timer, not a posted call: the event loop hands posted calls over
// before its timers, so back-to-back posted pieces keep the timers (the tickers, the auto refresh)
// and their paints waiting for two pieces at a time. A precise 1 ms timer lets the paints of one
// piece, input and every timer that is due come in before the next.
constexpr auto PAUSE = 1ms;

struct piece_of {
    QPointer<QObject> owner;
    std::function<void()> run;
};

struct queue {
    std::deque<piece_of> pieces;
    // A child of the application, made on first use; gone with the application.
    QPointer<QTimer> timer;
};

queue& waiting() {
    static queue q;
    return q;
}

void run_one();

void schedule() {
    queue& q = waiting();
    if (q.pieces.empty()) {
        return;
    }
    if (!q.timer) {
        q.timer = new QTimer(QCoreApplication::instance());
        q.timer->setSingleShot(true);
        q.timer->setTimerType(Qt::PreciseTimer);
        q.timer->setInterval(PAUSE);
        QObject::connect(q.timer.data(), &QTimer::timeout, q.timer.data(), &run_one);
    }
    if (!q.timer->isActive()) {
        q.timer->start();
    }
}

void run_one() {
    queue& q = waiting();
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
