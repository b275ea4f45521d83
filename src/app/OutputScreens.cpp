/*
 * Picks screens from a list and describes them for the user, passing over placeholder entries
 * throughout. The results are indexes into the full list, placeholders included, while the numbers
 * shown to the user count real screens from 1.
 */
#include "app/OutputScreens.h"

namespace tarnwick {

bool isPlaceholder(const ScreenInfo& screen)
{
    // A real output has a name and a size; the placeholder has neither. Either alone gives it away.
    return screen.name.isEmpty() || screen.geometry.isEmpty();
}

std::optional<std::size_t> screenForOutput(const std::vector<ScreenInfo>& screens, const QString& chosen)
{
    std::optional<std::size_t> primary;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (isPlaceholder(screens[i])) continue;
        // An exact name match wins at once. A chosen screen that is absent falls through to the
        // first primary, then the first real screen, then nothing.
        if (!chosen.isEmpty() && screens[i].name == chosen) return i;
        if (screens[i].primary && !primary) primary = i;
        if (!first) first = i;
    }
    return primary ? primary : first;
}

std::optional<std::size_t> findScreen(const std::vector<ScreenInfo>& screens, const QString& nameOrNumber)
{
    // Names are tried before numbers, so a screen named "2" is found by that name even if it is
    // not the second.
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (!isPlaceholder(screens[i]) && screens[i].name == nameOrNumber) return i;
    bool isNumber = false;
    const qlonglong number = nameOrNumber.toLongLong(&isNumber);
    // Only plain decimal digits count: "+1", " 1" and "01x" are names.
    for (const QChar c : nameOrNumber)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) isNumber = false;
    if (!isNumber || number < 1) return std::nullopt;
    qlonglong counted = 0;
    // Counts as screenList() does: with a placeholder, A and B, "2" means B and returns index 2.
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (!isPlaceholder(screens[i]) && ++counted == number) return i;
    return std::nullopt;
}

QString screenLabel(const ScreenInfo& screen)
{
    return QStringLiteral("%1 (%2 × %3)")
        .arg(screen.name)
        .arg(screen.geometry.width())
        .arg(screen.geometry.height());
}

QString screenList(const std::vector<ScreenInfo>& screens)
{
    QString list;
    int number = 0;
    for (const ScreenInfo& screen : screens)
        if (!isPlaceholder(screen))
            list += QStringLiteral("  %1  %2\n").arg(++number).arg(screenLabel(screen));
    return list;
}

} // namespace tarnwick
