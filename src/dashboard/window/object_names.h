#pragma once
// Widgets are found by their object names: tests, style sheets and the layout all look them up.

#include <QObject>
#include <QString>

namespace tickmere::dashboard {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

}  // namespace tickmere::dashboard
