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
    explicit Exception(std::string message, std::exception_ptr inner = nullptr);
    ~Exception() override;

    const char* what() const noexcept override { return _message.c_str(); }
    const std::string& Message() const noexcept { return _message; }
    const std::string& StackTrace() const noexcept { return _stackTrace; }
    std::exception_ptr InnerException() const noexcept { return _inner; }
    virtual std::string_view TypeName() const noexcept { return "Exception"; }
    std::string ToString() const;

private:
    std::string _message;
    std::string _stackTrace;
    std::exception_ptr _inner;
};

#define ZELK_DECLARE_EXCEPTION(Name, Base)                                          \
    class Name : public Base {                                                      \
    public:                                                                         \
        using Base::Base;                                                           \
        std::string_view TypeName() const noexcept override { return #Name; }       \
    }

ZELK_DECLARE_EXCEPTION(SystemException, Exception);
ZELK_DECLARE_EXCEPTION(ArgumentException, Exception);
ZELK_DECLARE_EXCEPTION(ArgumentNullException, ArgumentException);
ZELK_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException);
/// Adding a key that a table or dictionary already holds.
ZELK_DECLARE_EXCEPTION(DuplicateKeyException, ArgumentException);
ZELK_DECLARE_EXCEPTION(FormatException, Exception);
ZELK_DECLARE_EXCEPTION(InvalidCastException, Exception);
ZELK_DECLARE_EXCEPTION(InvalidOperationException, Exception);
ZELK_DECLARE_EXCEPTION(KeyNotFoundException, Exception);
ZELK_DECLARE_EXCEPTION(NullReferenceException, Exception);
ZELK_DECLARE_EXCEPTION(OverflowException, Exception);
ZELK_DECLARE_EXCEPTION(NotSupportedException, Exception);
ZELK_DECLARE_EXCEPTION(NotImplementedException, Exception);
ZELK_DECLARE_EXCEPTION(IOException, Exception);
ZELK_DECLARE_EXCEPTION(EndOfStreamException, IOException);
ZELK_DECLARE_EXCEPTION(TimeoutException, Exception);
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
