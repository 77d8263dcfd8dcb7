#pragma once
// A one-line label that keeps one height and takes the width its layout gives it: a text that
// does not fit is drawn cut at its end with "…", and the whole text is offered in its tool tip,
// above the tool tip set on it (the technical reason behind a plain message). text() stays the
// whole text. Status lines use it, so a longer message never makes the window
// lay out again or push a table down under the pointer.
#include <QLabel>

namespace tickmere::dashboard {

class elided_line : public QLabel {
    Q_OBJECT
  public:
    explicit elided_line(QWidget* parent = nullptr);

    // Whether the text is drawn cut at the width it has now.
    bool elided() const;
    // What the tool tip shows now: the whole text when cut, then the tool tip set on it, both
    // escaped, as a tool tip would otherwise read outside text as markup. Empty for none.
    QString tool_tip_shown() const;

    // Neither depends on the text, so a new text never lays the window out again.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;
};

}  // namespace tickmere::dashboard
