// How the companion configures the network library: standalone Asio without TLS, and only RFC 6455
// handshakes. The library picks a frame reader by the request's Sec-WebSocket-Version, and with no
// version it takes the pre-standard one, whose frames have no length and so no size limit. A request
// that does not ask for version 13 is therefore read as a plain HTTP request, which gets no frame
// reader at all; the server's HTTP handler answers it with 426.
#pragma once

#include <websocketpp/config/asio_no_tls.hpp>

namespace companion {

class Rfc6455Request : public websocketpp::http::parser::request {
public:
    size_t consume(char const* bytes, size_t length) {
        const size_t used = request::consume(bytes, length);
        if (ready() && get_header("Sec-WebSocket-Version") != "13") remove_header("Upgrade");
        return used;
    }
};

struct ServerConfig : websocketpp::config::asio {
    typedef ServerConfig type;
    typedef Rfc6455Request request_type;

    struct transport_config : websocketpp::config::asio::transport_config {
        typedef type::request_type request_type;
    };
    typedef websocketpp::transport::asio::endpoint<transport_config> transport_type;
};

}  // namespace companion
