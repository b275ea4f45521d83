#include "system/LocalCalendar.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tarnwick {

namespace {

constexpr const char* systemZone = "/etc/localtime";
constexpr const char* zoneDirectory = "/usr/share/zoneinfo";
constexpr std::int64_t checkInterval = 1'000'000'000; // ns between looks at the zone file

std::int64_t monotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The zone file the C library reads for a TZ text: /etc/localtime when TZ is unset, the file TZ
// names (":/path", "/path", or a name under TZDIR or the zone directory), or none for a rule
// such as "CET-1CEST,M3.5.0,M10.5.0/3" (a name that is no file is read as a rule).
std::string zoneFilePath(const char* tz)
{
    if (tz == nullptr) return systemZone;
    std::string name = tz;
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    if (name.empty()) return {};
    if (name.front() == '/') return name;
    const char* directory = std::getenv("TZDIR");
    return std::string(directory != nullptr && *directory != '\0' ? directory : zoneDirectory) + "/" + name;
}

// What we know of the zone file: the path itself (often a link), where it points and the file it
// reaches. Any difference means the zone may have changed.
struct ZoneFile {
    struct Node {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Node&) const = default;
    };
    Node link;
    Node target;
    std::array<char, 4096> linkText{};
    ssize_t linkLength = -1;

    static Node node(int result, const struct stat& st)
    {
        if (result != 0) return {};
        return {true, st.st_dev, st.st_ino, st.st_size,
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }

    static ZoneFile probe(const std::string& path)
    {
        ZoneFile f;
        if (path.empty()) return f;
        struct stat st {};
        f.link = node(lstat(path.c_str(), &st), st);
        f.target = node(stat(path.c_str(), &st), st);
        f.linkLength = readlink(path.c_str(), f.linkText.data(), f.linkText.size());
        return f;
    }

    bool operator==(const ZoneFile& other) const
    {
        return link == other.link && target == other.target && linkLength == other.linkLength &&
               (linkLength <= 0 || std::memcmp(linkText.data(), other.linkText.data(),
                                               static_cast<std::size_t>(linkLength)) == 0);
    }
};

} // namespace

// The system's local zone. glibc reads the zone once and afterwards re-reads it only when a
// call to tzset() sees a TZ text different from the last one, so a new /etc/localtime under an
// unchanged (usually unset) TZ would never be noticed, nor a new file at the path TZ names. We
// watch TZ on every use (cheap) and its zone file at most once a second, and force glibc to
// reload when either changed (LocalCalendar.wallSecondsFollowAChangeOfZoneAtOnce,
// LocalCalendar.followsItsZoneFileChangedUnderneath).
class LocalCalendar::Zone {
public:
    explicit Zone(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

    TimeOfDay timeOfDay(WallDate date) const
    {
        using namespace std::chrono;
        const auto secondsPart = floor<seconds>(date);
        const auto nanosecond = (date - secondsPart).count();
        const auto t = static_cast<std::time_t>(secondsPart.time_since_epoch().count());
        std::tm tm{};
        {
            std::lock_guard lock(mutex_);
            followZoneChanges();
            if (localtime_r(&t, &tm) == nullptr) return TimeOfDay{0, 0, 0, static_cast<long>(nanosecond)};
        }
        // A leap second (tm_sec 60, only in zones that count them) is shown as the last second
        // of its minute so that the time of day never reaches 86,400.
        return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec,
                         static_cast<long>(nanosecond)};
    }

    void reload()
    {
        std::lock_guard lock(mutex_);
        lastFileCheck_ = clock_() - 2 * checkInterval;
        forceReload_ = true;
    }

private:
    void followZoneChanges() const
    {
        const char* tz = std::getenv("TZ");
        const bool tzChanged = !initialised_ || (tz != nullptr) != tzSet_ || (tz != nullptr && tzText_ != tz);
        if (tzChanged) {
            tzSet_ = tz != nullptr;
            tzText_ = tz != nullptr ? tz : "";
        }

        bool fileChanged = false;
        const std::int64_t now = clock_();
        if (!initialised_ || tzChanged || now - lastFileCheck_ >= checkInterval) {
            lastFileCheck_ = now;
            ZoneFile file = ZoneFile::probe(zoneFilePath(tz));
            // A new TZ names a new file; tzset() below reads it, so only a change of the same
            // file counts here.
            fileChanged = initialised_ && !tzChanged && !(file == file_);
            file_ = file;
        }

        const bool wasInitialised = initialised_;
        initialised_ = true;
        if (!wasInitialised || (tzChanged && !forceReload_ && !fileChanged)) {
            // A new TZ text makes tzset() read the zone afresh.
            tzset();
            return;
        }
        if (fileChanged || forceReload_) {
            forceReload_ = false;
            reloadUnchangedTZ();
        }
    }

    // With TZ unchanged tzset() does nothing; passing through another TZ text first makes the
    // next tzset() read the zone again (and glibc's file cache sees the new file).
    void reloadUnchangedTZ() const
    {
        const char* detour = (tzSet_ && tzText_ == "UTC0") ? "GMT0" : "UTC0";
        setenv("TZ", detour, 1);
        tzset();
        if (tzSet_)
            setenv("TZ", tzText_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::function<std::int64_t()> clock_;
    mutable std::mutex mutex_;
    mutable bool initialised_ = false;
    mutable bool forceReload_ = false;
    mutable bool tzSet_ = false;
    mutable std::string tzText_;
    mutable std::int64_t lastFileCheck_ = 0;
    mutable ZoneFile file_;
};

LocalCalendar::LocalCalendar(std::function<std::int64_t()> monotonicNs)
    : zone_(std::make_unique<Zone>(monotonicNs ? std::move(monotonicNs)
                                               : std::function<std::int64_t()>(monotonicNow)))
{
}

LocalCalendar::~LocalCalendar() = default;

TimeOfDay LocalCalendar::timeOfDay(WallDate date) const
{
    return zone_->timeOfDay(date);
}

void LocalCalendar::reload()
{
    zone_->reload();
}

LocalCalendar& LocalCalendar::shared()
{
    static LocalCalendar calendar;
    return calendar;
}

} // namespace tarnwick
