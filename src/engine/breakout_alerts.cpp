/*
 * Decides which new breakouts are announced and keeps the lines of the open pop-up.
 * announcer::take filters a scan's events through due, remembers the time and price of those that
 * pass, and splits them into single lines and one summary. popup_list::add then puts that
 * announcement above the older lines, and text formats the list.
 */
#include "engine/breakout_alerts.h"

#include <algorithm>
#include <utility>

#include "engine/notifications.h"

namespace tickmere::breakout_alerts {

namespace {

// Past this many remembered symbols, those whose cooldown is over are forgotten.
constexpr std::size_t REMEMBERED_LIMIT = 4096;

}  // namespace

std::string store_change_summary_text(std::size_t n) {
    return std::to_string(n) + " symbols are above their stored 52-week high after the update";
}

std::string store_change_log_text(const announcement& a) {
    std::string out = a.summary;
    if (out.empty()) {
        return out;
    }
    out += ": ";
    for (std::size_t i = 0; i < a.summarised.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += a.summarised[i];
    }
    return out;
}

// The traded value is checked first, so the cooldown and the price can't let a thin breakout
// through. Within the cooldown a higher price is enough: last announced at 200 with rearm_percent
// 1, the symbol is due again from 202. A remembered price of 0 gives nothing to compare with, so
// only time helps then.
bool announcer::due(const breakout_event& e, steady_point now, const rules& r) const {
    if (r.min_value_traded > 0 && e.value_traded < r.min_value_traded) {
        return false;
    }
    const auto it = last_.find(e.symbol);
    if (it == last_.end() || now - it->second.at >= r.cooldown) {
        return true;
    }
    return it->second.price > 0 && e.current >= it->second.price * (1 + r.rearm_percent / 100);
}

announcement announcer::take(const std::vector<breakout_event>& events, steady_point now,
                             const rules& r) {
    std::vector<const breakout_event*> announced_now;
    std::size_t store_made = 0;
    for (const breakout_event& e : events) {
        if (!due(e, now, r)) {
            continue;
        }
        // Remembered inside the loop, so a symbol listed twice in one scan is judged the second
        // time against its first entry. Symbols that end up in the summary start their cooldown
        // here as well.
        last_.insert_or_assign(e.symbol, announced{now, e.current});
        announced_now.push_back(&e);
        store_made += e.store_made ? 1 : 0;
    }
    // One store-made breakout is a line like any other.
    const bool summarise = r.store_change_summary && store_made >= 2;
    announcement out;
    // A second pass is needed because the choice between line and summary depends on the count of
    // all due store-made events.
    for (const breakout_event* e : announced_now) {
        if (summarise && e->store_made) {
            out.summarised.push_back(e->symbol);
        } else {
            out.lines.push_back(*e);
        }
    }
    if (summarise) {
        out.summary = store_change_summary_text(out.summarised.size());
    }
    if (last_.size() > REMEMBERED_LIMIT) {
        // Only entries that due would let pass on time anyway are dropped, so forgetting them
        // silences or repeats nothing. The map can stay above the limit while cooldowns are
        // running.
        std::erase_if(last_, [&](const auto& m) { return now - m.second.at >= r.cooldown; });
    }
    return out;
}

void popup_list::add(const announcement& a) {
    std::vector<entry> fresh;
    if (!a.summary.empty()) {
        fresh.push_back({"", a.summary});
    }
    for (const breakout_event& e : a.lines) {
        fresh.push_back({e.symbol, notifications::breakout_line(e)});
    }
    // A symbol listed again leaves its older line for the new one at the top.
    std::erase_if(entries_, [&](const entry& old) {
        // Summaries share the empty key; without this check a new summary would remove the older
        // ones.
        return !old.key.empty() && std::any_of(fresh.begin(), fresh.end(),
                                               [&](const entry& n) { return n.key == old.key; });
    });
    entries_.insert(entries_.begin(), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
}

std::string popup_list::text() const {
    std::vector<std::string> lines;
    lines.reserve(entries_.size());
    for (const entry& e : entries_) {
        lines.push_back(e.line);
    }
    return notifications::popup_text(lines);
}

}  // namespace tickmere::breakout_alerts
