// palvoritenda-demo DIR [--offers N] [--accounts N] [--purchases N] [--seed S] [--replace]

#include "demo_data.h"

#include "dbase/folderlock.h"

#include <charconv>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed after every command-line error and with the help text.
constexpr const char* kUsage = "usage: palvoritenda-demo DIR [--offers N] [--accounts N] "
                               "[--purchases N] [--seed S] [--replace]\n";

// Exit status 2 marks a wrong command line.
int usageError(const std::string& why) {
    std::cerr << "palvoritenda-demo: " << why << "\n" << kUsage;
    return 2;
}

// The whole text must parse as a number. "12x" fails the end check, "-3" fails the sign check, and
// from_chars itself refuses a leading "+" or space.
std::optional<long long> wholeNumber(const std::string& text) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before anything else, so it wins over any other error on the line.
    for (const auto& a : args)
        if (a == "-h" || a == "--help") {
            std::cout << kUsage
                      << "Fills the data folder DIR with made-up accounts, offers and purchases\n"
                         "(the same for the same seed). A folder that already holds the tables\n"
                         "is left alone unless --replace is given. Exit status: 0 done,\n"
                         "1 failed or refused, 2 wrong command line, 4 the folder is in use.\n";
            return 0;
        }
    demo::Sizes sz;
    bool replace = false;
    std::optional<std::string> folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Points at the size field the option sets, or null for any other argument.
        int* count = a == "--offers"      ? &sz.offers
                     : a == "--accounts"  ? &sz.accounts
                     : a == "--purchases" ? &sz.purchases
                                          : nullptr;
        if (a == "--replace") {
            replace = true;
        } else if (count || a == "--seed") {
            // An option given last, with no value, counts as a bad number.
            const auto v = i + 1 < args.size() ? wholeNumber(args[i + 1]) : std::nullopt;
            // Sizes must fit an int, and the seed a 32-bit unsigned value.
            const long long most = count ? std::numeric_limits<int>::max() : 0xFFFFFFFFLL;
            if (!v || *v > most) return usageError(a + " wants a whole number");
            if (count)
                *count = static_cast<int>(*v);
            else
                sz.seed = static_cast<uint32_t>(*v);
            // Skips the value just used.
            ++i;
        } else if (a.starts_with("-")) {
            // A folder whose name begins with "-" is written "./-name".
            return usageError("unknown option " + a);
        } else if (folder) {
            return usageError("one folder only: " + a);
        } else {
            folder = a;
        }
    }
    if (!folder) return usageError("the data folder is missing");
    try {
        // The folder is made first so that a new one can be locked.
        std::filesystem::create_directories(*folder);
        const auto lock = dbase::FolderLock::tryLock(*folder, dbase::FolderLock::Mode::Exclusive,
                                                     "palvoritenda-demo");
        // Another holder gives status 4 and names it, leaving the folder untouched.
        if (lock.status() == dbase::FolderLock::Status::Held) {
            std::cerr << "palvoritenda-demo: the data folder " << *folder << " is in use by "
                      << lock.holder().describe() << "; nothing was done\n";
            return 4;
        }
        // Any other lock failure is thrown and ends as status 1 below.
        if (!lock.locked())
            throw std::runtime_error("cannot lock the data folder: " + lock.error());
        // Checked while holding the lock. Without --replace, a folder already holding table files
        // is refused with status 1 and the files are listed.
        if (const auto present = demo::existingTableFiles(*folder); !present.empty() && !replace) {
            std::cerr << "palvoritenda-demo: " << *folder << " already holds tables (";
            for (std::size_t i = 0; i < present.size(); ++i)
                std::cerr << (i ? ", " : "") << present[i];
            std::cerr << "); nothing was done (--replace writes demo data over them)\n";
            return 1;
        }
        demo::generate(*folder, sz);
    } catch (const std::exception& e) {
        std::cerr << "palvoritenda-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
