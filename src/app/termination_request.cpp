#include "app/termination_request.h"

#include <fcntl.h>
#include <ibase.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace velmora {

namespace {

int pipeEnds[2] = {-1, -1};
constexpr char kSignalled = 1;
constexpr char kClosing = 0;

void notify(char byte) {
    ssize_t written;
    do {
        written = ::write(pipeEnds[1], &byte, 1);
    } while (written < 0 && errno == EINTR);
}

void onSignal(int) { notify(kSignalled); }

// Called by the Firebird client when it caught a termination signal: returning 1 cancels its own shutdown.
int onFirebirdShutdown(int reason, int, void*) {
    if (reason == fb_shutrsn_signal) {
        notify(kSignalled);
        return 1;
    }
    return 0;
}

}  // namespace

TerminationRequest::TerminationRequest(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {
    // The write end never blocks a signal handler; the read end blocks the listener until something comes.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0 || ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK) != 0) {
        throw std::runtime_error("Não foi possível preparar o encerramento do programa.");
    }
    listener_ = std::thread([this] { listen(); });

    // Until the client library takes the signals over, our own handlers catch them.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, onFirebirdShutdown, fb_shut_confirmation, nullptr);
}

void TerminationRequest::listen() {
    while (true) {
        char byte = kClosing;
        const ssize_t read = ::read(pipeEnds[0], &byte, 1);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0 || byte == kClosing) {
            return;
        }
        onRequest_();
    }
}

TerminationRequest::~TerminationRequest() {
    notify(kClosing);
    listener_.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace velmora
