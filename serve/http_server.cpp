// libmicrohttpd in front of the request handler: the listening socket, the request threads, the
// limits on connections, request size and idle time, a log line per request, and a graceful stop
// on SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serve/request_handler.h"
#include "serve/serve.h"

namespace cals::serve {
namespace {

constexpr std::size_t requestMemoryLimit = 64 * 1024;  // headers and the path together
// Upper bound on the wait at shutdown for requests still being answered.
constexpr int graceSeconds = 10;

// One instance is shared by the request threads through libmicrohttpd's context pointer. It lives
// on the stack of serve, so the daemon has to be stopped before serve returns. handler and quiet
// are set before the daemon starts and only read afterwards, which is why they need no lock.
struct ServerState {
    RequestHandler* handler = nullptr;
    bool quiet = false;
    std::atomic<int> answering{0};  // requests being answered now
    std::mutex logMutex;
};

// A header that is absent and one that is empty both come back as an empty string.
std::string headerOf(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? std::string(value) : std::string();
}

std::string clientOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // The dash stays in the log line when no address is known. The size fits the longest IPv6 text
    // and so IPv4 too.
    char text[INET6_ADDRSTRLEN] = "-";
    if (info && info->client_addr) {
        const sockaddr* address = info->client_addr;
        if (address->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                      sizeof text);
        else if (address->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                      sizeof text);
    }
    return text;
}

// A path is logged as it came, with bytes that could disturb a terminal escaped.
std::string printable(const std::string& text) {
    std::string out;
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, fall below
    // 0x20 and break UTF-8 names apart. They pass unchanged here.
    for (unsigned char c : text) {
        // The quote is escaped because the log puts the request in quotes, and the backslash so
        // that an escape differs from the same characters sent literally. An ESC byte becomes the
        // four characters \x1b.
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Hands the answer to libmicrohttpd, which sends it after the callback has returned. The body
// therefore has to be copied: answer is a local of onRequest and is gone by then. For HEAD the
// library sends the headers and leaves the body out.
MHD_Result queue(MHD_Connection* connection, const HttpAnswer& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<uint8_t*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    // Lets viewers on pages of another origin read the answers.
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_ORIGIN, "*");
    for (const auto& header : answer.headers)
        MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    // Gives up only this function's reference; a queued response is kept by the connection until
    // it is sent.
    MHD_destroy_response(response);
    return queued;
}

// libmicrohttpd calls this several times for one request: once with the headers, once for each
// piece of a body, and a last time with an upload size of zero, which is answered. requestState
// tells the first call from the later ones. Any non-null pointer would do as the mark, and since
// it points to the shared state there is nothing to free per request.
MHD_Result onRequest(void* context, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, size_t* uploadSize, void** requestState) {
    ServerState& state = *static_cast<ServerState*>(context);
    const auto started = std::chrono::steady_clock::now();
    // The first call for a request only sees its headers; the answer is given on the second.
    if (*requestState == nullptr) {
        *requestState = &state;
        return MHD_YES;
    }
    const std::string verb = method;
    HttpAnswer answer;
    if (*uploadSize != 0) {
        *uploadSize = 0;  // a body is read and dropped; nothing here takes one
        return MHD_YES;
    }
    // Counted until the answer is queued, so that serve can wait for running work when it stops.
    // Calls that return above are not counted.
    ++state.answering;
    if (verb == "OPTIONS") {
        // A browser's preflight before a cross-origin request.
        answer.status = 204;
        answer.header("Allow", "GET, HEAD, OPTIONS");
        answer.header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
        answer.header("Access-Control-Allow-Headers", "*");
        answer.header("Access-Control-Max-Age", "86400");
    } else if (verb != "GET" && verb != "HEAD") {
        answer = refusalAnswer(Refusal{405, "only GET and HEAD are answered"});
        answer.status = 405;
        answer.header("Allow", "GET, HEAD, OPTIONS");
    } else {
        RequestHeaders headers{headerOf(connection, MHD_HTTP_HEADER_HOST),
                               headerOf(connection, MHD_HTTP_HEADER_ACCEPT),
                               headerOf(connection, MHD_HTTP_HEADER_IF_NONE_MATCH),
                               headerOf(connection, MHD_HTTP_HEADER_IF_MODIFIED_SINCE)};
        // An exception must not leave this callback, as its caller is a C library. bad_alloc has
        // to be caught first because it is itself a std::exception and would otherwise end as a
        // 500.
        try {
            answer = state.handler->answer(url, headers);
        } catch (const std::bad_alloc&) {
            answer = refusalAnswer(Refusal{503, "no memory for this answer"});
        } catch (const std::exception& error) {
            answer = refusalAnswer(Refusal{500, error.what()});
        }
    }
    const MHD_Result queued = queue(connection, answer);
    --state.answering;
    if (!state.quiet) {
        // The time covers this last call only, from building the answer to queueing it, not the
        // sending.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count();
        std::lock_guard<std::mutex> lock(state.logMutex);
        std::fprintf(stderr, "%s \"%s %s\" %d %zu %.1fms\n", clientOf(connection).c_str(),
                     verb.c_str(), printable(url).c_str(), answer.status, answer.body.size(),
                     double(micros) / 1000.0);
    }
    return queued;
}

// The path is taken as sent: identifiers are decoded once, by the IIIF parser, so that an
// encoded slash stays apart from the slashes between parameters.
size_t keepEscapes(void*, MHD_Connection*, char* text) {
    // libmicrohttpd expects the length of the text after decoding, which is the full length as
    // nothing is changed.
    return std::strlen(text);
}

// Accepts numeric addresses only, IPv4 first and then IPv6, with or without brackets: "[::1]" is
// read as "::1". Names are not looked up, so "localhost" gives false.
bool addressOf(const std::string& bind, int port, sockaddr_storage& address, bool& v6) {
    // Fields not set below, such as the IPv6 scope, have to be zero.
    std::memset(&address, 0, sizeof address);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (inet_pton(AF_INET, bind.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        v6 = false;
        return true;
    }
    auto* six = reinterpret_cast<sockaddr_in6*>(&address);
    std::string host = bind;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (inet_pton(AF_INET6, host.c_str(), &six->sin6_addr) == 1) {
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(static_cast<uint16_t>(port));
        v6 = true;
        return true;
    }
    return false;
}

// A folder from the settings wins over the environment, and that over the built-in places. If the
// chosen folder lacks the script the result is empty; the search does not go on to the next
// source.
std::string viewerDirectory(const cals_serve_settings& settings) {
    std::string directory;
    if (settings.viewer_dir && *settings.viewer_dir) {
        directory = settings.viewer_dir;
    } else if (const char* given = std::getenv("CALSTOOL_SERVE_VIEWER")) {
        directory = given;
    } else {
        // The build tree's copy, then the installed one.
        for (const char* candidate : {CALS_SERVE_VIEWER_DIR, CALS_SERVE_INSTALLED_VIEWER_DIR}) {
            struct stat status {};
            if (::stat((std::string(candidate) + "/openseadragon.min.js").c_str(), &status) == 0)
                return candidate;
        }
        return std::string();
    }
    struct stat status {};
    const std::string script = directory + "/openseadragon.min.js";
    return ::stat(script.c_str(), &status) == 0 ? directory : std::string();
}

// Runs until SIGINT or SIGTERM arrives. Returns 2 for unusable settings, 1 when the daemon cannot
// start and 0 after a stop.
int serve(const cals_serve_settings& settings) {
    struct stat status {};
    if (settings.root == nullptr || ::stat(settings.root, &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        std::cerr << "calstool serve: '" << (settings.root ? settings.root : "")
                  << "' is no folder\n";
        return 2;
    }
    const std::string bind = settings.bind && *settings.bind ? settings.bind : "127.0.0.1";
    sockaddr_storage address{};
    bool v6 = false;
    if (!addressOf(bind, settings.port, address, v6)) {
        std::cerr << "calstool serve: --bind takes an IPv4 or IPv6 address, not '" << bind << "'\n";
        return 2;
    }
    HandlerSettings handlerSettings;
    handlerSettings.root = settings.root;
    handlerSettings.viewerDirectory = viewerDirectory(settings);
    handlerSettings.index = settings.no_index == 0;
    handlerSettings.limits.maxArea = settings.max_area;
    handlerSettings.limits.maxWidth = settings.max_size;
    handlerSettings.limits.maxHeight = settings.max_size;
    // The cast comes first so that the product is computed as std::size_t: 2048 MB is 2147483648
    // bytes, more than a 32-bit int holds.
    handlerSettings.cacheBytes = static_cast<std::size_t>(settings.cache_mb) * 1024 * 1024;
    RequestHandler handler(handlerSettings);
    ServerState state;
    state.handler = &handler;
    state.quiet = settings.quiet != 0;

    // The request threads inherit a mask that leaves the two signals to the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to come before the daemon starts, since threads copy the mask of their creator. A thread
    // with these signals unblocked could take one, and its default action would end the process
    // without the graceful stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise end the process.
    signal(SIGPIPE, SIG_IGN);

    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    const unsigned threads = settings.threads > 0
                                 ? static_cast<unsigned>(settings.threads)
                                 : std::max(1u, std::thread::hardware_concurrency());
    // MHD_USE_ITC gives the daemon the channel that MHD_quiesce_daemon needs to wake its threads.
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_ITC;
    if (v6) flags |= MHD_USE_IPv6;
    // The port argument is 0 because the socket address already carries the port. The options are
    // variadic, so each value must have the exact type the library reads: unsigned int for the
    // counts and the timeout, size_t for the memory limit.
    MHD_Daemon* daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &onRequest, &state, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.connections),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.timeout),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, requestMemoryLimit, MHD_OPTION_UNESCAPE_CALLBACK,
        &keepEscapes, nullptr, MHD_OPTION_END);
    if (daemon == nullptr) {
        std::cerr << "calstool serve: cannot listen on " << bind << " port " << settings.port
                  << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    // With port 0 the system picks a free port, so the one printed is asked from the daemon.
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    const unsigned port = bound ? bound->port : static_cast<unsigned>(settings.port);
    std::cout << "calstool serve: " << handler.catalog().root() << " on http://"
              << (v6 ? "[" + bind + "]" : bind) << ":" << port << "/" << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    // No new connections; the requests being answered are finished (idle connections that a
    // browser keeps open are not waited for).
    MHD_quiesce_daemon(daemon);
    // 100 steps of 100 ms, 10 seconds at most, and less as soon as the count reaches zero.
    for (int waited = 0; waited < graceSeconds * 10 && state.answering > 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ends the request threads, which use handler and state, before both go out of scope.
    MHD_stop_daemon(daemon);
    std::cout << "calstool serve: stopped on " << (received == SIGINT ? "SIGINT" : "SIGTERM")
              << std::endl;
    return 0;
}

}  // namespace
}  // namespace cals::serve

extern "C" __attribute__((visibility("default"))) int cals_serve_run(
    const cals_serve_settings* settings) {
    if (settings == nullptr) return 2;
    return cals::serve::serve(*settings);
}
