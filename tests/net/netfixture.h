#pragma once
// The servers of the internet client's tests, and the one QCoreApplication
// that Background needs.

#include "support/serverprocess.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <string>

namespace nettest {

inline void ensureApp() {
    static int argc = 1;
    static char name[] = "net_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

inline std::string script(const char* name) {
    return std::string(NET_TEST_SCRIPTS) + "/" + name;
}

inline testsupport::ServerProcess httpServer(const std::filesystem::path& root) {
    return testsupport::ServerProcess(
        {"/usr/bin/python3", script("http_server.py"), root.string()});
}

} // namespace nettest
