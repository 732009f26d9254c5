// siteserver: a small, fast HTTP/1.1 server of a generated web site, for the
// benches. It runs as a process of its own, so that a bench times the program
// and not its peer, and needs nothing but the C++ library and POSIX.
//
// Usage: siteserver [--port N] [--pages N] [--links N] [--files N] [--private N] [--pad N]
//                   [--dir FOLDER]
//   --port N    port on 127.0.0.1 to listen on; 0 (the default) lets the
//               system pick one
//   --pages N   number of pages /p/0.html .. /p/(N-1).html (default 100000)
//   --links N   links from each page to other pages (default 20)
//   --files N   links from each page to files (default 3)
//   --private N links from each page to pages that robots.txt disallows
//               (default 0)
//   --pad N     bytes of filler text in each page's body (default 1000)
//   --dir F     also serve the files of folder F as /d/NAME (pages a bench
//               wrote beforehand; NAME holds no "/")
// Once it listens it prints the port number and a line end on standard output
// (and flushes it), so that the caller can read it. It serves until it gets
// SIGTERM or SIGINT, or its parent process ends.
//
// URL scheme (GET and HEAD; anything else gets 405):
//   /                 an index page linking to the first pages (like a page)
//   /robots.txt       "User-agent: *" and "Disallow: /private/"
//   /p/N.html         page N: a title "Page N | Example site", a meta
//                     description, the address ownerN@siteS.example.com (S is
//                     N modulo 97) as text and as a mailto link, --links links to
//                     other pages /p/M.html (every M is below --pages; page N
//                     links to N+1 first, so following links from /p/0.html
//                     reaches every page) and --files links to /f/N-K.pdf and
//                     /f/N-K.zip, and --private links to /private/N-K.html
//   /f/NAME           a small file (application/pdf or application/zip)
//   /private/...      a page that robots.txt disallows
//   /d/NAME           the file NAME of --dir, as HTML
//   anything else     404 Not Found
// A query string is ignored. Every answer has a Content-Length; connections
// are kept open (HTTP/1.1 keep-alive, pipelined requests answered in order)
// unless the client sends "Connection: close" or speaks HTTP/1.0 without
// "Connection: keep-alive".
#include "PeerLoop.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Options {
    int port = 0;
    long pages = 100000;
    int links = 20;
    int files = 3;
    int privateLinks = 0;
    int pad = 1000;
    std::string dir;
};

bool parseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc)
            return false;
        if (name == "--dir") {
            o.dir = argv[++i];
            continue;
        }
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (value < 0)
            return false;
        if (name == "--port")
            o.port = int(value);
        else if (name == "--pages")
            o.pages = value > 0 ? value : 1;
        else if (name == "--links")
            o.links = int(value);
        else if (name == "--files")
            o.files = int(value);
        else if (name == "--private")
            o.privateLinks = int(value);
        else if (name == "--pad")
            o.pad = int(value);
        else
            return false;
    }
    return true;
}

// --- The site ---------------------------------------------------------------

struct Answer {
    int status = 200;
    const char *type = "text/html; charset=utf-8";
    std::string body;
};

void appendNumber(std::string &out, long n)
{
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%ld", n);
    out.append(digits, size_t(length));
}

std::string page(const Options &o, long n, bool index)
{
    std::string out;
    out.reserve(2048 + size_t(o.pad) + size_t(o.links + o.files + o.privateLinks) * 48);
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    if (index) {
        out += "Example site";
    } else {
        out += "Page ";
        appendNumber(out, n);
        out += " | Example site";
    }
    out += "</title>\n<meta name=\"description\" content=\"Page ";
    appendNumber(out, n);
    out += " of the example site: widgets, gadgets and the people who make them.\">\n"
           "<style>body { font-family: sans-serif; }</style>\n</head>\n<body>\n<h1>Page ";
    appendNumber(out, n);
    out += "</h1>\n<p>";
    static const std::string_view filler = "Widgets and gadgets, with prices and opening hours. ";
    for (int left = o.pad; left > 0; left -= int(filler.size()))
        out.append(filler.substr(0, size_t(std::min<int>(left, int(filler.size())))));
    out += "</p>\n<ul>\n";
    for (int k = 0; k < o.links; ++k) {
        // N+1 first, so that the pages form one chain; the others spread out.
        const long m = k == 0 ? (n + 1) % o.pages : (n * 7919 + long(k) * 104729) % o.pages;
        out += "<li><a href=\"/p/";
        appendNumber(out, m);
        out += ".html\">Page ";
        appendNumber(out, m);
        out += "</a></li>\n";
    }
    for (int k = 0; k < o.files; ++k) {
        out += "<li><a href=\"/f/";
        appendNumber(out, n);
        out += '-';
        appendNumber(out, k);
        out += k % 2 ? ".zip\">Archive</a></li>\n" : ".pdf\">Leaflet</a></li>\n";
    }
    for (int k = 0; k < o.privateLinks; ++k) {
        out += "<li><a href=\"/private/";
        appendNumber(out, n);
        out += '-';
        appendNumber(out, k);
        out += ".html\">Members</a></li>\n";
    }
    out += "</ul>\n<p>Write to <a href=\"mailto:owner";
    const auto address = [&] {
        appendNumber(out, n);
        out += "@site";
        appendNumber(out, n % 97);
        out += ".example.com";
    };
    address();
    out += "\">owner";
    address();
    out += "</a></p>\n</body>\n</html>\n";
    return out;
}

// The page number of "/p/N.html", or -1.
long pageNumber(std::string_view path, long pages)
{
    if (path.substr(0, 3) != "/p/" || path.size() < 9 || path.substr(path.size() - 5) != ".html")
        return -1;
    const std::string_view digits = path.substr(3, path.size() - 8);
    if (digits.empty() || digits.size() > 12 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    long n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n < pages ? n : -1;
}

Answer answerFor(const Options &o, std::string_view target)
{
    const std::string_view path = target.substr(0, target.find('?'));
    Answer a;
    if (path == "/") {
        a.body = page(o, 0, true);
    } else if (path == "/robots.txt") {
        a.type = "text/plain";
        a.body = "User-agent: *\nDisallow: /private/\n";
    } else if (const long n = pageNumber(path, o.pages); n >= 0) {
        a.body = page(o, n, false);
    } else if (path.substr(0, 3) == "/f/" && path.size() > 3) {
        const bool zip = path.size() > 4 && path.substr(path.size() - 4) == ".zip";
        a.type = zip ? "application/zip" : "application/pdf";
        a.body = zip ? std::string("PK\x03\x04", 4) : std::string("%PDF-1.4\n");
        a.body.append(512, 'x');
    } else if (!o.dir.empty() && path.substr(0, 3) == "/d/" && path.size() > 3
               && path.find('/', 3) == std::string_view::npos && path.substr(3, 2) != "..") {
        std::FILE *file = std::fopen((o.dir + "/" + std::string(path.substr(3))).c_str(), "rb");
        if (!file) {
            a.status = 404;
            a.type = "text/html";
            a.body = "<html><head><title>Not Found</title></head><body>Not Found</body></html>\n";
            return a;
        }
        char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            a.body.append(chunk, n);
        std::fclose(file);
    } else if (path.substr(0, 9) == "/private/") {
        a.body = "<html><head><title>Private</title></head><body>Keep out.</body></html>\n";
    } else {
        a.status = 404;
        a.type = "text/html";
        a.body = "<html><head><title>Not Found</title></head><body>Not Found</body></html>\n";
    }
    return a;
}

// --- HTTP -------------------------------------------------------------------

struct Connection : PeerLoop::Session {
    size_t skipBody = 0; // bytes of a request body still to drop
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

const char *reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

// Queues the answers of every complete request in c.in, in order; after a
// malformed request or one that asks to close, the connection closes once its
// answers are sent.
void serveRequests(const Options &o, Connection &c)
{
    size_t at = 0;
    while (!c.closeWhenSent) {
        if (c.skipBody) {
            const size_t skip = std::min(c.skipBody, c.in.size() - at);
            at += skip;
            c.skipBody -= skip;
            if (c.skipBody)
                break;
        }
        const size_t end = c.in.find("\r\n\r\n", at);
        if (end == std::string::npos) {
            if (c.in.size() - at > 65536) { // no header block is that long
                c.out += "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                c.closeWhenSent = true;
                at = c.in.size();
            }
            break;
        }
        const std::string_view head(c.in.data() + at, end - at);
        at = end + 4;
        const size_t lineEnd = head.find("\r\n");
        const std::string_view requestLine = head.substr(0, lineEnd);
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = requestLine.rfind(' ');
        Answer a;
        bool headOnly = false;
        bool keepAlive = true;
        if (sp1 == std::string_view::npos || sp2 == sp1) {
            a.status = 400;
            a.body.clear();
            keepAlive = false;
        } else {
            const std::string_view method = requestLine.substr(0, sp1);
            const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
            const std::string_view version = requestLine.substr(sp2 + 1);
            keepAlive = version == "HTTP/1.1";
            size_t from = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
            while (from < head.size()) {
                size_t next = head.find("\r\n", from);
                if (next == std::string_view::npos)
                    next = head.size();
                const std::string_view line = head.substr(from, next - from);
                from = next + 2;
                const size_t colon = line.find(':');
                if (colon == std::string_view::npos)
                    continue;
                const std::string_view name = trim(line.substr(0, colon));
                const std::string_view value = trim(line.substr(colon + 1));
                if (equalsIgnoringCase(name, "Connection"))
                    keepAlive = equalsIgnoringCase(value, "keep-alive") || (keepAlive && !equalsIgnoringCase(value, "close"));
                else if (equalsIgnoringCase(name, "Content-Length"))
                    c.skipBody = size_t(std::strtoull(std::string(value).c_str(), nullptr, 10));
            }
            if (method == "GET" || method == "HEAD") {
                a = answerFor(o, target);
                headOnly = method == "HEAD";
            } else {
                a.status = 405;
                a.type = "text/plain";
                a.body.clear();
            }
        }
        c.out += "HTTP/1.1 ";
        appendNumber(c.out, a.status);
        c.out += ' ';
        c.out += reasonOf(a.status);
        c.out += "\r\nContent-Type: ";
        c.out += a.type;
        c.out += "\r\nContent-Length: ";
        appendNumber(c.out, long(a.body.size()));
        c.out += keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
        if (!headOnly)
            c.out += a.body;
        if (!keepAlive)
            c.closeWhenSent = true;
    }
    c.in.erase(0, std::min(at, c.in.size()));
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s [--port N] [--pages N] [--links N] [--files N] [--private N] [--pad N]\n", argv[0]);
        return 2;
    }
    return PeerLoop::run<Connection>(o.port, [](Connection &) {}, [&o](Connection &c) { serveRequests(o, c); });
}
