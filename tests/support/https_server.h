#pragma once
// A cpp-httplib HTTPS server on loopback with a certificate made at test
// time; its certificate doubles as the authority the client is told to trust.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/temp_home.h"

namespace vantorel::testing {

class HttpsServer {
public:
    HttpsServer() {
        std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                          "-addext basicConstraints=critical,CA:TRUE "
                          "-keyout '" + (dir_ / "key.pem").string() + "' -out '" + cert().string() +
                          "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
        server_ = std::make_unique<httplib::SSLServer>(cert().c_str(), (dir_ / "key.pem").c_str());
        if (!server_->is_valid()) throw std::runtime_error("SSL server setup failed");
    }
    ~HttpsServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::SSLServer& routes() { return *server_; }

    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        // The socket listens from the bind on, so requests queue until accepted.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    std::filesystem::path cert() const { return dir_ / "cert.pem"; }

private:
    TempDir dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace vantorel::testing
