// A program of the kit with no BApplication and no window: one plain
// BLooper, run from main.  It says on standard output each message it
// handles; how main ends is the first argument:
//
//   quit      the looper quits itself at its message, then main returns
//   running   main returns while the looper still runs
//   stop      main makes the looper quit from its own thread, then returns
//   exit      main calls exit(0) while the looper still runs
//
// Whatever the way, the process must end with status 0 and nothing on
// standard error.
#include <Looper.h>
#include <Message.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<bool> handled{false};

class Echo : public BLooper {
public:
    explicit Echo(bool quit_at_message) : BLooper("echo"), quit_at_message_(quit_at_message) {}

    void MessageReceived(BMessage* message) override
    {
        const std::string line = "handled " + std::to_string(message->what) + "\n";
        [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, line.data(), line.size());
        if (quit_at_message_)
            Quit();
        handled.store(true);
    }

private:
    const bool quit_at_message_;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string how = argc > 1 ? argv[1] : "";
    if (how != "quit" && how != "running" && how != "stop" && how != "exit") {
        std::fprintf(stderr, "usage: kit-plain-looper quit|running|stop|exit\n");
        return 2;
    }
    auto* looper = new Echo(how == "quit");
    looper->Run();
    looper->PostMessage(uint32(1234));
    while (!handled.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (how == "stop")
        looper->Quit();
    if (how == "exit")
        std::exit(0);
    return 0;
}
