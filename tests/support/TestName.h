// Names for the cases of parameterised tests, made from the text that
// tells them apart: letters and digits stay, a space becomes '_', a point
// 'p', a minus 'm', and any other byte 'x' and its two hex digits, so that
// "press 1 -2.5" is press_1_m2p5.
#pragma once

#include <string>
#include <string_view>

namespace curves::test {

inline std::string TestName(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))
            name += c;
        else if (c == ' ')
            name += '_';
        else if (c == '.')
            name += 'p';
        else if (c == '-')
            name += 'm';
        else
            name += {'x', kHex[byte >> 4], kHex[byte & 15]};
    }
    return name.empty() ? "empty" : name;
}

}  // namespace curves::test
