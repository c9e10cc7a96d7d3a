#pragma once
// What a transfer tells its caller.

#include <QString>
#include <atomic>

namespace net {

// What a mail submission that failed got to (see mail.h).
enum class MailFailure {
    None,
    Unreachable, // no word from the server: not found, not listening, no answer
    Greeting,    // the server turned the connection away
    Login,       // the server refused the login
    Sender,      // the server refused the sender's address
    Recipient,   // the server refused the recipient
    Message,     // the server refused the message itself
    Other,       // the exchange broke off without a refusal
};

// How a transfer ended.
enum class Status {
    Ok,
    Stopped,   // ended by the caller's stop request
    FileError, // the local file could not be written (not the network's fault)
    Failed,    // the network, the server or this client failed
};

struct Result {
    Status status = Status::Failed;
    QString error; // the server's or the client's message when not Ok
    bool ok() const { return status == Status::Ok; }
    // Mail only: what failed, and the server's own refusal (its last 4xx or
    // 5xx reply) when it gave one.
    MailFailure mailFailure = MailFailure::None;
    QString serverReply;
};

// Set by the caller's thread, looked at by the transfer about once a second
// even while the network is silent.
using StopFlag = std::atomic<bool>;

} // namespace net
