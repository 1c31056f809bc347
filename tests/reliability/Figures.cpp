/*
 * Works out in this process the digest of the drawing calls that make up each figure, and parses
 * the digest text a program prints into the same Digest type, so the two can be compared. Each
 * figure function steps the curve parameter, feeds points and colours from the geometry functions
 * to a running hash, and remembers the result by its arguments. The order of calls and the exact
 * bits of each float count, so any change in either gives another hash.
 */
#include "Figures.h"

#include <Geometry.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

namespace curves::reliability {

namespace {

// FNV-1a 64 over 21 bytes per drawing call.
class Hash {
public:
    // The order is fixed: the op, red, green, blue, alpha, then four floats, lowest byte first
    // whatever the machine. 1.0f has the bits 0x3f800000 and goes in as 00 00 80 3f.
    void Call(char op, Colour c, float a, float b, float d, float e)
    {
        for (std::uint8_t byte : {std::uint8_t(op), c.red, c.green, c.blue, c.alpha})
            Mix(byte);
        for (float v : {a, b, d, e}) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
            for (int shift = 0; shift < 32; shift += 8)
                Mix(std::uint8_t(bits >> shift));
        }
        ++digest_.ops;
    }
    Digest digest() const { return digest_; }

private:
    void Mix(std::uint8_t byte) { digest_.hash = (digest_.hash ^ byte) * 0x100000001b3ull; }
    Digest digest_{0, 0xcbf29ce484222325ull};
};

// Remembers digests by key, for use from several threads. The lock is not held while `make` runs,
// so a long figure does not hold up others. Two threads may then compute the same key; emplace
// keeps the first result, which is equal as long as `make` depends on the key alone. Float keys
// must not be NaN, which would break the map's ordering.
template <class Key>
class Memo {
public:
    template <class Make>
    Digest Get(const Key& key, Make make)
    {
        {
            std::lock_guard lock(mutex_);
            if (auto it = known_.find(key); it != known_.end())
                return it->second;
        }
        const Digest digest = make();
        std::lock_guard lock(mutex_);
        known_.emplace(key, digest);
        return digest;
    }

private:
    std::mutex mutex_;
    std::map<Key, Digest> known_;
};

}  // namespace

Digest SweepFigure(std::int32_t px, std::int32_t py, float width, float height)
{
    static Memo<std::tuple<std::int32_t, std::int32_t, float, float>> memo;
    return memo.Get({px, py, width, height}, [&] {
        Hash hash;
        const float kx = float(px), ky = float(py);
        // The point at t = 0 is included and 360 is not. The loop ends only because NextParameter
        // moves t forward.
        for (float t = 0.0f; t < 360.0f; t = NextParameter(t)) {
            const Point p = CurvePoint(t, kx, ky, width, height);
            hash.Call('E', SweepColor(p, width, height, px, py), p.x, p.y, 0.0f, 0.0f);
        }
        return hash.digest();
    });
}

Digest DotsFigure(float k1, float k2, float width, float height)
{
    static Memo<std::tuple<float, float, float, float>> memo;
    return memo.Get({k1, k2, width, height}, [&] {
        Hash hash;
        // Unlike the sweep, this figure starts one step in, so t = 0 itself is not hashed.
        for (float t = NextParameter(0.0f); t < 100000.0f; t = NextParameter(t)) {
            const Point p = CurvePoint(t, k1, k2, width, height);
            // An 'E' call has a single point; zeros fill the other two floats so that every call
            // hashes the same number of bytes.
            hash.Call('E', DotColor(p, width, height, k1, k2), p.x, p.y, 0.0f, 0.0f);
        }
        return hash.digest();
    });
}

Digest LinesFigure(float k1, float k2, float k3, float k4, float width, float height)
{
    static Memo<std::tuple<float, float, float, float, float, float>> memo;
    return memo.Get({k1, k2, k3, k4, width, height}, [&] {
        Hash hash;
        for (float t = NextParameter(0.0f); t < 100000.0f; t = NextParameter(t)) {
            const Point outer = CurvePoint(t, k1, k2, width, height);
            const Point inner = InnerCurvePoint(t, k3, k4, width, height);
            hash.Call('L', LineColor(outer, inner, width, height), outer.x, outer.y, inner.x, inner.y);
        }
        return hash.digest();
    });
}

std::string EventText(const char* what, float x, float y)
{
    char text[96];
    // %g keeps six significant digits and drops trailing zeros: "press", 37, 80 gives "press 37
    // 80", the form ReadDigests builds for an event.
    std::snprintf(text, sizeof text, "%s %g %g", what, double(x), double(y));
    return text;
}

// Returns one list of segments per digest, or nothing with the reason and the line in `error`,
// which is left alone on success. Empty text gives an empty list.
std::optional<std::vector<std::vector<Segment>>> ReadDigests(const std::string& out, std::string* error)
{
    std::vector<std::vector<Segment>> digests;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string w; split >> w;)
            words.push_back(w);
        auto bad = [&](const char* why) {
            *error = std::string(why) + ": \"" + line + "\"";
            return std::nullopt;
        };
        if (words.empty() || words[0] != "segment")
            return bad("not a segment line");
        const bool start = words.size() == 7 && words[2] == "start";
        const bool input = words.size() == 9 && (words[2] == "press" || words[2] == "release");
        if (!start && !input)
            return bad("malformed segment line");
        // Both shapes end in the same four words, so these are counted from the end: "ops", the
        // count, "fnv1a64" and 16 lowercase hex digits, which exactly fill 64 bits.
        const size_t n = words.size();
        if (words[n - 4] != "ops" || words[n - 2] != "fnv1a64" || words[n - 1].size() != 16 ||
            words[n - 1].find_first_not_of("0123456789abcdef") != std::string::npos ||
            words[n - 3].find_first_not_of("0123456789") != std::string::npos)
            return bad("malformed count or hash");
        Segment s;
        // A word that is not a number gives 0 here, which the order check below rejects.
        s.number = std::atoi(words[1].c_str());
        s.event = words[2];
        if (input)
            s.event += " " + words[3] + " " + words[4];
        s.digest.ops = std::stoull(words[n - 3]);
        s.digest.hash = std::stoull(words[n - 1], nullptr, 16);
        // Number 1 opens a new digest and the rest must follow without gaps: 1 2 3 1 2 gives
        // digests of three and two segments, while 1 3 is an error.
        if (s.number == 1)
            digests.emplace_back();
        if (digests.empty() || s.number != int(digests.back().size()) + 1)
            return bad("segments out of order");
        digests.back().push_back(s);
    }
    return digests;
}

}  // namespace curves::reliability
