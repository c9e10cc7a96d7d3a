#pragma once

#include <string>

namespace dbase {

// One tag of a production index: its name and dBASE key expression.
struct TagDef {
    std::string name;
    std::string expression;
};

} // namespace dbase
