/*
 * Runs a sway or weston of its own as a child process and lets a test look at its windows and
 * drive its input. Start must succeed first: it creates the runtime folder and finds the sockets
 * there, whose names the other methods pass on to clients. For sway, each query or command is a
 * short swaymsg or grim run through RunClient; the window tree comes back as JSON, which
 * JsonReader turns into Json nodes and FindView searches. Keys take another path, an RFB
 * connection to wayvnc that TypeKeys opens on first use and the destructor closes.
 */
#include "Compositor.h"

#include "Pictures.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace curves::test {

namespace {

using namespace std::chrono_literals;

// The user a compositor runs as when the test is root: nobody.
constexpr uid_t kUnprivileged = 65534;

// Enough of JSON for sway's tree: objects, arrays, strings, numbers and
// the three words, without validation beyond what reading needs.
struct Json {
    // Says which of the fields below holds the value. A bool has no field of its own: Read stores
    // true as 1 and false as 0 in `number`.
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // Null when the name is absent or the node is no object, since `members` is then empty. The
    // pointer leads into this node and is good only as long as the node is.
    const Json* Member(const std::string& name) const
    {
        auto it = members.find(name);
        return it == members.end() ? nullptr : &it->second;
    }
    // An absent member reads as 0, the same as a stored 0. WaitForView relies on this: a view
    // without a width counts as one not shown yet.
    double NumberAt(const std::string& name) const
    {
        const Json* m = Member(name);
        return m ? m->number : 0;
    }
    // Absent and JSON null both give an empty string, so nodes without an app id need no case of
    // their own in FindView.
    std::string TextAt(const std::string& name) const
    {
        const Json* m = Member(name);
        return m && m->type == Type::kString ? m->text : std::string();
    }
};

// A recursive descent reader. Nested calls of Read share the one cursor `at_`, so each leaves it
// just past the value it read.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    // The first character after white space decides the kind of value. On false, `value` may be
    // partly filled and must not be used. Text after the value is left unread and is no error.
    bool Read(Json* value)
    {
        Skip();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '{') {
            value->type = Json::Type::kObject;
            return ReadItems('}', [&] {
                Json name, member;
                if (!Read(&name) || name.type != Json::Type::kString || !Expect(':') || !Read(&member))
                    return false;
                // A name given twice keeps the last value.
                value->members[name.text] = std::move(member);
                return true;
            });
        }
        if (c == '[') {
            value->type = Json::Type::kArray;
            // The reference from emplace_back stays good while the element is read, because nested
            // reads append to that element's own list and not to this one.
            return ReadItems(']', [&] { return Read(&value->items.emplace_back()); });
        }
        if (c == '"') {
            value->type = Json::Type::kString;
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the string and a double backslash gives one.
            for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                if (text_[at_] == '\\' && at_ + 1 < text_.size())
                    ++at_;
                value->text += text_[at_];
            }
            // The loop stops at the closing quote or at the end of the text; only the first passes
            // here.
            return Expect('"');
        }
        // compare cuts the range at the end of the text, so a text ending in "tr" simply does not
        // match "true".
        for (const char* word : {"true", "false", "null"})
            if (text_.compare(at_, std::strlen(word), word) == 0) {
                value->type = *word == 'n' ? Json::Type::kNull : Json::Type::kBool;
                value->number = *word == 't' ? 1 : 0;
                at_ += std::strlen(word);
                return true;
            }
        char* end = nullptr;
        value->type = Json::Type::kNumber;
        value->number = std::strtod(text_.c_str() + at_, &end);
        // strtod moved nowhere: what stands here is no value at all. This also stops ReadItems
        // from looping on a character it cannot read.
        if (end == text_.c_str() + at_)
            return false;
        at_ = size_t(end - text_.c_str());
        return true;
    }

private:
    // The items of an object or an array, each read by `item`, up to
    // `close`.
    template <class Item>
    bool ReadItems(char close, Item item)
    {
        // Steps over the opening bracket, which Read has only looked at.
        ++at_;
        // For "[1, 2]" the cursor passes 1, then the comma, then the space before 2, and stops at
        // the bracket. Commas are skipped where present, not demanded. The loop ends because an
        // item either moves the cursor or fails.
        for (Skip(); at_ < text_.size() && text_[at_] != close; Skip()) {
            if (!item())
                return false;
            Skip();
            if (at_ < text_.size() && text_[at_] == ',')
                ++at_;
        }
        return Expect(close);
    }
    void Skip()
    {
        // isspace is undefined for negative values, which bytes of UTF-8 titles would be where
        // char is signed.
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    bool Expect(char c)
    {
        Skip();
        if (at_ >= text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& text_;
    size_t at_ = 0;
};

// The node of sway's tree whose app_id is `app_id`.
const Json* FindView(const Json& node, const std::string& app_id)
{
    // Depth first, the node before its children, so the first match in tree order wins. The result
    // points into the caller's tree.
    if (node.TextAt("app_id") == app_id)
        return &node;
    // Start's sway.conf makes windows float, and sway lists those under "floating_nodes", apart
    // from the tiled "nodes".
    for (const char* list : {"nodes", "floating_nodes"})
        if (const Json* children = node.Member(list))
            for (const Json& child : children->items)
                if (const Json* found = FindView(child, app_id))
                    return found;
    return nullptr;
}

// write may take only part of the data, so the rest is offered again: of 12 bytes with 5 taken,
// the next call gets 7. On false, some bytes may already have gone out.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Blocks until exactly `size` bytes have come; a stream that ends earlier gives false. A size of 0
// succeeds without touching `fd`, which covers an empty name in TypeKeys.
bool ReadAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// The bytes 0, 0, 1, 2 give 258 on any host. Widening before the shift keeps a high first byte
// from running into the sign of an int.
uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

Compositor::~Compositor()
{
    if (rfb_ >= 0)
        close(rfb_);
    // wayvnc is a client of sway, so it goes first. `runtime_` is a member and is destroyed only
    // after this body, when both have been told to stop.
    vnc_.Stop(5s);
    compositor_.Stop(5s);
}

std::string Compositor::Missing(Kind kind)
{
    std::vector<const char*> tools = kind == Kind::kSway ? std::vector<const char*>{"sway", "swaymsg", "wayvnc", "grim"}
                                                         : std::vector<const char*>{"weston"};
    // Only root has to change users, so only root needs setpriv.
    if (getuid() == 0)
        tools.push_back("setpriv");
    std::string missing;
    for (const char* tool : tools)
        if (!InPath(tool))
            missing += (missing.empty() ? "" : ", ") + std::string(tool);
    return missing;
}

namespace {

// setpriv's words that run a command as the unprivileged user.
std::vector<std::string> AsUnprivileged()
{
    // The command's own words go after these. Changing the user and group ids alone would leave
    // root's supplementary groups in place, hence the last word.
    return {"setpriv", "--reuid=" + std::to_string(kUnprivileged), "--regid=" + std::to_string(kUnprivileged),
            "--clear-groups"};
}

}  // namespace

std::string Compositor::CannotRun()
{
    // A missing setpriv is left to Missing to report.
    if (getuid() != 0 || !InPath("setpriv"))
        return "";
    // Whether the change of user is allowed is found by trying it on `true`, which does nothing
    // and exits 0.
    Launch launch;
    launch.argv = AsUnprivileged();
    launch.argv.emplace_back("true");
    const Exit exit = RunChild(launch);
    if (exit.status == 0)
        return "";
    return "sway refuses to run as root, and root cannot run it as user " + std::to_string(kUnprivileged) +
           " here: " + Describe(exit);
}

Launch Compositor::Unprivileged(std::vector<std::string> argv) const
{
    Launch launch;
    // setpriv replaces itself with the command, so the process id stays that of the compositor and
    // Kill reaches it directly.
    if (getuid() == 0) {
        std::vector<std::string> words = AsUnprivileged();
        argv.insert(argv.begin(), words.begin(), words.end());
    }
    launch.argv = std::move(argv);
    const std::string dir = runtime_->path().string();
    // The entries without a value keep the desktop session the test may run in away from the
    // child, which could otherwise open its windows there.
    launch.env = {{"XDG_RUNTIME_DIR", dir},         {"HOME", dir},
                  {"DISPLAY", std::nullopt},        {"WAYLAND_DISPLAY", std::nullopt},
                  {"WAYLAND_SOCKET", std::nullopt}, {"SWAYSOCK", std::nullopt},
                  {"XDG_CONFIG_HOME", dir}};
    launch.out = Stream::kDiscard;
    launch.err = Stream::kDiscard;
    return launch;
}

bool Compositor::WaitForFile(const std::string& prefix, std::chrono::milliseconds timeout, std::string* name)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The folder is looked at once even with a timeout of 0.
    do {
        // With an error code, a folder that cannot be opened counts as an empty pass instead of
        // throwing.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_->path(), ignored)) {
            const std::string file = entry.path().filename().string();
            // A Wayland socket such as wayland-1 has a wayland-1.lock beside it with the same
            // prefix, which must not be taken for it. `name` gets the bare file name, without the
            // folder.
            if (file.rfind(prefix, 0) == 0 && entry.path().extension() != ".lock" && entry.is_socket(ignored)) {
                *name = file;
                return true;
            }
        }
        // A compositor that has died will make no socket, so the rest of the timeout is not waited
        // out.
        if (compositor_.Ended())
            return false;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool Compositor::Start(Kind kind, std::string* error, const std::string& x_display, int scale)
{
    runtime_.emplace();
    const std::filesystem::path dir = runtime_->path();
    const std::string log = (dir / "compositor.log").string();
    // Adds the last 2000 bytes of the log to the reason: of 2500 bytes, those from 500 on. Before
    // the log exists the reason stands alone.
    auto fail = [&](const std::string& what) {
        std::ifstream in(log);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        *error = what + (said.empty() ? "" : ": " + said.substr(said.size() > 2000 ? said.size() - 2000 : 0));
        return false;
    };
    std::vector<std::string> argv;
    if (kind == Kind::kSway) {
        // Every window floats at the size it asks for, without borders, so
        // that its content is where sway says its view is.
        std::ofstream(dir / "sway.conf") << "output HEADLESS-1 resolution 640x480 position 0 0 scale " << scale
                                         << "\n"
                                            "xwayland disable\n"
                                            "for_window [app_id=\".\"] floating enable, border none\n";
        // The stream above was a temporary, so the file is closed and complete before sway reads
        // it.
        argv = {"sway", "-c", (dir / "sway.conf").string()};
    } else {
        // The socket's name must begin with "wayland-", the prefix awaited below. An idle time of
        // 0 keeps weston from blanking its screen during a long test.
        argv = {"weston",
                kind == Kind::kWeston ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
                "--socket=wayland-test",
                "--idle-time=0",
                "--width=640",
                "--height=480"};
        // weston draws with GL on llvmpipe otherwise, which shows the
        // shadow libdecor draws around a window as a black box.
        if (kind == Kind::kWestonOnX)
            argv.push_back("--use-pixman");
    }
    // The compositor makes its sockets in this folder and so must own it. The iterator visits only
    // what is inside, hence the separate chown of the folder itself. The log is created later and
    // stays root's; the child writes to it through the open descriptor.
    if (getuid() == 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (chown(entry.path().c_str(), kUnprivileged, kUnprivileged) != 0)
                return fail("cannot hand " + entry.path().string() + " to the unprivileged user");
        if (chown(dir.c_str(), kUnprivileged, kUnprivileged) != 0)
            return fail("cannot hand " + dir.string() + " to the unprivileged user");
    }
    Launch launch = Unprivileged(argv);
    // No screen, input device or GPU is needed: the output is headless, libinput may find nothing,
    // and pixman draws in software.
    if (kind == Kind::kSway)
        launch.env.merge(
            Env{{"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}});
    if (kind == Kind::kWestonOnX)
        launch.env["DISPLAY"] = x_display;
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    launch.err_fd = log_fd;
    const bool started = compositor_.Start(launch, error);
    // The child has its own copy of the descriptor by now.
    if (log_fd >= 0)
        close(log_fd);
    if (!started)
        return false;
    if (!WaitForFile("wayland-", 20s, &socket_))
        return fail(argv[0] + " did not start");
    if (kind != Kind::kSway)
        return true;
    if (!WaitForFile("sway-ipc.", 20s, &ipc_))
        return fail("sway has no IPC socket");
    // From here on the full path, as swaymsg's -s wants it.
    ipc_ = (dir / ipc_).string();
    Launch vnc = Unprivileged({"wayvnc", "--unix-socket", (dir / "vnc.sock").string()});
    // wayvnc connects to sway as a Wayland client, so it can start only once `socket_` is known.
    vnc.env["WAYLAND_DISPLAY"] = socket_;
    if (!vnc_.Start(vnc, error))
        return false;
    // wayvnc gives the seat its virtual pointer and keyboard as it starts.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && !vnc_.Ended()) {
        // All three must be there, the two devices and wayvnc's socket, or input sent right after
        // Start could be lost. A failed swaymsg names no devices and just leads to another try.
        const Exit seats = RunClient({"swaymsg", "-s", ipc_, "-r", "-t", "get_seats"});
        if (seats.out.find("virtual_keyboard") != std::string::npos &&
            seats.out.find("virtual_pointer") != std::string::npos && std::filesystem::exists(dir / "vnc.sock"))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return fail("wayvnc gave sway no pointer and keyboard");
}

Env Compositor::ClientEnv() const
{
    // WAYLAND_DISPLAY is a bare name that clients look up inside XDG_RUNTIME_DIR, so the two
    // belong together. Without SDL_VIDEODRIVER, SDL picks its driver itself.
    return {{"WAYLAND_DISPLAY", socket_},
            {"XDG_RUNTIME_DIR", runtime_->path().string()},
            {"DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt}};
}

void Compositor::Kill() { compositor_.Kill(); }

Exit Compositor::RunClient(std::vector<std::string> argv) const
{
    // Runs as the test's own user, not through Unprivileged.
    Launch launch;
    launch.argv = std::move(argv);
    launch.env = ClientEnv();
    launch.limit = 60;
    return RunChild(launch);
}

bool Compositor::Command(const std::string& command, std::string* error)
{
    const Exit exit = RunClient({"swaymsg", "-s", ipc_, command});
    if (exit.status == 0)
        return true;
    *error = Describe(exit);
    return false;
}

bool Compositor::MovePointer(double x, double y)
{
    char text[96];
    // The seat "-" is the current one. (100, 50.5) becomes "seat - cursor set 100.0 50.5".
    std::snprintf(text, sizeof text, "seat - cursor set %.1f %.1f", x, y);
    std::string error;
    return Command(text, &error);
}

// Press and release are separate commands, so a drag is a press, MovePointer, then a release.
// Button(1, true) sends "seat - cursor press button1".
bool Compositor::Button(int button, bool down)
{
    std::string error;
    return Command(std::string("seat - cursor ") + (down ? "press" : "release") + " button" + std::to_string(button),
                   &error);
}

std::optional<View> Compositor::WaitForView(const std::string& app_id, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const Exit tree = RunClient({"swaymsg", "-s", ipc_, "-r", "-t", "get_tree"});
        // Fresh for each try, because Read appends to the lists it is given.
        Json root;
        if (tree.status == 0 && JsonReader(tree.out).Read(&root))
            if (const Json* node = FindView(root, app_id)) {
                const Json* rect = node->Member("rect");
                const Json* window = node->Member("window_rect");
                // A view with nothing to show yet has no size.
                if (rect && window && window->NumberAt("width") > 0) {
                    View view{node->TextAt("name"), app_id, {}};
                    // window_rect is relative to rect, so the two origins add up: a rect at x 100
                    // with its content at x 2 starts at 102 on the screen. The size is that of the
                    // content alone.
                    view.content = {int(rect->NumberAt("x") + window->NumberAt("x")),
                                    int(rect->NumberAt("y") + window->NumberAt("y")), int(window->NumberAt("width")),
                                    int(window->NumberAt("height"))};
                    return view;
                }
            }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<Image> Compositor::Capture(const Geometry& area, std::string* error)
{
    const std::string file = (runtime_->path() / "capture.png").string();
    char where[64];
    // grim's form of an area: "10,20 300x200" is 300 by 200 at (10, 20).
    std::snprintf(where, sizeof where, "%d,%d %dx%d", area.x, area.y, area.width, area.height);
    const Exit exit = RunClient({"grim", "-g", where, file});
    if (exit.status != 0) {
        *error = "grim: " + Describe(exit);
        return std::nullopt;
    }
    const std::optional<PngImage> png = ReadPngFile(file, error);
    if (!png)
        return std::nullopt;
    return ImageOf(*png);
}

// The client's half of RFB 3.8 up to its first messages: the version, no
// security (wayvnc asks none of a local socket), a shared session, and the
// server's description of its screen, which the client has no use for.
bool Compositor::TypeKeys(const std::vector<uint32_t>& keysyms, std::string* error)
{
    // After a successful handshake, later calls go straight to the key events on the same
    // connection.
    if (rfb_ < 0) {
        rfb_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (runtime_->path() / "vnc.sock").string();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (connect(rfb_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            *error = "cannot connect to wayvnc at " + path + ": " + std::strerror(errno);
            return false;
        }
        char version[12];
        uint8_t count = 0;
        // The server speaks first, with a version line of 12 bytes. After the answer comes the
        // number of security types it offers; 0 means it refuses the connection.
        if (!ReadAll(rfb_, version, sizeof version) || std::string(version, 4) != "RFB " ||
            !WriteAll(rfb_, "RFB 003.008\n", 12) || !ReadAll(rfb_, &count, 1) || count == 0) {
            *error = "wayvnc did not offer RFB 3.8";
            return false;
        }
        std::vector<uint8_t> types(count);
        // Type 1 is "None", the one type this client can take.
        if (!ReadAll(rfb_, types.data(), count) || std::find(types.begin(), types.end(), 1) == types.end()) {
            *error = "wayvnc asks for a password";
            return false;
        }
        const uint8_t none = 1, shared = 1;
        uint8_t result[4], init[24];
        // Strict turns: the chosen type goes out, a result of 0 accepts it, the shared flag goes
        // out, and the fixed 24 bytes of the screen's description come back.
        if (!WriteAll(rfb_, &none, 1) || !ReadAll(rfb_, result, 4) || BigEndian32(result) != 0 ||
            !WriteAll(rfb_, &shared, 1) || !ReadAll(rfb_, init, sizeof init)) {
            *error = "wayvnc refused the session";
            return false;
        }
        // The last four of the 24 bytes give the length of the name that follows. Reading it
        // completes the server's message.
        std::vector<char> name(BigEndian32(init + 20));
        if (!ReadAll(rfb_, name.data(), name.size())) {
            *error = "wayvnc did not say its name";
            return false;
        }
    }
    // KeyEvent: message type 4, down, two bytes of padding, the keysym.
    auto key = [&](uint32_t keysym, bool down) {
        // The keysym goes out high byte first; each cast keeps the low eight bits. Return, 0xff0d,
        // ends the event with 0, 0, 0xff, 0x0d.
        const uint8_t event[8] = {4,
                                  uint8_t(down),
                                  0,
                                  0,
                                  uint8_t(keysym >> 24),
                                  uint8_t(keysym >> 16),
                                  uint8_t(keysym >> 8),
                                  uint8_t(keysym)};
        return WriteAll(rfb_, event, sizeof event);
    };
    bool sent = true;
    // Control and c go out as Control down, c down, c up, Control up, so the modifier is held
    // throughout. After the first failed write nothing more is sent. An empty list sends no event
    // and succeeds.
    for (uint32_t keysym : keysyms)
        sent = sent && key(keysym, true);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
        sent = sent && key(*it, false);
    if (!sent)
        *error = "wayvnc closed the connection";
    return sent;
}

}  // namespace curves::test
