/*
 * Computes the digest of a whole figure by running its call generator into a DigestHash, and keeps
 * the results keyed by the exact arguments. The three functions share the Memo template, but each
 * has a static instance of its own, which lives across calls.
 */
#include "Figures.h"

#include <map>
#include <mutex>
#include <tuple>

namespace curves::test {

namespace {

template <class Key>
class Memo {
public:
    template <class Make>
    DigestHash Get(const Key& key, Make make)
    {
        {
            const std::lock_guard lock(mutex_);
            if (auto it = known_.find(key); it != known_.end())
                return it->second;
        }
        // Runs without the lock, so that other figures can be looked up or computed meanwhile. Two
        // threads missing the same key both compute it; emplace keeps the first entry.
        const DigestHash digest = make();
        const std::lock_guard lock(mutex_);
        known_.emplace(key, digest);
        return digest;
    }

private:
    std::mutex mutex_;
    std::map<Key, DigestHash> known_;
};

}  // namespace

DigestHash SweepDigest(std::int32_t px, std::int32_t py, float width, float height)
{
    static Memo<std::tuple<std::int32_t, std::int32_t, float, float>> memo;
    return memo.Get({px, py, width, height}, [&] {
        DigestHash digest;
        SweepCalls(px, py, width, height, [&](const Call& call) { digest.Add(call); });
        return digest;
    });
}

DigestHash DotsDigest(float k1, float k2, float width, float height)
{
    static Memo<std::tuple<float, float, float, float>> memo;
    return memo.Get({k1, k2, width, height}, [&] {
        DigestHash digest;
        // The empty Steps means step 1 up to the figure's limit.
        DotsCalls(k1, k2, width, height, {}, [&](const Call& call) { digest.Add(call); });
        return digest;
    });
}

DigestHash LinesDigest(float k1, float k2, float k3, float k4, float width, float height)
{
    static Memo<std::tuple<float, float, float, float, float, float>> memo;
    return memo.Get({k1, k2, k3, k4, width, height}, [&] {
        DigestHash digest;
        LinesCalls(k1, k2, k3, k4, width, height, {}, [&](const Call& call) { digest.Add(call); });
        return digest;
    });
}

}  // namespace curves::test
