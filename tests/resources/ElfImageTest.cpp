// Where an ELF image ends, on hand-built 32- and 64-bit files whose furthest
// byte comes from each kind of header in turn, and on broken files.
#include "ElfBuilder.h"
#include "ElfImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace curves::rsrc {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// Checks how far an ELF image reaches and which files are refused, using byte vectors laid out by
// BuildElf. EndError turns both results of ElfImageEnd into text, the end offset or the
// ResourceError message, so one string comparison covers success and failure. The first test
// compares whole strings for both classes; the second damages one good ELF64 file in many ways and
// looks for a fragment of the message.
std::string EndError(const Bytes& file)
{
    // Only ResourceError becomes text; an exception of another type escapes and fails the test
    // that called.
    try {
        return "accepted, end " + std::to_string(ElfImageEnd(file));
    } catch (const ResourceError& e) {
        return e.what();
    }
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ResourceElf, ImageEndIsTheFurthestByteAnyHeaderNames)
{
    // Offsets are chosen to fit both classes: the ELF64 header is 64 bytes,
    // a table of two 64-bit section headers plus section 0 is 192.
    struct Case {
        const char* what;
        ElfShape shape;
        // The two ends differ where a header or header table comes last, because entry sizes
        // depend on the class, and agree where section or segment data does.
        std::uint64_t end32, end64;
    };
    // Shapes are positional: phOff, segments, shOff, sections, then the two extended-count flags.
    // With the section table last, two sections plus section 0 make three headers, so the end is
    // 1000 + 3 * 40 = 1120 or 1000 + 3 * 64 = 1192.
    const std::vector<Case> cases = {
        {"ELF header alone", {}, 52, 64},
        {"section header table last",
         {64, {{kLoad, 0, 400}}, 1000, {{kProgBits, 400, 100}, {kProgBits, 500, 8}}},
         1000 + 3 * 40,
         1000 + 3 * 64},
        {"section data last", {64, {{kLoad, 0, 400}}, 400, {{kProgBits, 700, 900}}}, 1600, 1600},
        {"segment data last", {64, {{kLoad, 0, 400}, {kLoad, 800, 1200}}, 400, {{kProgBits, 100, 10}}}, 2000, 2000},
        {"program header table last", {3000, {{kLoad, 0, 400}}, 400, {{kProgBits, 100, 10}}}, 3032, 3056},
        {"no-bits section and null segment take no file space",
         {64, {{kLoad, 0, 400}, {kNullSegment, 1u << 30, 1u << 30}}, 400, {{kNoBits, 900, 1u << 30}}},
         400 + 2 * 40,
         400 + 2 * 64},
        {"section count kept in section 0",
         {64, {}, 400, {{kProgBits, 100, 10}, {kProgBits, 1500, 20}}, true},
         1520,
         1520},
        {"segment count kept in section 0",
         {64, {{kLoad, 0, 100}, {kLoad, 2000, 500}}, 400, {{kProgBits, 100, 10}}, false, true},
         2500,
         2500},
    };
    for (const Case& c : cases) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (wide ? ", ELF64" : ", ELF32"));
            const std::uint64_t end = wide ? c.end64 : c.end32;
            // Bytes past the image, as a resource block would be, do not count.
            EXPECT_EQ(EndError(BuildElf(wide, c.shape, end + 100)), "accepted, end " + std::to_string(end));
            // With no byte to spare, a bounds check that is one too strict would reject this file.
            EXPECT_EQ(EndError(BuildElf(wide, c.shape, end)), "accepted, end " + std::to_string(end));
        }
    }
}

TEST(ResourceElf, RejectsFilesThatAreNotCompleteLittleEndianElf)
{
    const ElfShape shape{64, {{kLoad, 0, 400}}, 1000, {{kProgBits, 400, 100}}};
    // 1128 is the exact end: the section table starts at 1000 and holds section 0 and one more, 2
    // * 64 bytes. Dropping a single byte therefore cuts that table.
    const Bytes good = BuildElf(true, shape, 1128);
    // Each call edits a fresh copy, so damage doesn't add up between cases. Put checks no bounds:
    // at + size must stay within 1128.
    auto changed = [&](std::size_t at, std::uint64_t v, int size) {
        Bytes b = good;
        Put(b, at, v, size);
        return b;
    };
    const std::string script = "#!/bin/sh\necho not a binary\n";
    // Offsets such as 64 + 32 (size of segment 0) and 1000 + 64 + 24 (offset of section 1) are
    // ELF64 field positions. The latter's 0xFFFFFFFFFFFFFFF8 plus the section's 100 bytes wraps to
    // 92, which would look in range if simply added.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, "not an ELF file"},
        {Bytes(script.begin(), script.end()), "not an ELF file"},
        {Bytes(good.begin(), good.begin() + 15), "not an ELF file"},
        {changed(4, 3, 1), "unknown class"},
        {changed(5, 2, 1), "big-endian"},
        {changed(6, 0, 1), "unknown version"},
        {Bytes(good.begin(), good.begin() + 40), "truncated ELF file: the ELF header"},
        {Bytes(good.begin(), good.end() - 1), "truncated ELF file: the section header table"},
        {Bytes(good.begin(), good.begin() + 450), "truncated ELF file"},
        {changed(64 + 32, 5000, 8), "truncated ELF file: segment 0"},
        {changed(1000 + 64 + 24, 0xFFFFFFFFFFFFFFF8u, 8), "truncated ELF file: section 1"},
        {changed(32, 0xFFFFFFFFFFFFFF00u, 8), "truncated ELF file: the program header table"},
        {changed(54, 40, 2), "program header size 40 is too small"},
        {changed(58, 0, 2), "section header size 0 is too small"},
    };
    for (const auto& [file, message] : cases) {
        const std::string error = EndError(file);
        EXPECT_TRUE(Has(error, message)) << "want \"" << message << "\", got \"" << error << "\"";
    }
    // Every prefix of the image is a truncated file.
    for (std::size_t n = 16; n < good.size(); ++n)
        EXPECT_TRUE(Has(EndError(Bytes(good.begin(), good.begin() + n)), "truncated ELF file")) << n;
}

}  // namespace
}  // namespace curves::rsrc
