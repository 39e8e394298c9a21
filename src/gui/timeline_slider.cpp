/*
 * Draws a horizontal timeline across files laid end to end and turns clicks and drags on it into
 * seeks in the media engine. setFiles builds cumulative start times in milliseconds; current_
 * holds the position on that combined scale, and the QSlider value mirrors it on a 0 to 10000
 * scale. A press or drag maps mouse x to a value, splits it into file index and offset with
 * valueToItem, and a 16 ms timer keeps asking engine_ to switch to that file or seek within it.
 * Release settles the final position, and while dragging setCurrent ignores the player's own
 * updates.
 */
#include "gui/timeline_slider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "playback/media_player.h"
#include "support/paths.h"

namespace qm::gui {

CTimelineSlider::CTimelineSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // The slider value only mirrors current_; painting and mouse handling work in milliseconds.
    setRange(0, 10000);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // About sixty ticks a second; the timer runs only during a drag or while a file switch is
    // pending.
    scrubTimer_.setInterval(16);
    scrubTimer_.setTimerType(Qt::PreciseTimer);
    connect(&scrubTimer_, &QTimer::timeout, this, &CTimelineSlider::scrubTick);
}

void CTimelineSlider::setFiles(const std::vector<std::string>& names, const std::vector<std::int32_t>& durations)
{
    names_ = names;
    durations_ = durations;
    // starts_ holds one more entry than durations_, the start of each file plus the end. Durations
    // {3000, -5, 2000} give starts {0, 3000, 3000, 5000} and a total of 5000, since negatives
    // count as zero.
    starts_.assign(1, 0);
    long long sum = 0;
    for (std::int32_t d : durations_) {
        sum += std::max<std::int32_t>(0, d);
        starts_.push_back(std::int32_t(std::min<long long>(sum, INT32_MAX)));
    }
    // A total of 1 for an empty or all-zero list keeps later divisions by total_ off zero.
    total_ = sum > 0 ? std::int32_t(std::min<long long>(sum, INT32_MAX)) : 1;
    // A pending switch belonged to the old list, so it is dropped.
    requestedItem_ = -1;
    setRange(0, 10000);
    setCurrentValue(std::clamp(current_, 0, total_));
    update();
}

void CTimelineSlider::setCurrent(int item, std::int32_t timeMs)
{
    if (item < 0 || item >= int(durations_.size())) {
        // A single file the timeline was not told about: its own time is the position.
        if (durations_.empty() && item == 0) setCurrentValue(std::clamp(timeMs, 0, total_));
        return;
    }
    // During a drag the player's own position updates would pull the thumb back, so they are
    // dropped.
    if (dragging_) return;
    // The offset is capped at the file's end: with starts {0, 3000, 5000}, item 1 at 2500 ms gives
    // min(5500, 5000) = 5000.
    std::int32_t v = std::min(starts_[std::size_t(item)] + std::max(timeMs, 0), starts_[std::size_t(item) + 1]);
    setCurrentValue(std::clamp(v, 0, total_));
}

void CTimelineSlider::setCurrentValue(std::int32_t value)
{
    current_ = value;
    // A current_ of 2500 with a total_ of 5000 gives slider value 5000.
    setValue(int(std::lround(10000.0 * current_ / std::max(total_, 1))));
    update();
}

QRect CTimelineSlider::channelRect() const
{
    // 6 px at the sides and 4 px at top and bottom stay clear; an empty rect means the widget is
    // too small, and painting and tooltips then do nothing.
    QRect r = rect().adjusted(6, 4, -6, -4);
    return r.width() > 0 ? r : QRect();
}

std::int32_t CTimelineSlider::positionToValue(int x) const
{
    QRect ch = channelRect();
    int left = ch.left(), right = ch.left() + ch.width();
    // x is clamped into the channel, so points beyond either end map to 0 or total_; with the
    // channel from 6 to 106 and a total of 5000, x = 56 gives 2500.
    double v = double(total_) * (std::clamp(x, left, right) - left) / std::max(right - left, 1);
    return std::clamp<std::int32_t>(std::int32_t(std::lround(v)), 0, total_);
}

CTimelineSlider::ItemOffset CTimelineSlider::valueToItem(std::int32_t value) const
{
    // Without files the whole value is an offset into item 0.
    if (starts_.size() < 2) return {0, value};
    int count = int(starts_.size()) - 1;
    for (int i = 0; i < count; ++i)
        if (starts_[std::size_t(i)] <= value && value < starts_[std::size_t(i) + 1]) return {i, value - starts_[std::size_t(i)]};
    // Only a value at or past the last start's end falls through; with starts {0, 3000, 5000},
    // value 5000 gives item 1 at offset 2000.
    return {count - 1, value - starts_[std::size_t(count) - 1]};
}

QString CTimelineSlider::tooltipText(int x) const
{
    if (channelRect().isEmpty()) return {};
    ItemOffset io = valueToItem(positionToValue(x));
    std::string name = io.item < int(names_.size()) ? fileNameOfStoredPath(names_[std::size_t(io.item)]) : std::string();
    // Offset 3725000 ms is 3725 s and shows as 1:02:05, and 125000 ms shows as 2:05.
    long seconds = io.offset / 1000;
    QString time = seconds >= 3600 ? QString::asprintf("%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60)
                                   : QString::asprintf("%ld:%02ld", seconds / 60, seconds % 60);
    return QString("%1 - %2").arg(QString::fromStdString(name), time);
}

int CTimelineSlider::thumbCentre() const
{
    QRect ch = channelRect();
    return ch.left() + int(std::lround(double(ch.width()) * current_ / std::max(total_, 1)));
}

void CTimelineSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect ch = channelRect();
    if (ch.isEmpty()) return;
    int files = int(durations_.size());
    auto xOf = [&](std::int32_t v) { return ch.left() + int(std::lround(double(ch.width()) * v / std::max(total_, 1))); };
    // Alternating shaded bands mark each file's extent only when there are at least two files.
    if (files >= 2) {
        QRect band = ch.adjusted(0, ch.height() / 4, 0, -ch.height() / 4);
        for (int i = 0; i < files; ++i) {
            int a = xOf(starts_[std::size_t(i)]), b = xOf(starts_[std::size_t(i) + 1]);
            p.fillRect(QRect(a, band.top(), b - a, band.height()), i % 2 == 0 ? QColor(245, 245, 245) : QColor(235, 235, 235));
        }
    }
    QRect bar(ch.left(), ch.top() + ch.height() / 3, ch.width(), std::max(3, ch.height() / 3));
    p.fillRect(bar, QColor(230, 230, 230));
    // The blue fill runs from the left edge up to the current position.
    p.fillRect(QRect(bar.left(), bar.top(), xOf(current_) - bar.left(), bar.height()), QColor(120, 170, 240));
    p.setPen(QColor(180, 180, 180));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    // A separator closer than minSeparatorGap pixels to the last one drawn is skipped so many
    // short files do not crowd the bar; the pen width is clamped to 1 to 4.
    if (drawSeparators && files >= 2) {
        p.setPen(QPen(separatorColor, std::clamp(separatorWidth, 1, 4)));
        int tick = std::max(3, ch.height() / 4);
        int lastX = -1000;
        for (int i = 1; i < files; ++i) {
            int x = xOf(starts_[std::size_t(i)]);
            if (x - lastX < minSeparatorGap) continue;
            p.drawLine(x, ch.top(), x, ch.top() + tick);
            p.drawLine(x, ch.bottom() - tick, x, ch.bottom());
            lastX = x;
        }
    }
    // The thumb.
    int cx = thumbCentre();
    // The thumb is 10 px wide around cx, matching the 5 px grab tolerance in mousePressEvent.
    QRect thumb(cx - 5, ch.top() + 2, 10, ch.height() - 4);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(hasFocus() ? QColor(250, 250, 250) : QColor(240, 240, 240));
    p.drawRoundedRect(thumb, 3, 3);
}

bool CTimelineSlider::event(QEvent* e)
{
    // Tooltips are answered here so the text follows the mouse x; an empty text hides any tooltip,
    // and returning true keeps QSlider from handling the event.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QString text = tooltipText(help->pos().x());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QSlider::event(e);
}

// Keeps current_ and the drag target in step, because scrubTick and release read dragItem_ and
// dragOffset_.
void CTimelineSlider::follow(std::int32_t value)
{
    setCurrentValue(value);
    ItemOffset io = valueToItem(value);
    dragItem_ = io.item;
    dragOffset_ = io.offset;
}

void CTimelineSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    int x = int(e->position().x());
    int centre = thumbCentre();
    // Within 5 px of the thumb centre the thumb stays put, and grabOffset_ keeps later moves from
    // jumping by that distance; elsewhere the thumb jumps to the click.
    if (std::abs(x - centre) <= 5) {
        grabOffset_ = x - centre;
        follow(current_);
    } else {
        grabOffset_ = 0;
        follow(positionToValue(x));
    }
    scrubTimer_.start();
    e->accept();
}

void CTimelineSlider::mouseMoveEvent(QMouseEvent* e)
{
    // Mouse tracking is on for tooltips, so moves without a held left button arrive here and are
    // ignored.
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    follow(positionToValue(int(e->position().x()) - grabOffset_));
    e->accept();
}

void CTimelineSlider::scrubTick()
{
    // Stops when there is no engine or nothing left to do: no drag and no switch pending.
    if (!engine_ || (!dragging_ && requestedItem_ < 0)) {
        scrubTimer_.stop();
        return;
    }
    int playing = engine_->playerListIndex();
    // With no list index the whole scale is seeked as a fraction, so 2500 of 5000 gives 0.5.
    if (playing < 0) {
        engine_->playerSeekFraction(double(current_) / std::max(total_, 1));
    } else if (playing == dragItem_) {
        requestedItem_ = -1;
        std::int32_t length = dragItem_ < int(durations_.size()) ? durations_[std::size_t(dragItem_)] : 0;
        if (length > 0) engine_->playerSeekFraction(double(dragOffset_) / length);
    } else if (requestedItem_ != dragItem_) {
        engine_->playerPlayItem(dragItem_);
        requestedItem_ = dragItem_;
    }
    // After release the timer runs only until the requested file plays and gets its seek.
    if (!dragging_ && requestedItem_ < 0) scrubTimer_.stop();
}

void CTimelineSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // The final position uses the same grab offset as the moves.
    follow(positionToValue(int(e->position().x()) - grabOffset_));
    e->accept();
    if (!engine_) {
        scrubTimer_.stop();
        return;
    }
    int playing = engine_->playerListIndex();
    // The released position lies in a file that is not playing, so it is requested once and the
    // timer is left running to seek when it starts.
    if (playing >= 0 && dragItem_ != playing) {
        if (requestedItem_ == dragItem_) return;
        engine_->playerPlayItem(dragItem_);
        requestedItem_ = dragItem_;
        return;  // the timer seeks once the item plays
    }
    if (playing < 0) engine_->playerSeekFraction(double(current_) / std::max(total_, 1));
    else engine_->playerSetTimeMs(dragOffset_);
    requestedItem_ = -1;
    scrubTimer_.stop();
}

}  // namespace qm::gui
