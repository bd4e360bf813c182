/*
 * Maps an error code to a fixed identifier, so descriptions do not depend on the wording of the
 * platform's messages. SocketErrorName checks for end of file first, then looks up system codes in
 * BasicErrorName's switch, and falls back to the error's own message when neither gives a name.
 */
#include "zelk/core/net/sockets/detail/SocketErrorName.h"

#include <asio/error.hpp>

namespace zelk::core::detail {
namespace {

// Takes a bare number, so the caller must first make sure that it belongs to the system category.
// A null result means no name and must be tested before it becomes a std::string.
const char* BasicErrorName(int value) {
    namespace e = asio::error;
    switch (value) {
        case e::access_denied:
            return "access_denied";
        case e::address_family_not_supported:
            return "address_family_not_supported";
        case e::address_in_use:
            return "address_in_use";
        case e::already_connected:
            return "already_connected";
        case e::already_started:
            return "already_started";
        case e::broken_pipe:
            return "broken_pipe";
        case e::connection_aborted:
            return "connection_aborted";
        case e::connection_refused:
            return "connection_refused";
        case e::connection_reset:
            return "connection_reset";
        case e::bad_descriptor:
            return "bad_descriptor";
        case e::fault:
            return "fault";
        case e::host_unreachable:
            return "host_unreachable";
        case e::in_progress:
            return "in_progress";
        case e::interrupted:
            return "interrupted";
        case e::invalid_argument:
            return "invalid_argument";
        case e::message_size:
            return "message_size";
        case e::name_too_long:
            return "name_too_long";
        case e::network_down:
            return "network_down";
        case e::network_reset:
            return "network_reset";
        case e::network_unreachable:
            return "network_unreachable";
        case e::no_descriptors:
            return "no_descriptors";
        case e::no_buffer_space:
            return "no_buffer_space";
        case e::no_memory:
            return "no_memory";
        // On POSIX this is EPERM, distinct from access_denied, which is EACCES.
        case e::no_permission:
            return "no_permission";
        case e::no_protocol_option:
            return "no_protocol_option";
        case e::no_such_device:
            return "no_such_device";
        case e::not_connected:
            return "not_connected";
        case e::not_socket:
            return "not_socket";
        // Asio completes pending operations with this code when their socket is closed or
        // cancelled, so it often marks a local shutdown.
        case e::operation_aborted:
            return "operation_aborted";
        case e::operation_not_supported:
            return "operation_not_supported";
        case e::shut_down:
            return "shut_down";
        case e::timed_out:
            return "timed_out";
        case e::try_again:
            return "try_again";  // also would_block: the same code here
        default:
            return nullptr;
    }
}

}  // namespace

std::string SocketErrorName(const std::error_code& error) {
    // Asio keeps eof in its own misc category, so the system lookup below would miss it and the
    // result would be message text.
    if (error == asio::error::eof)
        return "eof";
    // The same number means different things in different categories: host_not_found is 1 in
    // asio's netdb category, while 1 is EPERM on Linux and would come out as "no_permission".
    if (error.category() == asio::error::get_system_category()) {
        if (const char* name = BasicErrorName(error.value()))
            return name;
    }
    return error.message();
}

}  // namespace zelk::core::detail
