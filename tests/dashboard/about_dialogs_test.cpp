// The help dialogs: the support mail's exact address, the update question's two answers, the
// boxes behind the Help menu and the About window's count and logo.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "dashboard/dialogs/about_dialogs.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

// Each byte outside letters, digits, _ . - ~ and / becomes % and two hex digits: in "a b,c:d" the
// space is 0x20, the comma 0x2C and the colon 0x3A, which gives a%20b%2Cc%3Ad. It goes by bytes,
// not characters, so the two UTF-8 bytes of one accented letter give two groups.
TEST(percent_encode, keeps_only_unreserved_bytes_and_slash) {
    struct encode_case {
        const char* text;
        const char* encoded;
    };
    const encode_case cases[] = {
        {"AZaz09_.-~/", "AZaz09_.-~/"},
        {"a b,c:d", "a%20b%2Cc%3Ad"},
        {"line\n", "line%0A"},
        {"&=?+%#@", "%26%3D%3F%2B%25%23%40"},
        {"caf\xC3\xA9", "caf%C3%A9"},  // UTF-8 bytes, upper-case hex
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
    }
}

TEST(contact_support, opens_the_mail_address_exactly_as_encoded) {
    message_boxes::set_test_mode(true);
    contact_support();
    const auto urls = message_boxes::take_opened_urls();
    // Test mode is switched off before the first assertion, since a failing ASSERT leaves the
    // function and would leave it on for later tests.
    message_boxes::set_test_mode(false);
    ASSERT_EQ(urls.size(), 1u);
    const std::string expected =
        "mailto:support@vantrell.example"
        "?subject=Vantrell%20Tickmere%20Support"
        "&body=Hello%20Vantrell%20Support%2C%0A%0AI%20need%20assistance%20with%20Vantrell%20"
        "Tickmere%20v1.0.%0A%0APlease%20describe%20the%20issue%20here%3A%0A";
    // toEncoded keeps the percent groups, while a readable form of the address could show some of
    // them decoded and hide a difference.
    EXPECT_EQ(urls[0].toEncoded().toStdString(), expected);
    // What the mail client decodes: the body's lines, the last one ended too.
    const QString body = QUrl::fromPercentEncoding(urls[0].toEncoded().split('=').last());
    // Splitting at = is enough to find the body: the address holds that sign twice, after subject
    // and after body, and percent_encode would turn one inside the text into %3D.
    EXPECT_EQ(body.toStdString(), SUPPORT_BODY);
}

// Menu entries are found by object name and triggered directly, so no menu has to be opened. The
// tests queue their answers in message_boxes first and take the recorded boxes and addresses
// afterwards.
class help_menu_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override { root.build(clk); }
    void trigger(const char* action) { child<QAction>(&root, action)->trigger(); }
    main_window root;
};

TEST_F(help_menu_test, check_for_updates_opens_the_website_only_on_yes) {
    // The answer is queued before the action, because the question is asked while trigger runs.
    message_boxes::push_answer(false);
    trigger("action_check_updates");
    EXPECT_TRUE(message_boxes::take_opened_urls().empty());
    auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::question);
    EXPECT_EQ(shown[0].title, QStringLiteral("Check for Updates"));
    EXPECT_EQ(shown[0].text.split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Vantrell Tickmere"), QString(),
                           QStringLiteral("Installed Version: 1.0.0"),
                           QStringLiteral("Release Channel: Version 1.0"), QString(),
                           QStringLiteral("Version 1.0 is the current release."), QString(),
                           QStringLiteral("Open www.vantrell.example to check downloads and "
                                          "release information?")}));

    message_boxes::push_answer(true);
    trigger("action_check_updates");
    const auto urls = message_boxes::take_opened_urls();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], QUrl(QString::fromUtf8(WEBSITE_URL)));
}

TEST_F(help_menu_test, information_boxes_carry_their_titles_and_lines) {
    trigger("action_version");
    trigger("action_support_information");
    trigger("action_visit_website");
    const auto shown = message_boxes::take_shown();
    // Three actions but two boxes: the website entry opens its address without asking, which the
    // last check confirms.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::information);
    EXPECT_EQ(shown[0].title, QStringLiteral("Version Information"));
    EXPECT_EQ(shown[0].text.split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Vantrell Tickmere"), QString(),
                           QStringLiteral("Version: 1.0.0"),
                           QStringLiteral("Release: Initial Commercial Release"),
                           QStringLiteral("Company: Vantrell Technologies"),
                           QStringLiteral("Website: www.vantrell.example"), QString(),
                           QString::fromUtf8(SLOGAN)}));
    EXPECT_EQ(shown[1].title, QStringLiteral("Contact Support"));
    EXPECT_EQ(shown[1].kind, message_boxes::box_kind::information);
    EXPECT_EQ(shown[1].text.split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Vantrell Technologies"), QString(),
                           QStringLiteral("Support: support@vantrell.example"),
                           QStringLiteral("Sales: sales@vantrell.example"),
                           QStringLiteral("Website: www.vantrell.example"),
                           QStringLiteral("WhatsApp: +1 202 555 0147")}));
    EXPECT_EQ(message_boxes::take_opened_urls(),
              std::vector<QUrl>{QUrl(QString::fromUtf8(WEBSITE_URL))});
}

class about_window_test : public ::testing::Test, public dashboard_test {
  protected:
    void store(int records) { save_numbered_store(records); }
    // Writes a plain image of the asked width and 40 pixels height where the window looks for its
    // logo. The fill is needed because a new QImage starts with undefined pixels. A failing ASSERT
    // ends this helper alone, and the test goes on.
    void logo(int width) {
        std::filesystem::create_directories(resources_dir / "assets");
        QImage img(width, 40, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(
            QString::fromStdString((resources_dir / "assets" / "Vantrell Logo.png").string())));
    }
    QWidget root;
};

// Two records, then three with a new window: a count held over from the first opening would still
// say 2.
TEST_F(about_window_test, count_is_read_each_time_it_opens) {
    store(2);
    QDialog* first = show_about_window(&root);
    EXPECT_EQ(child<QLabel>(first, "about_database_value")->text(), QStringLiteral("2 Companies"));
    EXPECT_TRUE(first->isModal());
    // Turns null once the dialog is deleted, so the wait below shows that Close destroys it and
    // does not just hide it. The deletion may come after the click returns, hence the wait in the
    // event loop.
    QPointer<QDialog> closed = first;
    child<QPushButton>(first, "about_close_button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));

    store(3);
    QDialog* second = show_about_window(&root);
    EXPECT_EQ(child<QLabel>(second, "about_database_value")->text(), QStringLiteral("3 Companies"));
    delete second;
}

// No store and no logo are made here, so the count reads 0 Companies and the logo label shows the
// company name as text, the first in the list.
TEST_F(about_window_test, shows_the_identity_details_and_contacts_in_order) {
    QDialog* about = show_about_window(&root);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Tickmere"));
    // As wide as ever, as tall as what it shows: the Close button at its foot.
    EXPECT_EQ(about->width(), 620);
    EXPECT_LE(about->height(), 610);
    // Lets pending layout work finish, so the button's position is final when it is measured.
    QApplication::processEvents();
    const QWidget* close = child<QPushButton>(about, "about_close_button");
    // The gap under the button may be 30 pixels at most: in a window 500 high its lower edge lies
    // at 470 or further down.
    EXPECT_LE(about->height() - close->geometry().bottom(), 30) << about->height();
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    QStringList texts;
    for (auto* l : about->findChildren<QLabel*>()) {
        texts << l->text();
    }
    EXPECT_EQ(
        texts,
        (QStringList{
            QStringLiteral("Vantrell Technologies"), QStringLiteral("Tickmere"),
            QString::fromUtf8("Professional Edition \u2022 Version 1.0"), QString::fromUtf8(SLOGAN),
            QStringLiteral("Professional Market Intelligence for PSX Traders"),
            QStringLiteral("52W Database:"), QStringLiteral("0 Companies"),
            QStringLiteral("Market Coverage:"), QStringLiteral("Full PSX Market Watch"),
            QStringLiteral("Core Intelligence"),
            QString::fromUtf8("Volume Surge \u2022 Rank Movement \u2022 Hidden Gems \u2022 "
                              "52W Breakouts \u2022 Momentum \u2022 Smart Opportunities"),
            QStringLiteral("Website: www.vantrell.example\nSupport: "
                           "support@vantrell.example\nWhatsApp: +1 202 555 0147")}));
    EXPECT_EQ(ui_style::text_colour(child<QLabel>(about, "about_database_value")),
              ui_style::colour(QStringLiteral("#1B5E20")));
    delete about;
}

TEST_F(about_window_test, logo_is_halved_to_fit_or_replaced_by_the_name) {
    QDialog* plain = show_about_window(&root);
    EXPECT_EQ(child<QLabel>(plain, "about_logo")->text(), QStringLiteral("Vantrell Technologies"));
    delete plain;

    logo(700);
    QDialog* with_logo = show_about_window(&root);
    // 700 pixels halved once are 350, halved again 175. The logo is written before this window
    // opens; the one opened earlier had none and fell back to the name.
    EXPECT_EQ(child<QLabel>(with_logo, "about_logo")->pixmap().width(), 175);
    delete with_logo;
}

}  // namespace
}  // namespace tickmere::dashboard
