#pragma once
// Shipped files: the logo and the window icon, looked up in the resource folder and then in the
// working folder, and the logo's reduction by halving.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

namespace tickmere::dashboard {

// The relative path joined to the folder of the shipped files.
std::filesystem::path resource_path(const std::filesystem::path& relative_path);

// The first existing candidate, or nothing.
std::optional<std::filesystem::path> find_logo_path();
std::optional<std::filesystem::path> find_icon_path();

// Gives the window the application icon; without an icon file it does nothing. An icon file that
// cannot be read prints "Application icon loading error: ..." and keeps the default icon.
void apply_application_icon(QWidget* window);

// Keeps every second pixel in both directions (sizes rounded up).
QImage halve(const QImage& image);
// Halves while the width is greater than max_width.
QImage reduce_to_width(QImage image, int max_width);

// The logo reduced for one place (header 175, welcome 390, About 330), or nothing when there is
// no logo file. A logo file that cannot be read prints "{error_prefix} {reason}" and gives
// nothing, so the caller shows its text fallback.
std::optional<QPixmap> load_logo(int max_width, const char* error_prefix);

}  // namespace tickmere::dashboard
