#pragma once
// The three panes of a symbol chart painted in one widget: price bars with their overlays,
// traded volume and rank, sharing one left edge and one time axis, and the crosshair that runs
// through all three.
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace tickmere::dashboard {

struct chart_picture;

class chart_canvas : public QWidget {
  public:
    using hover_handler = std::function<void(std::optional<std::size_t> bar)>;

    chart_canvas(const chart_picture& picture, hover_handler on_hover, QWidget* parent);

    // The plot areas of the price, volume and rank panes at the canvas's size.
    std::array<QRect, 3> panes() const;
    // The bar nearest to an x inside the plots, none outside them or without bars.
    std::optional<std::size_t> bar_at(int x) const;
    // The horizontal centre of a bar.
    double bar_centre(std::size_t bar) const;

    // The crosshair's bar (its line runs through the three panes); none hides it.
    void set_crosshair(std::optional<std::size_t> bar);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    int gutter() const;
    double x_of(const QRect& plot, double minutes) const;

    const chart_picture& picture_;
    hover_handler on_hover_;
    std::optional<std::size_t> crosshair_;
    std::optional<QPoint> mouse_;
};

}  // namespace tickmere::dashboard
