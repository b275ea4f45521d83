#pragma once
// The live preview: the face in a D × D frame with a soft drop shadow, centred on the panel
// colour. The background, the shadow and the dial are drawn once per change of style or size; a
// frame repaints only where the hands were and are, and only when they moved visibly.
#include "face/ClockFace.h"
#include "face/FaceCanvas.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace tarnwick {

class ClockPreview : public QWidget {
    Q_OBJECT

public:
    explicit ClockPreview(QWidget* parent = nullptr);

    void setFace(const ClockFace& face);
    void setFaceDiameter(double diameter);
    // Transparent (alpha 0) shows the window's own background.
    void setPanelColor(const QColor& color);

    // The face as last drawn (a face whose hands moved less than half a pixel is not taken).
    const ClockFace& face() const { return canvas_.face(); }
    double faceDiameter() const { return diameter_; }
    QRectF faceFrame() const;
    // How many times the preview has been painted (a view of the frame pacing, for measurements).
    quint64 paintedFrames() const { return paintedFrames_; }

signals:
    // Emitted once, after the first frame with a face has been painted.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct ShadowKey {
        int diameter = 0;
        FaceShape shape = FaceShape::round;
        double faceSize = 0;
        double cornerRadius = 0;
        double pixelRatio = 1;
        friend bool operator==(const ShadowKey&, const ShadowKey&) = default;
    };
    const QImage& shadowFor(const ShadowKey& key);
    QColor backgroundColor() const;
    void paintBackdrop(QPainter& painter);
    void placeCanvas();

    FaceCanvas canvas_;
    double diameter_ = 1;
    QColor panel_ = Qt::transparent;
    ShadowKey shadowKey_;
    QImage shadow_;
    quint64 paintedFrames_ = 0;
};

} // namespace tarnwick
