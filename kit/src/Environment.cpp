// The numbers the environment gives the kit and its displays, read by one
// rule (ReadNumber(), ProcessUtilities.h).
#include <ProcessUtilities.h>

#include <cstdlib>

namespace kit {

bool ReadEnvironmentNumber(const char* name, const NumberRule& rule, std::optional<double>* value, std::string* error)
{
    value->reset();
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return true;
    const std::optional<double> number = ReadNumber(text, rule);
    if (!number) {
        *error = std::string(name) + " must be " + rule.what + ", not \"" + Printable(text) + "\"";
        return false;
    }
    *value = number;
    return true;
}

}  // namespace kit
