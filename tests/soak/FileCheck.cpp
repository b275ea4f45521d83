// Whether a file the program wrote is whole, judged by the program's own readers. For the crash
// campaign (scripts/kill-loop): after a SIGKILL each file must be some version the program wrote
// in full, never a torn one.
//
//   tarnwick-file-check preferences FILE KEY...  the INI file reads back and writes out again byte
//                                                for byte the same, and holds every KEY; prints
//                                                "faceColor=<value>"
//   tarnwick-file-check settings FILE            a settings file the program loads; prints
//                                                "startingTime=<seconds>"
//   tarnwick-file-check picture FILE             a stored still picture that decodes; prints
//                                                "picture=<width>x<height>"
// Exit status 0 when whole, 1 when not (with the reason on standard error), 2 for bad usage.
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"
#include "settings/SettingsDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <variant>

using namespace tarnwick;

namespace {

int fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), what);
    return 1;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

int checkPreferences(const QString& path, const QStringList& keys)
{
    const QByteArray bytes = contents(path);
    if (bytes.isEmpty()) return fail("empty or unreadable", path);
    QSettings read(path, QSettings::IniFormat);
    if (read.status() != QSettings::NoError) return fail("does not parse", path);
    for (const QString& key : keys)
        if (!read.contains(key)) return fail(qPrintable("lacks " + key), path);
    // A whole file is what QSettings writes for the values it holds; a torn one is not.
    QTemporaryDir dir;
    const QString again = dir.filePath("again.conf");
    {
        QSettings write(again, QSettings::IniFormat);
        for (const QString& key : read.allKeys())
            write.setValue(key, read.value(key));
        write.sync();
    }
    if (contents(again) != bytes) return fail("differs from what its own values write", path);
    std::printf("faceColor=%s\n", qPrintable(read.value("faceColor").toString()));
    return 0;
}

int checkSettings(const QString& path)
{
    const QByteArray bytes = contents(path);
    const auto result = SettingsDocument::decode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<SettingsDocument::SettingsError>(&result))
        return fail(errorDescription(*error).data(), path);
    std::printf("startingTime=%d\n", int(std::get<SettingsDocument>(result).startingTime));
    return 0;
}

int checkPicture(const QString& path)
{
    try {
        const StillImage picture = StillImage::decode(StoredImage::read(path));
        std::printf("picture=%dx%d\n", picture.frame.width(), picture.frame.height());
        return 0;
    } catch (const StillImage::Failure& failure) {
        return fail(failure.what(), path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "preferences") return checkPreferences(args[2], args.mid(3));
    if (args.size() == 3 && args[1] == "settings") return checkSettings(args[2]);
    if (args.size() == 3 && args[1] == "picture") return checkPicture(args[2]);
    std::fprintf(stderr,
                 "usage: tarnwick-file-check preferences FILE KEY... | settings FILE | picture FILE\n");
    return 2;
}
