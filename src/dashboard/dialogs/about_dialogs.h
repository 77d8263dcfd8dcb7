#pragma once
// The About window, the Version, Updates and Support boxes, and the two actions that hand an
// address to the system (the website in the browser, a support mail in the mail client).
#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

#include "core/version.h"

class QDialog;
class QWidget;

namespace tickmere::dashboard {

// The maker's contact settings. They point at the reserved .example domain and a fictitious
// number until the maker's real ones are filled in.
inline constexpr const char* WEBSITE_URL = "https://www.vantrell.example";
inline constexpr const char* WEBSITE_HOST = "www.vantrell.example";
inline constexpr const char* SUPPORT_EMAIL = "support@vantrell.example";
inline constexpr const char* SALES_EMAIL = "sales@vantrell.example";
inline constexpr const char* WHATSAPP_NUMBER = "+1 202 555 0147";

// The product's one slogan: the welcome screen, the About window and the Version box.
inline constexpr const char* SLOGAN = "See the move before the crowd does.";

inline constexpr const char* SUPPORT_SUBJECT = "Vantrell Tickmere Support";
inline const std::string SUPPORT_BODY =
    std::string("Hello Vantrell Support,\n\nI need assistance with Vantrell Tickmere v") +
    APP_VERSION + ".\n\nPlease describe the issue here:\n";

// UTF-8 bytes; letters, digits and "_.-~/" stay, every other byte becomes "%XX" (upper case).
std::string percent_encode(std::string_view text);
// "mailto:{SUPPORT_EMAIL}?subject=...&body=..." with subject and body percent-encoded.
std::string support_mailto();

// Opens the About window over root and returns at once; it is modal and deletes itself when
// closed. The window's object name is "about_window".
QDialog* show_about_window(QWidget* root);
void show_version_information(QWidget* root);
void visit_website();
void contact_support();
void check_for_updates(QWidget* root);
void show_contact_support(QWidget* root);

// The texts of the three boxes.
QString version_information_text();
QString check_for_updates_text();
QString contact_support_text();

}  // namespace tickmere::dashboard
