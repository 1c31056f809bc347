// What a display may ask of the process, beside showing windows: the kit's
// one way of printing what it was given, its one way of reading a number
// from text (the environment, a script), and the ways of ending the
// application.
#pragma once

#include <SharedFacts.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// `text` as a message of the kit shows it: every byte that is not printable
// ASCII written as \xNN, so that the message stays one line and no byte of
// a script or the environment reaches the terminal as it is.
inline std::string Printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            out += c;
        else
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
    return out;
}

// How a number the kit reads from text must look (CURVES_RATE and
// CURVES_SCALE in the environment, the script's `rate`): every such number
// is read by one rule, ReadNumber().
struct NumberRule {
    const char* what;  // for the message: "a whole number from 1 to 8"
    bool whole;        // digits only; otherwise digits, a point and digits, an exponent
    double lowest;
    double highest;
};

// The number `text` writes by `rule`, or nullopt when it breaks it.  The
// whole text must be decimal digits, with one point inside them and an
// exponent after them where `rule` allows fractions ("2.5e-3"), from
// `rule.lowest` to `rule.highest`: no sign, no blank before or after, no
// hexadecimal.  A number too large for a double breaks it, and so does one
// too small to be told from 0 (which would mean something else, such as no
// limit); one that only loses precision on the way to the smallest doubles
// does not.  No sign or blank gets past the look at the characters, so
// strtod and strtoll only ever see plain decimals with the "C" locale's
// point, which the kit never changes.  Any thread may call it.
inline std::optional<double> ReadNumber(std::string_view text, const NumberRule& rule)
{
    const auto digits = [&](size_t* at) {
        const size_t from = *at;
        while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9')
            ++*at;
        return *at > from;
    };
    size_t at = 0;
    bool decimal = digits(&at);
    if (decimal && !rule.whole && at < text.size() && text[at] == '.') {
        ++at;
        decimal = digits(&at);
    }
    if (decimal && !rule.whole && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        decimal = digits(&at);
    }
    if (!decimal || at != text.size())
        return std::nullopt;
    const std::string plain(text);
    errno = 0;
    const double number = rule.whole ? double(std::strtoll(plain.c_str(), nullptr, 10))
                                     : std::strtod(plain.c_str(), nullptr);
    if (errno == ERANGE && (rule.whole || !std::isfinite(number) || number == 0))
        return std::nullopt;
    if (!(number >= rule.lowest && number <= rule.highest))
        return std::nullopt;
    return number;
}

namespace detail {
// Whether `text` ends with the decimal digits of `n`.
constexpr bool EndsWithWhole(std::string_view text, uint64_t n)
{
    do {
        if (text.empty() || text.back() != char('0' + n % 10))
            return false;
        text.remove_suffix(1);
        n /= 10;
    } while (n > 0);
    return text.empty() || text.back() < '0' || text.back() > '9';
}
}  // namespace detail

// Every rate of messages a second, wherever it comes from (CURVES_RATE, the
// script's `rate`, the page, the keys of the window): 0 for no limit, and up
// to the most the pace allows (cmake/Facts.cmake).  A rate too small to let
// a message through in a lifetime is a rate like any other, which lets none
// through.
inline constexpr NumberRule kRateRule{"a number of messages a second from 0 to 1073741824", false, 0.0,
                                      curves::facts::kMostRate};
static_assert(detail::EndsWithWhole(kRateRule.what, uint64_t(curves::facts::kMostRate)),
              "the rate's rule names the most a rate may be");

// The number in the environment variable `name` by `rule`: nullopt when it
// is unset or empty.  A value that breaks the rule is
// false, with "NAME must be WHAT, not "VALUE"" in `error` (one line: bytes
// that are not printable ASCII as \xNN).  Any thread may call it.
bool ReadEnvironmentNumber(const char* name, const NumberRule& rule, std::optional<double>* value, std::string* error);

// Asks the application to quit, as another program's quit request would.
// Any thread may call it.
void AskApplicationToQuit();

// Makes the application quit, without asking it; the process then exits
// with `status` once every thread of the kit has been joined.  Any thread
// may call it.
void RequestExit(int status);

}  // namespace kit
