// The window's side of the security review: the production download refuses a portal whose
// certificate nobody trusts, and every link leaves through the desktop-services seam as one fully
// encoded address, never through a command line.
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QTextDocument>
#include <QUrlQuery>

#include <cctype>
#include <cstdlib>

#include <gtest/gtest.h>

#include "dashboard/dialogs/about_dialogs.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/elided_line.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "support/tls_portal.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

TEST(window_security, production_scan_refuses_a_self_signed_portal) {
    tickmere::test::tls_portal tls;
    if (!tls.started()) {
        GTEST_SKIP() << "openssl is not available to make a test certificate";
    }
    portal_sim::server& tls_portal = tls.server();

    dashboard_test base;
    // The portal setting as a user would change it; the cycle keeps its production download.
    const scoped_env portal_url("TICKMERE_PORTAL_URL", tls_portal.base_url());
    main_window root;
    root.build(base.clk);
    root.start();
    ASSERT_TRUE(wait_for_scans(root));

    const QString text = root.status_label()->text();
    EXPECT_EQ(text, QStringLiteral("Connection: Cannot reach the exchange portal (its certificate "
                                   "was not accepted) \u2014 retrying every 30 s"));
    const QString tip = root.status_label()->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Network error: "))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("certificate"))) << tip.toStdString();
    EXPECT_TRUE(root.last_scan().latest_rows.empty());
    EXPECT_EQ(root.table().model()->rowCount(), 0);
    EXPECT_TRUE(tls_portal.requests().empty());
    EXPECT_TRUE(base.portal.requests().empty());
}

class portal_text_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override { root.build(clk); }
    main_window root;
};

// A failed scan shows the client's error, which carries an address the portal chose (the end of
// a redirect chain). A label that guesses the format would render it as markup.
TEST_F(portal_text_test, error_texts_on_the_status_line_are_never_markup) {
    portal.set_fault("/market-watch",
                     portal_sim::server::fault::redirect_to("/market-watch<h1>Pay&nbsp;here</h1>"));
    root.start();
    ASSERT_TRUE(wait_for_scans(root));
    auto* status = qobject_cast<elided_line*>(root.status_label());
    ASSERT_NE(status, nullptr);
    const QString text = status->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Connection: The exchange portal answered")))
        << text.toStdString();
    const bool shown_as_markup =
        status->textFormat() == Qt::RichText ||
        (status->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    EXPECT_FALSE(shown_as_markup) << text.toStdString();
    // The address is in the tool tip, which Qt would render as markup unless it is escaped.
    ASSERT_TRUE(status->toolTip().contains(QStringLiteral("<h1>")))
        << status->toolTip().toStdString();
    EXPECT_FALSE(status->tool_tip_shown().contains(QStringLiteral("<h1>")))
        << status->tool_tip_shown().toStdString();
}

// Records anything handed to QDesktopServices directly, past the seam.
class url_catcher : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> caught;
  public slots:
    void open(const QUrl& url) { caught.push_back(url); }
};

class link_security_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        for (const char* scheme : SCHEMES) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        }
        root.build(clk);
    }
    void TearDown() override {
        for (const char* scheme : SCHEMES) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    void trigger(const char* action) { child<QAction>(&root, action)->trigger(); }

    static constexpr const char* SCHEMES[] = {"http", "https", "mailto", "file"};
    url_catcher catcher;
    main_window root;
};

// What a handler's command line could split or expand on never appears raw.
bool fully_encoded(const QByteArray& encoded) {
    static const QByteArray allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?@=&%";
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (!allowed.contains(c)) {
            return false;
        }
        if (c == '%' && (i + 2 >= encoded.size() ||
                         !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))) {
            return false;
        }
    }
    return true;
}

TEST_F(link_security_test, every_link_goes_through_the_seam_fully_encoded) {
    // The catcher does see what goes to the desktop services directly.
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://control.example/")));
    ASSERT_EQ(catcher.caught.size(), 1u);
    catcher.caught.clear();

    trigger("action_visit_website");
    trigger("action_contact_support");
    message_boxes::push_answer(true);
    trigger("action_check_updates");
    trigger("action_about");
    if (auto* about = root.findChild<QDialog*>(QStringLiteral("about_window"))) {
        about->close();
    }
    trigger("action_version");
    trigger("action_support_information");
    QApplication::processEvents();

    EXPECT_EQ(catcher.caught.size(), 0u);
    const auto urls = message_boxes::take_opened_urls();
    ASSERT_EQ(urls.size(), 3u);
    for (const QUrl& url : urls) {
        const QByteArray encoded = url.toEncoded();
        EXPECT_TRUE(fully_encoded(encoded)) << encoded.toStdString();
        // Read back strictly, the address is the same one: nothing was left to interpretation.
        EXPECT_EQ(QUrl::fromEncoded(encoded, QUrl::StrictMode), url) << encoded.toStdString();
    }
    EXPECT_EQ(urls[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(urls[0].host(), QString::fromUtf8(WEBSITE_HOST));
    EXPECT_EQ(urls[2], urls[0]);

    ASSERT_EQ(urls[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(urls[1].path(), QString::fromUtf8(SUPPORT_EMAIL));
    // The query has its two parameters and no more; each decodes back to its whole text.
    const QUrlQuery query(urls[1]);
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QString::fromUtf8(SUPPORT_SUBJECT));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QString::fromUtf8(SUPPORT_BODY));
}

}  // namespace
}  // namespace tickmere::dashboard

#include "security_test.moc"
