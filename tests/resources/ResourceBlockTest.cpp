// The resource block's binary form: the exact bytes of the block the build
// writes, round trips, and rejection of damaged blocks.
#include "Bytes.h"
#include "Crc32.h"
#include "ResourceBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace curves::rsrc {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Resource Make(std::uint32_t type, const std::string& name, const Bytes& data) { return {type, name, data}; }

// A block with several resources, so that damage can hit any entry.
ResourceBlock Sample()
{
    ResourceBlock block;
    block.resources = {Make(kMimeStringType, "BEOS:TYPE", Of(std::string("text/plain") + '\0')),
                       Make(0x52415754, "raw", Bytes{0x00, 0xFF, 0x80}), Make(0x52415754, "empty", {})};
    return block;
}

// Recomputes the trailer checksum, so that a damaged field gets past it.
void FixCrc(Bytes& b)
{
    const std::size_t trailer = b.size() - ResourceBlock::kTrailerSize;
    Store32(b, trailer, Crc32(std::span(b).first(trailer)));
}

// Parse's complaint about `b`, or "accepted".
std::string ParseError(std::span<const std::uint8_t> b)
{
    try {
        ResourceBlock::Parse(b);
        return "accepted";
    } catch (const ResourceError& e) {
        return e.what();
    }
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ResourceBlock, TypeBlockHasTheDocumentedBytes)
{
    // Written out from docs/resources.md; the checksum comes from zlib.
    const std::string mime = "application/x-vnd.Be-elfexecutable";
    Bytes expected = {
        'C', 'R', 'S', 'B', 1, 0, 16, 0, 1,  0, 0, 0, 88, 0, 0, 0,  // header
        'S', 'M', 'I', 'M', 9, 0, 0,  0, 35, 0, 0, 0,               // entry: 'MIMS', lengths
    };
    for (char c : std::string("BEOS:TYPE") + mime)
        expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);  // the string's NUL; 9 + 35 needs no padding
    const Bytes trailer = {0x3e, 0xfd, 0xc9, 0x2e, 88, 0, 0, 0, 'C', 'R', 'S', 'B', '-', 'E', 'N', 'D'};
    expected.insert(expected.end(), trailer.begin(), trailer.end());

    EXPECT_EQ(TypeBlock(mime).Serialize(), expected);
    const ResourceBlock parsed = ResourceBlock::Parse(expected);
    ASSERT_EQ(parsed.resources.size(), 1u);
    EXPECT_EQ(parsed.resources[0].data.size(), 35u);
    EXPECT_EQ(Crc32(Of("123456789")), 0xCBF43926u);
}

TEST(ResourceBlock, RoundTripsAnyValidList)
{
    std::vector<ResourceBlock> blocks{ResourceBlock{}, Sample()};
    // Every name + data length modulo 4, so every padding length occurs.
    ResourceBlock padded;
    for (int n = 0; n < 4; ++n)
        padded.resources.push_back(Make(0x50414444, "p" + std::string(n, 'x'), Bytes(n, 0xAB)));
    blocks.push_back(padded);
    // The same name under two types is two resources.
    ResourceBlock sameName;
    sameName.resources = {Make(1, "n", Of("a")), Make(2, "n", Of("b")), Make(3, std::string(255, 'z'), {})};
    blocks.push_back(sameName);

    for (const ResourceBlock& block : blocks) {
        const Bytes bytes = block.Serialize();
        EXPECT_EQ(bytes.size() % 4, 0u);
        EXPECT_EQ(ResourceBlock::Parse(bytes), block);
    }
}

TEST(ResourceBlock, SerializeRefusesWhatItCannotWrite)
{
    const std::vector<std::pair<std::vector<Resource>, std::string>> cases = {
        {{Make(1, "", {})}, "empty name"},
        {{Make(1, std::string(256, 'n'), {})}, "256 bytes"},
        {{Make(1, "two words", {})}, "not printable"},
        {{Make(1, "caf\xc3\xa9", {})}, "not printable"},
        {{Make(1, "x", {}), Make(1, "x", Of("other"))}, "repeats"},
    };
    for (const auto& [resources, message] : cases) {
        ResourceBlock block;
        block.resources = resources;
        try {
            block.Serialize();
            ADD_FAILURE() << "accepted: " << message;
        } catch (const ResourceError& e) {
            EXPECT_TRUE(Has(e.what(), message)) << e.what();
        }
    }
}

TEST(ResourceBlock, ParseRejectsDamagedBlocks)
{
    // Offsets into Sample(): header 0..15; first entry header 16..27, name
    // 28..36, data 37..47; second entry header 48..59, name and data 60..65,
    // padding 66..67; the trailer is the last 16 bytes.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool fixCrc;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"too short", [](Bytes& b) { b.resize(31); }, false, "too short"},
        {"empty", [](Bytes& b) { b.clear(); }, false, "too short"},
        {"header magic", [](Bytes& b) { b[0] = 'X'; }, true, "no CRSB magic"},
        {"version", [](Bytes& b) { b[4] = 2; }, true, "version 2"},
        {"header size", [](Bytes& b) { b[6] = 20; }, true, "header size"},
        {"size field", [](Bytes& b) { Store32(b, 12, Load32(b, 12) + 4); }, true, "says it is"},
        {"cut short", [](Bytes& b) { b.erase(b.end() - 4, b.end()); }, false, "says it is"},
        {"trailer magic", [](Bytes& b) { b.back() = 'd'; }, false, "no CRSB-END"},
        {"trailer size", [](Bytes& b) { b[b.size() - 12] += 4; }, false, "trailer size"},
        {"data byte", [](Bytes& b) { b[40] ^= 0x01; }, false, "checksum"},
        {"checksum", [](Bytes& b) { b[b.size() - 16] ^= 0x80; }, false, "checksum"},
        {"count too large", [](Bytes& b) { Store32(b, 8, 4); }, true, "resource 4 of 4 runs past"},
        {"count huge", [](Bytes& b) { Store32(b, 8, 0xFFFFFFFF); }, true, "runs past"},
        {"count too small", [](Bytes& b) { Store32(b, 8, 2); }, true, "after its last resource"},
        {"name length zero", [](Bytes& b) { Store32(b, 20, 0); }, true, "empty name"},
        {"name length huge", [](Bytes& b) { Store32(b, 20, 0xFFFFFFF0); }, true, "resource 1 of 3 runs past"},
        {"data length huge", [](Bytes& b) { Store32(b, 24, 0xFFFFFFFF); }, true, "resource 1 of 3 runs past"},
        {"name byte", [](Bytes& b) { b[28] = ' '; }, true, "not printable"},
        {"padding", [](Bytes& b) { b[66] = 1; }, true, "non-zero padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = Sample().Serialize();
        c.damage(b);
        if (c.fixCrc)
            FixCrc(b);
        const std::string error = ParseError(b);
        EXPECT_TRUE(Has(error, c.message)) << error;
    }
}

TEST(ResourceBlock, ParseRejectsARepeatedResource)
{
    ResourceBlock block;
    block.resources = {Make(7, "a", Of("1")), Make(7, "b", Of("2"))};
    Bytes b = block.Serialize();
    // The second entry's name byte: header 16 + first entry 12 + 4.
    b[16 + 16 + 12] = 'a';
    FixCrc(b);
    const std::string error = ParseError(b);
    EXPECT_TRUE(Has(error, "resource 2 repeats")) << error;
}

TEST(ResourceBlock, ParseSurvivesEveryTruncationAndByteFlip)
{
    const Bytes good = Sample().Serialize();
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_NE(ParseError(std::span(good).first(n)), "accepted") << n;
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes b = good;
            b[at] ^= mask;
            // The checksum or a framing field catches every plain flip.
            EXPECT_NE(ParseError(b), "accepted") << at;
            // With the checksum made to match, the structural checks alone
            // must hold: an error or a block, never anything else.
            if (at < b.size() - ResourceBlock::kTrailerSize) {
                FixCrc(b);
                ParseError(b);
            }
        }
    }
}

}  // namespace
}  // namespace curves::rsrc
