#pragma once
// The console: one line per message on standard output, flushed, written whole even when several
// threads print at once. Each message says what it is about, so tests read what happened
// without parsing the text; the console shows the text alone.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tickmere::console_log {

enum class topic : std::uint8_t {
    portal_status,         // "PSX Status: 200"
    skipped_rows,          // rows whose symbol is too long
    scan_error,            // the engine could not build a scan's rows
    daily_log_error,       // "Database save error: ..."
    history_saved,         // "History saved: HH:MM:SS"
    history_error,         // "History save error: ..."
    recording_error,       // "Recording save error: ..."
    recording_note,        // recordings dated after today, left alone
    display_error,         // "Display update error (consumer): ..."
    week52_load_error,     // "52-week cache loading error: ..."
    week52_save_error,     // "52-week cache saving error: ..."
    week52_update,         // the full 52-week update's report
    my_stocks_save_error,  // "My Stocks save error: ..."
    settings_save_error,   // "Settings save error: ..."
    settings_refused,      // a value in the settings file that was not used
    alerts_save_error,     // "Alerts save error: ..."
    migration_warning,     // "AppData migration warning: ..."
    unreadable_file,       // a file kept aside before it is saved over
    image_error,           // the icon or the logo could not be read
    volume_profile_error,  // "Volume profile read error: ...", "Volume profile save error: ..."
};

struct message {
    topic about;
    std::string text;  // the console line, without its line end

    bool operator==(const message&) const = default;
};

// Prints text and a line end and flushes, or hands the message to the capture in place.
void write(topic about, std::string_view text);

// While one exists, messages go to it instead of standard output (tests). Captures nest: the
// newest one takes the messages until it ends.
class capture {
  public:
    capture();
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;

    std::vector<message> messages() const;
    // The texts of the messages about one topic, in order.
    std::vector<std::string> texts(topic about) const;

  private:
    friend void write(topic about, std::string_view text);
    capture* outer_;
    std::vector<message> messages_;  // guarded by the sink's lock
};

}  // namespace tickmere::console_log
