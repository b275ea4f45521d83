#pragma once
// The program's command line. Parsed before any window exists, so --help and --version work
// without a display and --headless can choose the offscreen platform in time.
#include <QString>
#include <QStringList>

namespace tarnwick {

struct CommandLine {
    enum class Action { run, help, version, error };

    Action action = Action::run;
    bool headless = false;
    // --output[=SCREEN]: open the output window at start, on SCREEN (a name or a 1-based number)
    // when given, else on the screen chosen before.
    bool output = false;
    QString outputScreen;
    QString settingsFile;  // empty when none was given
    QString error;         // for Action::error: what was wrong, one line
    QString unknownOption; // for an unknown option: the option as given

    // `arguments` includes the program name first, as argv does. "--" ends the options, so a
    // file whose name starts with "-" can still be given.
    static CommandLine parse(const QStringList& arguments);

    // One of the toolkit's own options (-platform, -style, -display ...), which it takes out of the
    // arguments itself once it starts.
    static bool isToolkitOption(const QString& argument);
    static QString helpText(const QString& programName);
    static QString versionText();
};

} // namespace tarnwick
