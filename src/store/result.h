#pragma once
// What an operation of the store that can fail gives back: its value, or why
// it failed (the engine's English message, shown after a French sentence).
// Changes answer this way; reads throw StatementError (see database.h).

#include <QString>

#include <stdexcept>
#include <utility>
#include <variant>

namespace store {

// Why an operation failed: `return store::Failure{message};`.
struct Failure {
    QString message;
};

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    const T& operator*() const { return std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    T valueOr(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }
    // Why it failed; empty when ok().
    QString error() const { return ok() ? QString() : std::get<1>(state_); }

private:
    std::variant<T, QString> state_;
};

// An operation without a value: done, or why not.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.message)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const QString& error() const { return error_; }
    // `next()` when this one is done, else this failure: steps that stop at
    // the first that fails.
    template <class Next> Result andThen(Next&& next) const {
        return ok_ ? std::forward<Next>(next)() : *this;
    }

private:
    QString error_;
    bool ok_ = true;
};

// A read the engine refused (a SELECT, a list's statement, a field that is
// not there), with the engine's English message.
class StatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace store
