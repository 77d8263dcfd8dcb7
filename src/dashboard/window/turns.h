#pragma once
// The work the window's thread does in pieces: a scan's steps, the notification box's older
// entries, a chart's panes, one chart after another. Qt hands every event posted before a pass
// of its event loop over in that one pass, so pieces that several owners post at the same time
// would add up to one long stall. Pieces posted here run one per turn of the event loop, in the
// order they were posted; the paints a piece asked for, input and the timers that are due come
// in between.
#include <functional>

class QObject;

namespace tickmere::dashboard::turns {

// Runs piece in a later turn of the event loop of its own, unless owner is gone by then. Only
// from the window's thread.
void post(QObject* owner, std::function<void()> piece);

// Whether no piece is waiting.
bool idle();

}  // namespace tickmere::dashboard::turns
