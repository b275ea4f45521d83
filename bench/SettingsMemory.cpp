// Measures the memory that reading one settings file takes: for each input, the file's bytes are
// built, memory freed meanwhile is handed back to the system, and a fresh child process (whose
// peak starts at its size when forked) decodes the bytes and reports how far its peak rose. The inputs are
// the shapes that cost a JSON reader most per byte (tiny values, empty containers, many keys, one command of
// many arguments), each as large as the reader accepts, and a real show file with 10,000 timed messages,
// which must load.
//
//   build/bin/tarnwick-settings-memory
//
// Not a test: the figures depend on the allocator and the machine; the program's resident budget
// is what they are read against.
#include "settings/SettingsDocument.h"
#include "system/Randomness.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using tarnwick::SettingsDocument;

namespace {

constexpr std::size_t cap = SettingsDocument::maxFileSize;

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// `head` + `item` repeated while the whole stays within the cap + `tail`, reserved up front so
// building it leaves no peak of its own.
std::string filled(const std::string& head, const std::string& item, const std::string& separator,
                   const std::string& tail)
{
    std::string text;
    text.reserve(cap);
    text += head;
    bool first = true;
    while (text.size() + separator.size() + item.size() + tail.size() <= cap) {
        if (!first) text += separator;
        text += item;
        first = false;
    }
    text += tail;
    return text;
}

const std::string documentHead =
    R"({"version":1,"color":[0.95,0.88,0.71],"hands":"Classic","ticks":"All","numerals":"Arabic",)"
    R"("isLive":true,"startingTime":0,"speed":1,"direction":"Forward","stopEnabled":false,"stopTime":0,)";

std::string manyKeys()
{
    std::string text;
    text.reserve(cap);
    text += R"({"version":1,"x":{)";
    for (std::size_t i = 0; text.size() + 24 < cap; ++i) {
        if (i) text += ',';
        text += '"' + std::to_string(i) + "\":0";
    }
    text += "}}";
    return text;
}

std::string realShow()
{
    SettingsDocument d;
    d.timedOSCMessages.emplace();
    for (int i = 0; i < 10'000; ++i) {
        tarnwick::TimedOSCMessage m;
        m.id = tarnwick::Uuid::version4(tarnwick::randomBytes<16>());
        m.seconds = (i * 7) % 86'400;
        m.command =
            i % 2 ? "/cue/" + std::to_string(i) + "/start" : "/lights/scene " + std::to_string(i) + " 0.5";
        d.timedOSCMessages->push_back(std::move(m));
    }
    return d.encode();
}

struct Input {
    const char* name;
    std::function<std::string()> make;
};

} // namespace

int main()
{
    const std::vector<Input> inputs = {
        {"zeros [0,0,...]", [] { return filled(R"({"version":1,"x":[)", "0", ",", "]}"); }},
        {"empty arrays [[],[],...]", [] { return filled(R"({"version":1,"x":[)", "[]", ",", "]}"); }},
        {"empty objects [{},{},...]", [] { return filled(R"({"version":1,"x":[)", "{}", ",", "]}"); }},
        {"empty strings [\"\",...]", [] { return filled(R"({"version":1,"x":[)", R"("")", ",", "]}"); }},
        {"many keys {\"0\":0,...}", manyKeys},
        {"one command of many arguments",
         [] {
             return filled(
                 documentHead +
                     R"("timedOSCMessages":[{"id":"00000000-0000-4000-8000-000000000000","seconds":1,)"
                     R"("command":"/a)",
                 " 1", "", R"("}]})");
         }},
        {"one long string", [] { return filled(R"({"version":1,"x":")", "a", "", R"("})"); }},
        {"empty objects up to the element limit",
         [] {
             std::string text = documentHead + R"("x":[)";
             for (std::size_t i = 0; i + 100 < SettingsDocument::maxElements; ++i)
                 text += i ? ",{}" : "{}";
             return text + "]}";
         }},
        {"commands up to the element limit",
         [] {
             std::string text = documentHead + R"("timedOSCMessages":[)";
             for (std::size_t i = 0; (i + 1) * 7 + 100 < SettingsDocument::maxElements; ++i) {
                 char id[40];
                 std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i);
                 text += std::string(i ? "," : "") + R"({"id":")" + id + R"(","seconds":1,"command":"/c )" +
                         std::to_string(i) + R"("})";
             }
             return text + "]}";
         }},
        {"show with 10,000 timed messages", realShow},
    };
    std::printf("%-34s %10s  %-8s %s\n", "input", "bytes", "result", "peak rise (MiB)");
    for (const Input& input : inputs) {
        const std::string text = input.make();
        malloc_trim(0);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const long before = peakKiB();
            const auto result = SettingsDocument::decode(text);
            const long after = peakKiB();
            const char* outcome = std::holds_alternative<SettingsDocument>(result) ? "loads" : "refused";
            std::printf("%-34s %10zu  %-8s %.1f\n", input.name, text.size(), outcome,
                        double(after - before) / 1024);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
