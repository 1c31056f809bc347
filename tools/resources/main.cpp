// curves-rsrc: writes and lists the resource block of an executable.
//
//   curves-rsrc add-type FILE MIME   give FILE one resource, BEOS:TYPE = MIME
//   curves-rsrc list FILE            print FILE's block and its resources
//
// Exit status 0 on success, 1 when the file cannot be used (missing, not
// ELF, damaged, read-only, no block to list), 2 for a malformed command
// line.  Every failure is one line on stderr and leaves FILE unchanged.
#include "ExecutableFile.h"
#include "ResourceBlock.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace curves::rsrc;

const char kUsage[] = "usage: curves-rsrc add-type FILE MIME\n"
                      "       curves-rsrc list FILE\n";

// `text` fit for a terminal: every control byte (below 0x20, and 0x7F) is
// written \xHH, so a file name or an argument cannot move the cursor,
// change colours or break the line.
std::string Printable(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}

int Fail(const std::string& file, const std::string& message)
{
    std::fprintf(stderr, "curves-rsrc: %s: %s\n", Printable(file).c_str(), Printable(message).c_str());
    return 1;
}

int Usage(const std::string& message)
{
    std::fprintf(stderr, "curves-rsrc: %s\n%s", Printable(message).c_str(), kUsage);
    return 2;
}

// A MIME type as "type/subtype": printable ASCII, no spaces, one slash
// with something on either side.
bool IsMimeType(const std::string& mime)
{
    if (mime.size() > 255)
        return false;
    const std::size_t slash = mime.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == mime.size() ||
        mime.find('/', slash + 1) != std::string::npos)
        return false;
    for (unsigned char c : mime)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

// The data as a double-quoted string: one final NUL is left out (the size
// counts it), '"' and '\' get a backslash, and any byte outside printable
// ASCII is written as \xHH.
std::string Quoted(const std::vector<std::uint8_t>& data)
{
    std::size_t n = data.size();
    if (n > 0 && data[n - 1] == 0)
        --n;
    std::string text = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = data[i];
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            text += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text + "\"";
}

int AddType(const std::string& file, const std::string& mime)
{
    if (!IsMimeType(mime))
        return Usage("not a MIME type: \"" + mime + "\"");
    // Past a file size limit a write then fails with EFBIG, which is
    // reported and cleaned up like any other, instead of ending the process
    // by SIGXFSZ with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        StampFile(file, TypeBlock(mime));
    } catch (const ResourceError& e) {
        return Fail(file, e.what());
    }
    return 0;
}

int List(const std::string& file)
{
    LocatedBlock found;
    try {
        found = LocateBlockInFile(file);
    } catch (const ResourceError& e) {
        return Fail(file, e.what());
    }
    if (!found.offset)
        return Fail(file, "no resource block");
    std::printf("block offset %llu size %llu resources %zu\n", static_cast<unsigned long long>(*found.offset),
                static_cast<unsigned long long>(found.size), found.block.resources.size());
    for (const Resource& r : found.block.resources)
        std::printf("%s %s %zu %s\n", TypeCodeText(r.type).c_str(), r.name.c_str(), r.data.size(),
                    Quoted(r.data).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "add-type")
            return AddType(args[1], args[2]);
        if (args.size() == 2 && args[0] == "list")
            return List(args[1]);
    } catch (const std::exception& e) {
        // Only exhaustion of memory gets here; the library reports every
        // fault of the input as a ResourceError.
        std::fprintf(stderr, "curves-rsrc: %s\n", Printable(e.what()).c_str());
        return 1;
    }
    if (args.empty())
        return Usage("no command given");
    if (args[0] != "add-type" && args[0] != "list")
        return Usage("unknown command \"" + args[0] + "\"");
    return Usage("wrong number of arguments for " + args[0]);
}
