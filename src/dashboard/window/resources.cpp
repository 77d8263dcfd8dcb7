/*
 * Finds the shipped logo and icon files and turns them into a pixmap or a window icon. Both go the
 * same way: a list of candidate paths is tried in order, the first existing file is read with
 * QImageReader, and a read error is logged. The logo is then halved until it fits the width its
 * caller allows.
 */
#include "dashboard/window/resources.h"

#include <QIcon>
#include <QImageReader>
#include <QWidget>
#include <array>

#include "core/app_paths.h"
#include "core/console_log.h"
#include "core/path_text.h"

namespace tickmere::dashboard {

namespace {

namespace fs = std::filesystem;

// The order of the list is the priority. The error_code overload makes a path that cannot be
// checked count as absent, where the other overload would throw.
std::optional<fs::path> first_existing(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Goes through UTF-8, which is what fromStdString expects, so folder names with non-ASCII letters
// survive.
QString qt_path(const fs::path& p) {
    return QString::fromStdString(path_text::utf8(p));
}

}  // namespace

fs::path resource_path(const fs::path& relative_path) {
    return app_paths::resource_root() / relative_path;
}

std::optional<fs::path> find_logo_path() {
    const std::array<const char*, 2> names = {"Vantrell Logo.png", "Vantrell_Logo.png"};
    std::vector<fs::path> candidates;
    // Four places times two spellings gives 8 candidates. Both spellings are tried in one place
    // before the next place is considered.
    candidates.reserve(4 * names.size());
    for (const char* name : names) {
        candidates.push_back(resource_path(fs::path("assets") / name));
    }
    for (const char* name : names) {
        candidates.push_back(resource_path(name));
    }
    for (const char* name : names) {
        candidates.push_back(fs::path("assets") / name);
    }
    for (const char* name : names) {
        candidates.emplace_back(name);
    }
    return first_existing(candidates);
}

std::optional<fs::path> find_icon_path() {
    const char* name = "Vantrell_Tickmere.ico";
    return first_existing(
        {resource_path(fs::path("assets") / name), fs::path("assets") / name, fs::path(name)});
}

void apply_application_icon(QWidget* window) {
    const auto path = find_icon_path();
    if (!path) {
        return;
    }
    QImageReader reader(qt_path(*path));
    const QImage image = reader.read();
    if (image.isNull()) {
        console_log::write(console_log::topic::image_error,
                           "Application icon loading error: " + reader.errorString().toStdString());
        return;
    }
    window->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

QImage halve(const QImage& image) {
    // ARGB32 stores each pixel in four bytes, which the casts to QRgb below rely on.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // Rounding up keeps the last odd column: width 5 gives 3 and reads columns 0, 2 and 4, while
    // width 4 gives 2 and reads 0 and 2. The highest index read stays inside the source.
    const int w = (src.width() + 1) / 2;
    const int h = (src.height() + 1) / 2;
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto* in_line = reinterpret_cast<const QRgb*>(src.constScanLine(2 * y));
        auto* out_line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            out_line[x] = in_line[2 * x];
        }
    }
    return out;
}

QImage reduce_to_width(QImage image, int max_width) {
    // With a limit of 175, a width of 700 goes to 350 and then 175; with 390, 1000 ends at 250,
    // well below the limit. max_width must be at least 1, since a width of 1 halves to 1 again.
    while (image.width() > max_width) {
        image = halve(image);
    }
    return image;
}

std::optional<QPixmap> load_logo(int max_width, const char* error_prefix) {
    const auto path = find_logo_path();
    if (!path) {
        return std::nullopt;
    }
    QImageReader reader(qt_path(*path));
    const QImage image = reader.read();
    if (image.isNull()) {
        console_log::write(console_log::topic::image_error,
                           std::string(error_prefix) + " " + reader.errorString().toStdString());
        return std::nullopt;
    }
    return QPixmap::fromImage(reduce_to_width(image, max_width));
}

}  // namespace tickmere::dashboard
