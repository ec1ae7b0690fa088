/*
 * Converts between whole-second UTC instants and ISO 8601 text with the calendar types of
 * std::chrono, and rounds instants down to the midnight that begins their month or week.
 */
#include "devservice/time_text.h"

#include <cstdio>

#include "devservice/strf.h"

namespace velunor::devservice {

using namespace std::chrono;

Instant now() { return floor<seconds>(Clock::now()); }

std::string iso8601(Instant t) {
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    return strf("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::optional<Instant> parse_iso8601(const std::string& text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    // Seven conversions must succeed, the last being the 'Z', so a fraction of a second or a
    // numeric offset is refused.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 || z != 'Z')
        return std::nullopt;
    year_month_day ymd{year{y}, month{mo}, day{d}};
    // ok() rejects dates such as 30 February. Second 60 admits a leap second, and the sum below
    // carries it into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
}

Instant month_start(Instant t) {
    year_month_day ymd{floor<days>(t)};
    return sys_days{ymd.year() / ymd.month() / 1};
}

Instant week_start(Instant t) {
    sys_days day = floor<days>(t);
    // A Wednesday is 3, so two days are subtracted.
    weekday wd{day};
    // Monday is 1 in the ISO numbering; Sunday 7.
    return day - days{wd.iso_encoding() - 1};
}

}  // namespace velunor::devservice
