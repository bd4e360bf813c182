/*
 * Turns errors into text: a stack trace at construction, then type, message and cause on request.
 * An error held by pointer is rethrown and caught at once to reach the object behind it. ToString
 * and ExceptionText call each other, so a chain of inner errors unrolls into one text.
 */
#include "zelk/core/base/Exception.h"

#include <cstdlib>
#include <typeinfo>

#include "async/DemangledName.h"

namespace zelk::core {
std::string CaptureStackTrace(int skip) {
    std::string out;
    // The extra one leaves out this function's own frame.
    for (const std::string& frame : async::StackFrameNames(skip + 1)) {
        if (!out.empty())
            out += '\n';
        out += "  at ";
        out += frame;
    }
    return out;
}

Exception::Exception(std::string message, std::exception_ptr inner)
    // NOLINTNEXTLINE(bugprone-throw-keyword-missing): the inner exception is kept, not thrown
    : _message(std::move(message)), _stackTrace(CaptureStackTrace(2)), _inner(std::move(inner)) {}

Exception::~Exception() = default;

std::string Exception::ToString() const {
    std::string text(TypeName());
    text += ": ";
    text += _message;
    if (_inner) {
        text += " ---> ";
        // Recurses through the causes: "IOException: a ---> FormatException: b".
        text += ExceptionText(_inner);
    }
    return text;
}

std::string ExceptionText(const std::exception& e) {
    if (const auto* z = dynamic_cast<const Exception*>(&e))
        return z->ToString();
    // typeid on a polymorphic reference names the dynamic type, not std::exception.
    return async::DemangledName(typeid(e).name()) + ": " + e.what();
}

std::string ExceptionText(const std::exception_ptr& e) {
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ExceptionText(ex);
    } catch (...) {
        // A thrown int, for example, has no what() to read.
        return "unknown error";
    }
}

std::string ExceptionMessage(const std::exception_ptr& e) {
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return {};
    }
}

std::string ExceptionStackTrace(const std::exception& e) {
    // Gives the outer error's trace only; those of its inner errors are not appended.
    if (const auto* z = dynamic_cast<const Exception*>(&e))
        return z->StackTrace();
    return {};
}

std::string ExceptionStackTrace(const std::exception_ptr& e) {
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ExceptionStackTrace(ex);
    } catch (...) {
        return {};
    }
}

}  // namespace zelk::core
