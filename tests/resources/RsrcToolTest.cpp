// The curves-rsrc tool run as the build runs it, on a real executable that
// the build stamped, and on copies of it made good or bad.
#include "ElfBuilder.h"
#include "ElfImage.h"
#include "ExecutableFile.h"
#include "Headless.h"
#include "ResourceBlock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace curves::rsrc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kTool = curves::test::BinPath("curves-rsrc");
const std::string kSample = CURVES_RSRC_SAMPLE;
const std::string kMime = "application/x-vnd.Be-elfexecutable";

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes, mode_t mode = 0755)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ::chmod(path.c_str(), mode);
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

ino_t Inode(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An executable's image with nothing after it.
Bytes ImageOf(const Bytes& file) { return Bytes(file.begin(), file.begin() + std::ptrdiff_t(ElfImageEnd(file))); }

// How the tool ended and what it said (tests/support/Process.h).
using Outcome = curves::test::Exit;

class ResourceTool : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "curves-rsrc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        sample_ = ReadBytes(kSample);
        ASSERT_FALSE(sample_.empty()) << kSample;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs `program` with `args`; its output comes through pipes, so the
    // test's directory holds only what the tool leaves.
    static Outcome Run(const std::string& program, const std::vector<std::string>& args)
    {
        return curves::test::RunChild(Launch(program, args));
    }

    // Starts `program` with `args`, every signal at its default action
    // whatever the test inherited; nothing if it cannot.
    static std::unique_ptr<curves::test::Process> Start(const std::string& program,
                                                        const std::vector<std::string>& args)
    {
        auto process = std::make_unique<curves::test::Process>();
        std::string error;
        if (!process->Start(Launch(program, args), &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return process;
    }

    // Waits for a child that Start began and collects what it left.
    static Outcome Finish(curves::test::Process& process)
    {
        process.Wait(std::chrono::minutes(10));
        return process.Result();
    }

    static curves::test::Launch Launch(const std::string& program, const std::vector<std::string>& args)
    {
        curves::test::Launch launch;
        launch.argv = {program};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.limit = 600;
        return launch;
    }
    static Outcome Tool(const std::vector<std::string>& args) { return Run(kTool, args); }

    Bytes Unstamped() const { return ImageOf(sample_); }

    std::string dir_;
    Bytes sample_;
};

TEST_F(ResourceTool, BuildStampsOneTypeResourceAtThePageAfterTheImage)
{
    const std::uint64_t end = ElfImageEnd(sample_);
    const std::uint64_t offset = BlockOffsetFor(end);
    ASSERT_GT(sample_.size(), offset);
    EXPECT_EQ(offset % 4096, 0u);
    EXPECT_LT(offset - end, 4096u);
    for (std::uint64_t i = end; i < offset; ++i)
        ASSERT_EQ(sample_[i], 0) << "padding byte at " << i;

    const Bytes block(sample_.begin() + std::ptrdiff_t(offset), sample_.end());
    // The exact bytes, which ResourceBlock.TypeBlockHasTheDocumentedBytes spells out.
    EXPECT_EQ(block, TypeBlock(kMime).Serialize());
    const ResourceBlock parsed = ResourceBlock::Parse(block);
    ASSERT_EQ(parsed.resources.size(), 1u);
    const Resource& r = parsed.resources[0];
    EXPECT_EQ(r.type, 0x4D494D53u);
    EXPECT_EQ(r.name, "BEOS:TYPE");
    const std::string data(kMime.c_str(), kMime.size() + 1);
    EXPECT_EQ(r.data, Bytes(data.begin(), data.end()));
    EXPECT_EQ(r.data.size(), 35u);

    const Outcome ran = Run(kSample, {});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "sample with 0 argument(s)\n");
}

TEST_F(ResourceTool, ListShowsTheBlockAndItsResource)
{
    const Outcome o = Tool({"list", kSample});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "block offset " + std::to_string(BlockOffsetFor(ElfImageEnd(sample_))) +
                         " size 88 resources 1\n"
                         "MIMS BEOS:TYPE 35 \"application/x-vnd.Be-elfexecutable\"\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(ResourceTool, RestampingLeavesOneBlockAndTheSameBytes)
{
    const std::string file = Path("prog");
    WriteBytes(file, sample_);
    // A file that already holds the block is not rewritten at all.
    const ino_t inode = Inode(file);
    ASSERT_EQ(Tool({"add-type", file, kMime}).status, 0);
    EXPECT_EQ(ReadBytes(file), sample_);
    EXPECT_EQ(Inode(file), inode);

    // A different type replaces the block rather than adding one.
    const Outcome other = Tool({"add-type", file, "text/x-other"});
    ASSERT_EQ(other.status, 0) << other.err;
    const Bytes changed = ReadBytes(file);
    const LocatedBlock found = LocateBlock(changed);
    ASSERT_TRUE(found.offset);
    EXPECT_EQ(found.block, TypeBlock("text/x-other"));
    EXPECT_EQ(changed.size(), *found.offset + TypeBlock("text/x-other").Serialize().size());
    EXPECT_TRUE(Has(Tool({"list", file}).out, "\nMIMS BEOS:TYPE 13 \"text/x-other\"\n"));

    ASSERT_EQ(Tool({"add-type", file, kMime}).status, 0);
    EXPECT_EQ(ReadBytes(file), sample_);

    // A bare image gets the very block the build wrote.
    WriteBytes(file, Unstamped());
    ASSERT_EQ(Tool({"add-type", file, kMime}).status, 0);
    EXPECT_EQ(ReadBytes(file), sample_);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"prog"});
}

TEST_F(ResourceTool, RewrittenFileKeepsItsModeAndStillRuns)
{
    const std::string file = Path("prog");
    WriteBytes(file, Unstamped(), 0710);
    const Outcome o = Tool({"add-type", file, kMime});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Mode(file), 0710u);
    EXPECT_EQ(ReadBytes(file), sample_);
    const Outcome ran = Run(file, {"x"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "sample with 1 argument(s)\n");
}

TEST_F(ResourceTool, SymbolicLinkStaysALinkToTheStampedFile)
{
    const std::string file = Path("prog"), link = Path("link");
    WriteBytes(file, Unstamped());
    fs::create_symlink("prog", link);
    ASSERT_EQ(Tool({"add-type", link, kMime}).status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(file), sample_);
}

TEST_F(ResourceTool, BadInputFailsWithOneLineAndLeavesTheFileAlone)
{
    // Each case makes the file's content from the stamped sample.
    using Content = std::function<Bytes(const Bytes& stamped)>;
    struct Case {
        const char* what;
        std::string command;
        Content content;  // null: no file at all
        mode_t mode;
        const char* message;
    };
    const auto prefix = [](std::size_t n) {
        return [n](const Bytes& s) { return Bytes(s.begin(), s.begin() + std::ptrdiff_t(n)); };
    };
    const Content image = ImageOf;
    const auto imageThen = [](const Bytes& tail) {
        return [tail](const Bytes& s) {
            Bytes b = ImageOf(s);
            b.insert(b.end(), tail.begin(), tail.end());
            return b;
        };
    };
    const auto changed = [](const std::function<void(Bytes&)>& change) {
        return [change](const Bytes& s) {
            Bytes b = s;
            change(b);
            return b;
        };
    };
    const std::string foreign = "a payload that another tool appended";
    const Bytes foreignBytes(foreign.begin(), foreign.end());
    const Content damaged = changed([](Bytes& b) { b[b.size() - 30] ^= 0x20; });
    // A header that checks out for a block past what the tool reads.
    const Content huge = [](const Bytes& s) {
        Bytes b = ImageOf(s);
        const std::size_t offset = BlockOffsetFor(b.size()), size = kMaxBlockSize + 32;
        b.resize(offset + size, 0);
        const std::uint8_t header[] = {'C', 'R', 'S', 'B', 1, 0, 16, 0};
        std::copy(std::begin(header), std::end(header), b.begin() + static_cast<std::ptrdiff_t>(offset));
        test::Put(b, offset + 12, size, 4);
        return b;
    };
    const std::vector<Case> cases = {
        {"missing file", "add-type", nullptr, 0, "No such file or directory"},
        {"missing file", "list", nullptr, 0, "No such file or directory"},
        {"text file", "add-type",
         [](const Bytes&) {
             return Bytes{'h', 'i', '\n'};
         },
         0755, "not an ELF file"},
        {"empty file", "list", [](const Bytes&) { return Bytes{}; }, 0755, "not an ELF file"},
        {"ELF cut in half", "add-type", prefix(sample_.size() / 2), 0755, "truncated ELF file"},
        {"ELF header cut", "list", prefix(40), 0755, "truncated ELF file"},
        {"read-only file", "add-type", image, 0555, "read-only"},
        {"foreign trailer", "add-type", imageThen(foreignBytes), 0755, "are not a resource block"},
        {"foreign trailer", "list", imageThen(foreignBytes), 0755, "are not a resource block"},
        {"trailer magic changed", "add-type", changed([](Bytes& b) { b.back() = '!'; }), 0755, "no CRSB-END trailer"},
        {"damaged block", "add-type", damaged, 0755, "checksum mismatch"},
        {"damaged block", "list", damaged, 0755, "checksum mismatch"},
        {"data in the padding", "add-type", changed([](Bytes& b) { b[ElfImageEnd(b)] = 1; }), 0755, "no zero padding"},
        {"bytes after the block", "add-type", changed([](Bytes& b) { b.insert(b.end(), 4, 0); }), 0755,
         "not a valid resource block"},
        {"block without padding", "add-type", imageThen(TypeBlock("text/plain").Serialize()), 0755,
         "are not a resource block"},
        {"no block to list", "list", image, 0755, "no resource block"},
        {"block over 16 MiB", "add-type", huge, 0755, "more than the 16 MiB this tool reads"},
        {"block over 16 MiB", "list", huge, 0755, "more than the 16 MiB this tool reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + c.what);
        const std::string file = Path("prog");
        fs::remove(file);
        Bytes before;
        if (c.content) {
            before = c.content(sample_);
            WriteBytes(file, before, c.mode);
        }
        std::vector<std::string> args{c.command, file};
        if (c.command == "add-type")
            args.push_back(kMime);
        const Outcome o = Tool(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("curves-rsrc: " + file + ": ", 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_TRUE(Has(o.err, c.message)) << o.err;
        if (c.content) {
            EXPECT_EQ(ReadBytes(file), before);
            EXPECT_EQ(Mode(file), c.mode);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), c.content ? 1 : 0);
    }
}

TEST_F(ResourceTool, ImageEndingOnAPageBoundaryTakesTheBlockWithoutPadding)
{
    // BlockOffsetFor rounds up to a multiple of 4096 and keeps one.
    for (const auto& [end, offset] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {0, 0}, {1, 4096}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {20408, 20480}})
        EXPECT_EQ(BlockOffsetFor(end), offset) << end;

    const std::string file = Path("aligned");
    test::ElfShape shape;
    shape.phOff = 64;
    shape.segments = {{test::kLoad, 0, 8192}};
    const Bytes image = test::BuildElf(true, shape, 8192);
    WriteBytes(file, image);
    const Outcome o = Tool({"add-type", file, kMime});
    ASSERT_EQ(o.status, 0) << o.err;
    Bytes expected = image;
    const Bytes block = TypeBlock(kMime).Serialize();
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_TRUE(Has(Tool({"list", file}).out, "block offset 8192 size 88 resources 1\n"));
}

TEST_F(ResourceTool, DirectoryIsNotAFileToStamp)
{
    for (const char* command : {"add-type", "list"}) {
        std::vector<std::string> args{command, dir_};
        if (std::string(command) == "add-type")
            args.push_back(kMime);
        const Outcome o = Tool(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(Has(o.err, "not a regular file")) << o.err;
    }
}

TEST_F(ResourceTool, MalformedCommandLinesPrintUsage)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"stamp", kSample},
        {"list"},
        {"list", kSample, "extra"},
        {"add-type", kSample},
        {"add-type", kSample, "noslash"},
        {"add-type", kSample, "text/two words"},
        {"add-type", kSample, "/plain"},
    };
    for (const auto& args : cases) {
        const Outcome o = Tool(args);
        EXPECT_EQ(o.status, 2) << testing::PrintToString(args);
        EXPECT_TRUE(Has(o.err, "usage: curves-rsrc")) << o.err;
    }
    EXPECT_EQ(ReadBytes(kSample), sample_);
}

// Big enough that copying the image takes a while (a tenth of a second on
// a fast disk), far longer than a test takes to see the temporary file and
// send its signal.  How long it takes decides nothing: the state after the
// signal does.
constexpr std::uint64_t kSignalFileSize = 256 << 20;
// The peak resident memory allowed for any edit: an image is never held.
constexpr long kPeakBoundKiB = 64 << 10;

// The names in a folder.
std::set<std::string> Entries(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Every extended attribute of a file, by name.
std::map<std::string, Bytes> Attributes(const std::string& path)
{
    std::map<std::string, Bytes> found;
    char names[65536];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        Bytes value(65536);
        const ssize_t n = ::getxattr(path.c_str(), names + at, value.data(), value.size());
        value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        found[names + at] = value;
    }
    return found;
}

// An access list as setfacl writes it (POSIX_ACL_XATTR_VERSION 2), which
// agrees with mode 0750: the owner rwx, user 1000 r-x, the group and the
// mask r-x, others nothing.
Bytes AccessList()
{
    Bytes raw(4 + 5 * 8, 0);
    test::Put(raw, 0, 2, 4);
    const std::uint32_t nobody = 0xFFFFFFFF;
    const std::uint32_t entries[5][3] = {
        {0x01, 7, nobody}, {0x02, 5, 1000}, {0x04, 5, nobody}, {0x10, 5, nobody}, {0x20, 0, nobody}};
    for (std::size_t i = 0; i < 5; ++i) {
        test::Put(raw, 4 + 8 * i, entries[i][0], 2);
        test::Put(raw, 6 + 8 * i, entries[i][1], 2);
        test::Put(raw, 8 + 8 * i, entries[i][2], 4);
    }
    return raw;
}

// A file capability as setcap writes it (VFS_CAP_REVISION_2): effective,
// permitted CAP_NET_BIND_SERVICE.
Bytes BindServiceCapability()
{
    Bytes raw(20, 0);
    test::Put(raw, 0, 0x02000001, 4);
    test::Put(raw, 4, 1u << 10, 4);
    return raw;
}

// A made-up executable of any size, mostly of bytes that are cheap to
// compute again: its first page holds the ELF headers (one segment spans the
// whole file, so the image ends at its end), `data` lists the runs written
// with a pattern, and the rest is a hole that reads as zeros.
class BigElf {
public:
    BigElf(std::uint64_t size, std::vector<std::pair<std::uint64_t, std::uint64_t>> data)
        : size_(size), data_(std::move(data))
    {
        test::ElfShape shape;
        shape.phOff = 64;
        shape.segments = {{test::kLoad, 0, size}};
        shape.shOff = 512;
        for (const auto& [offset, length] : data_)
            shape.sections.push_back({test::kProgBits, offset, length});
        head_ = test::BuildElf(true, shape, kHead);
    }

    std::uint64_t size() const { return size_; }

    void Write(const std::string& path) const
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::pwrite(fd, head_.data(), head_.size(), 0), ssize_t(head_.size()));
        for (const auto& [begin, length] : data_)
            for (std::uint64_t at = begin; at < begin + length; at += kChunk) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, begin + length - at));
                ASSERT_EQ(::pwrite(fd, Expected(at), n, static_cast<off_t>(at)), ssize_t(n));
            }
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size_)), 0);
        ASSERT_EQ(::close(fd), 0);
    }

    // The first offset below size() where the file at `path` differs from
    // the image, or size() when it holds the whole image.
    std::uint64_t FirstDifference(const std::string& path) const
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        Bytes got(kChunk);
        std::uint64_t at = 0;
        while (fd >= 0 && at < size_) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - at));
            if (::pread(fd, got.data(), n, static_cast<off_t>(at)) != ssize_t(n))
                break;
            // Compared run by run: each run is head, pattern or zeros alone.
            std::size_t done = 0;
            while (done < n) {
                const std::size_t run = std::min<std::size_t>(n - done, RunFrom(at + done));
                if (std::memcmp(got.data() + done, Expected(at + done), run) != 0) {
                    const std::uint8_t* want = Expected(at + done);
                    while (got[done] == *want)
                        ++done, ++want;
                    ::close(fd);
                    return at + done;
                }
                done += run;
            }
            at += n;
        }
        if (fd >= 0)
            ::close(fd);
        return at;
    }

private:
    static constexpr std::size_t kHead = 4096;
    static constexpr std::size_t kChunk = 1 << 20;
    // The data repeats every kPeriod bytes, a prime, so that no copy to a
    // wrong offset of a whole number of pages or blocks goes unseen.
    static constexpr std::size_t kPeriod = 65521;

    // Where the image's bytes from `at` on are kept, good up to the end of
    // their run (RunFrom) or for kChunk bytes, whichever comes first.
    const std::uint8_t* Expected(std::uint64_t at) const
    {
        static const Bytes zeros(kChunk);
        if (at < kHead)
            return head_.data() + at;
        for (const auto& [begin, length] : data_)
            if (at >= begin && at - begin < length)
                return Pattern().data() + at % kPeriod;
        return zeros.data();
    }

    // How many bytes from `at` on come from the same run (head, data or zeros).
    std::uint64_t RunFrom(std::uint64_t at) const
    {
        if (at < kHead)
            return kHead - at;
        std::uint64_t next = size_;
        for (const auto& [begin, length] : data_) {
            if (at >= begin && at - begin < length)
                return begin + length - at;
            if (begin > at)
                next = std::min(next, begin);
        }
        return next - at;
    }

    // Offset i of the data holds Pattern()[i % kPeriod]; the table runs on
    // for a chunk so that any chunk is one run of it.
    static const Bytes& Pattern()
    {
        static const Bytes pattern = [] {
            Bytes p(kPeriod + kChunk);
            for (std::size_t i = 0; i < p.size(); ++i)
                p[i] = static_cast<std::uint8_t>(((i % kPeriod) * 0x9E3779B97F4A7C15ull) >> 56);
            return p;
        }();
        return pattern;
    }

    std::uint64_t size_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> data_;
    Bytes head_;
};

// The bytes of a file from `offset` to its end.
Bytes TailOf(const std::string& path, std::uint64_t offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool Running(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until a name starting with `prefix` is created in, or renamed into,
// the folder `dir` that `watch` (inotify: IN_CREATE, IN_MOVED_TO) watches.
// The entry's path, or "" when the process `pid` ended first.
std::string AwaitEntry(int watch, const std::string& dir, const std::string& prefix, pid_t pid)
{
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        ::poll(&ready, 1, 10);
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0)
                return dir + "/" + event->name;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (!Running(pid))
            return "";
    }
}

// Waits until the file at `path` holds data; false when it is gone first or
// the process `pid` ended.
bool AwaitData(const std::string& path, pid_t pid)
{
    struct stat st {};
    while (::stat(path.c_str(), &st) == 0 && Running(pid)) {
        if (st.st_size > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

TEST_F(ResourceTool, ExtendedAttributesAreKept)
{
    const std::string file = Path("prog");
    WriteBytes(file, Unstamped(), 0750);
    const std::string note = "kept across the edit";
    Bytes blob(3000);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i * 7);  // NUL bytes included
    struct Attribute {
        const char* name;
        Bytes value;
    };
    std::vector<Attribute> attributes = {
        {"user.curves.note", Bytes(note.begin(), note.end())},
        {"user.curves.blob", blob},
        {"user.curves.empty", {}},
        {"system.posix_acl_access", AccessList()},
    };
    if (::geteuid() == 0)
        attributes.push_back({"security.capability", BindServiceCapability()});
    std::string refused;
    for (const Attribute& a : attributes)
        if (::setxattr(file.c_str(), a.name, a.value.data(), a.value.size(), 0) != 0)
            refused += std::string(" ") + a.name + " (" + std::strerror(errno) + ")";
    const std::map<std::string, Bytes> before = Attributes(file);
    if (before.empty())
        GTEST_SKIP() << "the file system of " << dir_ << " refuses every attribute:" << refused;
    if (!refused.empty())
        std::printf("not tested, refused here:%s\n", refused.c_str());

    const ino_t inode = Inode(file);
    const Outcome o = Tool({"add-type", file, kMime});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(Inode(file), inode) << "the file was not replaced";
    EXPECT_EQ(ReadBytes(file), sample_);
    EXPECT_EQ(Mode(file), 0750u);
    EXPECT_EQ(Attributes(file), before);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"prog"});
}

TEST_F(ResourceTool, AttributeThatCannotBeKeptLeavesTheFileAlone)
{
    // Without CAP_SETFCAP (root's bounding set cut by setpriv) the tool can
    // read a file capability but cannot give it to the new file.
    const std::string setpriv = "/usr/bin/setpriv";
    if (::geteuid() != 0 || !fs::exists(setpriv))
        GTEST_SKIP() << "needs root and " << setpriv << " to set a file capability and then lose the right to";
    const std::string file = Path("prog");
    WriteBytes(file, Unstamped());
    const Bytes capability = BindServiceCapability();
    if (::setxattr(file.c_str(), "security.capability", capability.data(), capability.size(), 0) != 0)
        GTEST_SKIP() << "cannot set security.capability in " << dir_ << ": " << std::strerror(errno);
    const std::map<std::string, Bytes> before = Attributes(file);
    const ino_t inode = Inode(file);

    const Outcome o = Run(setpriv, {"--bounding-set=-setfcap", "--", kTool, "add-type", file, kMime});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err, "curves-rsrc: " + file +
                         ": cannot keep the extended attribute security.capability: " + std::strerror(EPERM) + "\n");
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(ReadBytes(file), Unstamped());
    EXPECT_EQ(Attributes(file), before);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"prog"});
}

TEST_F(ResourceTool, SignalDuringAnEditLeavesTheOldFileOrTheNewAndNoTemporaryFile)
{
    // An image of real data, so that copying it takes a while on any machine.
    const BigElf elf(kSignalFileSize, {{4096, kSignalFileSize - 4096}});
    const std::string file = Path("prog");
    elf.Write(file);
    ASSERT_EQ(elf.FirstDifference(file), elf.size());

    enum When { kAtOnce, kWhenTheTemporaryFileAppears, kWhenItHasData, kWhenTheFileIsReplaced };
    struct Case {
        int signal;
        When when;
    };
    const std::vector<Case> cases = {
        {SIGTERM, kWhenTheTemporaryFileAppears},
        {SIGINT, kWhenItHasData},
        {SIGHUP, kWhenItHasData},
        {SIGTERM, kWhenItHasData},
        {SIGINT, kAtOnce},
        {SIGTERM, kWhenTheFileIsReplaced},
    };
    int caught = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(strsignal(c.signal)) + ", case " + std::to_string(i));
        // Each case asks for another type, so that each has a file to rewrite.
        const std::string mime = "text/x-case-" + std::to_string(i);
        const Bytes oldTail = TailOf(file, elf.size());
        const ino_t oldInode = Inode(file);

        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        const auto process = Start(kTool, {"add-type", file, mime});
        ASSERT_TRUE(process);
        const pid_t pid = process->Pid();
        bool seen = false;
        if (c.when == kWhenTheTemporaryFileAppears || c.when == kWhenItHasData) {
            const std::string temp = AwaitEntry(watch, dir_, ".prog.rsrc-", pid);
            seen = !temp.empty() && (c.when != kWhenItHasData || AwaitData(temp, pid));
        } else if (c.when == kWhenTheFileIsReplaced) {
            AwaitEntry(watch, dir_, "prog", pid);
        }
        ::kill(pid, c.signal);
        const Outcome o = Finish(*process);
        ::close(watch);

        // Whenever the signal came, the folder holds the file alone, and the
        // file is either the old one, untouched, or the new one, complete.
        EXPECT_EQ(Entries(dir_), std::set<std::string>{"prog"});
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(elf.FirstDifference(file), elf.size());
        const bool replaced = Inode(file) != oldInode;
        EXPECT_TRUE(replaced || c.when != kWhenTheFileIsReplaced);
        EXPECT_EQ(TailOf(file, elf.size()), replaced ? TypeBlock(mime).Serialize() : oldTail);
        if (o.signal == 0) {
            // The edit was over before the signal came.
            EXPECT_EQ(o.status, 0);
            EXPECT_TRUE(replaced);
        } else {
            EXPECT_EQ(o.signal, c.signal);
        }
        caught += seen && o.signal == c.signal && !replaced;
    }
    if (caught == 0)
        GTEST_SKIP() << "every edit ended before its signal came (does this file system copy by sharing "
                        "extents?), so none tested the removal of a temporary file";
}

TEST_F(ResourceTool, LargeSparseFileIsEditedInBoundedMemoryAndStaysSparse)
{
    constexpr std::uint64_t kGiB = 1 << 30, kMiB = 1 << 20;
    const BigElf elf(kGiB, {{512 * kMiB, kMiB}, {kGiB - 4096, 4096}});
    const std::string file = Path("big");
    elf.Write(file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (std::uint64_t(st.st_blocks) * 512 > 16 * kMiB)
        GTEST_SKIP() << "the file system of " << dir_ << " does not keep holes";

    for (const char* command : {"add-type", "list"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command, file};
        if (std::string(command) == "add-type")
            args.push_back(kMime);
        const Outcome o = Tool(args);
        ASSERT_EQ(o.status, 0) << o.err;
        // ru_maxrss counts this test's own peak too (posix_spawn shares its
        // memory until the exec), so the tool's own peak is at most this.
        EXPECT_LT(o.peak_kib, kPeakBoundKiB);
        RecordProperty(std::string(command) + "_peak_kib", std::to_string(o.peak_kib));
        if (std::string(command) == "list") {
            EXPECT_EQ(o.out, "block offset 1073741824 size 88 resources 1\n"
                             "MIMS BEOS:TYPE 35 \"application/x-vnd.Be-elfexecutable\"\n");
        }
    }
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), kGiB + 88);
    // 1 MiB and two pages of data, and the block: the holes stayed holes.
    EXPECT_LT(std::uint64_t(st.st_blocks) * 512, 4 * kMiB);
    RecordProperty("allocated_bytes", std::to_string(std::uint64_t(st.st_blocks) * 512));
    EXPECT_EQ(elf.FirstDifference(file), kGiB);
    EXPECT_EQ(TailOf(file, kGiB), TypeBlock(kMime).Serialize());
}

TEST_F(ResourceTool, FileSizeLimitIsReportedAndTheFileLeftAlone)
{
    // Past RLIMIT_FSIZE a write raises SIGXFSZ, which would end the tool
    // with its temporary file left behind; it must fail like any write.
    const std::string prlimit = "/usr/bin/prlimit";
    if (!fs::exists(prlimit))
        GTEST_SKIP() << "needs " << prlimit;
    const std::string file = Path("prog");
    WriteBytes(file, Unstamped());
    const Outcome o = Run(prlimit, {"--fsize=4096", "--", kTool, "add-type", file, kMime});
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(Has(o.err, std::strerror(EFBIG))) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(ReadBytes(file), Unstamped());
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"prog"});
}

TEST_F(ResourceTool, MessagesShowControlBytesEscaped)
{
    // Names and arguments that would recolour the terminal, clear it, set
    // its title or break the line if printed as they are.
    const std::string red = "\x1b[31mred", tabbed = "tab\tand\x7f", broken = "two\nlines";
    WriteBytes(Path(tabbed), {'h', 'i', '\n'});
    WriteBytes(Path(broken), {});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;  // the first line of standard error
    };
    const std::vector<Case> cases = {
        {{"add-type", Path(red), kMime}, 1, "curves-rsrc: " + dir_ + "/\\x1b[31mred: No such file or directory"},
        {{"list", Path(tabbed)}, 1, "curves-rsrc: " + dir_ + "/tab\\x09and\\x7f: not an ELF file"},
        {{"list", Path(broken)}, 1, "curves-rsrc: " + dir_ + "/two\\x0alines: not an ELF file"},
        {{"add-type", kSample, "text/\x1b[2J"}, 2, "curves-rsrc: not a MIME type: \"text/\\x1b[2J\""},
        {{"\x1b]0;title\x07", kSample}, 2, "curves-rsrc: unknown command \"\\x1b]0;title\\x07\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome o = Tool(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.line);
        const auto control = [](char b) { return b != '\n' && (static_cast<unsigned char>(b) < 0x20 || b == 0x7F); };
        EXPECT_TRUE(std::none_of(o.err.begin(), o.err.end(), control)) << o.err;
    }
}

}  // namespace
}  // namespace curves::rsrc
