#pragma once
// A data folder filled with realistic made-up offers, accounts and purchases,
// the same for the same seed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo {

struct Sizes {
    int offers = 300;
    int accounts = 5;
    int purchases = 800;
    uint32_t seed = 1;
};

// Creates the four tables in `folder` (replacing existing ones) and fills them.
void generate(const std::filesystem::path& folder, const Sizes& sizes);

// The files of the four tables already in `folder`, any case: tables, memos
// and indexes.
std::vector<std::string> existingTableFiles(const std::filesystem::path& folder);

} // namespace demo
