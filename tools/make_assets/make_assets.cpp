// Draws the application's own artwork: the wide header logo and the window icon.
// Built and run by scripts/make-assets; its outputs are kept in assets/. With --hicolor DIR it
// draws the icon at the desktop theme's sizes instead, DIR/{N}x{N}/apps/tickmere.png, for the
// package (the build runs it).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor navy(0x0D, 0x47, 0xA1);
const QColor green(0x2E, 0x7D, 0x32);

// A rising line of ticks ending in an arrow: the mark used in both pictures.
void draw_mark(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(box.topLeft(), box.bottomRight());
    bg.setColorAt(0.0, navy);
    bg.setColorAt(1.0, QColor(0x15, 0x65, 0xC0));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(box, box.width() * 0.18, box.width() * 0.18);

    const qreal w = box.width();
    const qreal h = box.height();
    auto at = [&](qreal fx, qreal fy) { return QPointF(box.left() + fx * w, box.top() + fy * h); };
    // Volume bars along the bottom.
    p.setBrush(QColor(255, 255, 255, 90));
    const qreal bars[] = {0.18, 0.30, 0.22, 0.38, 0.46};
    for (int i = 0; i < 5; ++i) {
        const qreal x = 0.16 + i * 0.14;
        p.drawRect(QRectF(at(x, 0.86 - bars[i]), QSizeF(0.09 * w, bars[i] * h)));
    }
    // The price line and its arrow head.
    QPainterPath line;
    line.moveTo(at(0.14, 0.66));
    line.lineTo(at(0.36, 0.48));
    line.lineTo(at(0.52, 0.58));
    line.lineTo(at(0.80, 0.24));
    QPen pen(QColor(0x66, 0xBB, 0x6A), w * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    QPainterPath head;
    head.moveTo(at(0.86, 0.16));
    head.lineTo(at(0.70, 0.20));
    head.lineTo(at(0.82, 0.33));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x66, 0xBB, 0x6A));
    p.drawPath(head);
    p.restore();
}

QFont font(int pixels, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QImage make_logo() {
    QImage img(700, 220, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw_mark(p, QRectF(24, 24, 172, 172));
    p.setPen(navy);
    p.setFont(font(104, true));
    p.drawText(QRectF(220, 20, 470, 120), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Vantrell"));
    p.setPen(green);
    p.setFont(font(30, true));
    p.drawText(QRectF(226, 138, 470, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("T E C H N O L O G I E S"));
    p.setPen(QPen(QColor(0xDD, 0xE4, 0xEC), 3));
    p.drawLine(QPointF(226, 186), QPointF(676, 186));
    return img;
}

// Drawn at each size rather than scaled, so the small icons stay sharp.
QImage make_icon(int size = 128) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const qreal margin = size / 32.0;
    draw_mark(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return img;
}

bool save(const QImage& img, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(img)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

}  // namespace

bool save_hicolor(const QString& dir) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return false;
        }
        if (!save(make_icon(size), folder + QStringLiteral("/tickmere.png"), "png")) {
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--hicolor")) {
        return save_hicolor(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    const bool ok = save(make_logo(), dir + QStringLiteral("/Vantrell Logo.png"), "png") &&
                    save(make_icon(), dir + QStringLiteral("/Vantrell_Tickmere.ico"), "ico");
    return ok ? 0 : 1;
}
