// smtpsink: an SMTP server for the benches that takes every message and keeps
// nothing but a count. It runs as a process of its own, so that a bench times
// the program and not its peer, and needs nothing but the C++ library and POSIX.
//
// Usage: smtpsink [--port N]   (0, the default, lets the system pick a port)
// Once it listens it prints the port number and a line end on standard output.
// It serves until it gets SIGTERM or SIGINT, or its parent process ends.
//
// It greets with "220", answers "354" to DATA and "250" to the end of a
// message and to every other command but QUIT ("221", then it closes). The
// command "XCNT" answers "250 N" with N the number of messages taken so far,
// over all connections, so that a bench can check its messages arrived.
#include "PeerLoop.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

struct Connection : PeerLoop::Session {
    bool inData = false;
};

long messages = 0;

void serveLines(Connection &c)
{
    size_t at = 0;
    while (!c.closeWhenSent) {
        const size_t end = c.in.find('\n', at);
        if (end == std::string::npos)
            break;
        std::string_view line(c.in.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (c.inData) {
            if (line == ".") {
                c.inData = false;
                ++messages;
                c.out += "250 2.0.0 Ok: queued\r\n";
            }
            continue;
        }
        std::string verb(line.substr(0, 4));
        for (char &ch : verb)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (verb == "HELO" || verb == "EHLO") {
            c.out += "250 sink.example\r\n";
        } else if (verb == "DATA") {
            c.inData = true;
            c.out += "354 End data with <CR><LF>.<CR><LF>\r\n";
        } else if (verb == "QUIT") {
            c.out += "221 2.0.0 Bye\r\n";
            c.closeWhenSent = true;
        } else if (verb == "XCNT") {
            c.out += "250 " + std::to_string(messages) + "\r\n";
        } else {
            c.out += "250 2.1.0 Ok\r\n";
        }
    }
    c.in.erase(0, at);
}

} // namespace

int main(int argc, char **argv)
{
    int port = 0;
    if (argc == 3 && std::string_view(argv[1]) == "--port") {
        port = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
        return 2;
    }
    return PeerLoop::run<Connection>(
        port, [](Connection &c) { c.out += "220 sink.example ESMTP\r\n"; }, serveLines);
}
