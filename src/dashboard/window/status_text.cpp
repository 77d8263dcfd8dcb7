/*
 * Words the connection status for the user. describe_failure turns a caught exception into a plain
 * sentence and a technical detail, and status_text combines such a failure with the other facts
 * into text, colour, tool tip and a stale flag. The current time comes in with the facts, so the
 * same facts give the same result.
 */
#include "dashboard/window/status_text.h"

#include "core/text_format.h"
#include "dashboard/window/ui_style.h"
#include "scanner/http_client.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;

bool has(const std::string& text, const char* part) {
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

QString retry_words(const status_facts& f) {
    if (f.paused) {
        return QStringLiteral("auto refresh paused");
    }
    // Whole seconds only: an interval of 1500 ms reads as 1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(f.interval).count();
    return QStringLiteral("retrying every %1 s").arg(seconds);
}

}  // namespace

// The pointer must hold an exception, since rethrowing a null one is undefined. Handlers are tried
// from top to bottom, so the general std::exception one has to stay below the specific ones.
portal_failure describe_failure(const std::exception_ptr& failure) {
    const QString portal = QStringLiteral("the exchange portal");
    try {
        std::rethrow_exception(failure);
    } catch (const http_client::http_error& e) {
        return {portal.front().toUpper() + portal.mid(1) +
                    QStringLiteral(" answered with an error (HTTP %1)").arg(e.status()),
                q(e.what())};
    } catch (const http_client::timeout_error& e) {
        return {
            portal.front().toUpper() + portal.mid(1) + QStringLiteral(" did not answer in time"),
            q(e.what())};
    } catch (const http_client::network_error& e) {
        const std::string t = e.what();
        QString why;
        // The first match decides, so a message with both "resolve" and "connect" is given as
        // address not found. If nothing matches, why stays empty and the sentence ends after the
        // portal.
        if (has(t, "resolve")) {
            why = QStringLiteral(" (address not found)");
        } else if (has(t, "connect") || has(t, "refused")) {
            why = QStringLiteral(" (connection refused)");
        } else if (has(t, "ssl") || has(t, "certificate")) {
            why = QStringLiteral(" (its certificate was not accepted)");
        } else if (has(t, "larger than")) {
            why = QStringLiteral(" (the page is too large)");
        }
        return {QStringLiteral("Cannot reach ") + portal + why, q(t)};
    } catch (const std::exception& e) {
        // The page came but the market table could not be read from it.
        return {QStringLiteral("The exchange portal's page could not be read"), q(e.what())};
    } catch (...) {
        return {QStringLiteral("The exchange portal could not be read"),
                QStringLiteral("unknown error")};
    }
}

// Units are cut off, not rounded: 59 gives "59 s", 119 gives "1 min" and 3900 gives "1 h 5 min".
QString age_text(std::chrono::seconds age) {
    const auto s = age.count();
    if (s < 60) {
        return QStringLiteral("%1 s").arg(s);
    }
    const auto minutes = s / 60;
    if (minutes < 60) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

status_view status_text(const status_facts& f) {
    status_view v;
    const auto age = f.last_good
                         ? std::chrono::duration_cast<std::chrono::seconds>(f.now - *f.last_good)
                         : std::chrono::seconds(0);
    // Data is stale only after a failure, outside a running scan, and when older than two
    // intervals. With a 30 s interval, 60 s is not yet stale and 61 s is. Without a good scan
    // there is nothing to call old.
    v.stale = f.last_good && !f.scanning && f.failure && age > 2 * f.interval;
    const QString last =
        f.last_good ? q(text_format::time_12h(*f.last_good)) : QStringLiteral("none yet");
    // The cases below are in order of priority, each returning at once. A running scan comes first
    // and hides an earlier failure until it ends.
    if (f.scanning) {
        v.text = QStringLiteral("Connection: Scanning Top 100...");
        v.colour = q(ui_style::palette::status_busy);
        return v;
    }
    if (f.failure) {
        // With stale data 125 s old and a 30 s interval, the plain sentence is followed by "Data 2
        // min old" and "retrying every 30 s".
        v.text = QStringLiteral("Connection: ") + f.failure->plain + QStringLiteral(" \u2014 ");
        if (v.stale) {
            v.text += QStringLiteral("Data ") + age_text(age) + QStringLiteral(" old \u2014 ");
        }
        v.text += retry_words(f);
        v.colour = q(ui_style::palette::status_failed);
        v.tool_tip = f.failure->technical +
                     (f.last_good ? QStringLiteral("\nLast good scan: ") + last : QString());
        return v;
    }
    const QString state = f.paused ? QStringLiteral("Paused") : QStringLiteral("Online");
    v.colour = f.paused ? q(ui_style::palette::status_paused) : q(ui_style::palette::status_good);
    // A narrowed table replaces the totals and refresh time, whether paused or online.
    if (f.showing) {
        v.text = QStringLiteral("Connection: %1 - Showing %2 of %3")
                     .arg(state)
                     .arg(f.showing->first)
                     .arg(f.showing->second);
        return v;
    }
    if (f.paused) {
        v.text = QStringLiteral("Connection: Paused - Last Refresh: ") + last;
        return v;
    }
    // Reached only when not paused and with no failure, so nothing has been scanned yet; grey
    // replaces the good colour set above.
    if (!f.last_good) {
        v.text = QStringLiteral("Connection: Waiting...");
        v.colour = q(ui_style::palette::caption_grey);
        return v;
    }
    v.text = QStringLiteral("Connection: Online - Monitoring Top %1 | Full %2 | Last Refresh: ")
                 .arg(f.top)
                 .arg(f.full) +
             last;
    return v;
}

}  // namespace tickmere::dashboard
