#pragma once
// The clip list pane ("Clip List Manager"): the clip rows, the buttons of the
// clip commands, and the two fine-tuning sliders with their time boxes. It
// only shows and asks: every user action goes out as a signal, and what the
// clip table says comes in without being echoed back as a user action.
#include <QWidget>
#include <string>
#include <vector>

#include "clips/clip_table.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace qm::gui {

class ClipListPane : public QWidget {
    Q_OBJECT
public:
    explicit ClipListPane(QWidget* parent = nullptr);

    void setRows(const std::vector<std::string>& rows);
    /// One row changed its text (a rename or a moved end).
    void setRowText(int row, const std::string& text);
    void setSelectedRow(int row);
    void setSliders(const ClipSliders& sliders);
    /// "Playing Clip", "Playing All Clips" or nothing.
    void setPlayingText(const QString& text);

    QListWidget* list() const { return list_; }
    QSlider* startSlider() const { return startSlider_; }
    QSlider* endSlider() const { return endSlider_; }
    QLineEdit* startBox() const { return startBox_; }
    QLineEdit* endBox() const { return endBox_; }
    QPushButton* button(const QString& objectName) const;
    int rowCount() const;
    QString rowText(int row) const;

signals:
    void rowSelected(int row);
    void rowActivated(int row);
    void startSliderMoved(int ms);
    void endSliderMoved(int ms);
    void playRequested();
    void playAllRequested();
    void newRequested();
    void batchRequested();
    void modifyRequested();
    void removeRequested();
    void exportRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButtons();

    QListWidget* list_;
    QSlider* startSlider_;
    QSlider* endSlider_;
    QLineEdit* startBox_;
    QLineEdit* endBox_;
    QLabel* playing_;
    bool updating_ = false;  ///< the table is moving the widgets: not a user action
};

}  // namespace qm::gui
