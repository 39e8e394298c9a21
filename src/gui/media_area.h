#pragma once
// The media area of the main window: the title, the video surface libvlc draws
// into, the play/pause button, the timeline and the time static, placed by
// playerLayout, with the position display below them.
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "gui/timeline_slider.h"
#include "playback/media_player.h"

namespace qm::gui {

/// A native child window for libvlc; shows the program's logo while no media is open.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    void setShowLogo(bool show);
    bool showsLogo() const { return showLogo_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool showLogo_ = true;
};

class MediaArea : public QWidget, public PlayerControlsView {
    Q_OBJECT
public:
    explicit MediaArea(QWidget* parent = nullptr);

    /// Places the five media controls in the rectangle (x, y, w, h).
    void playerLayout(int x, int y, int w, int h);

    // PlayerControlsView
    void showPauseImage(bool pause) override;
    void showTitle(const std::string& path) override;

    /// The time static: "HH:MM:SS".
    void setTimeText(const QString& text);
    /// The position display: time, remaining and length.
    void setPositionText(const QString& text);
    /// "WMPPosFontHeight" points, 12 when missing or not positive.
    void setPositionFontPoints(int points);
    void setClipIndicator(const QString& text);

    QLabel* title() const { return title_; }
    VideoSurface* video() const { return video_; }
    QToolButton* playButton() const { return play_; }
    CTimelineSlider* timeline() const { return timeline_; }
    QLabel* timeStatic() const { return time_; }
    QLabel* positionDisplay() const { return position_; }
    QLabel* clipIndicator() const { return clip_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* title_;
    VideoSurface* video_;
    QToolButton* play_;
    CTimelineSlider* timeline_;
    QLabel* time_;
    QLabel* position_;
    QLabel* clip_;
};

}  // namespace qm::gui
