// The event loop of the benches' peer programs: listens on 127.0.0.1, prints
// the port number and a line end on standard output once it listens, and
// serves every connection from one thread with epoll until SIGTERM or SIGINT,
// or until the process that started it ends.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace PeerLoop {

// What a connection has received and not yet used, and what is still to send.
struct Session {
    std::string in;
    std::string out;
    size_t sent = 0;
    bool closeWhenSent = false; // close once `out` is sent
};

inline volatile std::sig_atomic_t stopping = 0;

inline void onSignal(int)
{
    stopping = 1;
}

// Sends what the socket takes; false when the connection is to be closed.
inline bool flush(int fd, Session &c)
{
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        c.sent += size_t(n);
    }
    c.out.clear();
    c.sent = 0;
    return !c.closeWhenSent;
}

// Serves connections of `S` (a Session): `opened` runs when one is accepted
// (to queue a greeting), `received` each time new bytes were appended to its
// `in`. Gives the program's exit code.
template <class S, class Opened, class Received>
int run(int port, Opened opened, Received received)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives the bench that started it
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 1024) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::printf("%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);

    const int poller = ::epoll_create1(0);
    const auto watch = [poller](int op, int fd, bool writing) {
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP | (writing ? unsigned(EPOLLOUT) : 0u);
        e.data.fd = fd;
        ::epoll_ctl(poller, op, fd, &e);
    };
    watch(EPOLL_CTL_ADD, listener, false);
    std::unordered_map<int, S> sessions;
    const auto close = [&](int fd) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        sessions.erase(fd);
    };
    epoll_event ready[256];
    static char buffer[65536];
    while (!stopping) {
        const int count = ::epoll_wait(poller, ready, 256, 500);
        for (int k = 0; k < count; ++k) {
            const int fd = ready[k].data.fd;
            if (fd == listener) {
                for (;;) {
                    const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                    if (client < 0)
                        break;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    S &c = sessions[client];
                    opened(c);
                    const bool open = flush(client, c);
                    if (!open) {
                        close(client);
                        continue;
                    }
                    watch(EPOLL_CTL_ADD, client, !c.out.empty());
                }
                continue;
            }
            S &c = sessions[fd];
            bool open = true;
            if (ready[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                bool got = false;
                for (;;) {
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        c.in.append(buffer, size_t(n));
                        got = true;
                        continue;
                    }
                    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                        open = false; // the peer closed, or failed
                    break;
                }
                if (got)
                    received(c);
            }
            if (!flush(fd, c) || !open) {
                close(fd);
                continue;
            }
            watch(EPOLL_CTL_MOD, fd, !c.out.empty());
        }
    }
    for (const auto &entry : sessions)
        ::close(entry.first);
    ::close(listener);
    return 0;
}

} // namespace PeerLoop
