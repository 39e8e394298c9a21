/*
 * Converts between millisecond times and the h:mm:ss.fff text of the timestamp dialogs. The parser
 * accepts looser input than the formatter writes: fewer fields, a fraction of any length, and
 * surrounding spaces or tabs.
 */
#include "timestamps/time_text.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace qm {

std::string formatTimeText(Ms time)
{
    if (time < 0)
        time = 0;
    int ms = time % 1000;
    // Hours are not wrapped, so 100 hours prints as 100:00:00.000. Example: 3,723,400 ms is 3723
    // s, which gives 01:02:03.400.
    int totalSeconds = time / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", totalSeconds / 3600, totalSeconds / 60 % 60,
                  totalSeconds % 60, ms);
    return buf;
}

std::optional<Ms> parseTimeText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    std::string_view whole = text, fraction;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        // A lone "." is rejected, but "5." reads as 5 s and ".5" as 500 ms.
        if (fraction.empty() && whole.empty())
            return std::nullopt;
    }

    // Up to three fields, the last one seconds; each field at most 9 digits so
    // the sum below cannot overflow before the range check.
    std::int64_t fields[3] = {0, 0, 0};
    int count = 0;
    std::size_t start = 0;
    if (!whole.empty()) {
        while (true) {
            std::size_t colon = whole.find(':', start);
            std::string_view field = whole.substr(start, colon == std::string_view::npos ? whole.size() - start
                                                                                          : colon - start);
            // Empty fields reject text such as "1::2" or a trailing colon. A fourth field fails
            // here because count is already 3.
            if (field.empty() || field.size() > 9 || count == 3)
                return std::nullopt;
            std::int64_t value = 0;
            for (char c : field) {
                if (c < '0' || c > '9')
                    return std::nullopt;
                value = value * 10 + (c - '0');
            }
            fields[count++] = value;
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
    }
    std::int64_t hours = 0, minutes = 0, seconds = 0;
    if (count == 3) {
        hours = fields[0], minutes = fields[1], seconds = fields[2];
    } else if (count == 2) {
        minutes = fields[0], seconds = fields[1];
    } else if (count == 1) {
        seconds = fields[0];
    }

    // The fraction is scaled by its own number of digits: 5 is 500 ms, 05 is
    // 50 ms, 005 is 5 ms; digits past the third are below a millisecond.
    std::int64_t ms = 0;
    int digits = 0;
    for (char c : fraction) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Digits past the third are checked but dropped, truncating rather than rounding, so
        // ".9999" gives 999 ms.
        if (digits < 3)
            ms = ms * 10 + (c - '0');
        ++digits;
    }
    for (int d = digits; d < 3; ++d)
        ms *= 10;

    std::int64_t total = ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
    // No sign is accepted, so total is never negative and only the upper bound needs checking.
    if (total > std::numeric_limits<Ms>::max())
        return std::nullopt;
    return Ms(total);
}

}  // namespace qm
