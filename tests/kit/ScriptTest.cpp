// The headless display's script parser, one line at a time.
#include "Script.h"
#include "TestName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kit::script::Command;
using kit::script::Op;
using kit::script::ParseLine;

// One accepted line and the command it must parse to. GoogleTest copies these as parameters, and
// PrintTo shows them by their line.
struct Valid {
    std::string line;
    Command want;
};

// Builds an expected command from defaults, so a case spells out only what its line sets. The rate
// has no parameter here and keeps Command's own default, which ValidLineTest then compares too.
Command Make(Op op, std::vector<float> v = {}, uint32_t code = 0, double seconds = 0, std::string path = {},
             uint32_t count = 0)
{
    Command c;
    c.op = op;
    c.count = count;
    // Numbers the caller leaves out keep their default, and v must not be longer than the array in
    // Command.
    for (size_t n = 0; n < v.size(); ++n)
        c.v[n] = v[n];
    c.code = code;
    c.seconds = seconds;
    c.path = std::move(path);
    return c;
}

// Takes a double because cases such as 1e-46 and 4.9e-324 would become zero in a float.
Command Rate(double rate)
{
    Command c;
    c.op = Op::kRate;
    c.rate = rate;
    return c;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Valid.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Valid& c, std::ostream* os) { *os << c.line; }

// Folds ASCII letters alone, whatever the locale, and leaves bytes above 127 untouched. Both the
// table's synopses and the documents' commands pass through it, so a difference in case is not a
// mismatch.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. A
    // file that can't be opened yields an empty string, so its list of commands comes out empty
    // and the comparison with the table fails as well.
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Splits at runs of white space, so leading, trailing and doubled blanks add no empty words, and
// empty text gives an empty vector.
std::vector<std::string> SplitWords(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A value that an argument of the kind takes.
std::string_view ValueOf(kit::script::Kind kind)
{
    switch (kind) {
    case kit::script::Kind::kCode:
        return "ROUN";
    case kit::script::Kind::kFile:
        return "out.txt";
    case kit::script::Kind::kFrameMs:
        return "40";
    default:
        return "1";
    }
}

class ValidLineTest : public testing::TestWithParam<Valid> {};

TEST_P(ValidLineTest, Parses)
{
    const Valid& c = GetParam();
    const kit::script::Parsed parsed = ParseLine(c.line);
    // These two checks are fatal because the command is dereferenced next.
    ASSERT_EQ(parsed.error, "") << c.line;
    ASSERT_TRUE(parsed.command.has_value()) << c.line;
    const Command& got = *parsed.command;
    EXPECT_EQ(got.op, c.want.op) << c.line;
    // All four numbers are compared, so a command that takes fewer must leave the rest at their
    // defaults.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(got.v[n], c.want.v[n]) << c.line << " number " << n;
    // Exact equality catches a rate that passed through a float: 0.1 would come back as about
    // 0.100000001.
    EXPECT_EQ(got.rate, c.want.rate) << c.line;
    EXPECT_EQ(got.code, c.want.code) << c.line;
    EXPECT_EQ(got.count, c.want.count) << c.line;
    // Allows a few units in the last place, since seconds can be the result of arithmetic: "wait
    // 250" is in milliseconds and gives 0.25.
    EXPECT_DOUBLE_EQ(got.seconds, c.want.seconds) << c.line;
    EXPECT_EQ(got.path, c.want.path) << c.line;
}

// A code packs its first character into the highest byte: R, O, U, N are 52, 4F, 55, 4E, hence
// 0x524F554E. Several lines sit on a limit whose other side is in the malformed list: resize takes
// 16383 but not 16384, rate 1073741824 but not 1073741825. "expose 5 5 5 5" shows that an empty
// rectangle is allowed, "wait idle" that its time defaults to 60 seconds, and "post ABCD#x" that a
// comment needs no blank before it. The generated test names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Script, ValidLineTest,
    testing::Values(
        Valid{"press 10 20", Make(Op::kPress, {10, 20})}, Valid{"release -3.5 1e2", Make(Op::kRelease, {-3.5f, 100})},
        Valid{"click 0.1 .5", Make(Op::kClick, {0.1f, 0.5f})}, Valid{"move 149.99 0", Make(Op::kMove, {149.99f, 0})},
        Valid{"resize 0 16383", Make(Op::kResize, {0, 16383})},
        Valid{"resize 200.5 100", Make(Op::kResize, {200.5f, 100})},
        Valid{"expose 1 2 3 4", Make(Op::kExpose, {1, 2, 3, 4})},
        Valid{"expose 5 5 5 5", Make(Op::kExpose, {5, 5, 5, 5})}, Valid{"post ROUN", Make(Op::kPost, {}, 0x524F554E)},
        Valid{"post _QRQ", Make(Op::kPost, {}, 0x5F515251)}, Valid{"post !~a$", Make(Op::kPost, {}, 0x217E6124)},
        Valid{"wait idle", Make(Op::kWaitIdle, {}, 0, 60)}, Valid{"wait idle 0.25", Make(Op::kWaitIdle, {}, 0, 0.25)},
        Valid{"wait 250", Make(Op::kWait, {}, 0, 0.25)}, Valid{"wait 0", Make(Op::kWait, {}, 0, 0)},
        Valid{"record", Make(Op::kRecord)}, Valid{"digest", Make(Op::kDigest)},
        Valid{"digest out/d.txt", Make(Op::kDigest, {}, 0, 0, "out/d.txt")},
        Valid{"snapshot /tmp/a.png", Make(Op::kSnapshot, {}, 0, 0, "/tmp/a.png")}, Valid{"info", Make(Op::kInfo)},
        Valid{"info i.txt", Make(Op::kInfo, {}, 0, 0, "i.txt")}, Valid{"close", Make(Op::kClose)},
        Valid{"  \tpress\t1   2  ", Make(Op::kPress, {1, 2})}, Valid{"press 1 2 # the first", Make(Op::kPress, {1, 2})},
        Valid{"press 1 2\r", Make(Op::kPress, {1, 2})}, Valid{"post ABCD#x", Make(Op::kPost, {}, 'ABCD')},
        Valid{"rate 0", Rate(0)}, Valid{"rate 2.5", Rate(2.5)}, Valid{"rate 1e-46", Rate(1e-46)},
        Valid{"rate 4.9e-324", Rate(4.9e-324)}, Valid{"rate 0.1", Rate(0.1)},
        Valid{"rate 1073741824", Rate(1073741824)}, Valid{"step 0", Make(Op::kStep)},
        Valid{"step 1000000000", Make(Op::kStep, {}, 0, 0, {}, 1000000000)}),
    [](const testing::TestParamInfo<Valid>& info) { return curves::test::TestName(info.param.line); });

// A skipped line is the third outcome, neither a command nor an error, so a caller has to look at
// both fields.
TEST(Script, BlankLinesAndCommentsAreSkipped)
{
    for (const char* line : {"", "   ", "\t", "\r", "# press 1 2", "   # bogus", "#"}) {
        const kit::script::Parsed parsed = ParseLine(line);
        EXPECT_EQ(parsed.error, "") << line;
        EXPECT_FALSE(parsed.command.has_value()) << line;
    }
}

// The parameter is a std::string, not a C string, so that a line can carry a NUL byte.
class MalformedLineTest : public testing::TestWithParam<std::string> {};

TEST_P(MalformedLineTest, IsAnError)
{
    const kit::script::Parsed parsed = ParseLine(GetParam());
    EXPECT_NE(parsed.error, "") << GetParam();
    EXPECT_FALSE(parsed.command.has_value()) << GetParam();
    // The message must stay on one line even when it quotes the bad input.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << parsed.error;
}

// Lines with a NUL give their length, or the string would end early: "snapshot a\0b" would shrink
// to "snapshot a", which is well formed. "expose 10 0 5 5" fails because its third number is below
// its first. 1e39 is finite as a double but exceeds the float maximum of about 3.4e38. Some
// refusals belong to one command: ".5" is a coordinate but not a rate, and 0 suits "wait" but not
// "wait idle". "post RO\xc3\xa9" has four bytes, yet two of them are outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    Script, MalformedLineTest,
    testing::Values(
        // Unknown commands.
        "bogus", "PRESS 1 2", "press1 2", "wait_idle", std::string("pr\0ess 1 2", 10), "\xff\xfe",
        // Missing, extra and non-numeric arguments.
        "press", "press 1", "press 1 2 3", "move 1,2", "click x 2", "release 1 2x", "press 0x10 2", "press 1 --2",
        "expose 1 2 3", "expose 1 2 3 4 5", "resize 10", "record now", "close now", "snapshot", "snapshot a b",
        "digest a b", "info a b",
        // Coordinates that are not finite numbers, or too large for binary32.
        "press nan 1", "press 1 NaN", "move inf 0", "move 0 -inf", "click 1e39 0", "expose 0 0 1e300 1",
        // Sizes and rectangles that cannot be.
        "resize -1 10", "resize 10 -0.5", "resize 16384 10", "resize 10 1e9", "expose 10 0 5 5", "expose 0 10 5 5",
        // Message codes.
        "post", "post ROU", "post ROUND", "post ROU N", "post ROU\x01", "post RO\xc3\xa9", "post ROUN ROUN",
        // Waits.
        "wait", "wait soon", "wait -1", "wait nan", "wait inf", "wait 1e12", "wait 1 2", "wait idle 0", "wait idle -1",
        "wait idle nan", "wait idle inf", "wait idle 1e9", "wait idle x", "wait idle 1 2",
        // File names with control bytes, a NUL among them.
        std::string("snapshot a\0b", 12), "snapshot a\x1b", std::string("digest \0", 8), "info x\x7f",
        // Paces.
        "rate", "rate -1", "rate x", "rate 1 2", "rate inf", "rate 1e-400", "rate 1073741825", "rate 1e999", "rate .5",
        "rate 0x10", "rate +5", "step", "step -1", "step 1.5", "step 1e10", "step x", "step 1 2"),
    [](const testing::TestParamInfo<std::string>& info) { return curves::test::TestName(info.param); });

// Pins the exact wording: the command's name comes first, then the offending word in quotes, with
// control and non-ASCII bytes written as \x and two hex digits.
TEST(Script, ErrorsNameWhatIsWrong)
{
    EXPECT_EQ(ParseLine("bogus 1").error, "unknown command 'bogus'");
    EXPECT_EQ(ParseLine("press 1").error, "press: expected 2 numbers, got 1");
    EXPECT_EQ(ParseLine("move x 1").error, "move: 'x' is not a number");
    EXPECT_EQ(ParseLine("press nan 1").error, "press: 'nan' is not a finite coordinate");
    // This value is below the smallest double and would round to 0, which is a valid rate, so the
    // parser has to tell underflow from a written zero.
    EXPECT_EQ(ParseLine("rate 1e-400").error,
              "rate: '1e-400' is not a number of messages a second from 0 to 1073741824");
    EXPECT_EQ(ParseLine("post \x01\x02\x03\x04").error, "post: '\\x01\\x02\\x03\\x04' is not a four-character code");
    EXPECT_EQ(ParseLine("jump\x1b[31m").error, "unknown command 'jump\\x1b[31m'")
        << "a control byte reaches the terminal";
    EXPECT_EQ(ParseLine("post R\xc3\xa9N").error, "post: 'R\\xc3\\xa9N' is not a four-character code");
    // The length of 21 carries the text past the NUL, and the message must show the whole name,
    // not just "out".
    EXPECT_EQ(ParseLine(std::string("snapshot out\0evil.png", 21)).error,
              "snapshot: the file name 'out\\x00evil.png' holds a control byte");
}

// Every row of the language's table: its example is a line of the command
// it names, and the command's arguments are counted: one too many, or one
// fewer than it needs, is an error that names the command.
TEST(ScriptWords, EachRowReadsItsExampleAndCountsItsArguments)
{
    for (const kit::script::Word& word : kit::script::kWords) {
        const kit::script::Parsed parsed = ParseLine(word.example);
        // Fatal, so the first row whose example doesn't parse ends the test for the rows after it.
        ASSERT_TRUE(parsed.command.has_value()) << word.example << ": " << parsed.error;
        EXPECT_EQ(parsed.command->op, word.op) << word.example;
        EXPECT_EQ(kit::script::NameOf(word.op), word.name);
        EXPECT_TRUE(std::string_view(word.example).starts_with(word.name)) << word.example;

        // The example with each argument it leaves out written in: 1 is
        // a value of every kind but a code, a file name and a frame's
        // milliseconds.
        std::string full(word.example);
        // Counts the arguments in the example. The name's words are subtracted because a name can
        // have more than one: a three-word example of a two-word name gives 3 - 2 = 1.
        const size_t given = SplitWords(word.example).size() - SplitWords(word.name).size();
        // Starts at the first parameter the example omits, so the added values line up with their
        // positions.
        for (size_t n = given; n < word.params.size(); ++n)
            full += " " + std::string(ValueOf(word.params[n].kind));
        ASSERT_TRUE(ParseLine(full).command.has_value()) << full << ": " << ParseLine(full).error;

        const std::string name = std::string(word.name) + ": ";
        // The full line already holds the most arguments the row allows, so one more word has to
        // be refused.
        const kit::script::Parsed extra = ParseLine(full + " " + std::string(ValueOf(kit::script::Kind::kCount)));
        EXPECT_TRUE(extra.error.starts_with(name)) << full << " and one more: '" << extra.error << "'";
        // Skipped when the last parameter is optional, because the line without it is still valid.
        // Otherwise the last word is cut off: "press 10 20" would become "press 10".
        if (!word.params.empty() && !word.params.back().optional) {
            const std::string shorter = full.substr(0, full.find_last_of(' '));
            const kit::script::Parsed fewer = ParseLine(shorter);
            EXPECT_TRUE(fewer.error.starts_with(name)) << shorter << ": '" << fewer.error << "'";
        }
    }
}

// The lists of commands in the README, in docs/kit.md and in the manual
// pages are the language's: each command once, with its arguments as the
// table names them, and nothing the language does not have.
std::set<std::string> Synopses()
{
    // Lowercased like the documents' lists, and free of repeats, so its size is the number of
    // entries each document should have.
    std::set<std::string> all;
    for (const kit::script::Word& word : kit::script::kWords)
        all.insert(Lower(kit::script::Synopsis(word)));
    return all;
}

// The first cells of the Markdown table headed "| command | effect |": each
// command in backquotes, two or more to a cell.
std::multiset<std::string> MarkdownCommands(const std::string& path)
{
    std::istringstream text(ReadFile(path));
    // A multiset, so that a command listed twice still counts twice.
    std::multiset<std::string> commands;
    bool in_table = false;
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with("| command | effect |")) {
            in_table = true;
            continue;
        }
        // Passes over text before the table and the rule under its heading. The first later line
        // that doesn't begin with a bar ends the reading, so later tables are ignored.
        if (!in_table || line.starts_with("|---"))
            continue;
        if (!line.starts_with("|"))
            break;
        // The text between the first two bars. A bar inside the backquotes would cut the cell
        // short.
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            commands.insert(Lower(cell.substr(open + 1, close - open - 1)));
            // Continues from the closing backquote, which would otherwise be taken as the opening
            // of the next command.
            open = close;
        }
    }
    return commands;
}

// The tags of the manual's section HEADLESS SCRIPTS, as a reader sees them:
// ".BI "press " "x y" "\fR, \fPrelease " "x y"" is "press x y" and
// "release x y".
std::multiset<std::string> ManualCommands(const std::string& path)
{
    std::istringstream text(ReadFile(path));
    std::multiset<std::string> commands;
    // A .TP inside the section marks the next line as the tag, and that line clears the mark, so
    // the description below it is not read.
    bool in_section = false, tag = false;
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with(".SH "))
            in_section = line == ".SH HEADLESS SCRIPTS";
        else if (in_section && line == ".TP")
            tag = true;
        else if (tag) {
            tag = false;
            // The macro's arguments, quoted or bare, run together, with
            // the font escapes dropped.
            std::string shown;
            bool quoted = false;
            // Skips the macro's name. Blanks between arguments are dropped and those within quotes
            // or after a backslash are kept, so .BI "press " "x y" gives "press x y". A font
            // escape such as \fR is three characters: two are skipped here and the third by the
            // loop.
            for (size_t at = line.find(' ') + 1; at < line.size(); ++at) {
                if (line[at] == '"')
                    quoted = !quoted;
                else if (line[at] == ' ' && !quoted)
                    continue;
                else if (line.compare(at, 2, "\\f") == 0)
                    at += 2;
                else if (line.compare(at, 2, "\\ ") == 0)
                    shown += line[++at];
                else
                    shown += line[at];
            }
            // One tag can name several commands, separated by a comma and a blank. After the last
            // comma the search gives npos, and the substring runs to the end.
            for (size_t from = 0;;) {
                const size_t comma = shown.find(", ", from);
                commands.insert(Lower(shown.substr(from, comma - from)));
                if (comma == std::string::npos)
                    break;
                from = comma + 2;
            }
        }
    }
    return commands;
}

TEST(ScriptWords, TheDocumentationListsEachCommandOnce)
{
    const std::set<std::string> want = Synopses();
    const std::string root = CURVES_SOURCE_DIR;
    for (const auto& [file, commands] :
         {std::pair{"README.md", MarkdownCommands(root + "/README.md")},
          std::pair{"docs/kit.md", MarkdownCommands(root + "/docs/kit.md")},
          std::pair{"docs/man/common.roff", ManualCommands(root + "/docs/man/common.roff")}}) {
        // Turning the list into a set hides repeats, so this check finds missing, extra or
        // misnamed commands, and the size check after it finds the repeats.
        EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()), want) << file;
        EXPECT_EQ(commands.size(), want.size()) << file << " lists a command twice";
    }
}

}  // namespace
