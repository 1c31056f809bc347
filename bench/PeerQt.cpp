// Qt 5: an object's event() posts the next event to itself with
// QCoreApplication::postEvent, inside a QEventLoop run by the benchmark's
// thread, which is the thread of the application object.
#include "Bench.h"
#include "Steps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

namespace bench {

namespace {

const QEvent::Type kStep = static_cast<QEvent::Type>(QEvent::User + 1);

QCoreApplication& Application()
{
    // Built on first use, in the main thread, and kept to the end.
    static int argc = 1;
    static char name[] = "curves-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}

class Chain : public QObject {
public:
    explicit Chain(bool dots) : dots_(dots) {}

    bool event(QEvent* event) override
    {
        if (event->type() != kStep)
            return QObject::event(event);
        if (dots_)
            DotsSliceStep(figure, buffer);
        if (--remaining > 0)
            QCoreApplication::postEvent(this, new QEvent(kStep));
        else
            loop.quit();
        return true;
    }

    void RunChain()
    {
        QCoreApplication::postEvent(this, new QEvent(kStep));
        loop.exec();
    }

    QEventLoop loop;
    uint64_t remaining = 0;
    Figure figure;
    Buffer buffer;

private:
    const bool dots_;
};

void EmptyChain(benchmark::State& state)
{
    const Pinned pinned;
    Application();
    Chain chain(false);
    for (auto _ : state) {
        chain.remaining = kChainLength;
        chain.RunChain();
    }
    CountSteps(state, double(kChainLength));
}

void DotsChain(benchmark::State& state)
{
    const Pinned pinned;
    Application();
    Chain chain(true);
    chain.figure = OpaqueFigure();
    for (auto _ : state) {
        chain.remaining = kSliceSteps;
        chain.RunChain();
        benchmark::DoNotOptimize(chain.buffer.pixels.data());
    }
    CountSteps(state, double(kSliceSteps));
}

}  // namespace

BENCHMARK(EmptyChain)->Name("qt/empty_chain")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DotsChain)->Name("qt/dots_chain")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace bench
