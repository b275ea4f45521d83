#pragma once
// The live preview: the face in a D × D frame with a soft drop shadow, centred on the panel
// colour. Repaints only the face's frame, and only when the face or the frame changed.
#include "face/ClockFace.h"
#include "face/FaceGeometry.h"
#include "face/TextPathCache.h"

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

    const ClockFace& face() const { return face_; }
    double faceDiameter() const { return diameter_; }
    QRectF faceFrame() const;
    // How many times the face has been painted (a view of the frame pacing, for measurements).
    quint64 paintedFrames() const { return paintedFrames_; }

signals:
    // Emitted once, after the first frame with a face has been painted.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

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
    bool handsMovedVisibly(const ClockFace& next);

    ClockFace face_;
    bool hasFace_ = false;
    double diameter_ = 1;
    QColor panel_ = Qt::transparent;
    TextPathCache text_;
    FaceDrawing scratch_;
    // The hands as last painted and as the next face would put them: a face whose hands moved
    // less than half a pixel is not worth a repaint.
    FaceDrawing painted_;
    FaceDrawing candidate_;
    bool paintedValid_ = false;
    ShadowKey shadowKey_;
    QImage shadow_;
    quint64 paintedFrames_ = 0;
};

} // namespace tarnwick
