/*
 * Turns the argument list into a CommandLine value and supplies the help and version texts.
 * parse() reads from left to right, stops at the first bad argument with Action::error and a
 * one-line message, and settles help, version and the headless conflict only after the loop. It
 * prints nothing and opens no file; acting on the result is left to the caller. isToolkitOption()
 * is a separate lookup that parse() does not consult, so a toolkit option still in the list comes
 * back as unknown.
 */
#include "app/CommandLine.h"

#include <tarnwick/BuildSettings.h>

namespace tarnwick {

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    bool wantsHelp = false;
    bool wantsVersion = false;
    // Index 0 is the program name. With nothing after it the defaults stand: Action::run, no file
    // and no output window.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first "--" ends the options. After it "-v", or a second "--", falls through to
        // the last branch and is taken as the file name.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded &&
                   (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            wantsHelp = true;
        } else if (!optionsEnded &&
                   (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
            wantsVersion = true;
        } else if (!optionsEnded && argument == QLatin1String("--headless")) {
            line.headless = true;
        } else if (!optionsEnded && argument == QLatin1String("--output")) {
            line.output = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1String("--output="))) {
            line.output = true;
            // sizeof counts the terminating null, so 10 - 1 = 9 characters are skipped and
            // "--output=2" leaves "2". A later plain --output keeps that screen; a later
            // --output=NAME replaces it.
            line.outputScreen = argument.mid(qsizetype(sizeof("--output=") - 1));
            if (line.outputScreen.isEmpty()) {
                line.action = Action::error;
                line.error = QStringLiteral("'--output=' needs a screen name or number");
                return line;
            }
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // A lone "-" does not get here because of the size test; it is taken as a file name.
            line.action = Action::error;
            line.error = QStringLiteral("unknown option '%1'").arg(argument);
            // Kept with its dashes, the form isToolkitOption() expects.
            line.unknownOption = argument;
            return line;
        } else if (!line.settingsFile.isEmpty()) {
            line.action = Action::error;
            line.error = QStringLiteral("only one settings file can be given");
            return line;
        } else if (argument.isEmpty()) {
            // An empty settingsFile means that none was given, so an empty name has to be refused
            // here or it would pass for no file at all.
            line.action = Action::error;
            line.error = QStringLiteral("the settings file name is empty");
            return line;
        } else {
            line.settingsFile = argument;
        }
    }
    // Help wins over everything else, then the version: both answer and leave.
    if (wantsHelp) {
        // Reached only when the loop refused nothing, since its errors return at once. "--headless
        // --output --help" therefore shows the help and not the conflict below.
        line.action = Action::help;
    } else if (wantsVersion) {
        line.action = Action::version;
    } else if (line.headless && line.output) {
        line.action = Action::error;
        line.error = QStringLiteral("'--output' needs a window and cannot be used with '--headless'");
    }
    return line;
}

// Accepts one or two leading dashes and compares the rest exactly, case included. Text without a
// dash is no option, so the separate value in "-style fusion" gives false when it is passed in by
// itself.
bool CommandLine::isToolkitOption(const QString& argument)
{
    // Qt's GUI and widget options, with their one dash or two.
    static const QStringList options{QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"), QStringLiteral("plugin"),
                                     QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
                                     QStringLiteral("geometry"),      QStringLiteral("qwindowtitle"),
                                     QStringLiteral("title"),         QStringLiteral("qwindowicon"),
                                     QStringLiteral("icon"),          QStringLiteral("display"),
                                     QStringLiteral("name"),          QStringLiteral("style"),
                                     QStringLiteral("stylesheet"),    QStringLiteral("session"),
                                     QStringLiteral("reverse"),       QStringLiteral("widgetcount"),
                                     QStringLiteral("testability"),   QStringLiteral("nograb"),
                                     QStringLiteral("dograb"),        QStringLiteral("sync"),
                                     QStringLiteral("visual"),        QStringLiteral("ncols"),
                                     QStringLiteral("cmap"),          QStringLiteral("fn"),
                                     QStringLiteral("font"),          QStringLiteral("bg"),
                                     QStringLiteral("background"),    QStringLiteral("fg"),
                                     QStringLiteral("foreground"),    QStringLiteral("btn"),
                                     QStringLiteral("button"),        QStringLiteral("qdevicepixelratio")};
    QString name = argument;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return false;
    // "-style=fusion" names the style in the same argument.
    name = name.section(QLatin1Char('='), 0, 0);
    // "--style=fusion" has become "style" by now. A bare "-" or "--" has become the empty string,
    // which is not in the list.
    return options.contains(name);
}

// The text is written by hand and not derived from parse(), so an option added or changed there
// has to be changed here too.
QString CommandLine::helpText(const QString& programName)
{
    return QStringLiteral("Usage: %1 [options] [SETTINGS.json]\n"
                          "A show clock: an analog face running live or as a show time of its own,\n"
                          "remote-controlled and reporting over OSC, published as video feeds.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help        Show this help and exit.\n"
                          "  -v, --version     Show the version and build number and exit.\n"
                          "  --output[=SCREEN] Open the full-screen output window at start, on SCREEN\n"
                          "                    (its name, or its number counting from 1) or else on the\n"
                          "                    screen chosen last time. The choice is kept for the next\n"
                          "                    start.\n"
                          "  --headless        Run without a window. The clock, OSC control and\n"
                          "                    reporting, timed messages, video feeds and timecode keep\n"
                          "                    working; Ctrl+C or SIGTERM stops the program.\n"
                          "\n"
                          "Arguments:\n"
                          "  SETTINGS.json     A settings file to load when the program has started.\n")
        .arg(programName);
}

QString CommandLine::versionText()
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the version text
    // would not be replaced by the build number.
    return QStringLiteral("Tarnwick %1 (build %2)\n")
        .arg(QString::fromUtf8(build::version), QString::fromUtf8(build::buildNumber));
}

} // namespace tarnwick
