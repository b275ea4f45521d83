#pragma once
// Datagrams the kernel dropped at a local UDP port: the last column of /proc/net/udp, summed over
// the sockets bound to it; -1 when no socket is bound there. For the measuring tools.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnwick::test {

inline long kernelDrops(int port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    long drops = 0;
    bool found = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() < 5 || local.substr(local.size() - 5) != hexPort) continue;
        std::string field, last;
        while (fields >> field)
            last = field;
        drops += std::atol(last.c_str());
        found = true;
    }
    return found ? drops : -1;
}

} // namespace tarnwick::test
