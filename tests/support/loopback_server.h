/*
 * Gives client tests loopback endpoints that answer properly, stay silent, send raw bytes or
 * refuse to connect. Each lets the kernel pick a free port, and its origin is the base URL to hand
 * to the client. The two servers that answer run on a thread of their own and record requests
 * under a mutex, and requests() copies the list under the same lock, so a test may read it while
 * serving goes on. Their destructors end the thread and join it before the members go away.
 */
#pragma once
// In-process HTTP server on 127.0.0.1 (cpp-httplib) that records every request it gets.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: path and query, still percent-encoded
    std::string path;    // decoded by the server
    httplib::Headers headers;
    std::string body;

    // Header names match without regard to case. A missing header and an empty one both give "",
    // so use has_header to tell them apart.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Every method and path goes to the handler; the default answers 200 with "{}".
    explicit LoopbackServer(Handler handler = nullptr) : handler_(std::move(handler)) {
        // The route captures this, so the server must stay at one address; the deleted copy
        // operations also rule out moves.
        auto route = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The request is recorded before the handler runs, so a client that has its answer
                // will find it in requests(). The inner scope frees the lock first, which lets a
                // handler call requests() without deadlock.
                std::lock_guard lock(mutex_);
                requests_.push_back({req.method, req.target, req.path, req.headers, req.body});
            }
            if (handler_) handler_(req, res);
            else res.set_content("{}", "application/json");
        };
        server_.Get(".*", route);
        server_.Post(".*", route);
        server_.Put(".*", route);
        server_.Delete(".*", route);
        server_.Patch(".*", route);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
        // The constructor waits until the server runs because stop() acts only on a running one; a
        // destructor that came too early would otherwise wait in join for good.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Throws with the count if there were no requests or several, so call it only once the client
    // has finished.
    RecordedRequest only_request() const {
        auto all = requests();
        if (all.size() != 1) throw std::runtime_error("expected exactly one request, got " + std::to_string(all.size()));
        return all.front();
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    // Started in the constructor's body and not in its initializers, because the mutex and list
    // that the thread uses are built after this member.
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// A port that accepts connections (the kernel completes them) but never answers.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        // accept is never called: the kernel completes connections into the backlog of 16, so a
        // client connects at once and then waits for a reply until its own timeout.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("cannot open a silent port");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // Port 0 was asked for, so the number really chosen has to be read back, in network byte
        // order.
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Answers every connection with the same raw bytes, then closes it: for replies that
// break off or never come. `hold_open` keeps the connection until the client closes it, as a
// server whose body is still to come does.
class RawReplyServer {
public:
    explicit RawReplyServer(std::string reply, bool hold_open = false) : reply_(std::move(reply)), hold_open_(hold_open) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("cannot open a raw port");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket is listening and the port is known.
        thread_ = std::thread([this] { serve(); });
    }
    ~RawReplyServer() {
        // The flag must be set before the join or serve() would not return, and the socket is
        // closed only afterwards because serve() still polls it.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The request heads received so far, byte for byte.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        // Connections are served one at a time, so with hold_open_ a second client gets no reply
        // until the first has closed.
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets the loop look at stop_ again even when nobody connects; a plain
            // accept would block.
            if (::poll(&p, 1, 20) <= 0) continue;
            int conn = ::accept(fd_, nullptr, nullptr);
            if (conn < 0) continue;
            std::string request;
            char buf[4096];
            // A head may arrive in several pieces, so reading goes on until its closing blank
            // line. Bytes of a body that come in the same read are kept too.
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto n = ::recv(conn, buf, sizeof buf, 0);
                // A client that closes early ends the read, and what it sent so far is still
                // recorded.
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                // Recorded before the reply goes out, so a client that has seen the reply will
                // find its request here.
                requests_.push_back(request);
            }
            // An empty reply sends nothing, so the client sees the connection end without an
            // answer. MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE,
            // which would end the test process.
            if (!reply_.empty()) ::send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            // Further bytes from the client are read and dropped; a result of 0 means it has
            // closed. The short poll again keeps stop_ in view.
            while (hold_open_ && !stop_) {
                pollfd c{conn, POLLIN, 0};
                if (::poll(&c, 1, 20) > 0 && ::recv(conn, buf, sizeof buf, 0) <= 0) break;
            }
            ::close(conn);
        }
    }
    std::string reply_;
    bool hold_open_ = false;
    int fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port nothing listens on: connecting is refused.
inline std::string refused_origin() {
    // The socket is bound only to have the kernel name a free port, and it never listens. Closing
    // it leaves a number that refuses connections as long as nothing else takes it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

}  // namespace vantorel::testing
