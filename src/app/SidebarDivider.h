#pragma once
// The draggable strip between the preview and the settings sidebar. It only reports what the
// pointer, the keyboard and assistive technology ask for; the window owns the width rules
// (SidebarGeometry) and the stored preference.
#include <QWidget>

#include <optional>

namespace tarnwick {

class SidebarDivider : public QWidget {
    Q_OBJECT

public:
    explicit SidebarDivider(QWidget* parent = nullptr);

    // The current sidebar width and its bounds, kept up to date by the window on every layout
    // pass; assistive technology reads them.
    void setWidths(double current, double minimum, double maximum);
    double currentWidth() const { return current_; }
    double minimumWidth() const { return minimum_; }
    double maximumWidth() const { return maximum_; }

    // Installs the accessibility interface for dividers; idempotent.
    static void installAccessibility();

signals:
    // The pointer moved `translation` to the right of where the drag began (window coordinates).
    void dragChanged(double translation);
    void dragEnded();
    // +1 widens the sidebar by one step, -1 narrows it.
    void stepRequested(int direction);
    // Assistive technology asked for a width directly.
    void widthRequested(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<double> pressX_;
    bool dragging_ = false;
    double current_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
};

} // namespace tarnwick
