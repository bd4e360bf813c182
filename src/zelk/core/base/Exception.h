// The error hierarchy of the framework. Programming errors and conversion failures are
// thrown as one of these; each carries its type name, its message, an optional inner
// error and the stack trace captured where it was constructed.
//
//   throw zelk::core::FormatException("Input string was not in a correct format.");
//   ...
//   catch (const std::exception& e) { Log::Exception(e); }  // type, message, stack
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace zelk::core {

/// Captures the current call stack as text, one frame per line, skipping `skip` frames
/// of the caller. Safe from any thread.
std::string CaptureStackTrace(int skip = 1);

/// Base of every framework error. `what()` returns the message only; `ToString()` is the
/// full text form: "<TypeName>: <Message>" followed by " ---> " and the inner error's
/// text form when there is one.
class Exception : public std::exception {
public:
    /// An error with `message` and the error that caused it (if any); the stack trace is
    /// captured here.
    explicit Exception(std::string message, std::exception_ptr inner = nullptr);
    ~Exception() override;

    /// The message only.
    const char* what() const noexcept override { return _message.c_str(); }
    /// The message only.
    const std::string& Message() const noexcept { return _message; }
    /// The stack trace captured where the error was made.
    const std::string& StackTrace() const noexcept { return _stackTrace; }
    /// The error that caused this one, or null.
    std::exception_ptr InnerException() const noexcept { return _inner; }
    /// The class's name without namespaces: "ArgumentException".
    virtual std::string_view TypeName() const noexcept { return "Exception"; }
    /// "<TypeName>: <Message>", then " ---> " and the inner error's text form.
    std::string ToString() const;

private:
    std::string _message;
    std::string _stackTrace;
    std::exception_ptr _inner;
};

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are class names
#define ZELK_DECLARE_EXCEPTION(Name, Base)                                    \
    class Name : public Base {                                                \
    public:                                                                   \
        using Base::Base;                                                     \
        std::string_view TypeName() const noexcept override { return #Name; } \
    }
// NOLINTEND(bugprone-macro-parentheses)

/// A call into the operating system failed (the message says which and why).
ZELK_DECLARE_EXCEPTION(SystemException, Exception);
/// An argument that the operation does not accept.
ZELK_DECLARE_EXCEPTION(ArgumentException, Exception);
/// A null argument where one is required.
ZELK_DECLARE_EXCEPTION(ArgumentNullException, ArgumentException);
/// An argument outside the range the operation accepts.
ZELK_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException);
/// Adding a key that a table or dictionary already holds.
ZELK_DECLARE_EXCEPTION(DuplicateKeyException, ArgumentException);
/// Text or data that does not have the expected format.
ZELK_DECLARE_EXCEPTION(FormatException, Exception);
/// A value of another type than the one asked for.
ZELK_DECLARE_EXCEPTION(InvalidCastException, Exception);
/// A call that the object's current state does not allow.
ZELK_DECLARE_EXCEPTION(InvalidOperationException, Exception);
/// A key that the table or dictionary does not hold.
ZELK_DECLARE_EXCEPTION(KeyNotFoundException, Exception);
/// A null reference used where an object is required.
ZELK_DECLARE_EXCEPTION(NullReferenceException, Exception);
/// A number too large for its type.
ZELK_DECLARE_EXCEPTION(OverflowException, Exception);
/// An operation that this object does not support.
ZELK_DECLARE_EXCEPTION(NotSupportedException, Exception);
/// An operation that has no implementation.
ZELK_DECLARE_EXCEPTION(NotImplementedException, Exception);
/// A failed read or write of a file or stream.
ZELK_DECLARE_EXCEPTION(IOException, Exception);
/// A read past the end of the data.
ZELK_DECLARE_EXCEPTION(EndOfStreamException, IOException);
/// An operation that did not complete in its time.
ZELK_DECLARE_EXCEPTION(TimeoutException, Exception);
/// An operation that was cancelled.
ZELK_DECLARE_EXCEPTION(OperationCanceledException, Exception);

/// Text form of any error: `Exception::ToString()` for framework errors, otherwise the
/// demangled dynamic type name and `what()`.
std::string ExceptionText(const std::exception& e);
/// Same for an error held in an exception_ptr; "" for a null pointer.
std::string ExceptionText(const std::exception_ptr& e);
/// Message only (`what()`), or "" for a null pointer / a non-std error.
std::string ExceptionMessage(const std::exception_ptr& e);
/// Stack trace of a framework error, "" for other errors.
std::string ExceptionStackTrace(const std::exception& e);
std::string ExceptionStackTrace(const std::exception_ptr& e);

}  // namespace zelk::core
