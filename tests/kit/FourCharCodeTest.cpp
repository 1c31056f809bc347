// The kit's four-character codes are written with four_char_code() instead
// of multi-character literals, so that its headers compile without
// -Wmultichar's warnings; the values must stay those of the literals, bit for
// bit, since other programs post them by number.
#include <AppDefs.h>
#include <Message.h>
#include <SupportDefs.h>

#include <gtest/gtest.h>

namespace {

TEST(FourCharCode, EachCodeOfTheHeadersIsItsLiteralsValue)
{
    struct Case {
        const char* name;
        uint32 code;
        uint32 literal;
    };
    const Case cases[] = {
        {"B_QUIT_REQUESTED", B_QUIT_REQUESTED, '_QRQ'},
        {"B_MOUSE_DOWN", B_MOUSE_DOWN, '_MDN'},
        {"B_MOUSE_UP", B_MOUSE_UP, '_MUP'},
        {"B_MOUSE_MOVED", B_MOUSE_MOVED, '_MMV'},
        {"B_WINDOW_RESIZED", B_WINDOW_RESIZED, '_WRS'},
        {"B_WINDOW_UPDATE", B_WINDOW_UPDATE, '_UPD'},
        {"B_INT32_TYPE", B_INT32_TYPE, 'LONG'},
        {"B_INT64_TYPE", B_INT64_TYPE, 'LLNG'},
        {"B_FLOAT_TYPE", B_FLOAT_TYPE, 'FLOT'},
        {"B_BOOL_TYPE", B_BOOL_TYPE, 'BOOL'},
        {"B_POINT_TYPE", B_POINT_TYPE, 'BPNT'},
        {"B_RECT_TYPE", B_RECT_TYPE, 'RECT'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, c.literal) << c.name;
}

// The first character is the highest byte, and bytes above 127 keep their
// bits rather than their sign, as in a literal.
TEST(FourCharCode, BytesGoFromTheHighestToTheLowest)
{
    static_assert(four_char_code("ROUN") == 0x524F554Eu);
    EXPECT_EQ(four_char_code("\xff\x01\x80\x7f"), 0xff01807fu);
    EXPECT_EQ(four_char_code("\x80\x00\x00\x01"), 0x80000001u);
}

}  // namespace
