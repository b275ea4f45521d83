// Test main for programs that need a Qt application object and an event loop.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <csignal>
#include <execinfo.h>
#include <unistd.h>
#if TARNWICK_TEST_APP == 3
#include <QApplication>
using TestApplication = QApplication;
#elif TARNWICK_TEST_APP == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARNWICK_SANITIZED 1
#endif
#endif

// A test program that dies of a signal (a failed stack check aborts, a bad pointer faults) says
// where, on its standard error, which CTest keeps: a crash seen once on a CI machine is then
// more than its name. The sanitizers have their own reports, so their builds keep them.
void reportFatalSignal(int signal)
{
    const char* what = signal == SIGABRT  ? "SIGABRT"
                       : signal == SIGSEGV ? "SIGSEGV"
                       : signal == SIGBUS  ? "SIGBUS"
                       : signal == SIGFPE  ? "SIGFPE"
                                           : "SIGILL";
    const char* test = "";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) test = info->name();
    // Only async-signal-safe calls from here: write, backtrace (preloaded), raise.
    auto say = [](const char* text) {
        std::size_t n = 0;
        while (text[n]) ++n;
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, n);
    };
    say("\n*** ");
    say(what);
    say(" in test ");
    say(test);
    say(", backtrace (addr2line -e <program> -f -C <offset> names a frame):\n");
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void reportFatalSignals()
{
#ifndef TARNWICK_SANITIZED
    void* warm[1];
    ::backtrace(warm, 1); // loads the unwinder now, not inside the handler
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr); // a stack overflow still gets its report
    struct sigaction action{};
    action.sa_handler = &reportFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(signal, &action, nullptr);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    reportFatalSignals();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
