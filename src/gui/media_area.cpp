/*
 * Draws and lays out the media area. VideoSurface is a black native child that libvlc paints into;
 * while showLogo_ is set it paints the logo itself, and a left click on it emits clicked.
 * MediaArea places its five player controls through playerLayout. On every resize it stacks the
 * position display and, when visible, the clip indicator below them.
 */
#include "gui/media_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace qm::gui {

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent)
{
    // libvlc needs a window of its own to draw into.
    setAttribute(Qt::WA_NativeWindow);
    // Only this widget gets a native window; its ancestors are not made native.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void VideoSurface::setShowLogo(bool show)
{
    showLogo_ = show;
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    if (!showLogo_) return;  // libvlc paints the video
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(32, 38, 52));
    // The logo: a quill over the program's name.
    int size = std::min(width(), height()) / 3;
    QPointF c(width() / 2.0, height() / 2.0 - size / 3.0);
    QPainterPath quill;
    quill.moveTo(c.x() - size * 0.35, c.y() + size * 0.5);
    quill.cubicTo(c.x() - size * 0.1, c.y(), c.x() + size * 0.1, c.y() - size * 0.35, c.x() + size * 0.4, c.y() - size * 0.5);
    quill.cubicTo(c.x() + size * 0.3, c.y() - size * 0.1, c.x(), c.y() + size * 0.25, c.x() - size * 0.35, c.y() + size * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 200, 120));
    p.drawPath(quill);
    QFont f = font();
    // The name's font is a sixth of size but never below 10 points.
    f.setPointSize(std::max(10, size / 6));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(235, 235, 240));
    p.drawText(QRect(0, int(c.y() + size * 0.6), width(), size / 2), Qt::AlignHCenter | Qt::AlignTop, "Quillmark");
}

void VideoSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit clicked();
    // Every press is accepted, so none propagates to the parent.
    event->accept();
}

MediaArea::MediaArea(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      video_(new VideoSurface(this)),
      play_(new QToolButton(this)),
      timeline_(new CTimelineSlider(this)),
      time_(new QLabel("Time", this)),
      position_(new QLabel(this)),
      clip_(new QLabel(this))
{
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName("mediaTitle");
    play_->setObjectName("playPause");
    play_->setAutoRaise(true);
    play_->setIconSize(QSize(24, 24));
    showPauseImage(false);
    time_->setObjectName("timeStatic");
    position_->setObjectName("positionDisplay");
    position_->setAlignment(Qt::AlignCenter);
    clip_->setObjectName("clipIndicator");
    clip_->setAlignment(Qt::AlignCenter);
    clip_->setStyleSheet("color: rgb(200, 0, 0); font-weight: bold;");
    clip_->hide();
    setPositionFontPoints(12);
    setMinimumWidth(200);
}

void MediaArea::playerLayout(int x, int y, int w, int h)
{
    // The controls are hidden while their geometry changes and shown afterwards, so each call
    // shows all five, including any that were hidden before.
    for (QWidget* c : {static_cast<QWidget*>(title_), static_cast<QWidget*>(play_), static_cast<QWidget*>(timeline_),
                       static_cast<QWidget*>(time_), static_cast<QWidget*>(video_)})
        c->hide();
    title_->setGeometry(x, y, w, 20);
    play_->setGeometry(x, y + h - 34, 32, 32);
    // Bottom row: the play button takes 32 px at the left, the timeline starts at x+55 and leaves
    // 136 px, and the time static takes the last 60 px. The video fills the space between the 20
    // px title and the 39 px strip below it.
    timeline_->setGeometry(x + 55, y + h - 34, w - 136, 32);
    time_->setGeometry(x + w - 60, y + h - 26, 60, 16);
    video_->setGeometry(x, y + 20, w, h - 59);
    for (QWidget* c : {static_cast<QWidget*>(title_), static_cast<QWidget*>(play_), static_cast<QWidget*>(timeline_),
                       static_cast<QWidget*>(time_), static_cast<QWidget*>(video_)})
        c->show();
}

void MediaArea::resizeEvent(QResizeEvent*)
{
    // The bottom strip holds the position display, plus the clip indicator only while it is
    // visible; the player rectangle gets the rest. For example, height 400, position hint 20 and a
    // hidden clip give posHeight 26, so the controls get 374.
    int posHeight = position_->sizeHint().height() + 6;
    int clipHeight = clip_->isVisible() ? clip_->sizeHint().height() + 4 : 0;
    playerLayout(0, 0, width(), height() - posHeight - clipHeight);
    position_->setGeometry(0, height() - posHeight - clipHeight, width(), posHeight);
    if (clipHeight) clip_->setGeometry(0, height() - clipHeight, width(), clipHeight);
}

void MediaArea::showPauseImage(bool pause)
{
    play_->setIcon(style()->standardIcon(pause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    play_->setToolTip(pause ? "Pause" : "Play");
}

void MediaArea::showTitle(const std::string& path) { title_->setText(QString::fromStdString(path)); }

void MediaArea::setTimeText(const QString& text) { time_->setText(text); }

void MediaArea::setPositionText(const QString& text) { position_->setText(text); }

void MediaArea::setPositionFontPoints(int points)
{
    QFont f = position_->font();
    f.setWeight(QFont::Bold);
    // Non-positive points fall back to 12.
    f.setPointSize(points > 0 ? points : 12);
    position_->setFont(f);
}

void MediaArea::setClipIndicator(const QString& text)
{
    clip_->setText(text);
    clip_->setVisible(!text.isEmpty());
    // Showing or hiding the indicator changes the bottom strip, so the layout is redone at once.
    // resizeEvent ignores its argument, which is why null is passed.
    resizeEvent(nullptr);
}

}  // namespace qm::gui
