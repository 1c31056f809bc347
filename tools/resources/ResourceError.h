// The one exception the resource library throws.  Its message is a complete
// sentence fragment fit to follow "FILE: " on a line of its own.
#pragma once

#include <stdexcept>
#include <string>

namespace curves::rsrc {

class ResourceError : public std::runtime_error {
public:
    explicit ResourceError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace curves::rsrc
