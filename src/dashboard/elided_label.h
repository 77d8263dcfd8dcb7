#pragma once
// A one-line label that never asks for more width than a short text: a longer text (an error
// naming a portal address of kilobytes) is drawn cut with "…" at the right instead of widening
// the window. text() keeps the whole text.
#include <QLabel>

namespace tickmere::dashboard {

class elided_label : public QLabel {
  public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tickmere::dashboard
