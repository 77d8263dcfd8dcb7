/*
 * Turns the arguments into a command_line value and then applies that value to the process.
 * Parsing neither prints nor exits: a set exit_status tells the caller to print the message and
 * end. The first case that ends the program wins, in the order parse error, help, version, stray
 * argument, bad option value. Applying has to come before run_application, which reads the data
 * root for its folders and its lock.
 */
#include "dashboard/window/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include "core/app_paths.h"
#include "core/version.h"
#include "scanner/http_client.h"

namespace tickmere::dashboard {

namespace {

std::string usage_error(const QString& error, const QString& help) {
    const QString text = QStringLiteral("tickmere: ") + error + QLatin1Char('\n') + help;
    return text.toStdString();
}

bool is_web_url(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// The values of --portal and --data-dir, checked; a bad one sets the exit status and message.
void take_values(const QCommandLineParser& parser, const QCommandLineOption& portal_option,
                 const QCommandLineOption& data_option, const QString& help, command_line& out) {
    if (parser.isSet(portal_option)) {
        // When an option is repeated, value() gives the last one, so only that one is checked and
        // used.
        const QString url = parser.value(portal_option);
        if (!is_web_url(url)) {
            out.exit_status = BAD_OPTIONS_STATUS;
            out.message = usage_error(
                QStringLiteral("--portal needs an http or https URL, not '%1'.")
                    .arg(QString::fromStdString(http_client::shown_url(url.toStdString()))),
                help);
            return;
        }
        out.portal_url = url.toStdString();
    }
    if (parser.isSet(data_option)) {
        const QString dir = parser.value(data_option);
        // Reached by "--data-dir=", which sets the option with an empty value; the option with
        // nothing after it is already a parse error.
        if (dir.isEmpty()) {
            out.exit_status = BAD_OPTIONS_STATUS;
            out.message = usage_error(QStringLiteral("--data-dir needs a folder."), help);
            return;
        }
        const std::filesystem::path path(dir.toStdU16String());
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(path, ec);
        // A relative folder is fixed against the working directory of this moment: "data" started
        // in /srv becomes /srv/data. If that fails, the path is kept as it was typed.
        out.data_dir = ec ? path : absolute;
    }
}

}  // namespace

command_line parse_command_line(const QStringList& arguments) {
    QCoreApplication::setApplicationName(QStringLiteral("tickmere"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(APP_VERSION_FULL));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Market scanner for the Pakistan Stock Exchange."));
    const QCommandLineOption help_option = parser.addHelpOption();
    const QCommandLineOption version_option = parser.addVersionOption();
    const QCommandLineOption portal_option(
        QStringList{QStringLiteral("portal")},
        QStringLiteral("Base address of the exchange portal (the same as TICKMERE_PORTAL_URL)."),
        QStringLiteral("URL"));
    const QCommandLineOption data_option(
        QStringList{QStringLiteral("data-dir")},
        QStringLiteral("Keep all files in DIR instead of the per-user data folder; older files "
                       "are not copied in."),
        QStringLiteral("DIR"));
    parser.addOption(portal_option);
    parser.addOption(data_option);

    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    command_line out;
    // Built after all options are added, as it lists only those the parser knows, and before
    // parsing, as the error messages end with it.
    const QString help = parser.helpText();
    // parse() only reports failure; process() would print and exit by itself.
    if (!parser.parse(arguments)) {
        out.exit_status = BAD_OPTIONS_STATUS;
        out.message = usage_error(parser.errorText(), help);
        return out;
    }
    // --help-all is Qt's; the window's Qt options are not taken here, so it is plain --help.
    if (parser.isSet(help_option) || parser.isSet(QStringLiteral("help-all"))) {
        out.exit_status = 0;
        out.message = help.toStdString();
        return out;
    }
    if (parser.isSet(version_option)) {
        out.exit_status = 0;
        out.message = std::string("tickmere ") + APP_VERSION_FULL + "\n";
        return out;
    }
    // Comes after help and version, so "--help extra" still prints the help with status 0.
    if (!parser.positionalArguments().isEmpty()) {
        out.exit_status = BAD_OPTIONS_STATUS;
        out.message = usage_error(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()),
            help);
        return out;
    }
    take_values(parser, portal_option, data_option, help, out);
    return out;
}

bool apply_command_line(const command_line& parsed) {
    if (parsed.portal_url) {
        // Replaces a value inherited from the shell, so the option wins over the variable.
        qputenv("TICKMERE_PORTAL_URL", QByteArray::fromStdString(*parsed.portal_url));
    }
    if (parsed.data_dir) {
        app_paths::set_user_data_root(*parsed.data_dir);
        return false;
    }
    return true;
}

}  // namespace tickmere::dashboard
