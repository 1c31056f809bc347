// The numbers the environment gives the kit and its displays, read by one
// rule (DisplayContract.h).  No sign, blank or hexadecimal gets past the
// look at the characters, so strtod and strtoll only ever see plain
// decimals, with an exponent where fractions are allowed, and the "C"
// locale's point, which the kit never changes.
#include <DisplayContract.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at` on, at least one; `at` moves past them.
bool Digits(std::string_view text, size_t* at)
{
    const size_t from = *at;
    while (*at < text.size() && IsDigit(text[*at]))
        ++*at;
    return *at > from;
}

// Digits, then, where fractions are allowed, a point and more digits, and
// an exponent: "5", "0.25", "1e6", "2.5e-3".
bool Decimal(std::string_view text, bool whole)
{
    size_t at = 0;
    if (!Digits(text, &at))
        return false;
    if (whole || at == text.size())
        return at == text.size();
    if (text[at] == '.') {
        ++at;
        if (!Digits(text, &at))
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!Digits(text, &at))
            return false;
    }
    return at == text.size();
}

}  // namespace

bool ReadEnvironmentNumber(const char* name, const NumberRule& rule, std::optional<double>* value, std::string* error)
{
    value->reset();
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return true;
    double number = NAN;
    if (Decimal(text, rule.whole)) {
        errno = 0;
        number = rule.whole ? double(std::strtoll(text, nullptr, 10)) : std::strtod(text, nullptr);
        // A number too large for a double, or too small to be told from 0
        // (which would mean no limit at all), is not taken; one that only
        // loses precision on the way to the smallest doubles is.
        if (errno == ERANGE && (rule.whole || !std::isfinite(number) || number == 0))
            number = NAN;
    }
    if (!(number >= rule.lowest && number <= rule.highest)) {
        *error = std::string(name) + " must be " + rule.what + ", not \"" + Printable(text) + "\"";
        return false;
    }
    *value = number;
    return true;
}

}  // namespace kit
