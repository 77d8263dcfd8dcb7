/*
 * Builds the about window and the texts of the version, update and support boxes, and passes web
 * and mail addresses on to be opened. show_about_window stacks heading, details, features and
 * close button in one vertical layout, then measures that finished layout to fix the window's
 * height and centre it. The texts are assembled by separate functions from shared constants, so
 * they can be read without opening a box. Boxes, questions and addresses go through message_boxes
 * and so follow its test mode; the about window is a real dialog even then.
 */
#include "dashboard/dialogs/about_dialogs.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/window/resources.h"
#include "dashboard/window/ui_style.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {

namespace {

using ui_style::text_role;
using ui_style::ui_font;

// Used three times: to fix the window's width, to ask the layout for its height at that width, and
// to centre the window. It leaves 620 - 520 = 100 pixels beside the wrapped feature lines, 50 on
// each side, so change the two widths together.
constexpr int ABOUT_WIDTH = 620;
constexpr int ABOUT_HEIGHT = 610;
constexpr int ABOUT_LOGO_MAX_WIDTH = 330;
constexpr int FEATURES_WRAP = 520;

using ui_style::q;
namespace palette = ui_style::palette;

// Adds a centred label whose top and bottom gaps are its own margins, because the about layout
// runs with zero spacing. A null colour leaves the label's default colour alone. The label is
// created without a parent and gets one through the layout; the returned pointer is only for
// further setup, such as an object name.
QLabel* add_label(QVBoxLayout* layout, const QString& text, const QFont& font, const char* colour,
                  int above, int below) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    if (colour != nullptr) {
        ui_style::set_text_colour(label, q(colour));
    }
    label->setContentsMargins(0, above, 0, below);
    layout->addWidget(label);
    return label;
}

}  // namespace

// Works on bytes, not characters, so a character outside ASCII becomes one escape for each of its
// UTF-8 bytes: "é" is C3 A9 and gives "%C3%A9". Empty input gives an empty string.
std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: where char is signed, a byte such as C3 would be negative and the
    // shift below would index before the start of hex.
    for (unsigned char c : text) {
        // Explicit ASCII ranges keep the result independent of the locale, which isalnum would
        // not.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' || c == '~' ||
                          c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low half: a line feed, 0x0A, gives hex[0] and hex[10], so
            // "%0A".
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// The "?", "=" and "&" written here separate the parts of the address and must stay raw. The same
// characters inside the subject or body are encoded, so they cannot end a field early; the body's
// line feeds travel as "%0A".
std::string support_mailto() {
    return std::string("mailto:") + SUPPORT_EMAIL + "?subject=" + percent_encode(SUPPORT_SUBJECT) +
           "&body=" + percent_encode(SUPPORT_BODY);
}

// Each empty QString in the list becomes a blank line once the entries are joined with line feeds.
QString version_information_text() {
    return QStringList{QStringLiteral("Vantrell Tickmere"),
                       QString(),
                       QStringLiteral("Version: ") + q(APP_VERSION_FULL),
                       QStringLiteral("Release: Initial Commercial Release"),
                       QStringLiteral("Company: Vantrell Technologies"),
                       QStringLiteral("Website: ") + q(WEBSITE_HOST),
                       QString(),
                       q(SLOGAN)}
        .join(QLatin1Char('\n'));
}

QString check_for_updates_text() {
    return QStringList{
        QStringLiteral("Vantrell Tickmere"),
        QString(),
        QStringLiteral("Installed Version: ") + q(APP_VERSION_FULL),
        QStringLiteral("Release Channel: Version ") + q(APP_VERSION),
        QString(),
        QStringLiteral("Version ") + q(APP_VERSION) + QStringLiteral(" is the current release."),
        QString(),
        QStringLiteral("Open ") + q(WEBSITE_HOST) +
            QStringLiteral(" to check downloads and release information?")}
        .join(QLatin1Char('\n'));
}

QString contact_support_text() {
    return QStringList{QStringLiteral("Vantrell Technologies"),
                       QString(),
                       QStringLiteral("Support: ") + q(SUPPORT_EMAIL),
                       QStringLiteral("Sales: ") + q(SALES_EMAIL),
                       QStringLiteral("Website: ") + q(WEBSITE_HOST),
                       QStringLiteral("WhatsApp: ") + q(WHATSAPP_NUMBER)}
        .join(QLatin1Char('\n'));
}

namespace {

// Both branches name their label "about_logo", so a lookup by that name finds the heading whether
// the picture loaded or the text took its place.
void add_about_heading(QVBoxLayout* layout) {
    if (const auto logo = load_logo(ABOUT_LOGO_MAX_WIDTH, "About logo loading error:")) {
        auto* label = add_label(layout, QString(), QFont(), nullptr, 18, 2);
        label->setObjectName(QStringLiteral("about_logo"));
        label->setPixmap(*logo);
    } else {
        add_label(layout, QStringLiteral("Vantrell Technologies"), ui_font(text_role::brand),
                  palette::brand_blue, 22, 4)
            ->setObjectName(QStringLiteral("about_logo"));
    }
    add_label(layout, QStringLiteral("Tickmere"), ui_font(text_role::brand_small),
              palette::brand_blue, 0, 0);
    add_label(layout, q("Professional Edition \u2022 Version ") + q(APP_VERSION),
              ui_font(text_role::control_strong), palette::detail_text, 2, 0);
    add_label(layout, q(SLOGAN), ui_font(text_role::tagline), palette::done_green, 4, 1);
    add_label(layout, QStringLiteral("Professional Market Intelligence for PSX Traders"),
              ui_font(text_role::control_strong), palette::heading_text, 0, 12);
}

// Returns a layout rather than the frame, so that the 38 pixel side margins lie outside the
// frame's border. The layout has no parent yet; the caller must add it to another layout, which
// takes it over.
QLayout* about_details(std::size_t count) {
    auto* details = new QFrame;
    details->setObjectName(QStringLiteral("about_details"));
    // The rule is tied to the frame's object name. A bare "background" and "border" would be
    // inherited by the labels inside and draw a box around each of them.
    details->setStyleSheet(
        QStringLiteral("#about_details { background: %1; border: 1px solid %2; }")
            .arg(q(palette::white), q(palette::card_border)));
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(18, 14, 18, 14);
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("52W Database"), QString::number(count) + QStringLiteral(" Companies")},
        {QStringLiteral("Market Coverage"), QStringLiteral("Full PSX Market Watch")}};
    int r = 0;
    for (const auto& [name, value] : rows) {
        auto* key = new QLabel(name + QLatin1Char(':'));
        key->setFont(ui_font(text_role::body_strong));
        // Measured from the label's own font, so the font has to be set first. One fixed width for
        // the names lets the values start at the same place in both rows.
        key->setFixedWidth(QFontMetrics(key->font()).averageCharWidth() * 18);
        auto* val = new QLabel(value);
        // Only row 0 is told apart, so a third row would share the name "about_coverage_value" and
        // a lookup by name would become ambiguous.
        val->setObjectName(r == 0 ? QStringLiteral("about_database_value")
                                  : QStringLiteral("about_coverage_value"));
        val->setFont(ui_font(text_role::body));
        ui_style::set_text_colour(val, q(palette::deep_green));
        key->setContentsMargins(0, 3, 0, 3);
        val->setContentsMargins(0, 3, 0, 3);
        grid->addWidget(key, r, 0, Qt::AlignLeft);
        grid->addWidget(val, r, 1, Qt::AlignLeft);
        ++r;
    }
    // The value column takes the spare width, which keeps the values next to their names.
    grid->setColumnStretch(1, 1);
    auto* details_holder = new QVBoxLayout;
    details_holder->setContentsMargins(38, 5, 38, 5);
    details_holder->addWidget(details);
    return details_holder;
}

// Adds the feature lines and the contact block. The contacts are one label with line feeds in it,
// so its three lines are centred and spaced as a unit.
void add_about_features(QVBoxLayout* layout) {
    auto* core = add_label(layout, QStringLiteral("Core Intelligence"), ui_font(text_role::body),
                           palette::body_text, 14, 0);
    auto* features = add_label(
        layout,
        q("Volume Surge \u2022 Rank Movement \u2022 Hidden Gems \u2022 52W Breakouts \u2022 "
          "Momentum \u2022 Smart Opportunities"),
        ui_font(text_role::body), palette::body_text, 0, 8);
    features->setObjectName(QStringLiteral("about_features"));
    // Both wrap at 520 pixels: left to itself a wrapped label picks a far narrower width, and
    // the dialog's layout would not give it the height of its lines.
    for (QLabel* line : {core, features}) {
        // Wrapping is turned on before the height is asked for, since that height depends on where
        // the lines break. The minimum height then holds room for all the lines.
        line->setWordWrap(true);
        line->setFixedWidth(FEATURES_WRAP);
        line->setMinimumHeight(line->heightForWidth(FEATURES_WRAP));
        layout->setAlignment(line, Qt::AlignHCenter);
    }

    add_label(layout,
              QStringLiteral("Website: ") + q(WEBSITE_HOST) + QStringLiteral("\nSupport: ") +
                  q(SUPPORT_EMAIL) + QStringLiteral("\nWhatsApp: ") + q(WHATSAPP_NUMBER),
              ui_font(text_role::body), palette::detail_text, 4, 10)
        ->setObjectName(QStringLiteral("about_contacts"));
}

// Closing the dialog also deletes it, because show_about_window sets WA_DeleteOnClose; the button
// goes with it.
void add_close_button(QVBoxLayout* layout, QDialog* about) {
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("about_close_button"));
    close->setFont(ui_font(text_role::control_strong));
    // A border of its own, or the style paints its gradient bevel over the flat colour.
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; "
                                        "border: 1px solid %3; padding: 3px 8px; }"
                                        "QPushButton:pressed { border-color: %4; }")
                             .arg(q(palette::button_face), q(palette::black),
                                  q(palette::dialog_button_border),
                                  q(palette::dialog_button_pressed)));
    // Room for 16 average characters plus 12 pixels: with an average of 7 pixels that is 124.
    close->setFixedWidth(QFontMetrics(close->font()).averageCharWidth() * 16 + 12);
    QObject::connect(close, &QPushButton::clicked, about, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
}

}  // namespace

// The returned pointer is valid only until the window closes. A caller that keeps it longer needs
// a QPointer.
QDialog* show_about_window(QWidget* root) {
    auto* about = new QDialog(root);
    about->setObjectName(QStringLiteral("about_window"));
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowModality(Qt::ApplicationModal);
    apply_application_icon(about);
    about->setWindowTitle(QStringLiteral("About Tickmere"));
    about->setFixedWidth(ABOUT_WIDTH);
    ui_style::set_background(about, q(palette::page_blue));
    // Read each time, so a record added since the last opening is counted.
    const auto count = breakout_52week::load_cache().size();

    auto* layout = new QVBoxLayout(about);
    // With no spacing from the layout, the gaps are exactly the margins given to the parts, and
    // the height measured below follows from them.
    layout->setSpacing(0);
    add_about_heading(layout);
    layout->addLayout(about_details(count));
    add_about_features(layout);
    add_close_button(layout, about);

    // As tall as what it shows, and never taller than ABOUT_HEIGHT: no empty foot.
    const int height = layout->hasHeightForWidth() ? layout->heightForWidth(ABOUT_WIDTH)
                                                   : layout->sizeHint().height();
    // Must come after all parts are added, and before the centring, which reads the fixed height
    // back.
    about->setFixedHeight(std::min(ABOUT_HEIGHT, height));
    // On a 1920 by 1080 screen a window 560 high goes to x = (1920 - 620) / 2 = 650 and y = (1080
    // - 560) / 2 = 260. On a screen narrower than the window the difference is negative, and the
    // lower bound of 0 keeps the left edge in view.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        about->move(std::max(0, (s.width() - ABOUT_WIDTH) / 2),
                    std::max(0, (s.height() - about->height()) / 2));
    }
    about->show();
    about->raise();
    about->activateWindow();
    return about;
}

void show_version_information(QWidget* root) {
    message_boxes::information(root, QStringLiteral("Version Information"),
                               version_information_text());
}

void visit_website() {
    message_boxes::open_url(QUrl(q(WEBSITE_URL)));
}

void contact_support() {
    // Built from already-encoded bytes so the address reaches the mail client exactly so.
    message_boxes::open_url(QUrl::fromEncoded(QByteArray::fromStdString(support_mailto())));
}

void check_for_updates(QWidget* root) {
    if (message_boxes::ask_yes_no(root, QStringLiteral("Check for Updates"),
                                  check_for_updates_text())) {
        visit_website();
    }
}

void show_contact_support(QWidget* root) {
    message_boxes::information(root, QStringLiteral("Contact Support"), contact_support_text());
}

}  // namespace tickmere::dashboard
