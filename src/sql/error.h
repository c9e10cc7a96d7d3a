#pragma once

#include <stdexcept>
#include <string>

namespace sql {

// A statement the engine refused, with the engine's English message.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sql
