#pragma once
// What a transfer tells its caller.

#include <QString>
#include <atomic>

namespace net {

struct Result {
    bool ok = false;
    bool stopped = false;   // ended by the caller's stop request
    bool fileError = false; // the local file could not be written (not the network's fault)
    QString error;          // the server's or the client's message when !ok
};

// Set by the caller's thread, looked at by the transfer about once a second
// even while the network is silent.
using StopFlag = std::atomic<bool>;

} // namespace net
