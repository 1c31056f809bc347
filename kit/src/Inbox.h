// Posts from other threads to a looper, waiting for the looper to take them
// into its own queue: under the port's mutex.
//
// The invariant: the posts are in the order they came; a post's fields, or
// an input post's event, are those of `fields` or `inputs` it names, each
// named by one post; and each change of pace has its pace entry among the
// posts, in the same order.
#pragma once

#include "InputEvent.h"
#include "Pace.h"
#include "QueueEntry.h"

#include <Message.h>

#include <cstdint>
#include <vector>

namespace kit {

struct Inbox {
    struct Post {
        uint32 what;
        uint32 data;  // 1 + index into `fields` (`inputs` for input), or 0 for none
        QueueEntry::Kind kind;
    };

    std::vector<Post> posts;
    std::vector<BMessage> fields;
    std::vector<InputEvent> inputs;
    std::vector<Pace::Change> paces;

    void Add(uint32 what, const BMessage* message, QueueEntry::Kind kind)
    {
        Post post{what, 0, kind};
        if (message && !message->IsEmpty()) {
            fields.push_back(*message);
            post.data = static_cast<uint32>(fields.size());
        }
        posts.push_back(post);
    }

    // Changes of pace that come in a row, with nothing between them, take
    // the room of one or two, so that however many a display sends while
    // the looper is busy, they are bounded as input is: a rate ends
    // whatever the changes just before it did (a hold, its steps, another
    // rate), so it takes their place; a step right after a step lets
    // through as many as the two.  Either way the looper ends in the same
    // pace as it would have after each of them.
    void AddPace(const Pace::Change& change)
    {
        const auto last_is_pace = [&] { return !posts.empty() && posts.back().kind == QueueEntry::Kind::kPace; };
        if (!change.step) {
            while (last_is_pace()) {
                posts.pop_back();
                paces.pop_back();
            }
        } else if (last_is_pace() && paces.back().step) {
            uint64_t& steps = paces.back().steps;
            steps = change.steps > UINT64_MAX - steps ? UINT64_MAX : steps + change.steps;
            return;
        }
        paces.push_back(change);
        posts.push_back({0, 0, QueueEntry::Kind::kPace});
    }

    void AddInput(const InputEvent& event, bool merging)
    {
        inputs.push_back(event);
        posts.push_back({event.what, static_cast<uint32>(inputs.size()),
                         merging ? QueueEntry::Kind::kMergingInput : QueueEntry::Kind::kInput});
    }

    // Pointer moves that follow each other with nothing between them are
    // merged into the last: when the last post is a move, `event` takes its
    // place.  The last post not yet taken in is the last one posted, since
    // nothing came after it from any thread.
    bool MergeMove(const InputEvent& event)
    {
        if (posts.empty() || posts.back().kind != QueueEntry::Kind::kMergingInput)
            return false;
        inputs[posts.back().data - 1] = event;
        return true;
    }

    // The posts were taken; their buffers stay, so that a burst of a size
    // seen once never allocates again.
    void Clear()
    {
        posts.clear();
        fields.clear();
        inputs.clear();
        paces.clear();
    }
};

}  // namespace kit
