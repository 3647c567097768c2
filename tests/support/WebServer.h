#pragma once
// tests/support/web_server.py started on a free local port for one test: the
// hostile routes, the directory stand-ins and a log of every request.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace tavtest {

class WebServer {
public:
    // files: the folder /file/NAME serves; tls: certificate and key files;
    // icy: the stream server the directory stand-ins' stations point to.
    // host: another loopback address (127.0.0.2) for a second, separate server.
    explicit WebServer(const std::string& files = ".", const std::vector<std::string>& tls = {},
                       const std::string& icy = "", const std::string& host = "127.0.0.1")
        : host_(host), port_(FreePort()), https_(!tls.empty()) {
        // Requests to 127.0.0.1 must not wander to a proxy of the machine.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        std::vector<std::string> argv = {Python(), SupportFile("web_server.py"), "--port", std::to_string(port_),
                                         "--log",  log_.file("requests.log"),   "--files", files};
        if (https_) argv.insert(argv.end(), {"--tls", tls.at(0), tls.at(1)});
        if (!icy.empty()) argv.insert(argv.end(), {"--icy", icy});
        argv.insert(argv.end(), {"--host", host_});
        child_ = std::make_unique<Child>(argv);
        ready_ = WaitForPort(port_, 15, host_);
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string base() const {
        return std::string(https_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_);
    }
    std::string url(const std::string& path) const { return base() + path; }
    // Forgets the requests so far.
    void clearRequests() const { WriteFile(log_.file("requests.log"), ""); }
    // One line per request: "GET /path?query<TAB>Header: value | ...".
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::string text = ReadFile(log_.file("requests.log")), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

private:
    TempDir log_;
    std::string host_;
    int port_;
    bool https_;
    std::unique_ptr<Child> child_;
    bool ready_ = false;
};

}  // namespace tavtest
