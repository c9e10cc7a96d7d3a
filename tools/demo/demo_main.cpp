// palvoritenda-demo DIR [--offers N] [--accounts N] [--purchases N] [--seed S]

#include "demo_data.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: palvoritenda-demo DIR [--offers N] [--accounts N] [--purchases N] "
                     "[--seed S]\n";
        return 2;
    }
    demo::Sizes sz;
    for (int i = 2; i + 1 < argc; i += 2) {
        long v = std::strtol(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--offers"))
            sz.offers = static_cast<int>(v);
        else if (!std::strcmp(argv[i], "--accounts"))
            sz.accounts = static_cast<int>(v);
        else if (!std::strcmp(argv[i], "--purchases"))
            sz.purchases = static_cast<int>(v);
        else if (!std::strcmp(argv[i], "--seed"))
            sz.seed = static_cast<uint32_t>(v);
        else {
            std::cerr << "unknown option " << argv[i] << "\n";
            return 2;
        }
    }
    try {
        demo::generate(argv[1], sz);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
