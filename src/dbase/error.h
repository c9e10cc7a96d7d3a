#pragma once

#include <stdexcept>
#include <string>

namespace dbase {

// Every failure of the table engine; the message is English and names the file.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace dbase
