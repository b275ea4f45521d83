#pragma once
// The About window: icon, name, version, credit and three links. One at a time: asking again
// brings the open one forward.
#include <QString>
#include <QWidget>

#include <optional>

namespace tarnwick {

class AboutTarnwick : public QWidget {
    Q_OBJECT

public:
    struct Info {
        std::optional<QString> version;
        std::optional<QString> build;
        QString credit;
        QString website;
        QString developer;
        QString support;
    };

    // The build's own information.
    static Info buildInfo();
    // "Version 1.0 (build 7)" only when both parts are there and not empty.
    static std::optional<QString> versionLine(const Info& info);
    // What a link shows: the host name of its address ("Support at " + host for the support site).
    static QString linkText(const QString& address, bool support);

    explicit AboutTarnwick(const Info& info = buildInfo(), QWidget* parent = nullptr);

    // Opens the one About window, or brings it forward; returns it.
    static AboutTarnwick* present(QWidget* near = nullptr);
    static AboutTarnwick* instance();
};

} // namespace tarnwick
