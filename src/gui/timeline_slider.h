#pragma once
// CTimelineSlider: the position over all media files of a transcript, painted
// as one band per file with ticks at the file boundaries. Clicking or dragging
// scrubs across files: the file under the thumb is asked to play first, and
// the seek follows once it plays.
#include <QSlider>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {
class MediaPlayer;
}

namespace qm::gui {

class CTimelineSlider : public QSlider {
    Q_OBJECT
public:
    explicit CTimelineSlider(QWidget* parent = nullptr);

    void setEngine(MediaPlayer* engine) { engine_ = engine; }
    void setFiles(const std::vector<std::string>& names, const std::vector<std::int32_t>& durations);
    /// The engine reported item `item` at timeMs.
    void setCurrent(int item, std::int32_t timeMs);

    std::int32_t positionToValue(int x) const;
    struct ItemOffset {
        int item;
        std::int32_t offset;
    };
    ItemOffset valueToItem(std::int32_t value) const;
    /// "name - m:ss" (or "h:mm:ss") for the position under x; empty without a channel.
    QString tooltipText(int x) const;

    std::int32_t current() const { return current_; }
    std::int32_t total() const { return total_; }
    QRect channelRect() const;
    bool scrubbing() const { return scrubTimer_.isActive(); }

    bool drawSeparators = true;
    QColor separatorColor{120, 120, 120};
    int separatorWidth = 1;
    int minSeparatorGap = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setCurrentValue(std::int32_t value);
    void follow(std::int32_t value);
    void scrubTick();
    int thumbCentre() const;

    MediaPlayer* engine_ = nullptr;
    std::vector<std::string> names_;
    std::vector<std::int32_t> durations_;
    std::vector<std::int32_t> starts_{0};
    std::int32_t total_ = 1;
    std::int32_t current_ = 0;
    bool dragging_ = false;
    int dragItem_ = -1;
    std::int32_t dragOffset_ = 0;
    int requestedItem_ = -1;
    int grabOffset_ = 0;
    QTimer scrubTimer_;
};

}  // namespace qm::gui
